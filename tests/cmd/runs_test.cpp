// The runs commands (get, watch, cancel, delete, update, list), run as the
// real binary against the local service.

#include <csignal>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/command_fixture.hpp"
#include "tests/support/local_service_json.hpp"
#include "tests/support/pty_session.hpp"

namespace {

using nlohmann::json;
using testsupport::Lines;
using testsupport::QueryOf;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::TableText;
using testsupport::WriteFile;

// Tests make runs through the service's HTTP API, start the command, and compare its exit status,
// standard output, standard error and the requests the service logged. The helpers that call the
// API for setup clear the request log before they return, so Calls() sees only what the command
// sent. Fetch() clears it too, so a test has to check Calls() before it fetches the run for
// comparison. How soon a run finishes, and in which status, is set up front with Settings() or for
// one run with SetRun(). Expected texts hold %s where the generated run ID goes, and in several
// tables an expected error without a final newline is matched only as a prefix.
const std::string kNoKindLong =
    "Error: cannot determine run type from id \"abc\" (expected exr_/pr_/clr_/splr_/workflow_run_/edr_ prefix)\n";
// The update and delete commands use this shorter wording, get and watch the longer one above.
// cancel matches neither: it has a text of its own, written out in the table of local checks.
const std::string kNoKindShort = "Error: cannot determine run type from id \"abc\"\n";

// The helpers work on the base fixture's service_, home_ and work_. Create, Fetch and AddRunSet
// talk to the service themselves and wipe the log afterwards; Calls and LastBody only read it. A
// new helper that sends requests has to clear the log as well, or the exact comparisons of Calls()
// will count its traffic as the command's.
class RunsCommandTest : public testsupport::CommandTest {
 protected:
  // A run of the kind made through the API, on a small text document.
  std::string Create(const std::string& kind) {
    std::string file = AddFile({{"name", "doc.txt"}, {"content", "Invoice\n\nname: Ada\ntotal: 12"}})["id"];
    json body;
    std::string path = "/" + kind + "_runs";
    // The request names its processor under a key that differs by kind, while parse takes the file
    // alone. A kind outside the six handled here would leave body as JSON null and post that.
    if (kind == "extract") body = {{"file", {{"id", file}}}, {"extractor", {{"id", "ex_1"}}}};
    if (kind == "classify") body = {{"file", {{"id", file}}}, {"classifier", {{"id", "cl_1"}}}};
    if (kind == "split") body = {{"file", {{"id", file}}}, {"splitter", {{"id", "spl_1"}}}};
    if (kind == "parse") body = {{"file", {{"id", file}}}};
    if (kind == "edit") body = {{"file", {{"id", file}}}, {"config", {{"instructions", "name: Ada"}}}};
    if (kind == "workflow") {
      json steps = json::array({{{"type", "TRIGGER"}, {"name", "start"}}, {{"type", "PARSE"}, {"name", "read"}}});
      // The workflow has to exist before its run can refer to it, so it is posted first and its
      // generated ID goes into the run's body.
      json workflow =
          json::parse(service_->Api("POST", "/workflows", json({{"name", "w"}, {"steps", steps}}).dump()).body);
      body = {{"workflow", {{"id", workflow["id"]}}}, {"file", {{"id", file}}}};
    }
    testsupport::HttpResponse created = service_->Api("POST", path, body.dump());
    // This is EXPECT rather than ASSERT because a fatal assertion needs a function returning void.
    // After a refused creation the code therefore goes on, and the line that reads the ID throws
    // when the answer has none.
    EXPECT_EQ(created.status, 200) << created.body;
    service_->ClearRequestLog();
    return json::parse(created.body)["id"];
  }
  // The run as the service answers it now (a finished run no longer moves).
  json Fetch(const std::string& kind, const std::string& id) {
    json run = json::parse(service_->Api("GET", "/" + kind + "_runs/" + id).body);
    // This drops the command's requests from the log together with the one just made, so a check
    // of Calls() placed after Fetch would find nothing.
    service_->ClearRequestLog();
    return run;
  }
  // The method and path of every logged request, oldest first.
  std::vector<std::string> Calls() const {
    std::vector<std::string> calls;
    for (const json& request : testsupport::RequestLogJson(*service_)) {
      calls.push_back(request["method"].get<std::string>() + " " + request["path"].get<std::string>());
    }
    return calls;
  }
  // korvel without any API key.
  RunResult RunWithoutKey(std::vector<std::string> args) {
    // The call goes straight to testsupport::Run with an environment that names only the service's
    // address. Since the address is valid, a request sent in spite of the missing key would still
    // reach the service and appear in its log.
    return testsupport::Run(
        {.args = std::move(args), .env = {{"KORVEL_BASE_URL", service_->BaseUrl()}}, .cwd = work_.path()},
        home_.path());
  }
  // The body of the last logged request to the path.
  json LastBody(const std::string& method, const std::string& path) {
    // The log runs oldest first, so back() is the newest match. A body may be logged as a string
    // of JSON text or as a JSON value; both end up parsed, which lets callers compare with a plain
    // object.
    json body = testsupport::WaitForRequestsJson(*service_, method, path).back()["body"];
    return body.is_string() ? json::parse(body.get<std::string>()) : body;
  }
  // The answer entries of a run set, newest first.
  json AddRunSet(const std::string& kind, int count = 45) {
    // The default of 45 rows is chosen against the default page size of 20: listing them all takes
    // pages of 20, 20 and 5, so the last one is only partly filled.
    json set = json::parse(service_->AddRunSet(kind, count))["runs"];
    service_->ClearRequestLog();
    return set;
  }
};

// Each name serves both as the argument of Create and as the start of the path, as in
// "/extract_runs". The list includes edit, which get, watch and delete accept but cancel and list
// refuse, so tests of those two name their kinds themselves.
const std::vector<std::string> kRunKinds = {"extract", "parse", "classify", "split", "workflow", "edit"};

// ---- runs get ----------------------------------------------------------------------

TEST_F(RunsCommandTest, GetPrintsEachKindInTheViewOfItsOwnCommand) {
  // With zero fetches the run is already final when the command first asks for it. Under the
  // default it finishes at the second fetch, and a single get would show an unfinished run.
  service_->Settings(R"({"runFetches": 0})");
  for (const std::string& kind : kRunKinds) {
    SCOPED_TRACE(kind);
    std::string id = Create(kind);
    RunResult result = Run({.args = {"runs", "get", id}});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // One request per get, to the path of the run's own kind. This has to come before the Fetch
    // below, which empties the log.
    EXPECT_EQ(Calls(), std::vector<std::string>{"GET /" + kind + "_runs/" + id});
    json run = Fetch(kind, id);
    // The branches below read members of output that a run in another status need not have, so a
    // wrong status stops the test here with the whole record in the message.
    ASSERT_EQ(run["status"], "PROCESSED") << run.dump();
    if (kind == "extract") {
      json printed = json::parse(result.out);
      EXPECT_EQ(printed["id"], id);
      EXPECT_EQ(printed["status"], "PROCESSED");
      EXPECT_EQ(printed["output"], run["output"]);
      // Compact in a pipe.
      EXPECT_EQ(result.out.find('\n'), result.out.size() - 1);
    } else if (kind == "parse") {
      // The expected text is rebuilt from the record: a separator goes before each chunk but the
      // first, and a newline is added only if the last chunk lacks one. Chunks "A" and "B" give
      // "A\n\n---\n\nB\n".
      std::string text;
      for (const json& chunk : run["output"]["chunks"]) {
        if (!text.empty()) text += "\n\n---\n\n";
        text += chunk["content"].get<std::string>();
      }
      ASSERT_FALSE(text.empty());
      if (!text.ends_with('\n')) text += '\n';
      EXPECT_EQ(result.out, text);
    } else if (kind == "classify") {
      const json& output = run["output"];
      // Adding 0.5 before the cast, which truncates, rounds to the nearest percent: 0.876 becomes
      // 87.6, then 88.1, and prints as 88%.
      std::string expected = "✓ " + output["type"].get<std::string>() + " (" +
                             std::to_string(static_cast<int>(output["confidence"].get<double>() * 100 + 0.5)) +
                             "% confidence)\n";
      // Insights of other types must not show up: the whole output is compared, so an extra block
      // would fail the test.
      for (const json& insight : output["insights"]) {
        if (insight["type"] == "reasoning") expected += "\nReasoning:\n" + insight["content"].get<std::string>() + "\n";
      }
      EXPECT_EQ(result.out, expected);
    } else if (kind == "split") {
      std::vector<std::vector<std::string>> lines = {{"PAGES", "TYPE", "IDENTIFIER"}};
      for (const json& split : run["output"]["splits"]) {
        // A split on a single page shows one number and a longer one a range: pages 3 to 3 print
        // as "3", pages 3 to 5 as "3-5".
        int start = split["startPage"], end = split["endPage"];
        lines.push_back({start == end ? std::to_string(start) : std::to_string(start) + "-" + std::to_string(end),
                         split["type"], split["identifier"]});
      }
      EXPECT_EQ(result.out, TableText(lines));
    } else if (kind == "workflow") {
      std::size_t steps = run["stepRuns"].size();
      ASSERT_GT(steps, 0u);
      // The comparison ends at the first heading of the step table. The step count in the first
      // line comes from the record, and the rows of the table are left out of the check.
      EXPECT_TRUE(result.out.starts_with("✓ " + id + " (PROCESSED, " + std::to_string(steps) +
                                         " steps)\n  Dashboard: " + run["dashboardUrl"].get<std::string>() +
                                         "\n\nSTEP"))
          << result.out;
    } else {
      std::string filled = run["output"]["editedFile"]["id"];
      EXPECT_EQ(result.out, Lines({"✓ " + id + " (PROCESSED)", "  Filled PDF: " + filled,
                                   "  Download:   korvel files download " + filled + " -O filled.pdf"}));
    }
    // --output or --jq print the record in every kind.
    RunResult filtered = Run({.args = {"runs", "get", id, "--jq", ".id", "-o", "raw"}});
    ASSERT_EQ(filtered.status, 0) << filtered.err;
    // Raw output prints the string without JSON quotes, hence the bare ID and a newline.
    EXPECT_EQ(filtered.out, id + "\n");
  }
  // The service's error passes through unchanged.
  RunResult missing = Run({.args = {"runs", "get", "exr_missing"}});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("extract run exr_missing not found"), std::string::npos) << missing.err;
}

