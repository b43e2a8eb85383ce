// `korvel parse`, run as the real binary against the local service.

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/command_fixture.hpp"
#include "tests/support/local_service_json.hpp"

namespace {

using nlohmann::json;
using testsupport::MatchesLine;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::WriteFile;

// Checks what the command prints, the exit status it gives and the requests it sends. A typical
// case writes a document into the work folder, may change the service's behaviour through Settings
// or Script, runs the command with chosen flags, environment and terminal state, and compares the
// output exactly. The fixture's request helpers read the service's log, which grows over the runs
// of a test, so the loops that look at one case's requests clear it first. Expected terminal text
// is put together from styled pieces, each closed by its own reset.
std::string S(const std::string& sgr, const std::string& text) { return "\x1b[" + sgr + "m" + text + "\x1b[0m"; }

// Shared ground for the cases: service_ answers the runs, and the helpers below create the input
// and read back what was sent. Settings made here hold until a test replaces them, as the polling
// tests do.
class ParseCommandTest : public testsupport::CommandTest {
 protected:
  void SetUp() override {
    // The base set-up has to come first, because the next step already uses service_.
    CommandTest::SetUp();
    // Runs finish at their first fetch, so no case waits for a poll interval.
    service_->Settings(R"({"runFetches": 0})");
  }

  // A markdown document in the work folder; the service gives its pages
  // (split at form feeds, as written) as the chunks.
  std::string Document(const std::string& content, const std::string& name = "doc.md") {
    // Returns the bare name, not the full path, so the command must run in the work folder to find
    // the file. A second call with the same name targets the same file.
    WriteFile(Work(name), content);
    return name;
  }

  // Compares the whole path, so "/parse_runs" does not pick up fetches such as
  // "/parse_runs/pr_...". Matches stay in log order, which lets callers take back() as the latest
  // one. The entries are read through const operator[], which needs both keys to be present.
  std::vector<json> Requests(const std::string& method, const std::string& path) {
    std::vector<json> matching;
    for (const json& request : testsupport::RequestLogJson(*service_)) {
      if (request["method"] == method && request["path"] == path) matching.push_back(request);
    }
    return matching;
  }

  // The config of the one parse run created by the last case.
  json CreatedConfig() {
    // Valid only if the log was cleared before the run, as the count of one covers everything
    // logged. EXPECT_EQ does not stop the function, so the empty check is what keeps back() from
    // being called on an empty vector.
    auto created = Requests("POST", "/parse_runs");
    EXPECT_EQ(created.size(), 1u);
    if (created.empty()) return nullptr;
    json body = testsupport::BodyOf(created.back());
    // A body without a config gives null, which compares unequal to an empty object, so a case
    // that expects {} fails if the field is left out.
    return body.contains("config") ? body["config"] : json(nullptr);
  }
};

// The form feed splits the document into two chunks, which come out joined by a blank line, "---"
// and another blank line. One line end is added after the last chunk because the text has none.
// The escaped asterisks keep their backslashes, which shows that nothing is rendered.
TEST_F(ParseCommandTest, APipeGetsTheChunksAsTheyAreWithOneLineEnd) {
  // Page text reaches the pipe byte for byte, controls included: only a
  // terminal needs protecting from them.
  std::string name = Document("# One\n\n| a | b |\n|---|---|\n| \x1b[31mx | 表 |\fTwo \\*raw\\*");
  const std::string expected = "# One\n\n| a | b |\n|---|---|\n| \x1b[31mx | 表 |\n\n---\n\nTwo \\*raw\\*\n";
  // The default and both spellings of the markdown format must give identical bytes.
  for (const std::vector<std::string>& mode :
       std::vector<std::vector<std::string>>{{}, {"-o", "markdown"}, {"-o", "md"}}) {
    std::vector<std::string> args = {"parse", name};
    args.insert(args.end(), mode.begin(), mode.end());
    RunResult result = Run({.args = args});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, expected);
    // Colour forced on a pipe still gives the raw text: styling needs a terminal.
    RunResult forced = Run({.args = args, .env = {{"CLICOLOR_FORCE", "1"}}});
    EXPECT_EQ(forced.out, expected);
  }
  RunResult result = Run({.args = {"parse", name}});
  std::vector<std::string> err_lines;
  // Splits stderr at its line ends. The final newline closes the last line and does not open an
  // empty one, so three printed lines give three entries.
  for (std::size_t at = 0; at < result.err.size();) {
    std::size_t end = result.err.find('\n', at);
    err_lines.push_back(result.err.substr(at, end - at));
    at = end + 1;
  }
  // This has to be an ASSERT: the checks below index the first three entries.
  ASSERT_EQ(err_lines.size(), 3u) << result.err;
  EXPECT_EQ(err_lines[0], "Uploading doc.md...");
  EXPECT_TRUE(MatchesLine(err_lines[1], "Uploaded as file_{any}")) << err_lines[1];
  // The status is the one from the creation reply. The run is already final at its first fetch,
  // yet the line still says PENDING, and no further status line follows on a stderr that is not a
  // terminal.
  EXPECT_TRUE(err_lines[2].starts_with("Run pr_") && err_lines[2].ends_with(": PENDING")) << err_lines[2];
}

