// The example programs of the SDK, run as a user runs them against the local
// service, with the key and address in the environment.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/command_fixture.hpp"
#include "tests/support/local_service.hpp"
#include "tests/support/run_korvel.hpp"

namespace {

using json = nlohmann::json;
using testsupport::RunResult;
using testsupport::SplitLines;

// Runs three example programs as separate processes and checks their exit status, both output
// streams and, where it matters, the requests the local service recorded. One service is shared by
// the suite through a static pointer and reset before each test, which the exact row and request
// counts below rely on. A test first puts files, runs, settings or scripted answers into the
// service, then starts a program through Example and compares its output with what the service
// holds. Status 0 means success, 1 a failed operation and 2 a missing key or a bad argument.
class ExamplesTest : public ::testing::Test {
 protected:
  // The test framework calls this once before the first test, when no fixture object exists yet,
  // so the service has to be held in a static member.
  static void SetUpTestSuite() { service_ = new testsupport::LocalService(); }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
  }
  void SetUp() override { service_->Reset(); }

  static RunResult Example(const std::string& program, std::vector<std::string> args,
                           std::map<std::string, std::string> env = {}) {
    // emplace leaves an existing key alone, so a value passed by the test wins: with
    // KORVEL_API_KEY set to "wrong", only the address is filled in here.
    env.emplace("KORVEL_API_KEY", service_->ApiKey());
    env.emplace("KORVEL_BASE_URL", service_->BaseUrl());
    // A new directory for each call, in scope until Run has returned, so two runs do not share a
    // home.
    testsupport::TempDir home;
    return testsupport::Run({.args = std::move(args), .env = std::move(env), .program = program}, home.path());
  }
  static testsupport::LocalService* service_;
};

testsupport::LocalService* ExamplesTest::service_ = nullptr;

TEST_F(ExamplesTest, ListFilesPrintsTheFirstPage) {
  std::string expected;
  for (const char* name : {"a.txt", "b.txt"}) {
    // The service picks the ID, so the expected line is built from its answer. b.txt is added last
    // and its line ends up in front of the one for a.txt.
    json file = json::parse(service_->AddFile(json{{"name", name}, {"content", "x"}}.dump()));
    expected.insert(0, file["id"].get<std::string>() + "\t" + name + "\n");  // the newest first
  }
  RunResult listed = Example(KORVEL_LIST_FILES, {});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out, expected);
  EXPECT_EQ(listed.err, "");
  json log = json::parse(service_->RequestLog())["requests"];
  // One request without a query: the example asks for a single page and leaves its size to the
  // service.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["target"], "/files");

  // A null row is passed over, and a page without rows prints nothing.
  const std::string row =
      R"({"object": "file", "id": "file_1", "name": "n.pdf", "metadata": null,
          "createdAt": "2026-01-01T00:00:00Z", "updatedAt": "2026-01-01T00:00:00Z"})";
  // The two answers are used up in order, one by each of the next two runs: first a list holding
  // null and one row, then a list whose data is null.
  service_->Script("GET", "/files",
                   R"([{"status": 200, "body": {"object": "list", "data": [null, )" + row +
                       R"(]}}, {"status": 200, "body": {"object": "list", "data": null}}])");
  RunResult with_null = Example(KORVEL_LIST_FILES, {});
  EXPECT_EQ(with_null.status, 0) << with_null.err;
  EXPECT_EQ(with_null.out, "file_1\tn.pdf\n");
  RunResult without_rows = Example(KORVEL_LIST_FILES, {});
  EXPECT_EQ(without_rows.status, 0) << without_rows.err;
  EXPECT_EQ(without_rows.out, "");

  RunResult refused = Example(KORVEL_LIST_FILES, {}, {{"KORVEL_API_KEY", "wrong"}});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_TRUE(refused.err.starts_with("list files: 401: {")) << refused.err;

  testsupport::TempDir home;
  // Calls Run directly because Example would fill in the key. The program stops with status 2,
  // unlike the 1 of a key the service refuses.
  RunResult keyless = testsupport::Run({.program = KORVEL_LIST_FILES}, home.path());
  EXPECT_EQ(keyless.status, 2);
  EXPECT_EQ(keyless.err, "list_files: set KORVEL_API_KEY\n");
}