TEST_F(RunsCommandTest, LocalChecksComeInThePartsOrderAndSendNothing) {
  // There is no newline at the end on purpose: the loop below takes that as the sign to compare
  // only the start of the message.
  const std::string no_key = "Error: KORVEL_API_KEY is not set.";
  struct Case {
    std::vector<std::string> args;
    bool with_key;
    std::string err;  // the whole standard error, or its start for the missing key
  };
  // Several rows break two rules at once, and the expected message shows which check runs first.
  // "update abc" without flags complains about the ID, not about having nothing to update, and
  // "delete abc" or "cancel abc" without --yes reports the ID before any question of confirmation.
  // The row with both --from-file and a malformed --metadata shows that the flag is still parsed
  // although a body is given.
  const Case cases[] = {
      // get, watch and cancel build the client first; update and delete look at the ID first.
      {{"runs", "get", "abc"}, false, no_key},
      {{"runs", "watch", "abc"}, false, no_key},
      {{"runs", "cancel", "abc", "--yes"}, false, no_key},
      {{"runs", "update", "abc", "--name", "x"}, false, kNoKindShort},
      {{"runs", "delete", "abc", "--yes"}, false, kNoKindShort},
      {{"runs", "list", "--type", "runs"}, false, no_key},
      {{"runs", "get", "abc"}, true, kNoKindLong},
      {{"runs", "watch", "abc"}, true, kNoKindLong},
      {{"runs", "update", "abc"}, true, kNoKindShort},
      {{"runs", "delete", "abc"}, true, kNoKindShort},
      {{"runs", "cancel", "abc"}, true, "Error: unknown run id prefix\n"},
      {{"runs", "cancel", "pr_1", "--yes"}, true, "Error: parse runs cannot be cancelled\n"},
      {{"runs", "cancel", "edr_1"}, true, "Error: edit runs cannot be cancelled\n"},
      {{"runs", "get", "exr_1", "--response-type", "json"},
       true,
       "Error: --response-type is only supported for parse runs (pr_...); got extract run\n"},
      {{"runs", "get", "pr_1", "--response-type", "JSON"}, true, "Error: --response-type must be one of: json|url\n"},
      {{"runs", "update", "exr_1", "--name", "x"},
       true,
       "Error: only workflow runs (workflow_run_...) support metadata updates; got extract run\n"},
      {{"runs", "update", "workflow_run_1"},
       true,
       "Error: nothing to update; pass --from-file, --name, --metadata, or --tag\n"},
      {{"runs", "update", "workflow_run_1", "--from-file", R"({"name": "x"})", "--metadata", "novalue"},
       true,
       "Error: invalid --metadata \"novalue\" (want key=value)\n"},
      {{"runs", "update", "workflow_run_1", "--from-file", R"({"name": 5})"}, true, "Error: --from-file: "},
      {{"runs", "get"}, true, "Error: accepts 1 arg(s), received 0\n"},
      {{"runs", "watch", "a", "b"}, true, "Error: accepts 1 arg(s), received 2\n"},
      // --output and --jq are checked before any request, for the view of the kind.
      {{"runs", "watch", "clr_1", "-o", "markdown"},
       true,
       "Error: runs watch has no markdown view; use --output json, yaml, raw or id\n"},
      {{"runs", "get", "exr_1", "-o", "bogus"}, true, "Error: "},
      {{"runs", "get", "exr_1", "--jq", ".["}, true, "Error: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    RunResult result = c.with_key ? Run({.args = c.args}) : RunWithoutKey(c.args);
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(result.out, "");
    // The final newline of the expected text selects the comparison: with it the whole of standard
    // error must match, without it only the beginning. A row that says just "Error: " accepts any
    // message after that, so adding or dropping a newline in the table changes how strict the row
    // is.
    if (c.err.ends_with('\n')) {
      EXPECT_EQ(result.err, c.err);
    } else {
      EXPECT_TRUE(result.err.starts_with(c.err)) << result.err;
    }
    // Nothing in this test clears the log, so it covers all cases so far. If one case sends a
    // request, the later cases fail here too, and the first failure names the culprit.
    EXPECT_TRUE(testsupport::RequestLogJson(*service_).empty()) << testsupport::RequestLogJson(*service_).dump();
  }
}

TEST_F(RunsCommandTest, ParseRunsAskForTheResponseTypeAndShowTheLinkWhenThatIsAllTheyHold) {
  service_->Settings(R"({"runFetches": 0})");
  std::string id = Create("parse");
  // Without the flag the service is asked for nothing special.
  ASSERT_EQ(Run({.args = {"runs", "get", id}}).status, 0);
  // The log is copied here and fetched anew after each later run; the copy does not follow the
  // service. An empty query map shows that no responseType is sent by default, not even an empty
  // one.
  json log = testsupport::RequestLogJson(*service_);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(QueryOf(log[0]), (std::map<std::string, std::string>{}));

  // The first pass adds no output flag and the second asks for json. Both expect the same record,
  // which shows that a run holding only a link falls back to JSON even where markdown would be the
  // default view.
  for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"-o", "json"}}) {
    SCOPED_TRACE(testing::PrintToString(extra));
    // Without this, the second pass would also count the first one's request, and the size check
    // below would see two.
    service_->ClearRequestLog();
    std::vector<std::string> args = {"runs", "get", id, "--response-type", "url"};
    args.insert(args.end(), extra.begin(), extra.end());
    RunResult result = Run({.args = args});
    ASSERT_EQ(result.status, 0) << result.err;
    log = testsupport::RequestLogJson(*service_);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(QueryOf(log[0]), (std::map<std::string, std::string>{{"responseType", "url"}}));
    // The record with its link instead of an empty markdown view.
    json printed = json::parse(result.out);
    EXPECT_EQ(printed["id"], id);
    EXPECT_TRUE(printed["outputUrl"].get<std::string>().starts_with(service_->BaseUrl() + "/_local/storage/"));
    EXPECT_FALSE(printed.contains("output"));
  }
  // json keeps the markdown view.
  RunResult inline_output = Run({.args = {"runs", "get", id, "--response-type", "json"}});
  ASSERT_EQ(inline_output.status, 0) << inline_output.err;
  // Text that does not start with a brace is taken as the markdown view, since the record would
  // print as a JSON object.
  EXPECT_FALSE(inline_output.out.starts_with("{")) << inline_output.out;
  EXPECT_FALSE(inline_output.out.empty());

  // A run without chunks and without a link shows nothing in the markdown view.
  service_->Settings(R"({"runFetches": 0, "runFinalStatus": "FAILED"})");
  std::string failed = Create("parse");
  RunResult empty = Run({.args = {"runs", "get", failed}});
  EXPECT_EQ(empty.status, 0) << empty.err;
  EXPECT_EQ(empty.out, "");
  RunResult as_json = Run({.args = {"runs", "get", failed, "-o", "json"}});
  ASSERT_EQ(as_json.status, 0) << as_json.err;
  // The same run that printed nothing in markdown still gives its full record here, so the empty
  // output above comes from the view and not from a failed fetch.
  EXPECT_EQ(json::parse(as_json.out)["status"], "FAILED");
}