// The document's own text plays no part here, since the scripted reply supplies the chunks. An
// empty chunk between two others keeps both separators: "A", "" and "B" give A, a separator,
// nothing, a separator, B and the final line end.
TEST_F(ParseCommandTest, ATextThatEndsWithALineEndGetsNoOtherAndNoChunksPrintNothing) {
  std::string name = Document("x");
  struct Case {
    json output;
    std::string out;
  };
  // json::array() is spelled out because empty braces would make a null value, and the empty list
  // and the absent output are separate cases.
  const Case cases[] = {
      {{{"chunks",
         {{{"object", "chunk"}, {"type", "page"}, {"content", "A\n"}, {"metadata", nullptr}, {"blocks", nullptr}}}}},
       "A\n"},
      {{{"chunks",
         {{{"object", "chunk"}, {"type", "page"}, {"content", "A"}, {"metadata", nullptr}, {"blocks", nullptr}},
          {{"object", "chunk"}, {"type", "page"}, {"content", ""}, {"metadata", nullptr}, {"blocks", nullptr}},
          {{"object", "chunk"}, {"type", "page"}, {"content", "B"}, {"metadata", nullptr}, {"blocks", nullptr}}}}},
       "A\n\n---\n\n\n\n---\n\nB\n"},
      {{{"chunks", json::array()}}, ""},
      {nullptr, ""},
  };
  for (const Case& c : cases) {
    json run = {{"object", "parse_run"},
                {"id", "pr_scripted"},
                {"status", "PROCESSED"},
                {"file", nullptr},
                {"config", nullptr}};
    // A null output leaves the key out of the run altogether instead of sending "output": null.
    if (!c.output.is_null()) run["output"] = c.output;
    // One reply is enough: its status is final, so the wait ends at the first fetch.
    service_->Script("GET", "/parse_runs/{id}", json::array({{{"status", 200}, {"body", run}}}).dump());
    RunResult result = Run({.args = {"parse", name}});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, c.out) << c.output.dump();
  }
}

