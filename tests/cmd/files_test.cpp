// The files commands and `download`, run as the real binary against the local service.

#include <sys/stat.h>

#include <filesystem>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/local_service.hpp"
#include "tests/support/local_service_json.hpp"
#include "tests/support/run_korvel.hpp"

namespace {

using nlohmann::json;
using testsupport::ReadFile;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::WriteFile;
namespace fs = std::filesystem;

class FilesCommandTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { service_ = new testsupport::LocalService(); }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
  }
  void SetUp() override { service_->Reset(); }

  // korvel in `cwd` (the work folder by default) with the service's key and URL.
  RunResult Run(RunOptions options, const std::string& cwd = "") {
    options.env["KORVEL_API_KEY"] = service_->ApiKey();
    options.env["KORVEL_BASE_URL"] = service_->BaseUrl();
    std::string dir = cwd.empty() ? work_.path() : cwd;
    std::vector<std::string> args = {"-c", "cd \"$0\" && exec \"$@\"", dir, testsupport::KorvelPath()};
    args.insert(args.end(), options.args.begin(), options.args.end());
    options.args = args;
    options.program = "/bin/sh";
    return testsupport::Run(options, home_.path());
  }
  json AddFile(const json& file) { return json::parse(service_->AddFile(file.dump())); }
  std::string Work(const std::string& name) const { return work_.path() + "/" + name; }
  // Files left in a folder, temporary ones included.
  static std::set<std::string> Entries(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
  }

  static testsupport::LocalService* service_;
  TempDir home_;
  TempDir work_;
};

testsupport::LocalService* FilesCommandTest::service_ = nullptr;

TEST_F(FilesCommandTest, UploadSendsTheFileAndPrintsItsRecordInEachMode) {
  std::string bytes = "%PDF-1.4 sample\n";
  WriteFile(Work("Invoice.PDF"), bytes);

  RunResult as_json = Run({.args = {"files", "upload", "Invoice.PDF"}});
  ASSERT_EQ(as_json.status, 0) << as_json.err;
  EXPECT_EQ(as_json.err, "");
  json record = json::parse(as_json.out);
  EXPECT_EQ(record["name"], "Invoice.PDF");
  EXPECT_EQ(record["object"], "file");
  json upload = testsupport::WaitForRequestsJson(*service_, "POST", "/files/upload").back();
  EXPECT_EQ(service_->RequestPart(upload["seq"], 0), bytes);
  EXPECT_NE(upload.dump().find("application/pdf"), std::string::npos) << upload.dump();
  EXPECT_EQ(upload["query"].dump().find("convertToPdf"), std::string::npos);

  RunResult as_id = Run({.args = {"files", "upload", "Invoice.PDF", "-o", "id", "--convert-to-pdf"}});
  ASSERT_EQ(as_id.status, 0) << as_id.err;
  EXPECT_TRUE(as_id.out.starts_with("file_")) << as_id.out;
  EXPECT_EQ(as_id.out.back(), '\n');
  json converted = testsupport::WaitForRequestsJson(*service_, "POST", "/files/upload", 2).back();
  EXPECT_NE(converted["query"].dump().find("convertToPdf"), std::string::npos) << converted.dump();

  RunResult as_yaml = Run({.args = {"files", "upload", "Invoice.PDF", "-o", "yaml"}});
  ASSERT_EQ(as_yaml.status, 0) << as_yaml.err;
  EXPECT_NE(as_yaml.out.find("name: Invoice.PDF\n"), std::string::npos) << as_yaml.out;
}

TEST_F(FilesCommandTest, UploadIsNeitherDebugLoggedNorLimitedByTheHTTPTimeout) {
  WriteFile(Work("a.txt"), "text");
  service_->Script("POST", "/files/upload", R"([{"status": 200, "delayMs": 1500, "body": {"object": "file",
      "id": "file_slow", "name": "a.txt", "metadata": null, "createdAt": "2026-01-01T00:00:00Z",
      "updatedAt": "2026-01-01T00:00:00Z"}}])");
  RunResult result = Run({.args = {"files", "upload", "a.txt", "-o", "id", "--debug", "--http-timeout", "200ms"}});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "file_slow\n");
  EXPECT_EQ(result.err, "");
}

