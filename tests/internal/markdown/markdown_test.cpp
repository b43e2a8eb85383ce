// The terminal view of markdown: exact styled texts of small documents.

#include "internal/markdown/markdown.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

using markdown::Background;

// Builds what the terminal gets for one styled run: S("1;96", "Lines") is ESC, "[1;96m", the word,
// ESC and "[0m". Expected texts made with it therefore also fix where a style begins and ends.
std::string S(const std::string& sgr, const std::string& text) { return "\x1b[" + sgr + "m" + text + "\x1b[0m"; }
std::string Dim(const std::string& text) { return S("2", text); }
std::string Rule(int width) {
  std::string line;
  // The line character takes three bytes in UTF-8 but one column, so it is appended as a string; a
  // repeated char could not hold it.
  for (int i = 0; i < width; ++i) line += "─";
  return Dim(line);
}

// Unlike Rule, this has no style, because the table that uses it goes on with a crossing and a
// second column inside the same dim run.
std::string Rule80() {
  std::string line;
  for (int i = 0; i < 80; ++i) line += "─";
  return line;
}

// Failure is recorded and gives an empty text, so a test goes on to its comparison instead of
// reading a missing value.
std::string Render(const std::string& document, int width = 80, Background style = Background::Dark) {
  auto rendered = markdown::Render(document, {.Width = width, .Style = style});
  EXPECT_TRUE(rendered) << rendered.error().Message();
  return rendered ? *rendered : "";
}

// Width and style come last and have defaults, so that only the rows that depend on them need to
// name them.
struct RenderCase {
  std::string name;
  std::string document;
  std::string expected;
  int width = 80;
  Background style = Background::Dark;
};

// GoogleTest finds this by argument type and prints the case name where it would otherwise show
// the bytes of the struct.
void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.name; }

// Holds no state; it only ties the parameter type to the tests below.
class MarkdownRenderTest : public ::testing::TestWithParam<RenderCase> {};

TEST_P(MarkdownRenderTest, RendersTheDocument) {
  const RenderCase& c = GetParam();
  EXPECT_EQ(Render(c.document, c.width, c.style), c.expected);
}

// The first list level uses this marker; deeper levels change the sign but keep the colour.
const std::string kBullet = S("96", "•");

