// extract, classify and split, run as the real binary against the local service.

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/command_fixture.hpp"
#include "tests/support/local_service_json.hpp"

namespace {

using nlohmann::json;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::TableText;
using testsupport::WriteFile;

// The expected results depend on this text. The classify test finds the word "invoice" in it, and
// the extract test reads "A-1" and the number 1042.5 from it, so the comma in "1,042.50" is a
// thousands separator that must not reach the value.
const char* const kInvoice = "INVOICE\nInvoice Number: A-1\nTotal: 1,042.50\n";
// Tests copy this array and alter entry 0, to give the invoice type a control character or an
// identifierKey, so the invoice entry has to stay first. The ids matter too: the --jq test expects
// ".output.id" to print "inv".
const json kClassifications = json::array({{{"id", "inv"}, {"type", "invoice"}, {"description", "a bill"}},
                                           {{"id", "rcp"}, {"type", "receipt"}, {"description", "proof of payment"}},
                                           {{"id", "oth"}, {"type", "other"}, {"description", "anything else"}}});

class ProcessorsCommandTest : public testsupport::CommandTest {
 protected:
  // The static helpers below use service_ without an object, so it is a static member that they
  // share with the tests. A test that needs a slower or failing run calls Settings again after
  // this and replaces the value set here.
  void SetUp() override {
    CommandTest::SetUp();
    // The first fetch finds the run finished: no test waits out a poll interval.
    service_->Settings(R"({"runFetches": 1})");
    // The commands name this file as plain "inv.txt", which works because the binary runs with the
    // work directory as its current directory.
    WriteFile(Work("inv.txt"), kInvoice);
  }