// ---- runs watch --------------------------------------------------------------------

TEST_F(RunsCommandTest, WatchFollowsARunToItsFinalStatusAndPrintsItsView) {
  // Finished at the second fetch: one poll after the first.
  std::string id = Create("classify");
  RunResult result = Run({.args = {"runs", "watch", id}});
  ASSERT_EQ(result.status, 0) << result.err;
  // The progress line goes to standard error, so standard output holds nothing but the final view
  // and can be piped on.
  EXPECT_EQ(result.err, "Watching " + id + "...\n");
  EXPECT_EQ(Calls(), std::vector<std::string>(2, "GET /classify_runs/" + id));
  EXPECT_TRUE(result.out.starts_with("✓ ")) << result.out;
  EXPECT_NE(result.out.find("% confidence)\n"), std::string::npos) << result.out;

  // --timeout 0 sets no limit.
  std::string unlimited = Create("edit");
  RunResult no_limit = Run({.args = {"runs", "watch", unlimited, "--timeout", "0"}});
  ASSERT_EQ(no_limit.status, 0) << no_limit.err;
  EXPECT_TRUE(no_limit.out.starts_with("✓ " + unlimited + " (PROCESSED)\n")) << no_limit.out;

  // An already final run is fetched once and printed at once, in every kind.
  service_->Settings(R"({"runFetches": 0})");
  for (const std::string& kind : kRunKinds) {
    SCOPED_TRACE(kind);
    std::string done = Create(kind);
    // The returned record is dropped. The call makes the service answer for the run once before
    // the watch starts, and it leaves the log empty, so the single request checked below is the
    // command's own.
    Fetch(kind, done);
    RunResult final_run = Run({.args = {"runs", "watch", done, "-o", "json"}});
    ASSERT_EQ(final_run.status, 0) << final_run.err;
    EXPECT_EQ(Calls(), std::vector<std::string>{"GET /" + kind + "_runs/" + done});
    EXPECT_EQ(json::parse(final_run.out)["status"], "PROCESSED");
  }
}