// Names must be unique and hold only letters, digits and underscores, as they become test names.
// Expected breaks follow from widths: 22 columns just hold "alpha beta gamma delta", and in 30
// columns a quote bar, a space and "one two three four five six" take 29, so "seven" moves down.
// On a 200-column terminal prose still stops at 80, so 70 and 20 letters with a space, 91 columns,
// break in two. Code, addresses and tables run past the width instead of breaking.
INSTANTIATE_TEST_SUITE_P(
    Documents, MarkdownRenderTest,
    ::testing::Values(
        RenderCase{"Headings", "# Invoice INV-1001\n\n## Lines\n\n### Notes\n",
                   S("1;4;96", "Invoice INV-1001") + "\n\n" + S("1;96", "Lines") + "\n\n" + S("1;96", "Notes") + "\n"},
        RenderCase{"HeadingsOnALightBackground", "# Invoice\n\nText\n", S("1;4;34", "Invoice") + "\n\nText\n", 80,
                   Background::Light},
        RenderCase{"Emphasis", "Some *soft*, **strong** and ~~old~~ `code`.\n",
                   "Some " + S("3", "soft") + ", " + S("1", "strong") + " and " + S("9", "old") + " " +
                       S("93", "code") + ".\n"},
        RenderCase{"CodeSpanOnALightBackground", "Run `make`.\n", "Run " + S("31", "make") + ".\n", 80,
                   Background::Light},
        RenderCase{"NestedLists", "- a\n  - b\n    1. c\n    2. d\n- e\n",
                   kBullet + " a\n  " + S("96", "◦") + " b\n    " + S("96", "1.") + " c\n    " + S("96", "2.") +
                       " d\n" + kBullet + " e\n"},
        RenderCase{"OrderedNumbersAlignAndKeepTheirStart", "9. nine\n10. ten\n",
                   " " + S("96", "9.") + " nine\n" + S("96", "10.") + " ten\n"},
        RenderCase{"LooseListAndTasks", "- [x] done\n\n- [ ] open\n  more\n",
                   kBullet + " [x] done\n\n" + kBullet + " [ ] open more\n"},
        RenderCase{"BlockQuoteWraps", "> one two three four five six seven eight nine ten eleven twelve\n",
                   Dim("│") + " one two three four five six\n" + Dim("│") + " seven eight nine ten eleven\n" +
                       Dim("│") + " twelve\n",
                   30},
        RenderCase{"ProseWrapsAtTheTerminalWidth", "alpha beta gamma delta epsilon zeta eta theta\n",
                   "alpha beta gamma delta\nepsilon zeta eta theta\n", 22},
        RenderCase{"ProseWrapsAtEightyOnAWideTerminal", std::string(70, 'a') + " " + std::string(20, 'b') + "\n",
                   std::string(70, 'a') + "\n" + std::string(20, 'b') + "\n", 200},
        RenderCase{"HardBreakKeepsTheLine", "first\\\nsecond\n", "first\nsecond\n"},
        RenderCase{"ChunkSeparator", "A\n\n---\n\nB\n", "A\n\n" + Rule(24) + "\n\nB\n", 24},
        RenderCase{
            "EmptyChunksAndOuterSeparators", "---\n\nA\n\n---\n\n\n\n---\n\n- B\n\n---\n",
            Rule(24) + "\n\nA\n\n" + Rule(24) + "\n\n" + Rule(24) + "\n\n" + kBullet + " B\n\n" + Rule(24) + "\n", 24},
        RenderCase{"SeparatorInsideCodeIsCode", "```\na\n\n---\n\nb\n```\n", "    a\n\n    ---\n\n    b\n"},
        RenderCase{"SetextHeadingIsNoSeparator", "Title\n---\n\nText\n", S("1;96", "Title") + "\n\nText\n"},
        RenderCase{"LinksAndImages",
                   "See [docs](https://docs.example/a) or <https://x.example>; ![chart](fig.png) ![](p.png)\n",
                   "See " + S("4;94", "docs") + " " + Dim("https://docs.example/a") + " or " +
                       S("4;94", "https://x.example") + "; " + S("3", "chart") + " " + Dim("fig.png") + " " +
                       S("3", "image") + " " + Dim("p.png") + "\n"},
        RenderCase{"LongAddressIsNeverBroken", "[x](https://example.com/a/very/long/path)\n",
                   S("4;94", "x") + "\n" + Dim("https://example.com/a/very/long/path") + "\n", 20},
        RenderCase{"TableByDisplayWidth", "| a | b |\n|---|--:|\n| 表 | 1 |\n| e\xcc\x81 | 22 |\n",
                   S("1", "a") + " " + Dim(" │ ") + " " + S("1", "b") + "\n" + Dim("───┼───") + "\n表" + Dim(" │ ") +
                       " 1\ne\xcc\x81 " + Dim(" │ ") + "22\n"},
        // A short row ends with its own cells: the ones the parser fills in
        // are not drawn, so many short rows under a wide header stay short.
        RenderCase{"CentredColumnAndMissingCell", "| x | long name |\n|---|:-:|\n| 1 |\n| | 2 |\n",
                   S("1", "x") + Dim(" │ ") + S("1", "long name") + "\n" + Dim("──┼──────────") + "\n1\n " +
                       Dim(" │ ") + "    2\n"},
        RenderCase{"ALongCellOverflowsItsColumn",
                   "| a | b |\n|---|---|\n| " + std::string(90, 'x') + " | 1 |\n| 2 | 3 |\n",
                   S("1", "a") + std::string(79, ' ') + Dim(" │ ") + S("1", "b") + "\n" + Dim(Rule80() + "─┼──") +
                       "\n" + std::string(90, 'x') + Dim(" │ ") + "1\n2" + std::string(79, ' ') + Dim(" │ ") + "3\n"},
        RenderCase{"WideTableOverflows", "| aaaaaaaaaaaaaaaa | bbbbbbbbbbbbbbbb |\n|---|---|\n| 1 | 2 |\n",
                   S("1", "aaaaaaaaaaaaaaaa") + Dim(" │ ") + S("1", "bbbbbbbbbbbbbbbb") + "\n" +
                       Dim("─────────────────┼─────────────────") + "\n1" + std::string(15, ' ') + Dim(" │ ") + "2\n",
                   20},
        RenderCase{"HtmlTableIsShownDimmed",
                   "<table>\n<tr><th>Item</th><td>Widget</td></tr>\n</table>\n\nAfter <b>bold</b>.\n",
                   Dim("<table>") + "\n" + Dim("<tr><th>Item</th><td>Widget</td></tr>") + "\n" + Dim("</table>") +
                       "\n\nAfter " + Dim("<b>") + "bold" + Dim("</b>") + ".\n"},
        RenderCase{"KnownLanguageIsHighlighted", "```json\n{\"total\": 12.5, \"paid\": false}\n```\n",
                   "    {" + S("96", "\"total\"") + ": " + S("93", "12.5") + ", " + S("96", "\"paid\"") + ": " +
                       S("96", "false") + "}\n"},
        RenderCase{"KnownLanguageOnALightBackground", "```python\ndef f(): return None  # done\n```\n",
                   "    " + S("35", "def") + " f(): " + S("35", "return") + " " + S("36", "None") + "  " +
                       S("2;3", "# done") + "\n",
                   80, Background::Light},
        RenderCase{"UnknownLanguageIsPlain", "```cobol\nMOVE 1 TO X.\n\n  DISPLAY X.\n```\n",
                   "    MOVE 1 TO X.\n\n      DISPLAY X.\n"},
        RenderCase{"CodeNeverWraps", "```\n" + std::string(50, 'x') + " " + std::string(50, 'y') + "\n```\n",
                   "    " + std::string(50, 'x') + " " + std::string(50, 'y') + "\n", 30},
        RenderCase{"CodeInAList", "- step\n\n  ```sh\n  echo $HOME\n  ```\n",
                   kBullet + " step\n\n      " + S("95", "echo") + " " + S("93", "$HOME") + "\n"},
        RenderCase{"FormulasStayVerbatim",
                   "Area $a_1*b*\\{c\\}$ costs $5 and $10.\n\n$$\n\\frac{a}{b} \\\\ c_1*d*\n$$\n",
                   "Area " + S("95", "$a_1*b*\\{c\\}$") + " costs $5 and $10.\n\n    " +
                       S("95", "\\frac{a}{b} \\\\ c_1*d*") + "\n"},
        RenderCase{"DollarsInCodeAreNoFormula", "`$a$` and\n\n```\n$x$ $$\n```\n",
                   S("93", "$a$") + " and\n\n    $x$ $$\n"},
        RenderCase{"EmptyDocument", "  \n\n", ""},
        // A style's sequence is written where the style changes, not for
        // every word or level that repeats it.
        RenderCase{"NestedStylesShareOneSequence", "******a******, *a **b** c* and ***x y***\n",
                   S("1", "a") + ", " + S("3", "a") + " " + S("3;1", "b") + " " + S("3", "c") + " and " +
                       S("3;1", "x y") + "\n"},
        RenderCase{"NestedQuotesShareTheirBars", "> > > a\n> > >\n> > > b\n",
                   Dim("│ │ │") + " a\n" + Dim("│ │ │") + "\n" + Dim("│ │ │") + " b\n"},
        // Narrow terminals keep the nesting: the text keeps its minimum width.
        RenderCase{"NestingOnANarrowTerminal", "- a\n  - b\n\n> > c\n",
                   kBullet + " a\n  " + S("96", "◦") + " b\n\n" + Dim("│ │") + " c\n", 20}),
    [](const ::testing::TestParamInfo<RenderCase>& info) { return info.param.name; });