// Covers the renderer's elements in one document: heading, nested list, table, HTML, code with and
// without highlighting, page break and stray controls.
TEST_F(ParseCommandTest, ATerminalGetsStyledMarkdown) {
  // The last literal is split before "end" because a hex escape takes every hex digit that
  // follows: "\x07end" would be read as \x7e followed by "nd".
  std::string name = Document(
      "# Invoice\n\n- one\n  - two\n\n| Item | 数 |\n|---|--:|\n| Widget | 2 |\n\n"
      "<table><tr><td>x</td></tr></table>\n\n```json\n{\"a\": 1}\n```\n\f"
      "```cobol\nMOVE 1.\n```\n\nBad \x1b]0;title\x07"
      "end\n");
  // On a terminal the page break is a dim line across the full width, here 20 columns, instead of
  // "---". The character takes several bytes in UTF-8, so the string is built by appending and not
  // with the fill constructor.
  std::string rule_line;
  for (int i = 0; i < 20; ++i) rule_line += "─";
  const std::string rule = S("2", rule_line);
  // Column widths count terminal cells, not bytes or characters. "Item" gets two spaces to match
  // the six cells of "Widget", and 数 fills two cells, so the right-aligned 2 gets one space before
  // it. The line under the header is therefore 7 dashes, the cross and 3 dashes. JSON code is
  // coloured while the cobol block is only indented, and the raw ESC and BEL vanish from the last
  // line.
  const std::string dark = S("1;4;96", "Invoice") + "\n\n" + S("96", "•") + " one\n  " + S("96", "◦") + " two\n\n" +
                           S("1", "Item") + "  " + S("2", " │ ") + S("1", "数") + "\n" + S("2", "───────┼───") +
                           "\nWidget" + S("2", " │ ") + " 2\n\n" + S("2", "<table><tr><td>x</td></tr></table>") +
                           "\n\n    {" + S("96", "\"a\"") + ": " + S("93", "1") + "}\n\n" + rule +
                           "\n\n    MOVE 1.\n\nBad ]0;titleend\n";
  RunResult result = Run({.args = {"parse", name}, .stdout_tty = true, .stdout_columns = 20});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, dark);

  // -o md renders the same on a colour terminal; a light background changes the palette.
  RunResult md = Run({.args = {"parse", name, "-o", "md"}, .stdout_tty = true, .stdout_columns = 20});
  EXPECT_EQ(md.out, dark);
  // COLORFGBG gives foreground and background, so "0;15" means dark text on a light background.
  // The accent colour then moves from 96 to 34, and comparing the start of the output is enough to
  // show it.
  RunResult light =
      Run({.args = {"parse", name}, .env = {{"COLORFGBG", "0;15"}}, .stdout_tty = true, .stdout_columns = 20});
  EXPECT_TRUE(light.out.starts_with(S("1;4;34", "Invoice") + "\n\n" + S("34", "•") + " one\n")) << light.out;

  // Without colour a terminal gets the text as written, but for its controls.
  RunResult plain = Run({.args = {"parse", name}, .env = {{"NO_COLOR", "1"}}, .stdout_tty = true});
  EXPECT_TRUE(plain.out.starts_with("# Invoice\n\n- one\n")) << plain.out;
  // Here each control turns into U+FFFD, while the styled view above drops the same two. The
  // literal is split again so that the "e" of "end" does not join the \xbd escape.
  EXPECT_TRUE(
      plain.out.ends_with("```cobol\nMOVE 1.\n```\n\nBad \xef\xbf\xbd]0;title\xef\xbf\xbd"
                          "end\n"))
      << plain.out;
}