  // The body of the last create request sent to `path`.
  static json CreateBody(const std::string& path) {
    // Taking the last match lets a test run several commands against one collection without
    // clearing the log. There must be at least one match, because back() is undefined on an empty
    // list, so call this after a command that sent its create request.
    return testsupport::BodyOf(testsupport::WaitForRequestsJson(*service_, "POST", path).back());
  }
  // The stored file that the upload line names; it must exist under the local name.
  static std::string UploadedID(const std::string& err, const std::string& name = "inv.txt") {
    // The 12 added below is the length of "Uploaded as ", so "Uploaded as file_1\n" gives
    // "file_1". A missing line gives an empty string, which then fails the caller's comparison
    // instead of throwing from substr.
    std::size_t start = err.find("Uploaded as ");
    if (start == std::string::npos) return "";
    start += 12;
    std::string id = err.substr(start, err.find('\n', start) - start);
    // This sends a GET of its own, so a test that checks for the absence of GET requests can't use
    // this helper. EXPECT is needed here rather than ASSERT, because ASSERT returns without a
    // value and doesn't compile in a function that returns a string.
    EXPECT_EQ(json::parse(service_->Api("GET", "/files/" + id).body)["name"], name);
    return id;
  }
  // The run ID in the spinner's line ("Run exr_...: PENDING").
  static std::string SpinnerRunID(const std::string& err) {
    // The search is case-sensitive and takes the first hit, so error lines such as "run exr_1 was
    // cancelled" don't match. From "Run exr_1: PENDING" it skips 4 characters and stops at the
    // colon, giving "exr_1". Without a spinner line the result is empty.
    std::size_t start = err.find("Run ");
    if (start == std::string::npos) return "";
    start += 4;
    return err.substr(start, err.find(':', start) - start);
  }
  // A fetch made here moves a run along just as the command's own polling does: with runFetches at
  // 1, one call on a new run is enough to find it finished.
  static json Fetch(const std::string& collection, const std::string& id) {
    return json::parse(service_->Api("GET", collection + "/" + id).body);
  }
  // What a printed run must agree on with the service's record (date-times are
  // printed to the second, so whole records differ).
  static json Essentials(const json& run) {
    // A run without an "output" member is given a null one, so it compares equal to a record that
    // holds an explicit null. The id and status must be present, since reading a missing key from
    // a const json object is undefined.
    return {{"id", run["id"]}, {"status", run["status"]}, {"output", run.value("output", json())}};
  }
};

TEST_F(ProcessorsCommandTest, SavedProcessorsAreReferencedWithVersionPatchPriorityAndMetadata) {
  // The file ID is known only after the upload, so each row leaves it out and the loop adds it
  // before comparing the whole body.
  struct Case {
    std::vector<std::string> args;
    std::string collection;
    json want;  // without "file"
  };
  // The rows fix how flags become members. "k=v=w" splits at its first equals sign into key "k"
  // and value "v=w". The tags "a, b" and "c" are split at commas, trimmed and gathered into one
  // list of three. The unknown patch member is dropped. Priority 7 is sent, while 0 and -3 leave
  // no priority in the body. Without --version or --patch the reference holds the id alone.
  const Case cases[] = {
      {{"extract", "inv.txt", "--using", "ex_abc", "--version", "2.0", "--patch",
        R"({"extractionRules": "totals after tax", "notAMember": 1})", "--priority", "7", "--metadata", "k=v=w",
        "--tag", "a, b", "--tag", "c"},
       "/extract_runs",
       {{"extractor",
         {{"id", "ex_abc"}, {"version", "2.0"}, {"overrideConfig", {{"extractionRules", "totals after tax"}}}}},
        {"priority", 7},
        {"metadata", {{"k", "v=w"}, {"korvel:usage_tags", {"a", "b", "c"}}}}}},
      {{"classify", "inv.txt", "--using", "cl_abc", "--priority", "0"},
       "/classify_runs",
       {{"classifier", {{"id", "cl_abc"}}}}},
      {{"split", "inv.txt", "--using", "spl_abc", "--version", "draft", "--patch", R"({"splitRules": "one per page"})",
        "--priority", "-3"},
       "/split_runs",
       {{"splitter", {{"id", "spl_abc"}, {"version", "draft"}, {"overrideConfig", {{"splitRules", "one per page"}}}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    RunResult result = Run({.args = c.args});
    ASSERT_EQ(result.status, 0) << result.err;
    std::string file_id = UploadedID(result.err);
    json want = c.want;
    // Comparing against the ID from the upload line ties the two requests together: the run must
    // use the very file that this command uploaded.
    want["file"] = {{"id", file_id}};
    EXPECT_EQ(CreateBody(c.collection), want);
    std::string run_id = SpinnerRunID(result.err);
    // The comparison covers all of standard error, so it also shows that the finished status gets
    // no second line when the output is not a terminal, and that the dropped patch member draws no
    // warning.
    EXPECT_EQ(result.err, "Uploading inv.txt...\nUploaded as " + file_id + "\nRun " + run_id + ": PENDING\n");
    // Each case starts from an empty log, so a create request left by the previous case can't
    // stand in for one that this case failed to send.
    service_->ClearRequestLog();
  }
}

TEST_F(ProcessorsCommandTest, InlineConfigsComeInlineFromAFileOrFromStandardInput) {
  // The extra member checks that a config is reduced to what the request knows before it is sent.
  // The nullable types are written as two-element lists of strings, which nlohmann::json keeps as
  // arrays because their elements are not key and value pairs.
  json extract_config = {
      {"schema",
       {{"type", "object"},
        {"properties",
         {{"invoice_number", {{"type", {"string", "null"}}}}, {"total", {{"type", {"number", "null"}}}}}}}},
      {"notAMember", true}};
  json classify_config = {{"classifications", kClassifications}, {"classificationRules", "pick one"}};
  json split_config = {{"splitClassifications", kClassifications}};
  WriteFile(Work("classify.json"), classify_config.dump());
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> stdin_data;
    std::string collection;
    json config;  // as sent
  };
  // The expected config is a copy with the unknown member erased, so the rest of the schema can't
  // drift from the one passed on the command line.
  json extract_sent = extract_config;
  extract_sent.erase("notAMember");
  // The four sources of a config are covered: literal JSON, a path, a file URI, and "-" for
  // standard input. Only the last row supplies stdin_data.
  const Case cases[] = {
      // --version means nothing beside --config.
      {{"extract", "inv.txt", "--config", extract_config.dump(), "--version", "9"},
       std::nullopt,
       "/extract_runs",
       extract_sent},
      {{"classify", "inv.txt", "--config", "classify.json"}, std::nullopt, "/classify_runs", classify_config},
      {{"classify", "inv.txt", "--config", "file://" + Work("classify.json")},
       std::nullopt,
       "/classify_runs",
       classify_config},
      {{"split", "inv.txt", "--config", "-"}, split_config.dump(), "/split_runs", split_config},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    RunResult result = Run({.args = c.args, .stdin_data = c.stdin_data});
    ASSERT_EQ(result.status, 0) << result.err;
    json body = CreateBody(c.collection);
    // Equality of the whole body is what shows that "--version 9" went nowhere: a version member,
    // or a processor reference beside the config, would make the objects differ.
    EXPECT_EQ(body, json({{"config", c.config}, {"file", {{"id", UploadedID(result.err)}}}}));
    service_->ClearRequestLog();
  }
}

TEST_F(ProcessorsCommandTest, EachViewPrintsWhatTheRunFound) {
  json schema = {
      {"type", "object"},
      {"properties", {{"invoice_number", {{"type", {"string", "null"}}}}, {"total", {{"type", {"number", "null"}}}}}}};
  RunResult extracted = Run({.args = {"extract", "inv.txt", "--config", json({{"schema", schema}}).dump()}});
  ASSERT_EQ(extracted.status, 0) << extracted.err;
  // Compact JSON in a pipe: the finished run as the service holds it.
  json run = json::parse(extracted.out);
  // The first newline must also be the last character, which means the JSON takes exactly one line
  // and ends with a newline.
  EXPECT_EQ(extracted.out.find("\n"), extracted.out.size() - 1);
  EXPECT_EQ(Essentials(run), Essentials(Fetch("/extract_runs", run["id"])));
  // The total is compared as a number, so the "1,042.50" in the document must arrive as 1042.5 and
  // not as text.
  EXPECT_EQ(run["output"]["value"], json({{"invoice_number", "A-1"}, {"total", 1042.5}}));

  std::string config = json({{"classifications", kClassifications}}).dump();
  RunResult classified = Run({.args = {"classify", "inv.txt", "--config", config}});
  ASSERT_EQ(classified.status, 0) << classified.err;
  // Off a terminal the classify view is plain text without colour codes. A classification has this
  // view by default, where an extraction prints its JSON.
  EXPECT_EQ(classified.out, "✓ invoice (100% confidence)\n\nReasoning:\nThe document mentions \"invoice\".\n");

  // Inline text is classified as it is; its display name travels with it.
  RunResult text = Run({.args = {"classify", "--text", "a receipt", "--name", "note.txt", "--config", config}});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.out, "✓ receipt (100% confidence)\n\nReasoning:\nThe document mentions \"receipt\".\n");
  // No log is cleared between the two classify commands, so this relies on CreateBody taking the
  // later one. The file member holds text and name but no id, which fits the missing upload line
  // checked next.
  EXPECT_EQ(CreateBody("/classify_runs")["file"], json({{"text", "a receipt"}, {"name", "note.txt"}}));
  EXPECT_EQ(text.err.find("Uploading"), std::string::npos);

  // The copy is needed because the shared array is const. Just the invoice entry gets an
  // identifierKey, so the receipt row in the table below has an empty identifier.
  json split_classifications = kClassifications;
  split_classifications[0]["identifierKey"] = "the invoice number";
  // Form feeds separate the pages. Page 1 carries number A-1 and page 2 has no number, so they
  // form one segment "1-2". Page 3 has the same type but number B-2, so it starts a new segment,
  // and page 4 changes the type.
  WriteFile(Work("bundle.txt"),
            "INVOICE\nInvoice Number: A-1\fINVOICE page 2\fINVOICE\nInvoice Number: B-2\fRECEIPT\n");
  RunResult split = Run(
      {.args = {"split", "bundle.txt", "--config", json({{"splitClassifications", split_classifications}}).dump()}});
  ASSERT_EQ(split.status, 0) << split.err;
  EXPECT_EQ(
      split.out,
      TableText(
          {{"PAGES", "TYPE", "IDENTIFIER"}, {"1-2", "invoice", "A-1"}, {"3", "invoice", "B-2"}, {"4", "receipt", ""}}));
}

TEST_F(ProcessorsCommandTest, URLInputsCarryTheirNameAndPassword) {
  RunResult result =
      Run({.args = {"extract", "https://example.com/a.pdf", "--using", "ex_1", "--name", "A.pdf", "--password", "pw"}});
  ASSERT_EQ(result.status, 0) << result.err;
  // A URL goes to the service as it is, with no file ID in the body, and the password sits under
  // "settings" rather than beside the URL.
  EXPECT_EQ(CreateBody("/extract_runs")["file"],
            json({{"url", "https://example.com/a.pdf"}, {"name", "A.pdf"}, {"settings", {{"password", "pw"}}}}));
  // An argument of the form file_xxx names a stored file, not a local path. This one doesn't
  // exist, and the error has to repeat the ID so that the user can see which input was wrong.
  RunResult split = Run({.args = {"split", "file_missing", "--using", "spl_1"}});
  EXPECT_EQ(split.status, 1);
  EXPECT_TRUE(split.err.starts_with("Error: ")) << split.err;
  EXPECT_NE(split.err.find("file_missing"), std::string::npos) << split.err;
}

TEST_F(ProcessorsCommandTest, WithoutWaitingTheCreatedRunIsPrintedWhateverItBecomes) {
  // The run would fail as soon as it was fetched. Exit status 0 and a PENDING run below therefore
  // show that the command printed the create answer and didn't look again.
  service_->Settings(R"({"runFetches": 1, "runFinalStatus": "FAILED"})");
  for (const std::string command : {"extract", "classify", "split"}) {
    SCOPED_TRACE(command);
    std::string using_id = command == "extract" ? "ex_1" : command == "classify" ? "cl_1" : "spl_1";
    RunResult result = Run({.args = {command, "inv.txt", "--using", using_id, "--wait=false"}});
    ASSERT_EQ(result.status, 0) << result.err;
    json run = json::parse(result.out);
    EXPECT_EQ(run["status"], "PENDING");
    EXPECT_EQ(run["object"], command + "_run");
    // No spinner and no fetch: the upload lines alone.
    EXPECT_EQ(result.err.find("Run "), std::string::npos) << result.err;
    // The expected line is built from the printed run instead of with UploadedID, whose own GET
    // would get in the way of the check for GET requests that follows.
    EXPECT_TRUE(result.err.ends_with("Uploaded as " + run["file"]["id"].get<std::string>() + "\n")) << result.err;
    for (const json& request : testsupport::RequestLogJson(*service_)) EXPECT_NE(request["method"], "GET");
    service_->ClearRequestLog();
  }
  // The output format applies to the created run as well as to a finished one.
  RunResult yaml = Run({.args = {"extract", "inv.txt", "--using", "ex_1", "--wait=false", "-o", "yaml"}});
  ASSERT_EQ(yaml.status, 0) << yaml.err;
  EXPECT_NE(yaml.out.find("status: PENDING\n"), std::string::npos) << yaml.out;
}

TEST_F(ProcessorsCommandTest, FinalStatusesDecideTheExitStatusAfterTheRunIsPrinted) {
  // The out_start field has a second use: when it is "{", the loop parses the output as JSON and
  // checks that it is the run named in the spinner line.
  struct Case {
    std::string command;
    std::string settings;
    int status;
    std::string error;  // "%s" stands for the run ID
    std::string out_start;
  };
  // A failure message is put together from the parts that are there. With both reason and message
  // it reads "failed: REASON: message", with an empty reason "failed: message", and with neither
  // it stops after "failed".
  const std::string failed = "Error: run %s failed: PROCESSING_ERROR: The document could not be processed.\n";
  const std::string cancelled = "Error: run %s was cancelled\n";
  // FAILED and CANCELLED end with status 1. PROCESSED, NEEDS_REVIEW and REJECTED end with 0,
  // because the run did finish and has a result to show. The output is expected in the failing
  // rows too: the run is printed before the error is reported, so a script still gets the record.
  const Case cases[] = {
      {"extract", R"({"runFinalStatus": "PROCESSED"})", 0, "", "{"},
      {"extract", R"({"runFinalStatus": "NEEDS_REVIEW"})", 0, "", "{"},
      {"extract", R"({"runFinalStatus": "REJECTED"})", 0, "", "{"},
      {"extract", R"({"runFinalStatus": "FAILED"})", 1, failed, "{"},
      {"extract", R"({"runFinalStatus": "CANCELLED"})", 1, cancelled, "{"},
      {"extract", R"({"runFinalStatus": "FAILED", "failureReason": "", "failureMessage": ""})", 1,
       "Error: run %s failed\n", "{"},
      {"extract", R"({"runFinalStatus": "FAILED", "failureReason": "", "failureMessage": "no pages"})", 1,
       "Error: run %s failed: no pages\n", "{"},
      {"classify", R"({"runFinalStatus": "NEEDS_REVIEW"})", 0, "", "✓ other (50% confidence)\n"},
      {"classify", R"({"runFinalStatus": "REJECTED"})", 0, "", "✓ other (50% confidence)\n"},
      // Without an output the classification is printed as JSON.
      {"classify", R"({"runFinalStatus": "FAILED"})", 1, failed, "{"},
      {"classify", R"({"runFinalStatus": "CANCELLED"})", 1, cancelled, "{"},
      {"split", R"({"runFinalStatus": "NEEDS_REVIEW"})", 0, "", "PAGES  TYPE   IDENTIFIER\n"},
      {"split", R"({"runFinalStatus": "FAILED"})", 1, failed, "No segments returned.\n"},
      {"split", R"({"runFinalStatus": "CANCELLED"})", 1, cancelled, "No segments returned.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " " + c.settings);
    // Reset drops what the previous case configured, such as an empty failureReason, which would
    // otherwise change the next message. It also drops the setting from SetUp, so runFetches has
    // to be set again.
    service_->Reset();
    service_->Settings(R"({"runFetches": 1})");
    service_->Settings(c.settings);
    std::string using_id = c.command == "extract" ? "ex_1" : c.command == "classify" ? "cl_1" : "spl_1";
    RunResult result = Run({.args = {c.command, "inv.txt", "--using", using_id}});
    EXPECT_EQ(result.status, c.status);
    EXPECT_TRUE(result.out.starts_with(c.out_start)) << result.out;
    std::string id = SpinnerRunID(result.err);
    std::string error = c.error;
    testsupport::ReplaceAll(error, "%s", id);
    // For the successful rows the error is empty, so this requires the spinner line to be the last
    // thing on standard error.
    EXPECT_TRUE(result.err.ends_with("Run " + id + ": PENDING\n" + error)) << result.err;
    if (c.out_start == "{") {
      EXPECT_EQ(json::parse(result.out)["id"], id);
    }
  }
}

TEST_F(ProcessorsCommandTest, ViewsNeutraliseServiceTextOnATerminalOnly) {
  json classifications = kClassifications;
  // The escape sequence "\x1b[2J" clears a terminal's screen. Placed inside a type name, it comes
  // back in the run's output as text from the service.
  classifications[0]["type"] = "in\x1b[2Jvoice";
  std::string config = json({{"classifications", classifications}}).dump();
  WriteFile(Work("bill.txt"), "this is a bill");
  RunResult on_terminal = Run({.args = {"classify", "bill.txt", "--config", config}, .stdout_tty = true});
  ASSERT_EQ(on_terminal.status, 0) << on_terminal.err;
  // The three bytes are U+FFFD, the replacement character, in UTF-8. It takes the place of the
  // escape byte alone; the "[2J" after it stays as harmless visible text.
  const std::string shown = "in\xef\xbf\xbd[2Jvoice";
  // The view's own colour codes must survive, green for the mark and dim for the confidence, so
  // the replacement has to be applied to the service's text before the styling is added around it.
  EXPECT_EQ(on_terminal.out, "\x1b[32m✓\x1b[0m " + shown + " \x1b[2m(100% confidence)\x1b[0m\n\nReasoning:\n" +
                                 "The document mentions \"" + shown + "\".\n");
  // NO_COLOR takes away the styling but not the replacement, because the output still goes to a
  // terminal.
  RunResult no_color =
      Run({.args = {"classify", "bill.txt", "--config", config}, .env = {{"NO_COLOR", "1"}}, .stdout_tty = true});
  EXPECT_TRUE(no_color.out.starts_with("✓ " + shown + " (100% confidence)\n")) << no_color.out;
  // In a pipe the bytes pass through unchanged, so a program reading the output gets the type name
  // exactly as the service holds it.
  RunResult piped = Run({.args = {"classify", "bill.txt", "--config", config}});
  EXPECT_TRUE(piped.out.starts_with("✓ in\x1b[2Jvoice (100% confidence)\n")) << piped.out;

  json split_classifications = kClassifications;
  split_classifications[0]["identifierKey"] = "invoice number";
  // The identifier holds a sequence that sets a terminal's window title, opened by an escape byte
  // and closed by a bell byte. Both are control characters, so the terminal table shows two
  // replacement characters.
  WriteFile(Work("bundle.txt"), "INVOICE\nInvoice Number: A\x1b]0;x\x07-1\n");
  std::string split_config = json({{"splitClassifications", split_classifications}}).dump();
  RunResult split_terminal = Run({.args = {"split", "bundle.txt", "--config", split_config}, .stdout_tty = true});
  ASSERT_EQ(split_terminal.status, 0) << split_terminal.err;
  EXPECT_EQ(split_terminal.out,
            TableText({{"PAGES", "TYPE", "IDENTIFIER"}, {"1", "invoice", "A\xef\xbf\xbd]0;x\xef\xbf\xbd-1"}}));
  RunResult split_piped = Run({.args = {"split", "bundle.txt", "--config", split_config}});
  EXPECT_EQ(split_piped.out, TableText({{"PAGES", "TYPE", "IDENTIFIER"}, {"1", "invoice", "A\x1b]0;x\x07-1"}}));
}

TEST_F(ProcessorsCommandTest, ConfidenceRoundsHalfUpAndOnlyFilledReasoningIsShown) {
  // A finished run whose output the service is scripted to answer with.
  json created = json::parse(
      service_
          ->Api("POST", "/classify_runs", json({{"file", {{"text", "x"}}}, {"classifier", {{"id", "cl_1"}}}}).dump())
          .body);
  // This single fetch finishes the run, and the record it returns serves as a template, so the
  // scripted answer has the members of a real run and differs only in its output.
  json finished = Fetch("/classify_runs", created["id"]);
  ASSERT_EQ(finished["status"], "PROCESSED");
  // The confidence 0.925 is 92.5 percent. Rounding half up gives 93, where rounding half to even
  // would give 92. Of the three insights, the first has another type and the second is empty, so
  // the third is the one to print.
  finished["output"] = {{"id", "c"},
                        {"type", "contract"},
                        {"confidence", 0.925},
                        {"insights", json::array({{{"type", "review_summary"}, {"content", "not shown"}},
                                                  {{"type", "reasoning"}, {"content", ""}},
                                                  {{"type", "reasoning"}, {"content", "Signed by both parties."}}})}};
  // The path pattern matches any run ID. The command below creates a run of its own, but its fetch
  // is answered with this record.
  service_->Script("GET", "/classify_runs/{id}", json::array({{{"status", 200}, {"body", finished}}}).dump());
  RunResult result = Run({.args = {"classify", "inv.txt", "--using", "cl_1"}});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "✓ contract (93% confidence)\n\nReasoning:\nSigned by both parties.\n");
}

TEST_F(ProcessorsCommandTest, OutputAndJQReplaceTheViews) {
  std::string classify = json({{"classifications", kClassifications}}).dump();
  std::string split = json({{"splitClassifications", kClassifications}}).dump();
  WriteFile(Work("bundle.txt"), "INVOICE\fRECEIPT\n");
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string out;  // "" when the output is a JSON run
  };
  // An explicit -o or --jq, or KORVEL_OUTPUT in the environment, takes the place of the default
  // view. Raw mode prints a string without its quotes, as in "invoice" against "\"inv\"". A filter
  // that finds nothing, as with "total_", prints nothing in raw mode.
  const Case cases[] = {
      {{"classify", "inv.txt", "--config", classify, "--jq", ".output.type", "-o", "raw"}, {}, "invoice\n"},
      {{"classify", "inv.txt", "--config", classify, "--jq", ".output.id"}, {}, "\"inv\"\n"},
      {{"classify", "inv.txt", "--config", classify, "-o", "json"}, {}, ""},
      {{"classify", "inv.txt", "--config", classify}, {{"KORVEL_OUTPUT", "json"}}, ""},
      {{"split", "bundle.txt", "--config", split, "--jq", ".output.splits | length", "-o", "raw"}, {}, "2\n"},
      {{"split", "bundle.txt", "--config", split, "-o", "json"}, {}, ""},
      {{"split", "bundle.txt", "--config", split}, {{"KORVEL_OUTPUT", "json"}}, ""},
      {{"split", "bundle.txt", "--config", split, "-o", "table"},
       {},
       TableText({{"PAGES", "TYPE", "IDENTIFIER"}, {"1", "invoice", ""}, {"2", "receipt", ""}})},
      {{"extract", "inv.txt", "--using", "ex_1", "--jq", ".output.value.total_", "-o", "raw"}, {}, ""},
      {{"extract", "inv.txt", "--using", "ex_1", "--jq", ".output.value.invoice_number", "-o", "raw"}, {}, "A-1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    RunResult result = Run({.args = c.args, .env = c.env});
    ASSERT_EQ(result.status, 0) << result.err;
    // An empty expectation has two meanings. With output present it must be a JSON run that agrees
    // with the service's record; with no output the plain comparison below accepts it, which is
    // the case for the filter on a missing member.
    if (c.out.empty() && !result.out.empty()) {
      json run = json::parse(result.out);
      json held = Fetch(run["object"] == "classify_run" ? "/classify_runs" : "/split_runs", run["id"]);
      EXPECT_EQ(Essentials(run), Essentials(held));
    } else {
      EXPECT_EQ(result.out, c.out);
    }
  }
}

TEST_F(ProcessorsCommandTest, EveryLocalCheckComesBeforeAnyRequest) {
  // The file exists so that the case with two inputs can fail on the number of arguments alone.
  WriteFile(Work("b.txt"), "b");
  const std::string bad_mode =
      "Error: unknown output format \"XML\" (want one of: json, yaml, raw, id, table, markdown)\n";
  // The message is cut in two so that each row can put its own noun, extractor, classifier or
  // splitter, between the parts.
  const std::string saved = "Error: exactly one of --using or --config is required: --using <id> runs a saved ";
  const std::string inline_config = "; --config <json> provides a standalone inline config\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;  // exact, or the start when it ends in "…"
  };
  // Each row has one mistake that can be found without the service: a malformed flag, a wrong
  // choice between --using and --config, an unknown format or filter, an unreadable config, or an
  // input that doesn't fit. "md" is taken as markdown, a format that exists but that split can't
  // show, so it gets a different message from "XML". "[1]" is valid JSON but not an object.
  const Case cases[] = {
      {{"extract", "inv.txt", "--using", "ex_1", "--metadata", "novalue"},
       "Error: invalid --metadata \"novalue\" (want key=value)\n"},
      {{"extract", "inv.txt"}, saved + "extractor" + inline_config},
      {{"classify", "inv.txt", "--using", "cl_1", "--config", "{}"}, saved + "classifier" + inline_config},
      {{"split", "inv.txt", "--patch", "{}"}, saved + "splitter" + inline_config},
      {{"extract", "inv.txt", "--config", "{}", "--patch", "{}"},
       "Error: exactly one of --using or --config is required: --patch needs --using; for a standalone config use "
       "--config instead\n"},
      {{"extract", "inv.txt", "--using", "ex_1", "-o", "XML"}, bad_mode},
      {{"split", "inv.txt", "--using", "spl_1", "--jq", ".["}, "Error: parse --jq: …"},
      {{"split", "inv.txt", "--using", "spl_1", "-o", "md"},
       "Error: split has no markdown view; use --output json, yaml, raw or id (or table)\n"},
      {{"extract", "inv.txt", "--config", "{\"schema\": "}, "Error: --config: invalid JSON: …"},
      {{"classify", "inv.txt", "--config", "[1]"}, "Error: --config: …"},
      {{"split", "inv.txt", "--using", "spl_1", "--patch", "missing.json"}, "Error: --patch: open missing.json: …"},
      {{"extract", "inv.txt", "--using", "ex_1", "--name", "n.pdf"},
       "Error: --name applies only to URL or --text inputs\n"},
      {{"classify", "inv.txt", "--using", "cl_1", "--password", "pw"}, "Error: --password is only honored for URL…"},
      {{"extract", "inv.txt", "--using", "ex_1", "--text", "t"},
       "Error: provide either an input argument or --text, not both\n"},
      {{"classify", "--using", "cl_1"},
       "Error: provide an input (a file path, file_xxx ID, or https:// URL) or use --text\n"},
      {{"split", "-", "--using", "spl_1"}, "Error: stdin (-) is not supported; …"},
      {{"extract", "inv.txt", "b.txt", "--using", "ex_1"}, "Error: accepts at most 1 arg(s), received 2\n"},
      {{"split", "--using", "spl_1"}, "Error: accepts 1 arg(s), received 0\n"},
      {{"split", "inv.txt", "--text", "t", "--using", "spl_1"}, "Error: unknown flag: --text\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    RunResult result = Run({.args = c.args});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    // The ellipsis takes three bytes in UTF-8, so its size is computed rather than taken as one.
    // "Error: parse --jq: …" is thus compared as "Error: parse --jq: ", leaving the parser's own
    // wording open.
    if (c.err.ends_with("…")) {
      EXPECT_TRUE(result.err.starts_with(c.err.substr(0, c.err.size() - std::string("…").size()))) << result.err;
    } else {
      EXPECT_EQ(result.err, c.err);
    }
  }
  // No upload, no run: nothing reached the service at all.
  EXPECT_TRUE(testsupport::RequestLogJson(*service_).empty());
}

TEST_F(ProcessorsCommandTest, ServiceRefusalsAndPrintFailuresAreReportedWithTheirStep) {
  // The priority is sent as given; the service decides its range.
  RunResult refused = Run({.args = {"extract", "inv.txt", "--using", "ex_1", "--priority", "500"}});
  EXPECT_EQ(refused.status, 1);
  // The value 500 must show up in the request, which proves that the refusal came from the service
  // and not from a check in the command.
  EXPECT_EQ(CreateBody("/extract_runs")["priority"], 500);
  // The leading newline is there because the upload lines come first on standard error, so the
  // error starts a later line.
  EXPECT_NE(refused.err.find("\nError: "), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("priority"), std::string::npos) << refused.err;
  EXPECT_EQ(refused.out, "");

  // A filter that fails on the finished run: the run exists and is named.
  RunResult unprintable = Run({.args = {"classify", "inv.txt", "--using", "cl_1", "--jq", "error(\"boom\")"}});
  EXPECT_EQ(unprintable.status, 1);
  std::string id = SpinnerRunID(unprintable.err);
  // The ID is used to build the expected messages below, so an empty one would make them
  // meaningless; the test stops here instead.
  ASSERT_TRUE(id.starts_with("clr_")) << unprintable.err;
  std::string head = "Error: print run " + id + ": ";
  std::size_t at = unprintable.err.find(head);
  ASSERT_NE(at, std::string::npos) << unprintable.err;
  // The search begins at the error line, so the filter's message has to be part of that error and
  // not of something printed earlier.
  EXPECT_NE(unprintable.err.find("boom", at), std::string::npos) << unprintable.err;
  EXPECT_TRUE(unprintable.err.ends_with("; fetch it again with 'korvel runs get " + id + "'\n")) << unprintable.err;
}

TEST_F(ProcessorsCommandTest, AnInterruptDuringTheWaitEndsWithCancelledAndLeavesTheRun) {
  service_->Settings(R"({"runFetches": 1000})");
  // The signal is sent once this text appears on standard error. By then the run has been created
  // and the command is waiting, which is the moment under test.
  RunResult result = Run({.args = {"split", "inv.txt", "--using", "spl_1"}, .signal_on_stderr = ": PENDING\n"});
  // 130 is the shell convention for a process ended by an interrupt: 128 plus signal number 2.
  EXPECT_EQ(result.status, 130);
  EXPECT_EQ(result.out, "");
  std::string id = SpinnerRunID(result.err);
  EXPECT_TRUE(result.err.ends_with("Run " + id + ": PENDING\nCancelled.\n")) << result.err;
  // Interrupting the command stops the waiting and not the run, so the log must hold neither a
  // cancel request nor a DELETE.
  for (const json& request : testsupport::RequestLogJson(*service_)) {
    EXPECT_EQ(request["path"].get<std::string>().find("/cancel"), std::string::npos);
    EXPECT_NE(request["method"], "DELETE");
  }
}

TEST_F(ProcessorsCommandTest, TheWaitsTimeoutNamesTheWaysOn) {
  // With so many fetches needed, the run can't finish within the one second allowed below, so the
  // timeout is certain to be what ends the wait.
  service_->Settings(R"({"runFetches": 1000})");
  RunResult result = Run({.args = {"extract", "inv.txt", "--using", "ex_1", "--timeout", "1s"}});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  std::string id = SpinnerRunID(result.err);
  EXPECT_TRUE(result.err.ends_with("Error: run " + id +
                                   " did not finish within --timeout 1s; rerun with a larger --timeout, or detach with "
                                   "--wait=false and poll using 'korvel runs watch " +
                                   id + "'\n"))
      << result.err;
}

// YAML readers take implicit keys of at most 1024 characters: a run whose
// metadata has a longer key still reads back as its JSON.
TEST_F(ProcessorsCommandTest, YAMLWithLongKeysReadsBackAsTheJSON) {
  // The key has 3004 characters, well over the limit. Its ending is a second trap: in YAML a colon
  // with a space starts a value and a space with "#" starts a comment, so the key must be quoted
  // as well as written in explicit form.
  const std::string key = std::string(3000, 'k') + ": #x";
  RunResult yaml = Run({.args = {"extract", "inv.txt", "--using", "ex_1", "--metadata", key + "=v", "-o", "yaml"}});
  ASSERT_EQ(yaml.status, 0) << yaml.err;
  // The reader is PyYAML, so python3 needs the yaml module. json.dumps can't write Python date
  // objects, so the step also fails if a date-time is printed in a way that YAML reads as a
  // timestamp instead of a string.
  RunResult read = testsupport::RunShell(
      "python3 -c 'import sys, yaml, json; print(json.dumps(yaml.safe_load(sys.stdin.read())))'", yaml.out);
  ASSERT_EQ(read.status, 0) << read.err;
  const json from_yaml = json::parse(read.out);
  EXPECT_EQ(from_yaml.at("metadata"), json({{key, "v"}}));
  RunResult as_json = Run({.args = {"runs", "get", from_yaml.at("id"), "-o", "json"}});
  ASSERT_EQ(as_json.status, 0) << as_json.err;
  // Whole records can be compared here, unlike in Essentials, because the command printed both and
  // so rounded the date-times in the same way.
  EXPECT_EQ(from_yaml, json::parse(as_json.out));
}

TEST_F(ProcessorsCommandTest, TheSpinnerFollowsTheStatusOnATerminal) {
  // Two fetches are needed so that the first one finds the run still PROCESSING and the spinner
  // has a change of status to show.
  service_->Settings(R"({"runFetches": 2})");
  RunResult result = Run({.args = {"extract", "inv.txt", "--using", "ex_1"}, .stderr_tty = true});
  ASSERT_EQ(result.status, 0) << result.err;
  // Only standard error is a terminal here. Standard output is still a pipe, so the run is printed
  // as JSON and can be parsed.
  std::string id = json::parse(result.out)["id"];
  EXPECT_NE(result.err.find(" Run " + id + ": PROCESSING"), std::string::npos) << result.err;
  // The animated line is cleared before the command ends, not left as a line.
  EXPECT_EQ(result.err.find("PENDING\n"), std::string::npos) << result.err;
  // The carriage return moves to the start of the line and "\x1b[K" erases it to the end, so
  // nothing of the spinner stays on the screen.
  EXPECT_TRUE(result.err.ends_with("\r\x1b[K")) << result.err;
}

}  // namespace