// Quote bars and list indentation take at most 60 columns; what is nested
// deeper is laid out flat: no further bars or indentation, list markers at
// the start of their item's first line.
TEST(MarkdownRender, NestingBeyondSixtyColumnsIsLaidOutFlat) {
  std::string quotes, bars;
  for (int level = 0; level < 32; ++level) quotes += "> ";
  // A bar and the space after it take two columns, so 60 columns hold 30 bars. The 31st and 32nd
  // quote levels of the document add none.
  for (int level = 0; level < 30; ++level) bars += level ? " │" : "│";
  // Without its last space this is an empty line inside the quote. It separates the paragraph from
  // the list, and is drawn as bars with nothing after them.
  std::string markers = quotes.substr(0, quotes.size() - 1);
  // The quotes have used up all 60 columns, so the inner item "c" starts in the same column as "b"
  // and "d". Only its marker still tells its depth.
  EXPECT_EQ(Render(quotes + "a\n" + markers + "\n" + quotes + "- b\n" + quotes + "  - c\n" + quotes + "- d\n"),
            Dim(bars) + " a\n" + Dim(bars) + "\n" + Dim(bars) + " " + S("96", "•") + " b\n" + Dim(bars) + " " +
                S("96", "◦") + " c\n" + Dim(bars) + " " + S("96", "•") + " d\n");

  // Markers repeat every three levels: level 3 has the sign of level 0 again.
  static const std::string kMarkers[] = {"•", "◦", "▪"};
  std::string list, expected;
  // Level 30 is indented by 60 columns, the most there is. Level 31 would need 62 and stays at 60,
  // while its marker still moves on.
  for (int level = 0; level < 32; ++level) {
    list += std::string(2 * static_cast<std::size_t>(level), ' ') + "- a" + std::to_string(level) + "\n";
    // The 31st item still has its place; what it holds is flat.
    std::size_t indent = 2 * static_cast<std::size_t>(std::min(level, 30));
    expected += std::string(indent, ' ') + S("96", kMarkers[level % 3]) + " a" + std::to_string(level) + "\n";
  }
  EXPECT_EQ(Render(list), expected);
}