// Controls reach a terminal neither from the document's bytes nor from its
// character references, with colour or without; a pipe gets the bytes.
TEST_F(ParseCommandTest, ATerminalNeverGetsTheDocumentsControls) {
  // U+FFFD in UTF-8, the replacement character expected in place of a control.
  const std::string r = "\xef\xbf\xbd";
  // Mixes controls written as character references (ESC, BEL and the one-character CSI, 9b) with a
  // raw right-to-left override and a raw ESC.
  const std::string document =
      "# Title &#x1b;]0;pwned&#x7;\n\n&#x1b;[2J&#x1b;[H csi &#x9b;31m a\u202etxt \x1b[31mraw\n";
  std::string name = Document(document);
  // Rendering decodes the references, so they must be cleaned after decoding: each one becomes
  // U+FFFD. The raw ESC is dropped, and the raw override is replaced.
  const std::string styled = S("1;4;96", "Title " + r + "]0;pwned" + r) + "\n\n" + r + "[2J" + r + "[H csi " + r +
                             "31m a" + r + "txt [31mraw\n";
  // Without rendering the references stay as harmless literal text, so just the two raw characters
  // are replaced.
  const std::string plain =
      "# Title &#x1b;]0;pwned&#x7;\n\n&#x1b;[2J&#x1b;[H csi &#x9b;31m a" + r + "txt " + r + "[31mraw\n";
  struct Case {
    std::map<std::string, std::string> env;
    bool tty;
    std::string out;
  };
  // The terminal decides first: on a pipe even forced colour leaves the document's bytes
  // untouched. On a terminal the environment chooses between the styled and the plain text.
  const Case cases[] = {
      {{}, true, styled},
      {{{"NO_COLOR", ""}}, true, plain},
      {{{"CLICOLOR", "0"}}, true, plain},
      {{}, false, document},
      {{{"CLICOLOR_FORCE", "1"}}, false, document},
  };
  for (const Case& c : cases) {
    // The assertions are shared by all cases, so the trace is what tells which environment and
    // output a failure belongs to.
    SCOPED_TRACE(testing::PrintToString(c.env) + (c.tty ? " on a terminal" : " on a pipe"));
    RunResult result = Run({.args = {"parse", name}, .env = c.env, .stdout_tty = c.tty, .stdout_columns = 80});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, c.out);
  }
  // runs get shows a parse run through the same view.
  RunResult created = Run({.args = {"parse", name, "-o", "json"}});
  // JSON output is used here to get at the ID. The fetches below must then give exactly the texts
  // expected from parse itself.
  ASSERT_EQ(created.status, 0) << created.err;
  std::string id = json::parse(created.out)["id"];
  RunResult got = Run({.args = {"runs", "get", id}, .env = {{"NO_COLOR", "1"}}, .stdout_tty = true});
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, plain);
  RunResult styled_get = Run({.args = {"runs", "get", id}, .stdout_tty = true, .stdout_columns = 80});
  EXPECT_EQ(styled_get.out, styled);
}

// The spinner shows the run's ID and status from the service, cleaned.
TEST_F(ParseCommandTest, TheSpinnerLineIsCleaned) {
  std::string name = Document("Body");
  // The ID carries a terminal title sequence, and the status below a colour sequence, so both
  // values in the spinner line are tested.
  const std::string id = "pr_\x1b]0;x\x07";
  json run = {{"object", "parse_run"}, {"id", id}, {"status", "PENDING"}, {"file", nullptr}, {"config", nullptr}};
  service_->Script("POST", "/parse_runs", json::array({{{"status", 201}, {"body", run}}}).dump());
  json working = run;
  working["status"] = "PROC\x1b[31mESSING";
  json done = run;
  done["status"] = "PROCESSED";
  // The replies are given in order. The first status is not a final one, so the wait goes on and
  // the spinner has a line to draw with it; the second ends the run.
  service_->Script("GET", "/parse_runs/{id}",
                   json::array({{{"status", 200}, {"body", working}}, {{"status", 200}, {"body", done}}}).dump());
  RunResult result = Run({.args = {"parse", name}, .stderr_tty = true});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string r = "\xef\xbf\xbd";
  // One U+FFFD stands for each control, and the printable rest of each sequence stays visible.
  EXPECT_NE(result.err.find(" Run pr_" + r + "]0;x" + r + ": PROC" + r + "[31mESSING"), std::string::npos)
      << result.err;
  // These look for the injected sequences and not for any ESC at all, which leaves the spinner
  // free to use escapes of its own.
  EXPECT_EQ(result.err.find("\x1b]"), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find("\x1b[31m"), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find('\x07'), std::string::npos) << result.err;
}