TEST_F(RunsCommandTest, WatchFailsOnlyWithExitStatusAndOnlyAfterPrinting) {
  struct Case {
    std::string kind;
    std::string final_status;
    bool exit_status;
    std::string err_end;  // empty: success
  };
  // The flag alone decides whether a bad end counts: extract FAILED appears with it and without
  // it. NEEDS_REVIEW and REJECTED end the watch like the other final statuses but count as success
  // even with --exit-status.
  const Case cases[] = {
      {"extract", "FAILED", true, "Error: run %s failed\n"},
      {"extract", "FAILED", false, ""},
      {"split", "CANCELLED", true, "Error: run %s was cancelled\n"},
      {"parse", "CANCELLED", false, ""},
      {"workflow", "NEEDS_REVIEW", true, ""},
      {"workflow", "REJECTED", true, ""},
      {"edit", "FAILED", true, "Error: run %s failed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind + " " + c.final_status + (c.exit_status ? " --exit-status" : ""));
    std::string id = Create(c.kind);
    // SetRun needs the generated ID, so it comes after Create. It changes this one run only, which
    // lets each case have its own final status without touching the service's settings.
    service_->SetRun(id, json({{"fetches", 1}, {"finalStatus", c.final_status}}).dump());
    std::vector<std::string> args = {"runs", "watch", id, "-o", "json"};
    if (c.exit_status) args.push_back("--exit-status");
    RunResult result = Run({.args = args});
    EXPECT_EQ(result.status, c.err_end.empty() ? 0 : 1) << result.err;
    // The record must be on standard output in the failing cases too; the exit status is decided
    // on top of the printing, not instead of it.
    EXPECT_EQ(json::parse(result.out)["status"], c.final_status);
    std::string end = c.err_end;
    // A successful case has an empty err_end, so nothing is found and the expected standard error
    // is the progress line alone. One replacement is enough, as no text in this table holds the
    // marker twice.
    if (auto at = end.find("%s"); at != std::string::npos) end.replace(at, 2, id);
    EXPECT_EQ(result.err, "Watching " + id + "...\n" + end);
  }
}

TEST_F(RunsCommandTest, WatchGivesUpAtItsTimeout) {
  std::string id = Create("workflow");
  // The number of fetches is far beyond what polling can reach within a second, so the timeout is
  // what ends the command.
  service_->SetRun(id, R"({"fetches": 100000})");
  RunResult result = Run({.args = {"runs", "watch", id, "--timeout", "1s"}});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  // The message repeats the limit as it was typed, "1s", and gives the command to rerun. The empty
  // standard output above shows that an unfinished run is not printed.
  EXPECT_EQ(result.err, "Watching " + id + "...\nError: run " + id +
                            " still not in a terminal state after --timeout 1s; rerun 'korvel runs watch " + id +
                            " --timeout <larger>'\n");
}

TEST_F(RunsCommandTest, AnInterruptEndsTheWatch) {
  std::string id = Create("extract");
  service_->SetRun(id, R"({"fetches": 100000})");
  // The signal waits for the progress line on standard error, so it arrives after the command has
  // begun to watch rather than while it is starting up.
  RunResult result = Run({.args = {"runs", "watch", id}, .signal_on_stderr = "Watching", .signal_number = SIGINT});
  // 130 is the shell convention for an end by signal: 128 plus 2, the number of SIGINT.
  EXPECT_EQ(result.status, 130) << result.err;
  EXPECT_TRUE(result.err.ends_with("Cancelled.\n")) << result.err;
}

// ---- runs cancel -------------------------------------------------------------------

TEST_F(RunsCommandTest, CancelAsksOnATerminalAndRefusesWithoutOne) {
  struct Case {
    std::string label;
    // In this table args holds only the extra flags of the case. The loop puts the command and the
    // new run's ID in front of them.
    RunOptions options;
    int status;
    std::string err;  // %s: the ID
    bool cancelled;
  };
  const std::string prompt = "Cancel run %s? [y/N]: ";
  // Upper case and surrounding spaces are accepted as a yes, while "n" and an empty line decline.
  // Declining is no error and exits with 0. Without a terminal even a piped "y" is refused with
  // status 1, because the question is never asked there; only --yes or -y gets past it.
  const Case cases[] = {
      {"Y", {.stdin_data = "Y\n", .stdin_tty = true}, 0, prompt + "✓ Cancelled %s\n", true},
      {"yes between spaces", {.stdin_data = "  yes \n", .stdin_tty = true}, 0, prompt + "✓ Cancelled %s\n", true},
      {"n", {.stdin_data = "n\n", .stdin_tty = true}, 0, prompt + "Cancelled (aborted by user)\n", false},
      {"empty line", {.stdin_data = "\n", .stdin_tty = true}, 0, prompt + "Cancelled (aborted by user)\n", false},
      {"no terminal",
       {.stdin_data = "y\n"},
       1,
       "Error: refusing to cancel without confirmation; pass --yes to skip prompt in non-interactive contexts\n",
       false},
      {"--yes", {.args = {"--yes"}}, 0, "✓ Cancelled %s\n", true},
      {"-y", {.args = {"-y"}}, 0, "✓ Cancelled %s\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string id = Create("extract");
    RunOptions options = c.options;
    options.args = {"runs", "cancel", id};
    // The flags are taken from c.options, not from options, whose args the line above has just
    // overwritten.
    options.args.insert(options.args.end(), c.options.args.begin(), c.options.args.end());
    RunResult result = Run(options);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_EQ(result.out, "");
    std::string err = c.err;
    // The texts of the accepted prompts hold the marker twice, once in the question and once in
    // the result, so the loop runs until none is left. It ends because a run ID does not contain
    // the marker itself.
    for (auto at = err.find("%s"); at != std::string::npos; at = err.find("%s")) err.replace(at, 2, id);
    EXPECT_EQ(result.err, err);
    std::vector<std::string> calls;
    if (c.cancelled) calls.push_back("POST /extract_runs/" + id + "/cancel");
    EXPECT_EQ(Calls(), calls);
    // This compares two booleans, so it also proves that a declined or refused cancel left the run
    // alone. It comes after the check of Calls() because Fetch clears the log.
    EXPECT_EQ(Fetch("extract", id)["status"] == "CANCELLED", c.cancelled);
  }
  // The end of input on a terminal of its own (canonical mode, where Ctrl-D ends the input) declines too.
  {
    std::string id = Create("extract");
    // The session is started without the fixture's Run, so the home directory, key and service
    // address have to be passed by hand.
    testsupport::PtySession session(
        {testsupport::KorvelPath(), "runs", "cancel", id}, 80, 24,
        {{"HOME", home_.path()}, {"KORVEL_API_KEY", service_->ApiKey()}, {"KORVEL_BASE_URL", service_->BaseUrl()}});
    session.Write("\x04");
    EXPECT_EQ(session.Wait(), 0);
    // The abort message follows the question on the same line: the input ended without a newline,
    // and none is printed in its place.
    EXPECT_EQ(session.ErrorOutput(), "Cancel run " + id + "? [y/N]: Cancelled (aborted by user)\n");
    EXPECT_TRUE(Calls().empty());
  }
  // Every kind with a cancel operation goes through its own.
  for (const std::string kind : {"classify", "split", "workflow"}) {
    SCOPED_TRACE(kind);
    std::string id = Create(kind);
    // extract is covered by the table above, and parse and edit are refused locally, so these
    // three kinds complete the set that can be cancelled.
    RunResult result = Run({.args = {"runs", "cancel", id, "--yes"}});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "✓ Cancelled " + id + "\n");
    EXPECT_EQ(Calls(), std::vector<std::string>{"POST /" + kind + "_runs/" + id + "/cancel"});
  }
  // The service's refusal passes through.
  RunResult missing = Run({.args = {"runs", "cancel", "exr_missing", "--yes"}});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("extract run exr_missing not found"), std::string::npos) << missing.err;
}