// Nothing of a hostile document may reach the terminal as a control: only the
// renderer's own colour sequences carry ESC.
TEST(MarkdownRender, ControlCharactersOfTheDocumentAreRemoved) {
  // Puts controls into a heading, a paragraph, a link, code, HTML and a table, as each takes its
  // own way through the renderer. The literal is split after "\x9b" because a hex escape takes in
  // all hex digits that follow, and would swallow the "2" of "2J".
  const std::string document =
      "# Ti\x1b]0;owned\x07tle\n\n"
      "red \x1b[31mtext\x1b[0m, bell\x07, del\x7f, c1 \xc2\x9b"
      "2J and \xc2\x85line\r\n\n"
      "[li\x1bnk](https://e.example/\x1b[2J)\n\n"
      "```sh\necho \x1b[1mhi\n```\n\n"
      "<div>\x1b[5mblink</div>\n\n"
      "| a\x1b[7m |\n|---|\n| b\x08 |\n";
  // Only the control bytes go; the printable rest of a sequence, such as "[31m", stays as harmless
  // text. The rule is four columns wide because the header is "a[7m" once its ESC is gone.
  std::string expected = S("1;4;96",
                           "Ti]0;owned"
                           "tle") +
                         "\n\n" + "red [31mtext[0m, bell, del, c1 2J and line\n\n" + S("4;94", "link") + " " +
                         Dim("https://e.example/[2J") + "\n\n" + "    " + S("95", "echo") + " [1mhi\n\n" +
                         Dim("<div>[5mblink</div>") + "\n\n" + S("1", "a[7m") + "\n" + Rule(4) + "\nb\n";
  std::string rendered = Render(document);
  EXPECT_EQ(rendered, expected);
  // Checks the form of the output apart from the exact text: after an ESC there must be "[", then
  // nothing but digits and semicolons up to the next "m". A sequence that clears the screen or
  // moves the cursor would fail here.
  for (std::size_t at = rendered.find('\x1b'); at != std::string::npos; at = rendered.find('\x1b', at + 1)) {
    std::size_t end = rendered.find('m', at);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(rendered.substr(at + 1, 1), "[");
    EXPECT_EQ(rendered.substr(at + 2, end - at - 2).find_first_not_of("0123456789;"), std::string::npos)
        << "a sequence that is not one of colour: " << rendered.substr(at, end - at + 1);
  }
}

