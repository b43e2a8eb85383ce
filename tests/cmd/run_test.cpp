// `korvel run`, run as the real binary against the local service: the request
// it builds, the checks made before anything is sent, the wait with each
// final status, and the view of a workflow run.

#include <csignal>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/command_fixture.hpp"
#include "tests/support/local_service_json.hpp"

namespace {

using nlohmann::json;
using testsupport::Lines;
using testsupport::MatchesLine;
using testsupport::RunResult;
using testsupport::SplitLines;
using testsupport::TableText;
using testsupport::WriteFile;

// The tests below share one path: AddWorkflow stores a workflow and empties the request log,
// Settings or Script shape what the service will answer, Run starts the binary, and the captured
// output and the request log are then compared with expected text. Settings and Script must come
// before the Run they are meant to affect, and settings stay in force for later runs in the same
// test. IDs come from the service, so expected output is built around the ID that ViewedID reads
// back.
class RunCommandTest : public testsupport::CommandTest {
 protected:
  // How many logged requests fetched a workflow run.
  std::size_t RunFetches() const {
    std::size_t count = 0;
    for (const json& request : testsupport::RequestLogJson(*service_)) {
      // The comparison adds 0 or 1. The trailing slash keeps the create path "/workflow_runs" out
      // of the match, and the method test excludes the POST to "/workflow_runs/batch".
      count += request["method"] == "GET" && request["path"].get<std::string>().starts_with("/workflow_runs/");
    }
    return count;
  }
  // A saved workflow: a trigger, a parse and a split step, and a review step.
  std::string AddWorkflow() {
    // The order fixes the rows of the step table, so the wait tests expect "4 steps" with PARSE
    // second and SPLIT third. The closing review step is what makes a run end as NEEDS_REVIEW when
    // no final status is set.
    json steps = json::array({{{"type", "TRIGGER"}, {"name", "start"}},
                              {{"type", "PARSE"}, {"name", "read"}},
                              {{"type", "SPLIT"}, {"name", "cut"}, {"config", {{"splitter", {{"id", "spl_1"}}}}}},
                              {{"type", "HUMAN_REVIEW"}, {"name", "review"}}});
    auto created = service_->Api("POST", "/workflows", json({{"name", "intake"}, {"steps", steps}}).dump());
    // Drops the POST that stored the workflow. Tests that expect an empty log after failed runs
    // depend on this.
    service_->ClearRequestLog();
    return json::parse(created.body)["id"];
  }
  // The body of the one create request the service received.
  json CreateBody() {
    // Taking the last match lets a test read its newest create when the log holds several. The
    // logged body may be JSON already or a string holding JSON, and the next line accepts both.
    json body = testsupport::WaitForRequestsJson(*service_, "POST", "/workflow_runs").back()["body"];
    return body.is_string() ? json::parse(body.get<std::string>()) : body;
  }
  // The run ID on the view's first line: "<icon> <id> (...".
  static std::string ViewedID(const std::string& out) {
    // The icon is several bytes long in UTF-8, so the ID is found by the first space and not by a
    // fixed offset. Colour codes around the icon hold no space, so terminal output works too. With
    // no space, npos + 1 wraps to 0, and empty output gives an empty ID instead of an exception
    // from substr.
    std::size_t start = out.find(' ') + 1;
    return out.substr(start, out.find(" (") - start);
  }
  std::string Dashboard(const std::string& id) const { return service_->BaseUrl() + "/_local/dashboard/" + id; }
};

TEST_F(RunCommandTest, WithoutWaitPrintsTheCreatedRunWhateverItsStatus) {
  std::string workflow = AddWorkflow();
  WriteFile(Work("a.txt"), "invoice");
  RunResult result = Run({.args = {"run", "a.txt", "--using", workflow}});
  ASSERT_EQ(result.status, 0) << result.err;
  std::string id = ViewedID(result.out);
  EXPECT_TRUE(id.starts_with("workflow_run_")) << result.out;
  EXPECT_EQ(result.out, Lines({"⋯ " + id + " (PENDING, 0 steps)", "  Dashboard: " + Dashboard(id)}));
  // A fatal assertion, because the lines below index entries 0 and 1.
  ASSERT_EQ(SplitLines(result.err).size(), 2u) << result.err;
  EXPECT_EQ(SplitLines(result.err)[0], "Uploading a.txt...");
  EXPECT_TRUE(MatchesLine(SplitLines(result.err)[1], "Uploaded as file_{any}")) << result.err;
  // Only the create call: no wait.
  EXPECT_EQ(RunFetches(), 0u);

  // A run the service reports failed at once still ends successfully.
  service_->Settings(R"({"runFetches": 0, "runFinalStatus": "FAILED"})");
  // With --text the content travels inside the create request, so no upload messages appear and
  // stderr must be empty, unlike the file run above.
  RunResult failed = Run({.args = {"run", "--text", "hello", "--using", workflow}});
  ASSERT_EQ(failed.status, 0) << failed.err;
  std::string failed_id = ViewedID(failed.out);
  EXPECT_EQ(failed.out, Lines({"✗ " + failed_id + " (FAILED, 0 steps)", "  Dashboard: " + Dashboard(failed_id)}));
  EXPECT_EQ(failed.err, "");

  // --output or --jq alone print the record instead of the view.
  RunResult as_json = Run({.args = {"run", "--text", "hello", "--using", workflow, "-o", "json"}});
  ASSERT_EQ(as_json.status, 0) << as_json.err;
  EXPECT_EQ(json::parse(as_json.out)["object"], "workflow_run");
  RunResult filtered =
      Run({.args = {"run", "--text", "hello", "--using", workflow, "--jq", ".status"}, .stdout_tty = true});
  ASSERT_EQ(filtered.status, 0) << filtered.err;
  // The filter result is printed as JSON, so the string keeps its quotes, and it carries no colour
  // although stdout is a terminal. FAILED comes from the settings made earlier in this test.
  EXPECT_EQ(filtered.out, "\"FAILED\"\n");
}

// Each row adds its flags to the same base command and lists the body members it cares about.
// Workflow and file are compared whole in every row, so an unexpected extra key inside either one
// fails the test.
TEST_F(RunCommandTest, FlagsBecomeTheCreateRequest) {
  std::string workflow = AddWorkflow();
  WriteFile(Work("seeds.json"), R"([
      {"processorId": "cl_abc", "output": {"id": "inv", "type": "invoice"}},
      {"processorId": "spl_abc", "output": {"splits": [
          {"classificationId": "inv", "type": "invoice", "startPage": 1, "endPage": 2},
          {"classificationId": "oth", "type": "other", "startPage": 3, "endPage": 3}]}}])");
  // Parsed once so that rows compare JSON values: spacing and key order in the file do not matter.
  const json seeds = json::parse(testsupport::ReadFile(Work("seeds.json")));
  struct Case {
    std::vector<std::string> flags;
    std::string stdin_data;
    std::map<std::string, json> members;  // body members besides workflow and file; null: absent
    json workflow;                        // the workflow member; null: {"id": workflow}
  };
  // Marks a member that must be missing from the body. The loop branches on is_null, so a row
  // cannot use it to expect a member that is present with the value null.
  const json absent = nullptr;
  const Case cases[] = {
      {{}, "", {{"priority", absent}, {"metadata", absent}, {"secrets", absent}, {"outputs", absent}}, nullptr},
      {{"--version", "draft", "--priority", "10"}, "", {{"priority", 10}}, {{"id", workflow}, {"version", "draft"}}},
      {{"--version", "", "--priority", "0"}, "", {{"priority", absent}}, nullptr},
      {{"--priority", "-3"}, "", {{"priority", absent}}, nullptr},
      {{"--metadata", "k=v=w", "--tag", "a,b", "--tag", "c"},
       "",
       {{"metadata", {{"k", "v=w"}, {"korvel:usage_tags", {"a", "b", "c"}}}}},
       nullptr},
      {{"--secret", "A=1", "--secret", "A=2", "--secret", "B=", "--secret", "C=x=y,z"},
       "",
       {{"secrets", {{"A", "2"}, {"B", ""}, {"C", "x=y,z"}}}},
       nullptr},
      // Seeds of the classify and split shapes reach the service whole.
      {{"--outputs", "seeds.json"}, "", {{"outputs", seeds}}, nullptr},
      {{"--outputs", "file://" + Work("seeds.json")}, "", {{"outputs", seeds}}, nullptr},
      {{"--outputs", "-"}, seeds.dump(), {{"outputs", seeds}}, nullptr},
      {{"--outputs", R"([{"processorId":"ex_abc","output":{"value":{}}}])"},
       "",
       {{"outputs", json::parse(R"([{"processorId":"ex_abc","output":{"value":{}}}])")}},
       nullptr},
      {{"--outputs", " [] "}, "", {{"outputs", absent}}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.flags));
    // Without this, a request from an earlier row could be read as this row's.
    service_->ClearRequestLog();
    std::vector<std::string> args = {"run", "--text", "some text", "--name", "note.txt", "--using", workflow};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    testsupport::RunOptions options{.args = args};
    // Stdin is set just for the row that passes "-"; other rows keep the default of the run
    // options.
    if (!c.stdin_data.empty()) options.stdin_data = c.stdin_data;
    RunResult result = Run(options);
    ASSERT_EQ(result.status, 0) << result.err;
    json body = CreateBody();
    EXPECT_EQ(body["workflow"], c.workflow.is_null() ? json({{"id", workflow}}) : c.workflow);
    EXPECT_EQ(body["file"], json({{"text", "some text"}, {"name", "note.txt"}}));
    for (const auto& [key, value] : c.members) {
      // Absence is tested with contains because operator[] on a mutable json object inserts a null
      // for a missing key, which would hide the difference between a missing member and a null
      // one.
      if (value.is_null()) {
        EXPECT_FALSE(body.contains(key)) << key << " in " << body.dump();
      } else {
        EXPECT_EQ(body[key], value) << key;
      }
    }
  }

  // A priority out of range is sent as given; the service judges it.
  RunResult high = Run({.args = {"run", "--text", "t", "--using", workflow, "--priority", "150"}});
  EXPECT_EQ(high.status, 1);
  EXPECT_TRUE(high.err.starts_with("Error: ")) << high.err;
  // Read after the failed run to prove the value did leave the client. The log still holds the
  // last row's request too, so this relies on CreateBody taking the newest.
  EXPECT_EQ(CreateBody()["priority"], 150);
}