TEST_F(FilesCommandTest, UploadRefusesWhatIsNoRegularFile) {
  struct Case {
    std::string path;
    std::string message_start;
  };
  ASSERT_EQ(mkfifo(Work("pipe").c_str(), 0600), 0);
  fs::create_directory(Work("folder"));
  const Case cases[] = {
      {"missing.pdf", "Error: upload: open missing.pdf: "},
      {"pipe", "Error: upload: pipe is not a regular file"},
      {"folder", "Error: upload: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    RunResult result = Run({.args = {"files", "upload", c.path}});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.err.starts_with(c.message_start)) << result.err;
  }
  EXPECT_TRUE(json::parse(service_->RequestLog())["requests"].empty());
}

TEST_F(FilesCommandTest, ListPrintsRowsTruncatesLongNamesAndPages) {
  std::string long_name = std::string(45, 'n') + ".pdf";
  AddFile({{"name", "short.pdf"}, {"content", "x"}});
  AddFile({{"name", long_name}, {"content", "x"}});

  RunResult table = Run({.args = {"files", "list"}});
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_TRUE(table.out.starts_with("ID ")) << table.out;
  EXPECT_NE(table.out.find("NAME"), std::string::npos);
  EXPECT_NE(table.out.find("CREATED"), std::string::npos);
  EXPECT_NE(table.out.find(std::string(39, 'n') + "…"), std::string::npos) << table.out;
  EXPECT_EQ(table.out.find(long_name), std::string::npos);
  EXPECT_NE(table.out.find("short.pdf"), std::string::npos);

  RunResult as_json = Run({.args = {"files", "list", "-o", "json"}});
  ASSERT_EQ(as_json.status, 0) << as_json.err;
  json page = json::parse(as_json.out);
  ASSERT_EQ(page["data"].size(), 2u);

  RunResult ids = Run({.args = {"files", "list", "-o", "id", "--sort", "asc"}});
  ASSERT_EQ(ids.status, 0) << ids.err;
  EXPECT_EQ(ids.out, page["data"][1]["id"].get<std::string>() + "\n" + page["data"][0]["id"].get<std::string>() + "\n");

  // Three pages of one file each, cut to two rows.
  AddFile({{"name", "third.pdf"}, {"content", "x"}});
  service_->ClearRequestLog();
  RunResult paged = Run({.args = {"files", "list", "--limit", "1", "--max", "2", "-o", "id"}});
  ASSERT_EQ(paged.status, 0) << paged.err;
  EXPECT_EQ(std::count(paged.out.begin(), paged.out.end(), '\n'), 2);
  EXPECT_EQ(testsupport::RequestLogJson(*service_).size(), 2u);

  RunResult bad_sort = Run({.args = {"files", "list", "--sort", "up"}});
  EXPECT_EQ(bad_sort.status, 1);
  EXPECT_TRUE(bad_sort.err.starts_with("Error: --sort: ")) << bad_sort.err;
}

TEST_F(FilesCommandTest, ListOfNoFilesSaysSo) {
  RunResult result = Run({.args = {"files", "list"}});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "No files.\n");
}

TEST_F(FilesCommandTest, GetAsksForTheContentsNamedByItsFlags) {
  json file = AddFile({{"name", "a.txt"}, {"content", "hello"}});
  RunResult result = Run({.args = {"files", "get", file["id"], "--raw-text", "--html"}});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(json::parse(result.out)["id"], file["id"]);
  json request = testsupport::RequestLogJson(*service_).back();
  std::string query = request["query"].dump();
  EXPECT_NE(query.find("rawText"), std::string::npos) << query;
  EXPECT_NE(query.find("html"), std::string::npos) << query;
  EXPECT_EQ(query.find("markdown"), std::string::npos) << query;

  RunResult two_args = Run({.args = {"files", "get", "a", "b"}});
  EXPECT_EQ(two_args.status, 1);
  EXPECT_NE(two_args.err.find("accepts 1 arg(s), received 2"), std::string::npos) << two_args.err;
}