// Only the renderer's own colour sequences carry ESC.
void ExpectOnlyColourSequences(const std::string& rendered) {
  for (std::size_t at = rendered.find('\x1b'); at != std::string::npos; at = rendered.find('\x1b', at + 1)) {
    // The ASSERT checks need a function that returns void, and they end only this helper, not the
    // test that calls it.
    std::size_t end = rendered.find('m', at);
    ASSERT_NE(end, std::string::npos);
    ASSERT_EQ(rendered.substr(at + 1, 1), "[");
    ASSERT_EQ(rendered.substr(at + 2, end - at - 2).find_first_not_of("0123456789;"), std::string::npos)
        << "a sequence that is not one of colour: " << rendered.substr(at, end - at + 1);
  }
  // Searches for the UTF-8 bytes of two C1 controls, which some terminals take as the start of a
  // sequence, and of two bidirectional controls, which can make text show in another order than it
  // is stored.
  for (std::string_view c1 : {"\xc2\x9b", "\xc2\x9d", "\u202e", "\u2066"}) {
    EXPECT_EQ(rendered.find(c1), std::string::npos);
  }
}

// Character references are decoded by the parser, after the document's own
// controls are gone: what they make is cleaned in every text shown, while
// code keeps the reference as written.
TEST(MarkdownRender, ControlsMadeByCharacterReferencesAreReplaced) {
  // The replacement character is one column wide but three bytes long; the table row below counts
  // on that, as its header "c", this sign and "[7m" need a rule of five columns.
  const std::string r = "\ufffd";
  // A reference to a control is replaced, not removed, and so is a decoded line feed inside an
  // address. "&#x9b;" and "&#155;" name the same character in hex and decimal. "&#91;" is an
  // ordinary bracket and stays one. Code and HTML show the reference as typed, which is only
  // printable text. Bidirectional controls written directly are replaced too, even in code,
  // whereas a direct ESC is dropped.
  const struct {
    std::string name;
    std::string document;
    std::string expected;
  } cases[] = {
      {"heading", "# Title &#x1b;]0;pwned&#x7;\n", S("1;4;96", "Title " + r + "]0;pwned" + r) + "\n"},
      {"paragraph", "Clear &#x1b;[2J&#x1b;[H, csi &#x9b;31m, &#155;2J and a&#x202e;txt.exe\n",
       "Clear " + r + "[2J" + r + "[H, csi " + r + "31m, " + r + "2J and a" + r + "txt.exe\n"},
      {"link text and address", "[li&#x1b;&#91;1mnk](https://e.example/&#x1b;[2J&#10;x \"ti&#x1b;tle\")\n",
       S("4;94", "li" + r + "[1mnk") + " " + Dim("https://e.example/" + r + "[2J" + r + "x") + "\n"},
      {"autolink", "<https://x.example/&#x1b;[2J>\n", S("4;94", "https://x.example/" + r + "[2J") + "\n"},
      {"image", "![al&#x9b;t](p&#x7;.png) ![&#x1b;](q.png)\n",
       S("3", "al" + r + "t") + " " + Dim("p" + r + ".png") + " " + S("3", r) + " " + Dim("q.png") + "\n"},
      {"table", "| c&#x1b;[7m |\n|---|\n| &#x9b;2J |\n", S("1", "c" + r + "[7m") + "\n" + Rule(5) + "\n" + r + "2J\n"},
      {"emphasis and strikethrough", "*&#x1b;c* ~~&#x202d;d~~\n", S("3", r + "c") + " " + S("9", r + "d") + "\n"},
      {"code keeps the reference", "`&#x1b;[2J` and\n\n```\n&#x1b;[2J\n```\n",
       S("93", "&#x1b;[2J") + " and\n\n    &#x1b;[2J\n"},
      {"html is shown as written", "<div>&#x1b;</div>\n\nand <b title=\"&#x1b;\">\n",
       Dim("<div>&#x1b;</div>") + "\n\nand " + Dim("<b title=\"&#x1b;\">") + "\n"},
      {"bidirectional controls as written", "a\u202etxt `b\u2066c`\n\n```\nd\u2069e\n```\n",
       "a" + r + "txt " + S("93", "b" + r + "c") + "\n\n    d" + r + "e\n"},
  };
  for (const auto& c : cases) {
    std::string rendered = Render(c.document);
    EXPECT_EQ(rendered, c.expected) << c.name;
    // Also checks the rendered text by its form, so that a mistake in an expected string cannot
    // let a control through.
    ExpectOnlyColourSequences(rendered);
  }
}