TEST_F(ExamplesTest, UploadAndExtractWaitsForTheRun) {
  const std::string invoice = std::string(KORVEL_SOURCE_DIR) + "/examples/invoice.pdf";
  RunResult result = Example(KORVEL_UPLOAD_AND_EXTRACT, {invoice});
  // Stops the test here on failure, since json::parse below would throw on output that is not
  // JSON.
  ASSERT_EQ(result.status, 0) << result.err;
  // The fields of the invoice's "Date:" and "Total due:" lines.
  json output = json::parse(result.out);
  EXPECT_EQ(output["value"], (json{{"date", "2026-03-14"}, {"total_due", "EUR 1,250.00"}})) << result.out;
  auto lines = SplitLines(result.err);
  ASSERT_EQ(lines.size(), 3u) << result.err;
  EXPECT_TRUE(lines[0].starts_with("uploaded " + invoice + " as file_")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("started exr_")) << lines[1];
  // "started " is eight characters long, so substr(8) leaves the bare run ID, which the last line
  // must repeat before the status.
  EXPECT_EQ(lines[2], lines[1].substr(8) + " PROCESSED");

  // The upload went out as a multipart form; the run was fetched until it finished.
  json log = json::parse(service_->RequestLog())["requests"];
  std::vector<std::string> calls;
  for (const auto& request : log)
    calls.push_back(request["method"].get<std::string>() + " " + request["path"].get<std::string>());
  // Two fixed calls and at least one fetch. The number of fetches depends on how soon the run
  // finishes, so only the lower bound is checked.
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0], "POST /files/upload");
  EXPECT_EQ(calls[1], "POST /extract_runs");
  for (std::size_t i = 2; i < calls.size(); ++i) EXPECT_EQ(calls[i], "GET /extract_runs/" + lines[1].substr(8));
}

