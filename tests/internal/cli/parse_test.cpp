// The parse view on streams whose terminal and colour flags are set by the
// test, the choice of view, and the help's examples.

#include "internal/cli/parse.hpp"

#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "internal/cli/parse_options.hpp"
#include "internal/cli/views.hpp"
#include "sdk/parse_runs.hpp"
#include "sdk/runs.hpp"
#include "tests/support/round_trip.hpp"

namespace cli {
namespace {

// Renders parse runs through an App with an in-memory output stream and compares the result with
// exact expected text. RunWithChunks reads a two-chunk run from JSON, Streams supplies the App
// with chosen terminal, colour, width and environment values, and the tables hand both to
// renderMarkdown or renderParseResult. S wraps a text in an SGR sequence and the reset, so the
// styled expectations stay readable. The remaining tests need no stream: they join chunks directly
// and decode the option objects quoted in the help.
std::string S(const std::string& sgr, const std::string& text) { return "\x1b[" + sgr + "m" + text + "\x1b[0m"; }

// The texts pass through a JSON dump, which adds the quotes and escapes line breaks, so multi-line
// markdown can sit between the raw literals and still parse.
korvel::ParseRun RunWithChunks(const std::string& first, const std::string& second) {
  return testsupport::Read<korvel::ParseRun>(
      R"({"object": "parse_run", "id": "pr_1", "status": "PROCESSED", "file": null, "config": null,
          "output": {"chunks": [
            {"object": "chunk", "type": "page", "content": )" +
      nlohmann::json(first).dump() + R"(, "metadata": null, "blocks": null},
            {"object": "chunk", "type": "page", "content": )" +
      nlohmann::json(second).dump() + R"(, "metadata": null, "blocks": null}]}})");
}

// The App keeps a pointer to the out member beside it, so a Streams has to stay where it was
// constructed for as long as its app is used.
struct Streams {
  std::ostringstream out;
  App app;

  Streams(bool tty, bool color, int columns = 0, std::optional<std::string> colorfgbg = std::nullopt) {
    app.IO.Out = &out;
    app.IO.stdoutTTY = tty;
    app.IO.colorOn = color;
    app.IO.stdoutColumns = columns;
    // The value is captured by copy because the lookup outlives the constructor's parameter. Names
    // other than COLORFGBG read as unset, which keeps this lookup independent of the machine's own
    // environment.
    app.LookupEnv = [colorfgbg](const std::string& name) -> std::optional<std::string> {
      return name == "COLORFGBG" ? colorfgbg : std::nullopt;
    };
  }
};

TEST(ParseViewTest, StyledOnlyOnAColourTerminal) {
  korvel::ParseRun run = RunWithChunks("# Title\n\nSome *words* here", "Next");
  std::string rule;
  // Twenty glyphs match the 20 columns of the styled cases. They are appended as strings because
  // the glyph takes several bytes in UTF-8 and does not fit in one char.
  for (int i = 0; i < 20; ++i) rule += "─";
  struct Case {
    bool tty;
    bool color;
    int columns;
    std::optional<std::string> colorfgbg;
    std::string out;
  };
  const std::string raw = "# Title\n\nSome *words* here\n\n---\n\nNext\n";
  // The first two rows differ only in COLORFGBG, which changes the title's colour code from 96 to
  // 34. The next two switch off one flag at a time, showing that styling needs both a terminal and
  // colour, and that a width alone changes nothing.
  const Case cases[] = {
      {true, true, 20, std::nullopt,
       S("1;4;96", "Title") + "\n\nSome " + S("3", "words") + " here\n\n" + S("2", rule) + "\n\nNext\n"},
      {true, true, 20, "0;15",
       S("1;4;34", "Title") + "\n\nSome " + S("3", "words") + " here\n\n" + S("2", rule) + "\n\nNext\n"},
      {true, false, 20, std::nullopt, raw},
      {false, true, 20, std::nullopt, raw},
      {false, false, 0, std::nullopt, raw},
  };
  for (const Case& c : cases) {
    Streams streams(c.tty, c.color, c.columns, c.colorfgbg);
    ASSERT_TRUE(renderMarkdown(streams.app, run).has_value());
    EXPECT_EQ(streams.out.str(), c.out) << c.tty << c.color;
  }
}

TEST(ParseViewTest, TheViewFollowsTargetOutputAndFilter) {
  korvel::ParseRun run = RunWithChunks("A", "B");
  const std::string markdown = "A\n\n---\n\nB\n";
  struct Case {
    std::string format;
    std::string jq;
    std::string target;
    std::string out;  // "json": the run as compact JSON
    std::string error;
  };
  // With no format the target decides: markdown gives text, while spatial and an empty target give
  // JSON. A filter alone also leaves the markdown view, but a filter beside an explicit md is
  // refused, and so is markdown for a spatial target.
  const Case cases[] = {
      {"", "", "markdown", markdown, ""},
      {"markdown", "", "markdown", markdown, ""},
      {"md", "", "markdown", markdown, ""},
      {"", "", "spatial", "json", ""},
      {"", "", "", "json", ""},
      {"json", "", "markdown", "json", ""},
      {"", ".id", "markdown", "\"pr_1\"\n", ""},
      {"md", ".id", "markdown", "", "--jq cannot be combined with -o markdown"},
      {"markdown", "", "spatial", "", "unsupported format \"markdown\""},
  };
  for (const Case& c : cases) {
    Streams streams(false, false);
    streams.app.Format = c.format;
    streams.app.JQ = c.jq;
    auto rendered = renderParseResult(streams.app, run, c.target);
    std::string label = c.format + "|" + c.jq + "|" + c.target;
    if (!c.error.empty()) {
      ASSERT_FALSE(rendered.has_value()) << label;
      EXPECT_EQ(rendered.error().Message(), c.error) << label;
      // A refused case has no rendered value, so the success checks below must not run for it.
      continue;
    }
    ASSERT_TRUE(rendered.has_value()) << label << rendered.error().Message();
    if (c.out == "json") {
      // Only the start is compared. It shows the keys in sorted order, config before file before
      // id, although the source text begins with object.
      EXPECT_TRUE(streams.out.str().starts_with(R"({"config":null,"file":null,"id":"pr_1",)")) << streams.out.str();
    } else {
      EXPECT_EQ(streams.out.str(), c.out) << label;
    }
  }
}

TEST(ParseViewTest, ChunksJoinWithASeparatorAroundEmptyContents) {
  // Empty contents are not skipped: two empty chunks still leave one separator between them. A run
  // without any output gives an empty text instead.
  EXPECT_EQ(concatChunks(RunWithChunks("", "")), "\n\n---\n\n");
  EXPECT_EQ(concatChunks(testsupport::Read<korvel::ParseRun>(
                R"({"object": "parse_run", "id": "pr_1", "status": "FAILED", "file": null, "config": null})")),
            "");
}

// Every inline --advanced-options or --block-options object of the help is one
// the command accepts.
TEST(ParseDocTest, ExampleOptionObjectsDecode) {
  App app;
  CommandDoc doc = newParseDoc(app);
  int inline_objects = 0;
  for (const Example& example : doc.Examples) {
    // The searched text includes the space and the opening quote, so adding its length to the
    // match lands on the first byte of the object. An option without a single-quoted value is
    // passed over.
    for (const std::string flag : {"--advanced-options '", "--block-options '"}) {
      std::size_t at = example.Cmd.find(flag);
      if (at == std::string::npos) continue;
      std::size_t begin = at + flag.size();
      // The next single quote ends the object, which works as long as the JSON in the examples
      // contains no single quote itself.
      std::string object = example.Cmd.substr(begin, example.Cmd.find('\'', begin) - begin);
      parseOptions options;
      (flag.starts_with("--advanced") ? options.AdvancedOptions : options.BlockOptions) = object;
      auto config = buildParseConfig(korvel::Context::Background(), options);
      EXPECT_TRUE(config.has_value()) << example.Cmd << ": " << config.error().Message();
      ++inline_objects;
    }
  }
  // Without this count the test would pass unnoticed if the quoting in the help changed and no
  // example matched any more.
  EXPECT_GT(inline_objects, 0);
}

}  // namespace
}  // namespace cli