// ---- runs delete -------------------------------------------------------------------

TEST_F(RunsCommandTest, DeleteRemovesARunOfEveryKindAfterConfirmation) {
  for (const std::string& kind : kRunKinds) {
    SCOPED_TRACE(kind);
    std::string id = Create(kind);
    RunResult result = Run({.args = {"runs", "delete", id, "--yes"}});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "✓ Deleted run " + id + "\n");
    EXPECT_EQ(Calls(), std::vector<std::string>{"DELETE /" + kind + "_runs/" + id});
    // The success message alone would not prove the removal, so the service is asked directly. The
    // request enters the log, which is why it follows the check of Calls().
    EXPECT_EQ(service_->Api("GET", "/" + kind + "_runs/" + id).status, 404);
  }
  struct Case {
    std::string label;
    RunOptions options;
    int status;
    std::string err;
    bool deleted;
  };
  // The accepted row holds the ID twice, the declined row once and the refusal not at all; the
  // replacement loop below copes with each. As with cancel, declining exits with 0 and a missing
  // terminal with 1.
  const Case cases[] = {
      {"y", {.stdin_data = "y\n", .stdin_tty = true}, 0, "Delete run %s? [y/N]: ✓ Deleted run %s\n", true},
      {"no", {.stdin_data = "no\n", .stdin_tty = true}, 0, "Delete run %s? [y/N]: Aborted.\n", false},
      {"no terminal",
       {.stdin_data = "y\n"},
       1,
       "Error: refusing to delete run without confirmation; pass --yes\n",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string id = Create("parse");
    RunOptions options = c.options;
    options.args = {"runs", "delete", id};
    RunResult result = Run(options);
    EXPECT_EQ(result.status, c.status) << result.err;
    std::string err = c.err;
    for (auto at = err.find("%s"); at != std::string::npos; at = err.find("%s")) err.replace(at, 2, id);
    EXPECT_EQ(result.err, err);
    // The parentheses around nothing matter: a declined or refused delete must leave the log
    // empty, so not even a lookup of the run may precede the question.
    EXPECT_EQ(Calls(), c.deleted ? std::vector<std::string>{"DELETE /parse_runs/" + id} : std::vector<std::string>{});
  }
}

// ---- runs update -------------------------------------------------------------------