TEST_F(FilesCommandTest, DownloadWritesTheStoredNameTheChosenPathOrStandardOutput) {
  std::string bytes = "binary\x01\x02 bytes\n";
  json file = AddFile({{"name", "report.pdf"}, {"content", bytes}});
  std::string id = file["id"];

  RunResult by_name = Run({.args = {"files", "download", id}});
  ASSERT_EQ(by_name.status, 0) << by_name.err;
  EXPECT_EQ(ReadFile(Work("report.pdf")), bytes);
  EXPECT_EQ(by_name.err, "Wrote " + std::to_string(bytes.size()) + " bytes to report.pdf\n");
  struct stat info {};
  ASSERT_EQ(stat(Work("report.pdf").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  WriteFile(Work("chosen.pdf"), "old content");
  RunResult chosen = Run({.args = {"files", "download", id, "-O", "chosen.pdf"}});
  ASSERT_EQ(chosen.status, 0) << chosen.err;
  EXPECT_EQ(ReadFile(Work("chosen.pdf")), bytes);

  RunResult to_stdout = Run({.args = {"files", "download", id, "-O", "-"}});
  ASSERT_EQ(to_stdout.status, 0) << to_stdout.err;
  EXPECT_EQ(to_stdout.out, bytes);
  EXPECT_EQ(to_stdout.err, "");

  RunResult top_level = Run({.args = {"download", id, "-O", "-", "-d", "ignored"}});
  ASSERT_EQ(top_level.status, 0) << top_level.err;
  EXPECT_EQ(top_level.out, bytes);
  EXPECT_FALSE(fs::exists(Work("ignored")));

  RunResult into_dir = Run({.args = {"download", id, "-d", "out/sub"}});
  ASSERT_EQ(into_dir.status, 0) << into_dir.err;
  EXPECT_EQ(ReadFile(Work("out/sub/report.pdf")), bytes);

  RunResult both = Run({.args = {"download", id, "-O", "a.pdf", "-d", "out"}});
  EXPECT_EQ(both.status, 1);
  EXPECT_EQ(both.err, "Error: pass either --output-file or --output-dir, not both\n");

  RunResult missing_dir = Run({.args = {"files", "download", id, "-O", "no/such/dir/a.pdf"}});
  EXPECT_EQ(missing_dir.status, 1);
  EXPECT_TRUE(missing_dir.err.starts_with("Error: create temp: ")) << missing_dir.err;
}

TEST_F(FilesCommandTest, StoredNamesNeverChooseTheFolder) {
  struct Case {
    std::string stored;
    std::string files_download;  // the name `files download` writes
    std::string download;        // the name `download` writes
  };
  const Case cases[] = {
      {"../../x.pdf", "x.pdf", "x.pdf"},
      {"..\\..\\win.pdf", "win.pdf", "win.pdf"},
      {"C:evil.pdf", "evil.pdf", "evil.pdf"},
      {"dir/", "dir", "dir"},
      {"..", "", ".bin"},
      {"", "", ".bin"},
      {"bad\nname.pdf", "", ".bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    json file = AddFile({{"name", c.stored}, {"content", "data"}});
    std::string id = file["id"];
    TempDir first;
    TempDir second;
    RunResult plain = Run({.args = {"files", "download", id}}, first.path());
    ASSERT_EQ(plain.status, 0) << plain.err;
    std::string expected = c.files_download.empty() ? id : c.files_download;
    EXPECT_EQ(Entries(first.path()), std::set<std::string>{expected});
    RunResult top = Run({.args = {"download", id, "-d", second.path() + "/out"}});
    ASSERT_EQ(top.status, 0) << top.err;
    expected = c.download == ".bin" ? id + ".bin" : c.download;
    EXPECT_EQ(Entries(second.path() + "/out"), std::set<std::string>{expected});
    EXPECT_EQ(Entries(second.path()), std::set<std::string>{"out"});
  }
}

TEST_F(FilesCommandTest, AFailedDownloadLeavesNoFileAndKeepsTheTarget) {
  struct Case {
    json file;
    std::string message;  // with %s for the file ID
  };
  const Case cases[] = {
      {{{"name", "f.pdf"}, {"content", "x"}, {"download", "forbidden"}}, "Error: download: storage returned 403 Forbidden\n"},
      {{{"name", "f.pdf"}, {"content", "x"}, {"download", "not_found"}}, "Error: download: storage returned 404 Not Found\n"},
      {{{"name", "f.pdf"}, {"content", "x"}, {"presigned", false}},
       "Error: file %s has no presigned URL (may have expired or be unavailable)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.dump());
    json file = AddFile(c.file);
    std::string id = file["id"];
    TempDir dir;
    WriteFile(dir.path() + "/f.pdf", "keep me");
    RunResult result = Run({.args = {"files", "download", id}}, dir.path());
    EXPECT_EQ(result.status, 1);
    std::string message = c.message;
    if (auto at = message.find("%s"); at != std::string::npos) message.replace(at, 2, id);
    EXPECT_EQ(result.err, message);
    EXPECT_EQ(Entries(dir.path()), std::set<std::string>{"f.pdf"});
    EXPECT_EQ(ReadFile(dir.path() + "/f.pdf"), "keep me");
  }
}

TEST_F(FilesCommandTest, AnInterruptedDownloadLeavesNoFile) {
  json file = AddFile({{"name", "slow.bin"}, {"download", "slow"}, {"size", 50000000}});
  // The debug log shows the answer to the record's fetch; the link is fetched right after.
  RunResult result = Run({.args = {"files", "download", file["id"], "-O", "slow.bin", "--debug"},
                          .signal_on_stderr = "\u2190 GET",
                          .signal_number = SIGINT});
  EXPECT_EQ(result.status, 130) << result.err;
  EXPECT_NE(result.err.find("Cancelled."), std::string::npos) << result.err;
  EXPECT_TRUE(Entries(work_.path()).empty());
}

TEST_F(FilesCommandTest, LinksOtherThanHTTPAreNotFollowed) {
  WriteFile(Work("secret"), "local secret");
  service_->Script("GET", "/files/file_local", json::array({{{"status", 200},
      {"body", {{"object", "file"}, {"id", "file_local"}, {"name", "x.pdf"}, {"metadata", nullptr},
                {"presignedUrl", "file://" + Work("secret")}, {"createdAt", "2026-01-01T00:00:00Z"},
                {"updatedAt", "2026-01-01T00:00:00Z"}}}}}).dump());
  RunResult result = Run({.args = {"files", "download", "file_local", "-O", "-"}});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("not an http or https URL"), std::string::npos) << result.err;
}

json SplitRun(const std::vector<std::string>& file_ids) {
  json splits = json::array();
  for (const std::string& id : file_ids) {
    splits.push_back({{"type", "invoice"}, {"observation", ""}, {"identifier", ""}, {"startPage", 1},
                      {"endPage", 1}, {"classificationId", "c"}, {"id", "s"}, {"fileId", id}});
  }
  return {{"object", "split_run"}, {"id", "splr_1"}, {"status", "PROCESSED"}, {"output", {{"splits", splits}}},
          {"reviewed", false}, {"edited", false}, {"config", nullptr}, {"file", nullptr},
          {"dashboardUrl", "https://dashboard.example/splr_1"}, {"createdAt", "2026-01-01T00:00:00Z"},
          {"updatedAt", "2026-01-01T00:00:00Z"}};
}

TEST_F(FilesCommandTest, SeveralArtifactsLandUnderUniqueNames) {
  std::vector<std::string> ids;
  const std::pair<std::string, std::string> stored[] = {
      {"invoice.pdf", "one"}, {"invoice.pdf", "two"}, {"invoice.pdf", "three"}, {"report", "four"}, {"report", "five"}};
  for (const auto& [name, content] : stored) {
    ids.push_back(AddFile({{"name", name}, {"content", content}})["id"]);
  }
  ids.push_back("");  // a split without a file is skipped
  service_->Script("GET", "/split_runs/splr_1", json::array({{{"status", 200}, {"body", SplitRun(ids)}}}).dump());
  RunResult result = Run({.args = {"download", "splr_1", "-d", "parts"}});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Entries(Work("parts")),
            (std::set<std::string>{"invoice.pdf", "invoice-2.pdf", "invoice-3.pdf", "report", "report-2"}));
  EXPECT_EQ(ReadFile(Work("parts/invoice-3.pdf")), "three");
  EXPECT_EQ(ReadFile(Work("parts/report-2")), "five");

  service_->Script("GET", "/split_runs/splr_1", json::array({{{"status", 200}, {"body", SplitRun(ids)}}}).dump());
  RunResult single_path = Run({.args = {"download", "splr_1", "-O", "a.pdf"}});
  EXPECT_EQ(single_path.status, 1);
  EXPECT_EQ(single_path.err, "Error: --output-file requires a single-file source; splr_1 has 5 (use --output-dir)\n");

  service_->Script("GET", "/split_runs/splr_1", json::array({{{"status", 200}, {"body", SplitRun({ids[0]})}}}).dump());
  RunResult one = Run({.args = {"download", "splr_1", "-O", "a.pdf"}});
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(ReadFile(Work("a.pdf")), "one");

  service_->Script("GET", "/split_runs/splr_1", json::array({{{"status", 200}, {"body", SplitRun({""})}}}).dump());
  RunResult none = Run({.args = {"download", "splr_1"}});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "Error: splr_1 produced no downloadable file artifacts\n");
}

TEST_F(FilesCommandTest, DownloadNamesTheRightCommandForOtherIDs) {
  struct Case {
    std::string id;
    std::string message;
  };
  const Case cases[] = {
      {"exr_1", "Error: extract runs produce JSON, not files; use 'korvel runs get exr_1'\n"},
      {"pr_1", "Error: parse runs produce JSON, not files; use 'korvel runs get pr_1'\n"},
      {"clr_1", "Error: classify runs produce JSON, not files; use 'korvel runs get clr_1'\n"},
      {"bpr_1", "Error: unrecognized ID prefix for download: bpr_1 (expected file_, edr_, splr_, or workflow_run_)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    RunResult result = Run({.args = {"download", c.id}});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.message);
  }
  EXPECT_TRUE(testsupport::RequestLogJson(*service_).empty());
}

TEST_F(FilesCommandTest, DeleteAsksOnATerminalAndRefusesWithoutOne) {
  struct Case {
    std::string label;
    RunOptions options;
    int status;
    std::string err_end;
    bool deleted;
  };
  const std::string refusal =
      "Error: refusing to delete without confirmation; pass --yes to skip prompt in non-interactive contexts\n";
  std::vector<Case> cases = {
      {"no terminal", {.stdin_data = "y\n"}, 1, refusal, false},
      {"capital yes", {.stdin_data = "  YES \n", .stdin_tty = true}, 0, "? [y/N]: ✓ Deleted %s\n", true},
      {"y", {.stdin_data = "y\n", .stdin_tty = true}, 0, "? [y/N]: ✓ Deleted %s\n", true},
      {"yep", {.stdin_data = "yep\n", .stdin_tty = true}, 0, "? [y/N]: Aborted.\n", false},
      {"empty", {.stdin_data = "\n", .stdin_tty = true}, 0, "? [y/N]: Aborted.\n", false},
      {"--yes", {.args = {"--yes"}}, 0, "✓ Deleted %s\n", true},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string id = AddFile({{"name", "a.pdf"}, {"content", "x"}})["id"];
    std::vector<std::string> args = {"files", "delete", id};
    args.insert(args.end(), c.options.args.begin(), c.options.args.end());
    c.options.args = args;
    RunResult result = Run(c.options);
    EXPECT_EQ(result.status, c.status) << result.err;
    std::string end = c.err_end;
    if (auto at = end.find("%s"); at != std::string::npos) end.replace(at, 2, id);
    EXPECT_TRUE(result.err.ends_with(end)) << result.err;
    if (c.options.stdin_tty) {
      EXPECT_TRUE(result.err.starts_with("Delete file " + id + "? [y/N]: ")) << result.err;
    }
    RunResult get = Run({.args = {"files", "get", id}});
    EXPECT_EQ(get.status, c.deleted ? 1 : 0) << get.err;
  }
}

TEST_F(FilesCommandTest, CtrlCEndsTheConfirmationPrompt) {
  std::string id = AddFile({{"name", "a.pdf"}, {"content", "x"}})["id"];
  RunResult result = Run({.args = {"files", "delete", id},
                          .stdin_tty = true,
                          .signal_on_stderr = "[y/N]: ",
                          .signal_number = SIGINT});
  EXPECT_EQ(result.status, 130) << result.err;
  EXPECT_TRUE(result.err.ends_with("Cancelled.\n")) << result.err;
  EXPECT_EQ(Run({.args = {"files", "get", id}}).status, 0);
}

}  // namespace
