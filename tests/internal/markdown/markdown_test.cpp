// The terminal view of markdown: exact styled texts of small documents.

#include "internal/markdown/markdown.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

using markdown::Background;

std::string S(const std::string& sgr, const std::string& text) { return "\x1b[" + sgr + "m" + text + "\x1b[0m"; }
std::string Dim(const std::string& text) { return S("2", text); }
std::string Rule(int width) {
  std::string line;
  for (int i = 0; i < width; ++i) line += "─";
  return Dim(line);
}

std::string Render(const std::string& document, int width = 80, Background style = Background::Dark) {
  auto rendered = markdown::Render(document, {.Width = width, .Style = style});
  EXPECT_TRUE(rendered) << rendered.error().Message();
  return rendered ? *rendered : "";
}

struct Case {
  std::string name;
  std::string document;
  std::string expected;
  int width = 80;
  Background style = Background::Dark;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class MarkdownRenderTest : public ::testing::TestWithParam<Case> {};

TEST_P(MarkdownRenderTest, RendersTheDocument) {
  const Case& c = GetParam();
  EXPECT_EQ(Render(c.document, c.width, c.style), c.expected);
}

const std::string kBullet = S("96", "•");

INSTANTIATE_TEST_SUITE_P(
    Documents, MarkdownRenderTest,
    ::testing::Values(
        Case{"Headings", "# Invoice INV-1001\n\n## Lines\n\n### Notes\n",
             S("1;4;96", "Invoice INV-1001") + "\n\n" + S("1;96", "Lines") + "\n\n" + S("1;96", "Notes") + "\n"},
        Case{"HeadingsOnALightBackground", "# Invoice\n\nText\n", S("1;4;34", "Invoice") + "\n\nText\n", 80,
             Background::Light},
        Case{"Emphasis", "Some *soft*, **strong** and ~~old~~ `code`.\n",
             "Some " + S("3", "soft") + ", " + S("1", "strong") + " and " + S("9", "old") + " " + S("93", "code") +
                 ".\n"},
        Case{"CodeSpanOnALightBackground", "Run `make`.\n", "Run " + S("31", "make") + ".\n", 80, Background::Light},
        Case{"NestedLists", "- a\n  - b\n    1. c\n    2. d\n- e\n",
             kBullet + " a\n  " + S("96", "◦") + " b\n    " + S("96", "1.") + " c\n    " + S("96", "2.") + " d\n" +
                 kBullet + " e\n"},
        Case{"OrderedNumbersAlignAndKeepTheirStart", "9. nine\n10. ten\n",
             " " + S("96", "9.") + " nine\n" + S("96", "10.") + " ten\n"},
        Case{"LooseListAndTasks", "- [x] done\n\n- [ ] open\n  more\n",
             kBullet + " [x] done\n\n" + kBullet + " [ ] open more\n"},
        Case{"BlockQuoteWraps", "> one two three four five six seven eight nine ten eleven twelve\n",
             Dim("│") + " one two three four five six\n" + Dim("│") + " seven eight nine ten eleven\n" + Dim("│") +
                 " twelve\n",
             30},
        Case{"ProseWrapsAtTheTerminalWidth", "alpha beta gamma delta epsilon zeta eta theta\n",
             "alpha beta gamma delta\nepsilon zeta eta theta\n", 22},
        Case{"ProseWrapsAtEightyOnAWideTerminal", std::string(70, 'a') + " " + std::string(20, 'b') + "\n",
             std::string(70, 'a') + "\n" + std::string(20, 'b') + "\n", 200},
        Case{"HardBreakKeepsTheLine", "first\\\nsecond\n", "first\nsecond\n"},
        Case{"ChunkSeparator", "A\n\n---\n\nB\n", "A\n\n" + Rule(24) + "\n\nB\n", 24},
        Case{"EmptyChunksAndOuterSeparators", "---\n\nA\n\n---\n\n\n\n---\n\n- B\n\n---\n",
             Rule(24) + "\n\nA\n\n" + Rule(24) + "\n\n" + Rule(24) + "\n\n" + kBullet + " B\n\n" + Rule(24) + "\n", 24},
        Case{"SeparatorInsideCodeIsCode", "```\na\n\n---\n\nb\n```\n", "    a\n\n    ---\n\n    b\n"},
        Case{"SetextHeadingIsNoSeparator", "Title\n---\n\nText\n", S("1;96", "Title") + "\n\nText\n"},
        Case{"LinksAndImages",
             "See [docs](https://docs.example/a) or <https://x.example>; ![chart](fig.png) ![](p.png)\n",
             "See " + S("4;94", "docs") + " " + Dim("https://docs.example/a") + " or " +
                 S("4;94", "https://x.example") + "; " + S("3", "chart") + " " + Dim("fig.png") + " " +
                 S("3", "image") + " " + Dim("p.png") + "\n"},
        Case{"LongAddressIsNeverBroken", "[x](https://example.com/a/very/long/path)\n",
             S("4;94", "x") + "\n" + Dim("https://example.com/a/very/long/path") + "\n", 20},
        Case{"TableByDisplayWidth", "| a | b |\n|---|--:|\n| 表 | 1 |\n| e\xcc\x81 | 22 |\n",
             S("1", "a") + " " + Dim(" │ ") + " " + S("1", "b") + "\n" + Dim("───┼───") +
                 "\n表" + Dim(" │ ") + " 1\ne\xcc\x81 " + Dim(" │ ") + "22\n"},
        Case{"CentredColumnAndMissingCell", "| x | long name |\n|---|:-:|\n| 1 |\n",
             S("1", "x") + Dim(" │ ") + S("1", "long name") + "\n" + Dim("──┼──────────") +
                 "\n1" + Dim(" │ ") + "\n"},
        Case{"WideTableOverflows", "| aaaaaaaaaaaaaaaa | bbbbbbbbbbbbbbbb |\n|---|---|\n| 1 | 2 |\n",
             S("1", "aaaaaaaaaaaaaaaa") + Dim(" │ ") + S("1", "bbbbbbbbbbbbbbbb") + "\n" + Dim("─────────────────┼─────────────────") + "\n1" + std::string(15, ' ') + Dim(" │ ") + "2\n",
             20},
        Case{"HtmlTableIsShownDimmed",
             "<table>\n<tr><th>Item</th><td>Widget</td></tr>\n</table>\n\nAfter <b>bold</b>.\n",
             Dim("<table>") + "\n" + Dim("<tr><th>Item</th><td>Widget</td></tr>") + "\n" + Dim("</table>") +
                 "\n\nAfter " + Dim("<b>") + "bold" + Dim("</b>") + ".\n"},
        Case{"KnownLanguageIsHighlighted", "```json\n{\"total\": 12.5, \"paid\": false}\n```\n",
             "    {" + S("96", "\"total\"") + ": " + S("93", "12.5") + ", " + S("96", "\"paid\"") + ": " +
                 S("96", "false") + "}\n"},
        Case{"KnownLanguageOnALightBackground", "```python\ndef f(): return None  # done\n```\n",
             "    " + S("35", "def") + " f(): " + S("35", "return") + " " + S("36", "None") + "  " +
                 S("2;3", "# done") + "\n",
             80, Background::Light},
        Case{"UnknownLanguageIsPlain", "```cobol\nMOVE 1 TO X.\n\n  DISPLAY X.\n```\n",
             "    MOVE 1 TO X.\n\n      DISPLAY X.\n"},
        Case{"CodeNeverWraps", "```\n" + std::string(50, 'x') + " " + std::string(50, 'y') + "\n```\n",
             "    " + std::string(50, 'x') + " " + std::string(50, 'y') + "\n", 30},
        Case{"CodeInAList", "- step\n\n  ```sh\n  echo $HOME\n  ```\n",
             kBullet + " step\n\n      " + S("95", "echo") + " " + S("93", "$HOME") + "\n"},
        Case{"FormulasStayVerbatim",
             "Area $a_1*b*\\{c\\}$ costs $5 and $10.\n\n$$\n\\frac{a}{b} \\\\ c_1*d*\n$$\n",
             "Area " + S("95", "$a_1*b*\\{c\\}$") + " costs $5 and $10.\n\n    " + S("95", "\\frac{a}{b} \\\\ c_1*d*") +
                 "\n"},
        Case{"DollarsInCodeAreNoFormula", "`$a$` and\n\n```\n$x$ $$\n```\n",
             S("93", "$a$") + " and\n\n    $x$ $$\n"},
        Case{"EmptyDocument", "  \n\n", ""}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// Nothing of a hostile document may reach the terminal as a control: only the
// renderer's own colour sequences carry ESC.
TEST(MarkdownRender, ControlCharactersOfTheDocumentAreRemoved) {
  const std::string document =
      "# Ti\x1b]0;owned\x07tle\n\n"
      "red \x1b[31mtext\x1b[0m, bell\x07, del\x7f, c1 \xc2\x9b" "2J and \xc2\x85line\r\n\n"
      "[li\x1bnk](https://e.example/\x1b[2J)\n\n"
      "```sh\necho \x1b[1mhi\n```\n\n"
      "<div>\x1b[5mblink</div>\n\n"
      "| a\x1b[7m |\n|---|\n| b\x08 |\n";
  std::string expected = S("1;4;96", "Ti]0;owned" "tle") + "\n\n" +
                         "red [31mtext[0m, bell, del, c1 2J and line\n\n" +
                         S("4;94", "link") + " " + Dim("https://e.example/[2J") + "\n\n" +
                         "    " + S("95", "echo") + " [1mhi\n\n" +
                         Dim("<div>[5mblink</div>") + "\n\n" +
                         S("1", "a[7m") + "\n" + Rule(4) + "\nb\n";
  std::string rendered = Render(document);
  EXPECT_EQ(rendered, expected);
  for (std::size_t at = rendered.find('\x1b'); at != std::string::npos; at = rendered.find('\x1b', at + 1)) {
    std::size_t end = rendered.find('m', at);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(rendered.substr(at + 1, 1), "[");
    EXPECT_EQ(rendered.substr(at + 2, end - at - 2).find_first_not_of("0123456789;"), std::string::npos)
        << "a sequence that is not one of colour: " << rendered.substr(at, end - at + 1);
  }
}

TEST(MarkdownRender, StripControlsKeepsTabsLineFeedsAndText) {
  struct Row {
    std::string in;
    std::string out;
  };
  const Row rows[] = {
      {"a\tb\nc", "a\tb\nc"},
      {std::string("n\0ul", 4), "nul"},
      {"\x1b[2Jx\x1b", "[2Jx"},
      {"\x01\x1f\x7f", ""},
      {"\xc2\x80\xc2\x9f|\xc2\xa0|\xc2", "|\xc2\xa0|\xc2"},
      {"表é\r\n", "表é\n"},
  };
  for (const Row& row : rows) EXPECT_EQ(markdown::StripControls(row.in), row.out) << row.in;
}

TEST(MarkdownRender, BackgroundComesFromColorFGBG) {
  struct Row {
    std::optional<std::string> value;
    Background expected;
  };
  const Row rows[] = {
      {std::nullopt, Background::Dark}, {"15;0", Background::Dark},         {"0;15", Background::Light},
      {"0;7", Background::Light},       {"0;default;15", Background::Light}, {"15;8", Background::Dark},
      {"12;11", Background::Light},     {"default", Background::Dark},       {"0;default", Background::Dark},
      {"", Background::Dark},           {"0;15x", Background::Dark},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(markdown::BackgroundFromColorFGBG(row.value), row.expected) << row.value.value_or("(unset)");
  }
}

}  // namespace