// The rows are not checked against the log one by one. Nothing clears it after AddWorkflow, so the
// single check after the loop covers them all, uploads included.
TEST_F(RunCommandTest, LocalChecksFailBeforeAnyUploadOrCreate) {
  std::string workflow = AddWorkflow();
  WriteFile(Work("a.txt"), "invoice");
  const std::string expected_list = " (expected JSON array of {processorId, output})\n";
  struct Case {
    std::vector<std::string> flags;
    std::string err_start;
    // Empty where just the start is fixed, since ends_with("") is true for any text.
    std::string err_end;
  };
  // A bad --secret is reported by its position, "entry 2 of 2", and never by its text, while a bad
  // --metadata entry is quoted back. An empty key, as in "=hunter2", is rejected like a missing
  // '='. Format names are case-sensitive enough that "XML" is unknown.
  const Case cases[] = {
      {{"--outputs", "{}"}, "Error: --outputs: ", expected_list},
      {{"--outputs", R"([{"processorId": 7}])"}, "Error: --outputs: ", expected_list},
      {{"--outputs", "[1"}, "Error: --outputs: invalid JSON: ", ""},
      // A bare word is a path.
      {{"--outputs", "null"}, "Error: --outputs: ", ""},
      {{"--secret", "A=1", "--secret", "hunter2-no-equals"},
       "Error: invalid --secret (entry 2 of 2): want key=value\n",
       ""},
      {{"--secret", "=hunter2"}, "Error: invalid --secret (entry 1 of 1): want key=value\n", ""},
      {{"--metadata", "novalue"}, "Error: invalid --metadata \"novalue\" (want key=value)\n", ""},
      {{"-o", "XML"}, "Error: unknown output format \"XML\"", ""},
      {{"--jq", ".["}, "Error: parse --jq: ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.flags));
    // The input file exists, so a row cannot fail merely because a.txt is missing, and an upload
    // made too early would show in the log.
    std::vector<std::string> args = {"run", "a.txt", "--using", workflow};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    RunResult result = Run({.args = args});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with(c.err_start)) << result.err;
    EXPECT_TRUE(result.err.ends_with(c.err_end)) << result.err;
    // Checked for every row, though it matters for the two whose --secret entry contains this
    // word.
    EXPECT_EQ(result.err.find("hunter2"), std::string::npos) << result.err;
  }
  EXPECT_TRUE(testsupport::RequestLogJson(*service_).empty()) << testsupport::RequestLogJson(*service_).dump();

  // The parser's own checks.
  RunResult no_using = Run({.args = {"run", "a.txt"}});
  EXPECT_EQ(no_using.status, 1);
  EXPECT_NE(no_using.err.find("using"), std::string::npos) << no_using.err;
  RunResult two = Run({.args = {"run", "a.txt", "b.txt", "--using", workflow}});
  EXPECT_EQ(two.status, 1);
  // This test never writes b.txt, yet the error is about the argument count: arguments are counted
  // before the files are looked at.
  EXPECT_EQ(two.err, "Error: accepts at most 1 arg(s), received 2\n");
  // Neither an input nor --text: the input resolution says so, after the client was made.
  RunResult nothing = Run({.args = {"run", "--using", workflow}});
  EXPECT_EQ(nothing.status, 1);
  EXPECT_TRUE(nothing.err.starts_with("Error: ")) << nothing.err;
  EXPECT_TRUE(testsupport::RequestLogJson(*service_).empty());
}