// Each word has 5 letters, so n words on a line take 6n - 1 columns. At 30 columns 5 words fit
// (29) and a sixth would need 35. At the limit of 80, 13 words fit (77) and a fourteenth would
// need 83. Widths of 0 and 200 both end up at that limit.
TEST_F(ParseCommandTest, ProseWrapsAtTheTerminalWidthUpToEighty) {
  std::string words;
  for (int i = 0; i < 30; ++i) words += (i ? " " : "") + std::string("word") + std::to_string(i % 10);
  std::string name = Document(words + "\n");
  struct Case {
    int columns;
    std::size_t longest;
  };
  for (const Case& c : {Case{30, 29}, Case{0, 77}, Case{200, 77}}) {
    RunResult result = Run({.args = {"parse", name}, .stdout_tty = true, .stdout_columns = c.columns});
    ASSERT_EQ(result.status, 0) << result.err;
    std::size_t longest = 0;
    for (std::size_t at = 0; at < result.out.size();) {
      std::size_t end = result.out.find('\n', at);
      // Bytes equal columns here because the text is plain ASCII without styling; other text would
      // need a real width count.
      longest = std::max(longest, end - at);
      at = end + 1;
    }
    EXPECT_EQ(longest, c.longest) << c.columns << " columns:\n" << result.out;
  }
}

// Each refusal must come before any request that stores something, so the cases check the log as
// well as the message.
TEST_F(ParseCommandTest, BadFlagsAndOutputsAreRefusedBeforeTheUpload) {
  std::string name = Document("text");
  // Used by two cases. The one that also passes a bad --target shows the order of checks: the
  // output format is reported first, and alone.
  const std::string bad_mode =
      "Error: unknown output format \"XML\" (want one of: json, yaml, raw, id, table, markdown)\n";
  struct Case {
    std::vector<std::string> flags;
    std::string err;
  };
  // Case matters for some values and not for others: "MD" is taken as markdown and fails for its
  // clash with --jq, while the chunk strategy "Page" is unknown. Chunk sizes clash with strategy
  // none whichever of the two is given.
  const Case cases[] = {
      {{"--target", "layout"},
       "Error: --target: layout is not a valid korvel.ParseConfigTarget\n       valid values: spatial, markdown\n"},
      {{"--engine", "fast"},
       "Error: --engine: fast is not a valid korvel.ParseConfigEngine\n       valid values: parse_light, "
       "parse_performance\n"},
      {{"--chunk-strategy", "none", "--chunk-max-chars", "4000"},
       "Error: --chunk-min-chars/--chunk-max-chars cannot be used with --chunk-strategy none\n"},
      {{"--chunk-strategy", "none", "--chunk-min-chars", "1"},
       "Error: --chunk-min-chars/--chunk-max-chars cannot be used with --chunk-strategy none\n"},
      {{"--chunk-strategy", "Page"}, "Error: unknown --chunk-strategy \"Page\" (want page|document|section|none)\n"},
      {{"--chunk-strategy", "section", "--target", "spatial"},
       "Error: --chunk-strategy section is not supported with --target spatial\n"},
      {{"--metadata", "novalue"}, ""},
      {{"-o", "XML"}, bad_mode},
      {{"-o", "XML", "--target", "layout"}, bad_mode},
      {{"--jq", ".id", "-o", "MD"}, "Error: --jq cannot be combined with -o markdown\n"},
      {{"--wait=false", "-o", "md"},
       "Error: parse --wait=false has no markdown view; use --output json, yaml, raw or id\n"},
      {{"--password", "pw"}, ""},
      {{"--block-options", "{bad"}, ""},
      {{"--advanced-options", R"({"pageRanges": "1-3"})"}, ""},
  };
  for (const Case& c : cases) {
    // Without this, an upload logged by an earlier case would be blamed on the present one.
    service_->ClearRequestLog();
    std::vector<std::string> args = {"parse", name};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    RunResult result = Run({.args = args});
    std::string label = testing::PrintToString(c.flags);
    EXPECT_EQ(result.status, 1) << label;
    EXPECT_EQ(result.out, "") << label;
    // Cases with no expected message are held just to the "Error: " start checked below.
    if (!c.err.empty()) {
      EXPECT_EQ(result.err, c.err) << label;
    }
    EXPECT_TRUE(result.err.starts_with("Error: ")) << label << result.err;
    EXPECT_TRUE(Requests("POST", "/files/upload").empty()) << label << " uploaded before refusing";
    EXPECT_TRUE(Requests("POST", "/parse_runs").empty()) << label;
  }
  // The option sources' errors name their flag.
  EXPECT_TRUE(Run({.args = {"parse", name, "--block-options", "{bad"}}).err.starts_with("Error: --block-options"));
  EXPECT_TRUE(Run({.args = {"parse", name, "--advanced-options", R"({"pageRanges": "1-3"})"}})
                  .err.starts_with("Error: --advanced-options: "));
  // The second file does not exist, but the argument count is refused before that could matter.
  RunResult two = Run({.args = {"parse", name, "other.md"}});
  EXPECT_EQ(two.err, "Error: accepts 1 arg(s), received 2\n");
  EXPECT_EQ(two.status, 1);
}