// Hostile shapes from the public pathological suites: none may crash the
// view (deep recursion), and the terminal text stays within a small multiple
// of the document, however deep or heavily styled.
TEST(MarkdownRender, DeepAndHeavilyStyledDocumentsStayWithinAMultipleOfTheirSize) {
  auto times = [](std::string_view unit, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += unit;
    return out;
  };
  // Item by item the indentation grows by two, up to 1998 spaces, so this document alone has about
  // a million bytes. Its size is what allows the view to be long as well.
  std::string nested_lists;
  for (int depth = 0; depth < 1000; ++depth)
    nested_lists += std::string(2 * static_cast<std::size_t>(depth), ' ') + "* a\n";
  // Depth, style changes and table columns can each multiply the output. With the wide header,
  // 5000 short rows under 1000 columns would draw about five million separators if missing cells
  // were filled in, from a document of some 36000 bytes.
  const struct {
    std::string name;
    std::string document;
  } cases[] = {
      {"nested block quotes", times("> ", 50000) + "a\n"},
      {"deeply nested lists", nested_lists},
      {"lists on one line", times("- ", 30000) + "a\n"},
      {"ordered lists on one line", times("1. ", 20000) + "a\n"},
      {"nested strong emphasis", times("*a **a ", 3250) + "b" + times(" a** a*", 3250)},
      {"cmark issue 389", times("*a ", 20000) + times("_a*_ ", 20000)},
      {"nested inlines", times("*", 20000) + "a" + times("*", 20000)},
      {"nested images", times("![", 10000) + "a" + times("](u)", 10000)},
      {"nested links and images", times("[![", 5000) + "a" + times("](u)](v)", 5000)},
      {"emphasis in deep quotes", times("> ", 10000) + times("*a **a ", 1000) + "b" + times(" a** a*", 1000)},
      {"long paragraph in a deep quote", times("> ", 200) + times("word ", 20000)},
      {"long paragraph in a deep list", times("- ", 200) + times("word ", 20000)},
      {"quotes and lists mixed", times("> - ", 10000) + "a\n"},
      {"wide header and short rows",
       "|" + times(" a |", 1000) + "\n|" + times("-|", 1000) + "\n" + times("| 1 |\n", 5000)},
      {"long cell and short rows", "| " + std::string(50000, 'x') + " | b |\n|-|-|\n" + times("| 1 | 2 |\n", 5000)},
      {"many styles in a table", "| a |\n|-|\n" + times("| *a **b** ~~c~~ [d](e)* |\n", 3000)},
      {"link openers and emphasis closers", times("[ a_", 50000)},
      {"pattern ![[]() repeated", times("![[]()", 100000)},
  };
  for (const auto& c : cases) {
    // Names the document in every failure below, including those recorded inside the helper.
    SCOPED_TRACE(c.name);
    std::string rendered = Render(c.document, 80);
    // The limit grows in proportion to the input: 50000 quote markers with their text are 100002
    // bytes and may give at most 1001020. Output that grew with depth times length would pass it
    // quickly. The fixed 1000 leaves room for what does not depend on the size.
    EXPECT_LE(rendered.size(), 10 * c.document.size() + 1000) << "from " << c.document.size() << " bytes";
    ExpectOnlyColourSequences(rendered);
  }
}