TEST_F(ExamplesTest, UploadAndExtractReportsFailures) {
  // Makes the run itself end badly while the upload and the start still succeed, so the usual
  // three lines appear and the failure message follows as a fourth.
  service_->Settings(R"({"runFinalStatus": "FAILED", "failureMessage": "the document could not be read"})");
  const std::string invoice = std::string(KORVEL_SOURCE_DIR) + "/examples/invoice.pdf";
  RunResult failed = Example(KORVEL_UPLOAD_AND_EXTRACT, {invoice});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "");
  auto lines = SplitLines(failed.err);
  ASSERT_EQ(lines.size(), 4u) << failed.err;
  EXPECT_TRUE(lines[2].ends_with(" FAILED")) << lines[2];
  EXPECT_EQ(lines[3], "the document could not be read");

  // A refused key: the service's status, code and request ID as the example prints them.
  RunResult refused = Example(KORVEL_UPLOAD_AND_EXTRACT, {invoice}, {{"KORVEL_API_KEY", "wrong"}});
  EXPECT_EQ(refused.status, 1);
  lines = SplitLines(refused.err);
  // The upload is the first call and is already refused, so no "uploaded" or "started" line comes
  // before these two.
  ASSERT_EQ(lines.size(), 2u) << refused.err;
  EXPECT_TRUE(lines[0].starts_with("upload: 401: {")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("  status 401, code UNAUTHORIZED, request req_")) << lines[1];

  // A file that cannot be read is reported under the same "upload: " prefix and status as a
  // refusal by the service.
  RunResult missing = Example(KORVEL_UPLOAD_AND_EXTRACT, {"/nonexistent/invoice.pdf"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(missing.err.starts_with("upload: ")) << missing.err;
  EXPECT_EQ(Example(KORVEL_UPLOAD_AND_EXTRACT, {}).err, "usage: upload_and_extract FILE\n");
}

TEST_F(ExamplesTest, ListFilesAndRunsPagesThroughEveryRow) {
  // Each run of the set has a stored file of its own (index 0 the newest);
  // files are listed newest first, so the three added after the set come first.
  json runs = json::parse(service_->AddRunSet("extract", 25))["runs"];
  std::vector<std::string> files;
  for (int i = 0; i < 3; ++i) {
    std::string name = "doc-" + std::to_string(i) + ".txt";
    json file = json::parse(service_->AddFile(json{{"name", name}, {"content", "x"}}.dump()));
    // Inserting at the front leaves doc-2, doc-1, doc-0, the order in which the service lists
    // them.
    files.insert(files.begin(), file["id"].get<std::string>() + "\t" + name);
  }
  std::vector<std::string> set_files;
  // The leading tab makes the later ends_with match the whole name column, not just the tail of a
  // longer name.
  for (const auto& run : runs) set_files.push_back("\t" + run["fileName"].get<std::string>());
  // The runs as the example asks for them: the oldest first.
  std::vector<std::string> run_lines;
  for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
    run_lines.push_back((*run)["id"].get<std::string>() + "\t" + (*run)["status"].get<std::string>());
  }
  // files and runs are the expected row counts, 25 + 3 = 28 files and 25 runs when nothing is cut
  // off. targets are the expected requests in order; a final "*" stands for a page token that is
  // not known beforehand.
  struct Case {
    std::vector<std::string> args;
    std::size_t files, runs;
    std::vector<std::string> targets;
  } cases[] = {
      {{},
       28,
       25,
       {"/files?maxPageSize=50", "/extract_runs?sortBy=createdAt&sortDir=asc", "/extract_runs?nextPageToken=*"}},
      {{"0"},
       28,
       25,
       {"/files?maxPageSize=50", "/extract_runs?sortBy=createdAt&sortDir=asc", "/extract_runs?nextPageToken=*"}},
      // A limit lowers a page size, never raises one: without one the service's own applies.
      {{"2"}, 2, 2, {"/files?maxPageSize=2", "/extract_runs?sortBy=createdAt&sortDir=asc"}},
      {{"150"},
       28,
       25,
       {"/files?maxPageSize=50", "/extract_runs?sortBy=createdAt&sortDir=asc", "/extract_runs?nextPageToken=*"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    // Clears only the log: the stored files and runs have to stay for the next case, while the
    // request count must start again from zero.
    service_->ClearRequestLog();
    RunResult result = Example(KORVEL_LIST_FILES_AND_RUNS, c.args);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    std::vector<std::string> lines = SplitLines(result.out);
    ASSERT_EQ(lines.size(), c.files + c.runs) << result.out;
    for (std::size_t i = 0; i < c.files; ++i) {
      // The IDs of the three added files are known, so those rows are compared whole. Later rows
      // belong to the run set, where only the prefix and name are checked: row 3 goes with
      // set_files[0].
      if (i < files.size()) {
        EXPECT_EQ(lines[i], files[i]);
      } else {
        EXPECT_TRUE(lines[i].starts_with("file_") && lines[i].ends_with(set_files[i - files.size()])) << lines[i];
      }
    }
    // The lines after the files are the runs. With a limit of 2 they must be the two oldest, the
    // front of run_lines.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(c.files), lines.end()),
              std::vector<std::string>(run_lines.begin(), run_lines.begin() + static_cast<std::ptrdiff_t>(c.runs)));
    json log = json::parse(service_->RequestLog())["requests"];
    ASSERT_EQ(log.size(), c.targets.size()) << log.dump();
    for (std::size_t i = 0; i < log.size(); ++i) {
      std::string target = log[i]["target"];
      const std::string& pattern = c.targets[i];
      // Without the star the pattern is a prefix, and the text after it begins with the token. The
      // sort parameters must be sent again with the token, so the end is checked too.
      if (pattern.ends_with("*")) {
        EXPECT_TRUE(target.starts_with(pattern.substr(0, pattern.size() - 1))) << target;
        EXPECT_TRUE(target.ends_with("&sortBy=createdAt&sortDir=asc")) << target;
      } else {
        EXPECT_EQ(target, pattern);
      }
    }
  }
  // 0 is accepted above as no limit, but a negative number is refused, and so is a number with
  // other characters after it.
  RunResult bad = Example(KORVEL_LIST_FILES_AND_RUNS, {"-1"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err, "usage: list_files_and_runs [LIMIT]\n");
  EXPECT_EQ(Example(KORVEL_LIST_FILES_AND_RUNS, {"2x"}).status, 2);
}

}  // namespace