// Compares whole configs, so a field sent without being asked for fails just as a missing one
// does.
TEST_F(ParseCommandTest, FlagsBecomeTheRunConfiguration) {
  std::string name = Document("text");
  // Lets --block-options be tested with a file name, while --advanced-options gets its JSON
  // inline.
  WriteFile(Work("blocks.json"), R"({"tables": {"targetFormat": "html"}, "formulas": {"enabled": true}})");
  struct Case {
    std::vector<std::string> flags;
    json config;
    // Null means that the request body must have no metadata field.
    json metadata = nullptr;
  };
  // Unset choices are left out of the request. Strategy none sends no chunkingStrategy, a size
  // without a strategy sends options without a type, and the negative maximum of -3 is dropped
  // while the minimum of 500 stays. The tag "a,b" becomes a list of two under its own metadata
  // key, next to the key=value pair.
  const Case cases[] = {
      {{}, {{"target", "markdown"}}},
      {{"--target", ""}, json::object()},
      {{"--chunk-strategy", "none"}, {{"target", "markdown"}}},
      {{"--chunk-min-chars", "500", "--chunk-max-chars=-3"},
       {{"target", "markdown"}, {"chunkingStrategy", {{"options", {{"minCharacters", 500}}}}}}},
      {{"--chunk-strategy", "section", "--chunk-max-chars", "4000"},
       {{"target", "markdown"}, {"chunkingStrategy", {{"type", "section"}, {"options", {{"maxCharacters", 4000}}}}}}},
      {{"--target", "spatial", "--chunk-strategy", "page", "--engine", "parse_light", "--engine-version", "2.0.0-beta"},
       {{"target", "spatial"},
        {"chunkingStrategy", {{"type", "page"}}},
        {"engine", "parse_light"},
        {"engineVersion", "2.0.0-beta"}}},
      {{"--block-options", "blocks.json", "--advanced-options", R"({"pageRanges": [{"start": 1, "end": 3}]})"},
       {{"target", "markdown"},
        {"blockOptions", {{"tables", {{"targetFormat", "html"}}}, {"formulas", {{"enabled", true}}}}},
        {"advancedOptions", {{"pageRanges", {{{"start", 1}, {"end", 3}}}}}}}},
      {{"--metadata", "team=ops", "--tag", "a,b"},
       {{"target", "markdown"}},
       {{"team", "ops"}, {"korvel:usage_tags", {"a", "b"}}}},
  };
  for (const Case& c : cases) {
    // CreatedConfig expects exactly one logged creation, so the log must start empty for each
    // case.
    service_->ClearRequestLog();
    std::vector<std::string> args = {"parse", name, "-o", "json"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    RunResult result = Run({.args = args});
    std::string label = testing::PrintToString(c.flags);
    ASSERT_EQ(result.status, 0) << label << result.err;
    EXPECT_EQ(CreatedConfig(), c.config) << label;
    json body = testsupport::BodyOf(Requests("POST", "/parse_runs").back());
    EXPECT_EQ(body.contains("metadata") ? body["metadata"] : json(nullptr), c.metadata) << label;
    // No case asks for a priority, so the body must not carry a default one.
    EXPECT_FALSE(body.contains("priority")) << label;
  }
}

// Markdown is the default view for a markdown target; the spatial target falls back to the run as
// JSON, as an explicit -o json does.
TEST_F(ParseCommandTest, TargetAndOutputChooseTheView) {
  std::string name = Document("Alpha");
  struct Case {
    std::vector<std::string> flags;
    std::string out;  // "" : the run as JSON
    std::string status = "PROCESSED";
  };
  const Case cases[] = {
      {{}, "Alpha\n"},      {{"-o", "markdown"}, "Alpha\n"}, {{"--target", ""}, ""}, {{"--target", "spatial"}, ""},
      {{"-o", "json"}, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"parse", name};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    RunResult result = Run({.args = args});
    std::string label = testing::PrintToString(c.flags);
    ASSERT_EQ(result.status, 0) << label << result.err;
    if (!c.out.empty()) {
      EXPECT_EQ(result.out, c.out) << label;
      continue;
    }
    json run = json::parse(result.out);
    EXPECT_TRUE(run["id"].get<std::string>().starts_with("pr_")) << label;
    EXPECT_EQ(run["status"], c.status) << label;
  }
  RunResult id = Run({.args = {"parse", name, "-o", "id"}});
  EXPECT_TRUE(id.out.starts_with("pr_") && id.out.ends_with("\n")) << id.out << id.err;
  // With -o raw a string result is printed without its JSON quotes; the filter further down has no
  // -o and keeps them.
  RunResult raw = Run({.args = {"parse", name, "-o", "raw", "--jq", ".status"}});
  EXPECT_EQ(raw.out, "PROCESSED\n") << raw.err;
  RunResult yaml = Run({.args = {"parse", name, "-o", "yaml"}});
  EXPECT_NE(yaml.out.find("status: PROCESSED\n"), std::string::npos) << yaml.out;
  // A filter works on the run and not on the rendered text, so it also replaces the default
  // markdown view.
  RunResult filtered = Run({.args = {"parse", name, "--jq", ".output.chunks[0].content"}});
  EXPECT_EQ(filtered.out, "\"Alpha\"\n");
  // The run now needs two fetches to finish, so the PENDING below is the state at creation,
  // returned without waiting.
  service_->Settings(R"({"runFetches": 2})");
  RunResult created = Run({.args = {"parse", name, "--wait=false"}});
  ASSERT_EQ(created.status, 0) << created.err;
  EXPECT_EQ(json::parse(created.out)["status"], "PENDING");
  EXPECT_EQ(created.err.find("Run pr_"), std::string::npos) << "no wait, no spinner: " << created.err;
}

// Cancelled runs and runs that need review still count as completed waits with exit status 0.
TEST_F(ParseCommandTest, OnlyAFailedRunIsAnError) {
  std::string name = Document("Body");
  struct Case {
    std::string status;
    int exit_status;
  };
  for (const Case& c : {Case{"PROCESSED", 0}, Case{"CANCELLED", 0}, Case{"NEEDS_REVIEW", 0}, Case{"FAILED", 1}}) {
    // The failure fields are set for every status, so the cases that do not fail also show that
    // these fields alone cause no error.
    service_->Settings(
        json({{"runFinalStatus", c.status}, {"failureReason", "ocr"}, {"failureMessage", "page 2 unreadable"}}).dump());
    RunResult result = Run({.args = {"parse", name, "-o", "json"}});
    EXPECT_EQ(result.status, c.exit_status) << c.status << result.err;
    // The run is printed to stdout even when it failed, so scripts can read its ID and status
    // despite the exit status of 1.
    json run = json::parse(result.out);
    EXPECT_EQ(run["status"], c.status);
    std::string id = run["id"];
    // Starting the search at size - 2 skips the closing newline, so it finds the one before the
    // last line. In "a\nb\n" that is index 1, which gives "b\n". If there is no earlier newline,
    // npos + 1 wraps to 0 and the whole text is taken.
    std::string last_line = result.err.substr(result.err.rfind('\n', result.err.size() - 2) + 1);
    if (c.status == "FAILED") {
      EXPECT_EQ(last_line, "Error: run " + id + " failed: ocr: page 2 unreadable\n");
    } else {
      EXPECT_EQ(result.err.find("Error"), std::string::npos) << result.err;
    }
  }
}

TEST_F(ParseCommandTest, TheWaitPollsUntilTheRunIsFinalOrTheTimeout) {
  std::string name = Document("Body");
  // Replaces the fixture's setting of 0, so the run is final at its second fetch and the wait has
  // to poll again.
  service_->Settings(R"({"runFetches": 2})");
  RunResult waited = Run({.args = {"parse", name}});
  ASSERT_EQ(waited.status, 0) << waited.err;
  EXPECT_EQ(waited.out, "Body\n");
  auto fetches = testsupport::RequestLogJson(*service_);
  int gets = 0;
  for (const json& request : fetches) {
    // The run's ID is not known beforehand, so fetches are recognised by the start of their path.
    if (request["method"] == "GET" && request["path"].get<std::string>().starts_with("/parse_runs/pr_")) {
      ++gets;
      EXPECT_EQ(request["query"], "") << "no responseType on a wait";
    }
  }
  // Exactly two: the wait neither stops early nor fetches once more after the final status.
  EXPECT_EQ(gets, 2);

  // Far more fetches than fit into half a second, so the timeout has to end the wait.
  service_->Settings(R"({"runFetches": 1000})");
  RunResult timed_out = Run({.args = {"parse", name, "--timeout", "500ms"}});
  EXPECT_EQ(timed_out.status, 1);
  EXPECT_EQ(timed_out.out, "");
  std::string last_line = timed_out.err.substr(timed_out.err.rfind('\n', timed_out.err.size() - 2) + 1);
  std::string id;
  // The log still holds the fetches of the first run. The loop keeps overwriting id, so it ends
  // with the last fetch, which belongs to the run that timed out.
  for (const json& request : testsupport::RequestLogJson(*service_)) {
    std::string path = request["path"];
    if (request["method"] == "GET" && path.starts_with("/parse_runs/pr_"))
      id = path.substr(std::string("/parse_runs/").size());
  }
  EXPECT_EQ(last_line, "Error: run " + id +
                           " did not finish within --timeout 500ms; rerun with a larger --timeout, or "
                           "detach with --wait=false and poll using 'korvel runs watch " +
                           id + "'\n");
}

// The path is built from the source folder because the command does not run there. Output goes to
// a pipe, so the page number tag and the table's marks are expected as plain text.
TEST_F(ParseCommandTest, TheSampleInvoiceParsesToATitledPageWithATable) {
  RunResult result = Run({.args = {"parse", std::string(KORVEL_SOURCE_DIR) + "/examples/invoice.pdf"}});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "<page_number>1</page_number>\n\n# Invoice INV-1001\n\nNorthwind Supplies Ltd.\n\n"
            "| Field | Value |\n| --- | --- |\n| Date | 2026-03-14 |\n| Total due | EUR 1,250.00 |\n");
}

}  // namespace