// The shapes that would make the parser's time grow faster than the document
// are brought within bounds before it runs; documents that merely are long
// keep their look.
TEST(MarkdownRender, LongOrdinaryDocumentsKeepTheirLook) {
  auto times = [](std::string_view unit, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += unit;
    return out;
  };
  // Counts matches that do not overlap, since the search goes on after the whole part found.
  auto count = [](const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++found;
    return found;
  };
  // Each item, heading and cell is a paragraph of its own.
  EXPECT_EQ(count(Render(times("- *a* b ![i](u)\n", 20000)), S("3", "a")), 20000u);
  // The strong text adds its own 1 to the heading's "1;96", so the run is opened as "1;96;1", even
  // though bold is already on.
  EXPECT_EQ(count(Render(times("## **b**\n", 20000)), S("1;96;1", "b")), 20000u);
  std::string table = "| a | b | c |\n|---|---|---|\n" + times("| *1* | 2 | 3 |\n", 20000);
  EXPECT_EQ(count(Render(table), S("3", "1")), 20000u);
  // Three columns have two separators in a row, and the header counts as a row beside the 20000
  // others, which makes 40002. The line under the header is drawn with crossings and does not
  // match.
  EXPECT_EQ(count(Render(table), Dim(" │ ")), 2u * 20001u);
  // Quotes deeper than the view draws change nothing it shows; the markers
  // that open a line count up to 64.
  EXPECT_EQ(Render(times("> ", 300) + "*a*\n"), Render(times("> ", 40) + "*a*\n"));
  // List markers differ from quote bars in that deep ones are still drawn, so the comparison has
  // to be with exactly 64 of them.
  EXPECT_EQ(Render(times("- ", 300) + "a\n"), Render(times("- ", 64) + "a\n"));
  // A paragraph of a hostile shape shows its text as written.
  EXPECT_EQ(Render(times("*a ", 20000) + times("_a*_ ", 20000)).find('\x1b'), std::string::npos);
}

TEST(MarkdownRender, StripControlsKeepsTabsLineFeedsAndText) {
  struct Row {
    std::string in;
    std::string out;
  };
  // The row with a NUL gives its length, because a plain literal would end at that byte.
  // "\xc2\x80" and "\xc2\x9f" are the first and last C1 controls and go, while the next character,
  // "\xc2\xa0", stays. A lone "\xc2" at the end is an unfinished character and is kept, so the
  // function must not read past it. A carriage return is dropped, its line feed is not.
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
  // The background is the last field, so "0;default;15" is judged by 15. The values 7, 11 and 15
  // count as light, 0 and 8 as dark. Anything that is not wholly a number, such as "15x" or
  // "default", falls back to dark, as do an empty and an unset variable.
  const Row rows[] = {
      {std::nullopt, Background::Dark}, {"15;0", Background::Dark},          {"0;15", Background::Light},
      {"0;7", Background::Light},       {"0;default;15", Background::Light}, {"15;8", Background::Dark},
      {"12;11", Background::Light},     {"default", Background::Dark},       {"0;default", Background::Dark},
      {"", Background::Dark},           {"0;15x", Background::Dark},
  };
  for (const Row& row : rows) {
    // A row without a value stands for an unset variable and needs a text of its own in the
    // failure message, to tell it from the empty string.
    EXPECT_EQ(markdown::BackgroundFromColorFGBG(row.value), row.expected) << row.value.value_or("(unset)");
  }
}

}  // namespace