TEST_F(RunCommandTest, SecretsStayOutOfTheDebugLogAndTheErrors) {
  std::string workflow = AddWorkflow();
  // Two failures are queued so that a second attempt at the create would meet a 500 as well.
  service_->Script("POST", "/workflow_runs", R"([{"status": 500}, {"status": 500}])");
  RunResult result =
      Run({.args = {"run", "--text", "t", "--using", workflow, "--secret", "TOKEN=s3cr3t-value", "--debug", "--wait"}});
  EXPECT_EQ(result.status, 1);
  // Shows that debug logging was really on. Otherwise the search for the secret below could pass
  // on output that logged nothing.
  EXPECT_NE(result.err.find("korvel [debug] → POST"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("Error: INTERNAL_ERROR\n"), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find("s3cr3t-value"), std::string::npos) << result.err;
  // The request itself must carry the real value; hiding it applies to what is printed, not to
  // what is sent.
  EXPECT_EQ(CreateBody()["secrets"], json({{"TOKEN", "s3cr3t-value"}}));
}

// A service whose error repeats the request: the --secret value is masked in
// the Error block and the debug log, as the API key is.
TEST_F(RunCommandTest, ASecretTheServiceEchoesIsMasked) {
  std::string workflow = AddWorkflow();
  struct Case {
    std::vector<std::string> args;
    std::string path;
  };
  // Both create endpoints are covered, since a single run and a batch post to different paths.
  const Case cases[] = {
      {{"run", "--text", "t", "--using", workflow}, "/workflow_runs"},
      {{"run", "batch", "file_a", "file_b", "--using", workflow}, "/workflow_runs/batch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The message repeats the secret in the middle of a sentence, so masking has to work inside a
    // string and leave the text around it, including the name TOKEN, readable.
    json echo = {{"code", "INVALID_REQUEST"},
                 {"message", "secrets.TOKEN: s3cr3t-value is not allowed"},
                 {"retryable", false},
                 {"requestId", "req_echo"}};
    service_->Script("POST", c.path, json::array({{{"status", 400}, {"body", echo}}}).dump());
    std::vector<std::string> args = c.args;
    for (const char* extra : {"--secret", "TOKEN=s3cr3t-value", "--debug"}) args.emplace_back(extra);
    RunResult result = Run({.args = args});
    EXPECT_EQ(result.status, 1);
    // The mask is as long as the value: "s3cr3t-value" has 12 characters and gives 12 asterisks.
    // The seven leading spaces line the message up under the text that follows "Error: ".
    EXPECT_NE(result.err.find("       secrets.TOKEN: ************ is not allowed\n"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("korvel [debug] ← POST"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("s3cr3t-value"), std::string::npos) << result.err;
  }
}

// A service that writes a --secret value into JSON escapes what JSON must (a
// quote, a backslash, a line break) and may escape more ('/', non-ASCII):
// the debug log shows the body as it came and the Error block shows a body
// without code or message whole, and both mask every spelling.
TEST_F(RunCommandTest, ASecretTheServiceEchoesEscapedIsMaskedInEverySpelling) {
  std::string workflow = AddWorkflow();
  struct Case {
    // The first is the value as given on the command line, the second the same value as it is
    // written inside the JSON reply.
    std::string value, spelt;
  };
  // The raw strings hold backslashes literally, so the second row's spelling contains a backslash
  // and an 'n', not a line break, and the third spells each accented letter as a six-character
  // escape.
  const Case cases[] = {
      {R"(pa"ss\w0rd)", R"(pa\"ss\\w0rd)"},
      {"two\nlines", R"(two\nlines)"},
      {"p\u00e4ssw\u00f6rd", R"(p\u00e4ssw\u00f6rd)"},
      {"s3cr/t-v4lue", R"(s3cr\/t-v4lue)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spelt);
    // Assembled by hand, because a JSON library would pick its own escapes and would not, for
    // example, write '/' as "\/".
    const std::string body = R"({"detail":"secrets.DB_PASSWORD=)" + c.spelt + R"( is not allowed"})";
    std::string masked = body;
    // The expected mask has the length of the spelling, not of the value: "s3cr/t-v4lue" is 12
    // characters, but its escaped form is 13 and becomes 13 asterisks.
    testsupport::ReplaceAll(masked, c.spelt, std::string(c.spelt.size(), '*'));
    // The body goes out as text so that its escapes survive. It has no request ID of its own, so
    // the header supplies the one expected in the debug line and the Error block.
    service_->Script(
        "POST", "/workflow_runs",
        json::array({{{"status", 400}, {"headers", {{"x-korvel-request-id", "req_echo"}}}, {"bodyText", body}}})
            .dump());
    RunResult result =
        Run({.args = {"run", "--text", "t", "--using", workflow, "--secret", "DB_PASSWORD=" + c.value, "--debug"}});
    EXPECT_EQ(result.status, 1);
    std::vector<std::string> lines = SplitLines(result.err);
    // The exact count guards the indexing below and also catches a real line break leaking out of
    // the "two\nlines" value, which would add a line.
    ASSERT_EQ(lines.size(), 5u) << result.err;
    EXPECT_TRUE(MatchesLine(lines[1], "korvel [debug] ← POST " + service_->BaseUrl() +
                                          "/workflow_runs 400 (req=req_echo, {took}) body=" + masked))
        << lines[1];
    EXPECT_EQ(lines[2], "Error: HTTP 400");
    EXPECT_EQ(lines[3], "       " + masked);
    EXPECT_EQ(lines[4], "       request: req_echo");
    EXPECT_EQ(result.err.find(c.spelt), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find(c.value), std::string::npos) << result.err;
  }
}

// For each final status this checks three things together: the view on stdout, the progress and
// error text on stderr, and the exit status. The view is printed even when the command exits with
// 1.
TEST_F(RunCommandTest, WaitEndsAtEachFinalStatusWithItsExitStatus) {
  std::string workflow = AddWorkflow();
  const std::vector<std::string> header = {"STEP", "NAME", "TYPE", "STATUS"};
  struct Case {
    std::string final_status;  // "" for the workflow's own (NEEDS_REVIEW: it has a review step)
    std::string icon;
    std::vector<std::string> extra_lines;  // after the dashboard line
    std::string review_status;             // the review step's status column
    bool steps;                            // whether the run reports step runs
    int exit_status;
    std::string error;  // with %s for the run ID
  };
  // Waiting for review counts as success and exits with 0. A rejected run still shows its steps
  // but exits with 1, while the failed and cancelled runs here report no steps and so print no
  // table.
  const Case cases[] = {
      {"PROCESSED", "✓", {}, "", true, 0, ""},
      {"", "⏸", {"  Awaiting human review at the dashboard URL above."}, "", true, 0, ""},
      {"REJECTED", "✗", {}, "", true, 1, "Error: run %s was rejected\n"},
      {"FAILED",
       "✗",
       {},
       "",
       false,
       1,
       "Error: run %s failed: PROCESSING_ERROR: The document could not be processed.\n"},
      {"CANCELLED", "○", {}, "", false, 1, "Error: run %s was cancelled\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.final_status);
    // With one fetch the run is already final when first polled, so PENDING, taken from the create
    // reply, is the one progress line expected on stderr.
    service_->Settings(json({{"runFetches", 1}, {"runFinalStatus", c.final_status}}).dump());
    RunResult result = Run({.args = {"run", "--text", "invoice", "--using", workflow, "--wait"}});
    EXPECT_EQ(result.status, c.exit_status) << result.err;
    std::string id = ViewedID(result.out);
    std::string status = c.final_status.empty() ? "NEEDS_REVIEW" : c.final_status;
    std::vector<std::string> lines = {c.icon + " " + id + " (" + status + ", " + (c.steps ? "4 steps" : "0 steps") +
                                          ")",
                                      "  Dashboard: " + Dashboard(id)};
    lines.insert(lines.end(), c.extra_lines.begin(), c.extra_lines.end());
    std::string expected = Lines(lines);
    // The leading line break is the blank line between the view's header and the table. The
    // trigger row shows its number alone.
    if (c.steps) {
      // The review step's kind has no step-run record of the library's: only its type shows.
      expected += "\n" + TableText({header,
                                    {"1", "", "", ""},
                                    {"2", "read", "PARSE", "PROCESSED"},
                                    {"3", "cut", "SPLIT", "PROCESSED"},
                                    {"4", "", "HUMAN_REVIEW", ""}});
    }
    EXPECT_EQ(result.out, expected);
    std::string error = c.error;
    // Rows that exit with 0 have no placeholder and keep their empty error. The 2 is the length of
    // "%s".
    if (auto at = error.find("%s"); at != std::string::npos) error.replace(at, 2, id);
    EXPECT_EQ(result.err, "Run " + id + ": PENDING\n" + error);
  }
}

TEST_F(RunCommandTest, TheTerminalViewColoursTheIconAndDimsTheDashboard) {
  std::string workflow = AddWorkflow();
  service_->Settings(R"({"runFetches": 2})");
  RunResult result = Run({.args = {"run", "--text", "invoice", "--using", workflow, "--wait"}, .stdout_tty = true});
  ASSERT_EQ(result.status, 0) << result.err;
  std::string id = ViewedID(result.out);
  // The icon's colour is reset before the ID, and dimming starts after the two-space indent. The
  // empty last entry gives the blank line before the table.
  EXPECT_EQ(result.out, Lines({"\x1b[33m⏸\x1b[0m " + id + " (NEEDS_REVIEW, 4 steps)",
                               "  \x1b[2mDashboard: " + Dashboard(id) + "\x1b[0m",
                               "  Awaiting human review at the dashboard URL above.", ""}) +
                            TableText({{"STEP", "NAME", "TYPE", "STATUS"},
                                       {"1", "", "", ""},
                                       {"2", "read", "PARSE", "PROCESSED"},
                                       {"3", "cut", "SPLIT", "PROCESSED"},
                                       {"4", "", "HUMAN_REVIEW", ""}}));
  // The run was fetched until it finished: once processing, once final.
  EXPECT_EQ(RunFetches(), 2u);

  // Service text cannot reach the terminal as control sequences.
  service_->Script(
      "POST", "/workflow_runs",
      json::array(
          {{{"status", 200},
            {"body",
             {{"object", "workflow_run"},
              {"id", "workflow_run_x"},
              {"dashboardUrl", "https://d/\x1b[2Jx"},
              {"status", "PROCESSING"},
              {"reviewed", false},
              {"stepRuns",
               json::array({{{"object", "workflow_step_run"},
                             {"stepType", "PARSE"},
                             {"status", "OK\x1b]0;t\x07"},
                             {"step", {{"object", "workflow_step"}, {"id", "s"}, {"name", "n\x1b[31m"}}}}})}}}}})
          .dump());
  // Run without --wait, so the scripted create reply is itself the record that gets drawn.
  RunResult hostile = Run({.args = {"run", "--text", "t", "--using", workflow}, .stdout_tty = true});
  ASSERT_EQ(hostile.status, 0) << hostile.err;
  // These look for whole sequences and not for a lone escape character, because the view's own
  // colours use that character legitimately.
  EXPECT_EQ(hostile.out.find("\x1b[2J"), std::string::npos) << hostile.out;
  EXPECT_EQ(hostile.out.find("\x1b[31m"), std::string::npos) << hostile.out;
  EXPECT_EQ(hostile.out.find("\x07"), std::string::npos) << hostile.out;
  // Confirms that the view was drawn at all, so the searches above did not pass on empty output.
  // It also fixes the singular "1 step".
  EXPECT_NE(hostile.out.find("\x1b[36m⋯\x1b[0m workflow_run_x (PROCESSING, 1 step)\n"), std::string::npos)
      << hostile.out;
}

TEST_F(RunCommandTest, AWaitThatRunsOutOrIsInterruptedPrintsNoRun) {
  std::string workflow = AddWorkflow();
  // Far more fetches than either wait below can reach, so the run never finishes by itself.
  service_->Settings(R"({"runFetches": 1000})");
  RunResult timed_out = Run({.args = {"run", "--text", "t", "--using", workflow, "--wait", "--timeout", "1s"}});
  EXPECT_EQ(timed_out.status, 1);
  EXPECT_EQ(timed_out.out, "");
  std::vector<std::string> lines = SplitLines(timed_out.err);
  ASSERT_EQ(lines.size(), 2u) << timed_out.err;
  ASSERT_TRUE(MatchesLine(lines[0], "Run workflow_run_{any}")) << lines[0];
  // Skips the four characters of "Run " and stops at the colon. In "Run workflow_run_7: PENDING"
  // the colon is at 18, so 18 - 4 = 14 characters are taken, giving "workflow_run_7".
  std::string id = lines[0].substr(4, lines[0].find(':') - 4);
  EXPECT_EQ(lines[1], "Error: run " + id +
                          " did not finish within --timeout 1s; rerun with a larger --timeout, or "
                          "detach with --wait=false and poll using 'korvel runs watch " +
                          id + "'");

  // The signal is tied to the first progress line and not to a delay, so it arrives once the run
  // has been created and its status reported.
  RunResult interrupted = Run({.args = {"run", "--text", "t", "--using", workflow, "--wait"},
                               .signal_on_stderr = ": PENDING\n",
                               .signal_number = SIGINT});
  // 128 plus 2, the number of SIGINT, which follows the shell convention and sets an interruption
  // apart from the timeout's exit status of 1.
  EXPECT_EQ(interrupted.status, 130) << interrupted.err;
  EXPECT_EQ(interrupted.out, "");
  EXPECT_TRUE(interrupted.err.ends_with("Cancelled.\n")) << interrupted.err;
}

}  // namespace