TEST_F(RunsCommandTest, UpdateSendsTheNameAndMetadataOfItsFlagsOrItsBody) {
  // All cases update this one run, one after the other. That works because each case checks the
  // body it sent and not the name or metadata that has built up in the run.
  std::string id = Create("workflow");
  WriteFile(Work("patch.json"), R"({"metadata": {"customer": "acme"}, "ignored": true})");
  struct Case {
    std::vector<std::string> flags;
    std::string stdin_data;
    json body;
  };
  const Case cases[] = {
      {{"--name", "Q3 reprocess"}, "", {{"name", "Q3 reprocess"}}},
      {{"--metadata", "customer=acme", "--metadata", "note=a=b"},
       "",
       {{"metadata", {{"customer", "acme"}, {"note", "a=b"}}}}},
      {{"--tag", "a,b", "--tag", "c"}, "", {{"metadata", {{"korvel:usage_tags", {"a", "b", "c"}}}}}},
      {{"--name", "n", "--tag", "prod"}, "", {{"name", "n"}, {"metadata", {{"korvel:usage_tags", {"prod"}}}}}},
      // The body wins over the flags, and members it does not know are dropped.
      {{"--from-file", R"({"name": "x"})", "--name", "y", "--tag", "t"}, "", {{"name", "x"}}},
      {{"--from-file", "patch.json"}, "", {{"metadata", {{"customer", "acme"}}}}},
      {{"--from-file", "file://" + Work("patch.json")}, "", {{"metadata", {{"customer", "acme"}}}}},
      {{"--from-file", "-"}, R"({"name": "from stdin"})", {{"name", "from stdin"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.flags));
    service_->ClearRequestLog();
    std::vector<std::string> args = {"runs", "update", id, "-o", "json"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    RunOptions options{.args = args};
    // An empty string in the table means that the case has no input, and the option then keeps its
    // default instead of being set to empty data.
    if (!c.stdin_data.empty()) options.stdin_data = c.stdin_data;
    RunResult result = Run(options);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Calls(), std::vector<std::string>{"POST /workflow_runs/" + id});
    // The whole body is compared, so a member that should have been dropped, such as "ignored"
    // from the file, or an empty metadata object would fail the case.
    EXPECT_EQ(LastBody("POST", "/workflow_runs/" + id), c.body);
    EXPECT_EQ(json::parse(result.out)["id"], id);
  }
  // Without --output the workflow-run view.
  RunResult view = Run({.args = {"runs", "update", id, "--name", "final"}});
  ASSERT_EQ(view.status, 0) << view.err;
  // The run still counts as PENDING with no steps because up to here it has been updated but not
  // fetched, and in this service it is fetches that move a run along.
  EXPECT_TRUE(view.out.starts_with("⋯ " + id + " (PENDING, 0 steps)\n  Dashboard: ")) << view.out;
  // Reading the run back shows that the new name was stored and not merely echoed in the answer.
  EXPECT_EQ(Fetch("workflow", id)["name"], "final");
}

// ---- runs list ---------------------------------------------------------------------

TEST_F(RunsCommandTest, ListSendsEachFilterAsTheKindsOperationTakesIt) {
  using Query = std::map<std::string, std::string>;
  struct Case {
    std::string type;
    std::vector<std::string> flags;
    std::string path;
    Query query;
  };
  // The same full set of flags goes to each kind, including those its operation has no use for.
  // These must be left out of the query silently rather than cause an error.
  const std::vector<std::string> all_flags = {"--status",  "PROCESSED", "--using",     "P_1", "--batch",     "b_1",
                                              "--source",  "API",       "--source-id", "s_1", "--file-name", "inv",
                                              "--sort-by", "createdAt", "--sort",      "asc", "--limit",     "7"};
  const Query common = {{"status", "PROCESSED"}, {"batchId", "b_1"}, {"fileNameContains", "inv"}, {"maxPageSize", "7"}};
  // The extra map is taken by value because merge moves nodes out of it. merge also skips keys
  // that are already present, so an entry meant to replace one of the common values would be lost
  // without notice.
  auto with = [&common](Query extra) {
    Query query = common;
    query.merge(extra);
    return query;
  };
  const Query sources = {{"source", "API"}, {"sourceId", "s_1"}};
  // --using becomes a different parameter for each kind, such as extractorId or workflowId, and
  // disappears for parse. The type is accepted in any mix of cases. A limit of 0 leaves
  // maxPageSize out and lets the service choose, and a negative --max sets no cap: "--max -3
  // --limit 3" still asks for pages of 3.
  const Case cases[] = {
      {"extract", all_flags, "/extract_runs",
       with({{"extractorId", "P_1"},
             {"source", "API"},
             {"sourceId", "s_1"},
             {"sortBy", "createdAt"},
             {"sortDir", "asc"}})},
      {"classify", all_flags, "/classify_runs",
       with({{"classifierId", "P_1"},
             {"source", "API"},
             {"sourceId", "s_1"},
             {"sortBy", "createdAt"},
             {"sortDir", "asc"}})},
      {"split", all_flags, "/split_runs",
       with({{"splitterId", "P_1"},
             {"source", "API"},
             {"sourceId", "s_1"},
             {"sortBy", "createdAt"},
             {"sortDir", "asc"}})},
      // Parse runs take no processor and no sort; workflow runs no source.
      {"parse", all_flags, "/parse_runs", with(sources)},
      {"workflow", all_flags, "/workflow_runs",
       with({{"workflowId", "P_1"}, {"sortBy", "createdAt"}, {"sortDir", "asc"}})},
      // Without flags: the default page size and sort direction.
      {"extract", {}, "/extract_runs", {{"maxPageSize", "20"}, {"sortDir", "desc"}}},
      {"parse", {"--using", "ex_1"}, "/parse_runs", {{"maxPageSize", "20"}}},
      {"workflow",
       {"--source", "API", "--source-id", "x", "--using", "workflow_1"},
       "/workflow_runs",
       {{"maxPageSize", "20"}, {"sortDir", "desc"}, {"workflowId", "workflow_1"}}},
      {"EXTRACT", {"--limit", "0"}, "/extract_runs", {{"sortDir", "desc"}}},
      {"Split", {"--max", "-3", "--limit", "3"}, "/split_runs", {{"maxPageSize", "3"}, {"sortDir", "desc"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type + " " + testing::PrintToString(c.flags));
    service_->ClearRequestLog();
    std::vector<std::string> args = {"runs", "list", "--type", c.type};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    RunResult result = Run({.args = args});
    ASSERT_EQ(result.status, 0) << result.err;
    // No runs were made in this test, so each list is empty. That keeps every case to a single
    // request, whose query can then be compared in full.
    EXPECT_EQ(result.out, "No runs.\n");
    json log = testsupport::RequestLogJson(*service_);
    ASSERT_EQ(log.size(), 1u) << log.dump();
    EXPECT_EQ(log[0]["path"], c.path);
    // Comparing the complete map catches superfluous parameters as well as missing ones.
    EXPECT_EQ(QueryOf(log[0]), c.query);
  }
}

TEST_F(RunsCommandTest, ListRefusesBadTypesAndSortsBeforeAnyRequest) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // This is a vector, unlike the fixed tables elsewhere, because the loop below adds three rows
  // for each kind that can be listed.
  std::vector<Case> cases = {
      {{}, "Error: required flag(s) \"type\" not set\n"},
      {{"--type", "runs"}, "Error: unknown run type \"runs\" (want extract|parse|classify|split|workflow|edit)\n"},
      {{"--type", "Edit"},
       "Error: listing edit runs is not supported by the API; use 'korvel runs get edr_...' for individual edit "
       "runs\n"},
      {{"--type", "extract", "-o", "bogus"}, "Error: "},
  };
  // The sort flags are checked for every kind, parse included though it sends neither.
  for (const std::string type : {"extract", "parse", "classify", "split", "workflow"}) {
    cases.push_back({{"--type", type, "--sort", "bogus"},
                     "Error: --sort: bogus is not a valid korvel.SortDir\n       valid values: asc, desc\n"});
    cases.push_back(
        {{"--type", type, "--sort-by", "name"},
         "Error: --sort-by: name is not a valid korvel.SortBy\n       valid values: createdAt, updatedAt\n"});
    // Sort values must match in case, whereas --type takes "EXTRACT" or "Split". Edit is absent
    // from this loop because its listing is refused whatever the sort flags say.
    cases.push_back({{"--type", type, "--sort", "ASC"},
                     "Error: --sort: ASC is not a valid korvel.SortDir\n       valid values: asc, desc\n"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::vector<std::string> args = {"runs", "list"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult result = Run({.args = args});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    if (c.err.ends_with('\n')) {
      EXPECT_EQ(result.err, c.err);
    } else {
      EXPECT_TRUE(result.err.starts_with(c.err)) << result.err;
    }
    // The log is not cleared between cases, so it must stay empty over the whole test.
    EXPECT_TRUE(testsupport::RequestLogJson(*service_).empty());
  }
}

TEST_F(RunsCommandTest, ListShowsEachKindsRowsWithTheirAges) {
  struct Case {
    std::string kind;
    std::vector<std::string> processors;  // of even and odd runs; empty cells for parse
  };
  const Case cases[] = {
      {"extract", {"Invoices", "Receipts"}},  {"classify", {"Invoices", "Receipts"}},
      {"split", {"Invoices", "Receipts"}},    {"parse", {"", ""}},
      {"workflow", {"Invoices", "Receipts"}},
  };
  // Ages far from the edges of their units: run i was created 20 s * 1.28^i ago.
  const std::map<int, std::string> ages = {{0, "just now"}, {6, "1m ago"},  {12, "6m ago"},
                                           {26, "3h ago"},  {38, "2d ago"}, {44, "12d ago"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // The set comes newest first, so its index i is also the i in the formula for the ages. Ages
    // are cut down to whole units: run 6 is about 88 s old and shows "1m ago", run 38 about 2.7
    // days and shows "2d ago".
    json set = AddRunSet(c.kind);
    std::vector<std::string> args = {"runs", "list", "--type", c.kind, "--all"};
    // Without this flag the rows would come in the order of their last change and no longer line
    // up with the set. It is left out for parse, whose listing sends no sort at all.
    if (c.kind != "parse") args.insert(args.end(), {"--sort-by", "createdAt"});
    RunResult result = Run({.args = args});
    ASSERT_EQ(result.status, 0) << result.err;
    // Pages of 20: three requests.
    EXPECT_EQ(Calls(), std::vector<std::string>(3, "GET /" + c.kind + "_runs"));
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; start < result.out.size(); start = end + 1) {
      end = result.out.find('\n', start);
      lines.push_back(result.out.substr(start, end - start));
    }
    // The 45 runs and the heading make 46 lines. The heading is also why run i is looked up in
    // line i + 1 below.
    ASSERT_EQ(lines.size(), 46u) << result.out;
    EXPECT_TRUE(lines[0].starts_with("ID ")) << lines[0];
    for (const auto& [index, age] : ages) {
      const json& run = set[static_cast<std::size_t>(index)];
      std::string line = lines[static_cast<std::size_t>(index) + 1];
      std::vector<std::string> cells;
      // Columns are told apart by gaps of at least two spaces, so the single space in "just now"
      // or "6m ago" stays inside its cell. If only spaces remain after a gap, the next position is
      // npos, which is past the end and stops the loop.
      for (std::size_t at = 0; at < line.size();) {
        std::size_t gap = line.find("  ", at);
        cells.push_back(line.substr(at, gap == std::string::npos ? std::string::npos : gap - at));
        if (gap == std::string::npos) break;
        at = line.find_first_not_of(' ', gap);
      }
      std::string processor = c.processors[static_cast<std::size_t>(index) % 2];
      std::vector<std::string> expected = {run["id"], run["status"]};
      // An empty cell cannot be seen by the splitting above: its padding merges with the gaps
      // around it. For parse the expected row therefore has three cells instead of four.
      if (!processor.empty()) expected.push_back(processor);
      expected.push_back(age);
      EXPECT_EQ(cells, expected) << line;
    }
  }
}

TEST_F(RunsCommandTest, ListPagesWithLimitMaxAllAndPageToken) {
  json set = AddRunSet("extract");
  std::vector<std::string> newest;  // by creation
  for (const json& run : set) newest.push_back(run["id"]);
  // The range is half open, as with iterators: ids(4, 8) gives the fifth to the eighth newest run.
  auto ids = [&newest](std::size_t from, std::size_t to) {
    return std::vector<std::string>(newest.begin() + static_cast<std::ptrdiff_t>(from),
                                    newest.begin() + static_cast<std::ptrdiff_t>(to));
  };
  // The token is taken from a page of 4 in the same order the cases use, so the resumed listing
  // starts at index 4. The log is cleared next, as this request is not the command's.
  std::string second_page =
      json::parse(service_->Api("GET", "/extract_runs?maxPageSize=4&sortBy=createdAt").body)["nextPageToken"];
  service_->ClearRequestLog();
  struct Case {
    std::string label;
    std::vector<std::string> flags;
    std::vector<std::string> ids;
    std::vector<std::string> page_sizes;  // maxPageSize of each request, "" when absent
  };
  // The page size shrinks to what --max still allows. With --limit 2 and --max 5 the requests ask
  // for 2, 2 and 1; with --limit 40 and --max 100 the second still asks for 40, since 60 are left,
  // and the listing ends because the rows run out. With --limit 0 no size is sent, and surplus
  // rows of the service's page are cut off: --max 3 shows three after one request.
  const Case cases[] = {
      {"one page", {"--limit", "4"}, ids(0, 4), {"4"}},
      {"--max 5 with --limit 2: the last page asks for one row",
       {"--limit", "2", "--max", "5"},
       ids(0, 5),
       {"2", "2", "1"}},
      {"--all --max 3 stops once three are in", {"--limit", "2", "--all", "--max", "3"}, ids(0, 3), {"2", "1"}},
      {"--all", {"--all"}, ids(0, 45), {"20", "20", "20"}},
      {"--max beyond the last row", {"--limit", "40", "--max", "100"}, ids(0, 45), {"40", "40"}},
      {"--max with --limit 0 sends no page size", {"--limit", "0", "--max", "3"}, ids(0, 3), {""}},
      {"--max above the largest page with --limit 0", {"--limit", "0", "--max", "150"}, ids(0, 45), {"", "", ""}},
      {"--page-token resumes", {"--limit", "4", "--page-token", second_page}, ids(4, 8), {"4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    service_->ClearRequestLog();
    std::vector<std::string> args = {"runs", "list", "--type", "extract", "--sort-by", "createdAt", "-o", "id"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    RunResult result = Run({.args = args});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, Lines(c.ids));
    json log = testsupport::RequestLogJson(*service_);
    ASSERT_EQ(log.size(), c.page_sizes.size()) << log.dump();
    for (std::size_t i = 0; i < log.size(); ++i) {
      auto query = QueryOf(log[i]);
      EXPECT_EQ(query.contains("maxPageSize") ? query["maxPageSize"] : "", c.page_sizes[i]) << i;
      // Follow-up requests carry a token and the first does not, unless the case itself passes
      // one. That case is recognised by the start of its label, so renaming the label would break
      // this check.
      EXPECT_EQ(query.contains("nextPageToken"), i > 0 || c.label.starts_with("--page-token")) << i;
    }
  }

  // -o json shows every page fetched whole; the last one's token continues
  // right after the last row shown.
  RunResult pages = Run({.args = {"runs", "list", "--type", "extract", "--sort-by", "createdAt", "-o", "json",
                                  "--limit", "2", "--max", "5"}});
  ASSERT_EQ(pages.status, 0) << pages.err;
  json fetched = json::parse(pages.out);
  ASSERT_TRUE(fetched.is_array()) << pages.out;
  // Five rows at two per page make pages of 2, 2 and 1, kept as separate elements instead of being
  // joined into one list.
  ASSERT_EQ(fetched.size(), 3u);
  std::vector<std::string> listed;
  for (const json& page : fetched) {
    for (const json& run : page["data"]) listed.push_back(run["id"]);
  }
  EXPECT_EQ(listed, ids(0, 5));
  // The last page was asked for one row only, so its token points at index 5. Had the command
  // fetched two rows and hidden one, resuming would skip a run.
  RunResult next = Run({.args = {"runs", "list", "--type", "extract", "--sort-by", "createdAt", "-o", "id", "--limit",
                                 "1", "--page-token", fetched.back()["nextPageToken"]}});
  EXPECT_EQ(next.out, Lines(ids(5, 6)));

  // The order of the service follows --sort-by and --sort.
  RunResult oldest = Run({.args = {"runs", "list", "--type", "extract", "--sort-by", "createdAt", "--sort", "asc", "-o",
                                   "id", "--limit", "2"}});
  // Ascending order starts with the oldest of the 45 runs, at index 44.
  EXPECT_EQ(oldest.out, Lines({newest[44], newest[43]}));
  RunResult changed = Run({.args = {"runs", "list", "--type", "extract", "-o", "id", "--limit", "2"}});
  // Every fifth run changed a moment ago: the last of them comes first by last change.
  EXPECT_EQ(changed.out, Lines({newest[44], newest[39]}));
}

TEST_F(RunsCommandTest, ListFiltersReachTheRowsTheServiceReturns) {
  json set = AddRunSet("extract");
  // The expected rows are computed from the set itself and keep its order, newest first. This is
  // why the command below is run with --sort-by createdAt.
  auto expected = [&set](auto keep) {
    std::vector<std::string> ids;
    for (const json& run : set) {
      if (keep(run)) ids.push_back(run["id"]);
    }
    return ids;
  };
  struct Case {
    std::vector<std::string> flags;
    std::function<bool(const json&)> keep;
  };
  // The last row combines two filters, and a run has to satisfy both. For --file-name the service
  // looks for the text anywhere in the name; in this set the predicate on the start of the name
  // selects the same runs.
  const Case cases[] = {
      {{"--status", "FAILED"}, [](const json& run) { return run["status"] == "FAILED"; }},
      {{"--using", "ex_set_b"}, [](const json& run) { return run["processorId"] == "ex_set_b"; }},
      {{"--batch", "bpr_set"}, [](const json& run) { return run["batchId"] == "bpr_set"; }},
      {{"--source", "STUDIO"}, [](const json& run) { return run["source"] == "STUDIO"; }},
      {{"--source-id", "workflow_run_set"}, [](const json& run) { return run["sourceId"] == "workflow_run_set"; }},
      {{"--file-name", "receipt-1"},
       [](const json& run) { return run["fileName"].get<std::string>().starts_with("receipt-1"); }},
      {{"--status", "PROCESSED", "--using", "ex_set_a"},
       [](const json& run) { return run["status"] == "PROCESSED" && run["processorId"] == "ex_set_a"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.flags));
    std::vector<std::string> args = {"runs",      "list",  "--type", "extract", "--sort-by",
                                     "createdAt", "--all", "-o",     "id"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    RunResult result = Run({.args = args});
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<std::string> ids = expected(c.keep);
    // A filter that matches nothing would prove little, so each one must select at least one run
    // of the set.
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(result.out, Lines(ids));
  }
}

TEST_F(RunsCommandTest, ListAgesComeFromWhatEachRecordCarries) {
  const std::string recent = "2020-01-01T00:00:00Z";
  struct Case {
    std::string type;
    std::string path;
    json row;
    std::string created;
  };
  json parse_row = {
      {"object", "parse_run"}, {"id", "pr_1"}, {"status", "PROCESSED"}, {"file", nullptr}, {"config", json::object()}};
  // A null argument leaves createdAt out altogether instead of sending it as null, which makes the
  // case of a missing member. Other JSON values, a number included, are stored as given.
  auto parse_with = [&parse_row](json created) {
    json row = parse_row;
    if (!created.is_null()) row["createdAt"] = created;
    return row;
  };
  json workflow_row = {{"object", "workflow_run"}, {"id", "workflow_run_1"},     {"status", "PROCESSED"},
                       {"workflow", nullptr},      {"workflowVersion", nullptr}, {"dashboardUrl", ""},
                       {"createdAt", recent},      {"updatedAt", recent}};
  // An old timestamp prints as a plain date. The one with a fraction and an offset of an hour is
  // 00:00:00.250 in UTC, so it falls on the same day. A missing or numeric value leaves the cell
  // empty, and a string that is no timestamp is shown as it stands.
  const Case cases[] = {
      {"parse", "/parse_runs", parse_with(recent), "2020-01-01"},
      {"parse", "/parse_runs", parse_with("2020-01-01T01:00:00.250+01:00"), "2020-01-01"},
      {"parse", "/parse_runs", parse_with(nullptr), ""},
      {"parse", "/parse_runs", parse_with(42), ""},
      {"parse", "/parse_runs", parse_with("last tuesday"), "last tuesday"},
      // A workflow run's age is that of its first run, not of its record.
      {"workflow", "/workflow_runs", workflow_row, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row.dump());
    json page = {{"object", "list"}, {"data", json::array({c.row})}};
    // The scripted answer replaces the service's own for this path, which allows records it would
    // not produce itself, such as a numeric createdAt.
    service_->Script("GET", c.path, json::array({{{"status", 200}, {"body", page}}}).dump());
    RunResult result = Run({.args = {"runs", "list", "--type", c.type}});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              TableText({{"ID", "STATUS", "PROCESSOR", "CREATED"}, {c.row["id"], c.row["status"], "", c.created}}));
  }
}

TEST_F(RunsCommandTest, ListHintsTheNextPageOnlyOnATerminal) {
  AddRunSet("classify", 5);
  // The token is fetched with the page size and sort direction that the command will send, so that
  // it can be compared literally with the one in the hint.
  std::string token =
      json::parse(service_->Api("GET", "/classify_runs?maxPageSize=2&sortDir=desc").body)["nextPageToken"];
  // The hint is a command ready to paste: it repeats the flags in use, with -o written out as
  // --output, and adds the token in single quotes at the end.
  const std::string hint =
      "more results available; same filters, next page:\n  korvel runs list --limit 2 --output id "
      "--type classify --page-token '" +
      token + "'\n";
  struct Case {
    std::vector<std::string> flags;
    bool stderr_tty;
    std::string err;
  };
  // The same listing is run with and without a terminal on standard error, and only the first
  // prints the hint. With --all there is no further page to point to, so the terminal makes no
  // difference.
  const Case cases[] = {
      {{"--limit", "2"}, true, hint},
      {{"--limit", "2"}, false, ""},
      {{"--limit", "2", "--all"}, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.flags) + (c.stderr_tty ? " on a terminal" : ""));
    std::vector<std::string> args = {"runs", "list", "--type", "classify", "-o", "id"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    RunResult result = Run({.args = args, .stderr_tty = c.stderr_tty});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, c.err);
  }
}

TEST_F(RunsCommandTest, AFailingLaterPagePrintsNothing) {
  // Five rows at two per page need three requests, so the refused second page falls in the middle
  // of the listing.
  AddRunSet("split", 5);
  // The first page as the service makes it, the second refused.
  service_->Script("GET", "/split_runs",
                   json::array({{{"delayMs", 1}},
                                {{"status", 404},
                                 {"body", {{"code", "NOT_FOUND"}, {"message", "page gone"}, {"retryable", false}}}}})
                       .dump());
  RunResult result = Run({.args = {"runs", "list", "--type", "split", "--limit", "2", "--all"}});
  EXPECT_EQ(result.status, 1);
  // The two rows of the first page had arrived but are not shown: a listing that fails part way
  // must not look like a complete one.
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("page gone"), std::string::npos) << result.err;
  // Exactly two requests: the refusal is marked as not retryable, so it is not repeated, and the
  // third page is not asked for.
  EXPECT_EQ(Calls(), std::vector<std::string>(2, "GET /split_runs"));
}

}  // namespace
