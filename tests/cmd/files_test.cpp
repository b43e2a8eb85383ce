// The files commands and `download`, run as the real binary against the local service.

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <span>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/command_fixture.hpp"
#include "tests/support/local_service_json.hpp"

namespace {

using nlohmann::json;
using testsupport::Lines;
using testsupport::MatchesLine;
using testsupport::QueryOf;
using testsupport::ReadFile;
using testsupport::ReplaceAll;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::TableText;
using testsupport::TempDir;
using testsupport::WriteFile;
namespace fs = std::filesystem;

using FilesCommandTest = testsupport::CommandTest;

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

TEST_F(FilesCommandTest, ABadOutputModeOrFilterIsRefusedBeforeAnythingIsSent) {
  WriteFile(Work("a.pdf"), "%PDF");
  const std::string bad_mode =
      "Error: unknown output format \"XML\" (want one of: json, yaml, raw, id, table, markdown)\n";
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string err_start;
  };
  const Case cases[] = {
      {{"files", "upload", "a.pdf", "-o", "XML"}, {}, bad_mode},
      // A mode no flag gave is named by where it came from.
      {{"files", "upload", "a.pdf"},
       {{"KORVEL_OUTPUT", "XML"}},
       "Error: KORVEL_OUTPUT=XML: unknown output format \"XML\" (want one of: json, yaml, raw, id, table, markdown)\n"},
      {{"files", "upload", "a.pdf"},
       {{"KORVEL_OUTPUT", "xml"}},
       "Error: KORVEL_OUTPUT=xml: unknown output format \"xml\""},
      {{"files", "upload", "a.pdf", "--jq", ".["}, {}, "Error: parse --jq: "},
      {{"files", "list", "-o", "XML"}, {}, bad_mode},
      {{"files", "get", "file_1", "--jq", ".["}, {}, "Error: parse --jq: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    RunResult result = Run({.args = c.args, .env = c.env});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with(c.err_start)) << result.err;
  }
  // No upload, no request of any kind.
  EXPECT_TRUE(testsupport::RequestLogJson(*service_).empty());
}

// What these print (a report, a file's bytes, nothing) neither --output nor
// --jq shapes: any mode and any filter are taken, unread, so that not even
// KORVEL_OUTPUT=bogus keeps `config` from showing where settings come from.
TEST_F(FilesCommandTest, CommandsThatPrintNoRecordTakeAnyModeAndFilter) {
  const std::string first = AddFile({{"name", "a.pdf"}, {"content", "%PDF-a"}})["id"];
  const std::string second = AddFile({{"name", "b.pdf"}, {"content", "%PDF-b"}})["id"];
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string out_start;
    std::string err;
  };
  const Case cases[] = {
      {{"config"}, {{"KORVEL_OUTPUT", "bogus"}}, "Auth method   API key\n", ""},
      {{"config", "--jq", ".["}, {}, "Auth method   API key\n", ""},
      {{"files", "delete", first, "--yes", "-o", "bogus"}, {}, "", "✓ Deleted " + first + "\n"},
      {{"files", "download", second, "-O", "-"}, {{"KORVEL_OUTPUT", "bogus"}}, "%PDF-b", ""},
      {{"download", second, "-O", "-", "--jq", ".["}, {}, "%PDF-b", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    RunResult result = Run({.args = c.args, .env = c.env});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(result.out.starts_with(c.out_start)) << result.out;
    EXPECT_EQ(result.err, c.err);
  }
  EXPECT_EQ(service_->Api("GET", "/files/" + first).status, 404);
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

TEST_F(FilesCommandTest, AFileWhoseSizeReadsAsZeroIsUploadedWhole) {
  // Files under /proc report a size of 0 and are made as they are read. The
  // process's own command line is such a file whose bytes the test knows:
  // every road that uploads a local file stores all of them.
  const std::string kCmdline = "/proc/self/cmdline";
  const std::vector<std::vector<std::string>> commands = {
      {"files", "upload", kCmdline, "-o", "id"},
      {"extract", kCmdline, "--using", "ex_1", "--wait=false", "-o", "id"},
      {"extract", "batch", kCmdline, "--using", "ex_1", "-o", "id"},
  };
  for (const std::vector<std::string>& args : commands) {
    SCOPED_TRACE(testing::PrintToString(args));
    service_->ClearRequestLog();
    RunResult result = Run({.args = args});
    ASSERT_EQ(result.status, 0) << result.err;
    std::string argv = testsupport::KorvelPath() + '\0';
    for (const std::string& arg : args) argv += arg + '\0';
    json upload = testsupport::WaitForRequestsJson(*service_, "POST", "/files/upload").back();
    EXPECT_EQ(service_->RequestPart(upload["seq"], 0), argv);
  }
  // A status file holds text a size of 0 hides.
  RunResult status = Run({.args = {"files", "upload", "/proc/self/status", "-o", "id"}});
  ASSERT_EQ(status.status, 0) << status.err;
  json upload = testsupport::WaitForRequestsJson(*service_, "POST", "/files/upload").back();
  EXPECT_TRUE(service_->RequestPart(upload["seq"], 0).starts_with("Name:\tkorvel\n"));
  // Such a file is read into memory, up to a bound the error names: the page
  // map of a process holds far more.
  service_->ClearRequestLog();
  RunResult pagemap = Run({.args = {"files", "upload", "/proc/self/pagemap"}});
  EXPECT_EQ(pagemap.status, 1);
  EXPECT_EQ(pagemap.err,
            "Error: upload: read /proc/self/pagemap: the file reports no size and holds more than 67108864 bytes, "
            "the most read into memory\n");
  EXPECT_TRUE(testsupport::RequestLogJson(*service_).empty());
}

TEST_F(FilesCommandTest, AnEmptyStoredFileDownloadsAsAnEmptyFile) {
  json file = AddFile({{"name", "empty.txt"}, {"content", ""}});
  std::string id = file["id"];
  RunResult to_file = Run({.args = {"download", id}});
  ASSERT_EQ(to_file.status, 0) << to_file.err;
  EXPECT_EQ(to_file.err, "Wrote 0 bytes to empty.txt\n");
  EXPECT_TRUE(fs::exists(Work("empty.txt")));
  EXPECT_EQ(ReadFile(Work("empty.txt")), "");
  RunResult to_stdout = Run({.args = {"files", "download", id, "-O", "-"}});
  ASSERT_EQ(to_stdout.status, 0) << to_stdout.err;
  EXPECT_EQ(to_stdout.out, "");
  EXPECT_EQ(to_stdout.err, "");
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

  // A folder that is not there is named before anything is fetched.
  service_->ClearRequestLog();
  RunResult missing_dir = Run({.args = {"files", "download", id, "-O", "no/such/dir/a.pdf"}});
  EXPECT_EQ(missing_dir.status, 1);
  EXPECT_EQ(missing_dir.err, "Error: --output-file no/such/dir/a.pdf: folder no/such/dir does not exist\n");
  EXPECT_TRUE(testsupport::RequestLogJson(*service_).empty());
  // --output-dir is made when missing, so only what exists of it must take new files.
  WriteFile(Work("plain"), "a file");
  RunResult not_a_folder = Run({.args = {"download", id, "-d", "plain/sub"}});
  EXPECT_EQ(not_a_folder.status, 1);
  EXPECT_EQ(not_a_folder.err, "Error: --output-dir plain/sub: plain is not a folder\n");
  RunResult top_folder = Run({.args = {"download", id, "-O", "out"}});
  EXPECT_EQ(top_folder.status, 1);
  EXPECT_EQ(top_folder.err, "Error: --output-file out: is a folder; name a file inside it\n");
  EXPECT_TRUE(testsupport::RequestLogJson(*service_).empty());
}

// A name the service chose never replaces what is already there: the first
// free name-N.ext is taken and named in the Wrote line. A path the user
// names with -O is replaced, as asked.
TEST_F(FilesCommandTest, AStoredNameNeverReplacesAnExistingFile) {
  struct Case {
    std::string stored;
    std::vector<std::string> existing;
    std::vector<std::string> args;  // after the file's ID
    std::string written;            // the path the Wrote line names, in the work folder
  };
  const Case cases[] = {
      {"report.pdf", {"report.pdf"}, {}, "report-2.pdf"},
      {"report.pdf", {"report.pdf", "report-2.pdf"}, {}, "report-3.pdf"},
      {".bashrc", {".bashrc"}, {}, ".bashrc-2"},
      {"notes", {"notes"}, {}, "notes-2"},
      {"report.pdf", {"out/report.pdf"}, {"-d", "out"}, "out/report-2.pdf"},
      {"report.pdf", {}, {}, "report.pdf"},
  };
  for (const Case& c : cases) {
    for (const std::string command : {"files download", "download"}) {
      SCOPED_TRACE(command + " of " + c.stored + " " + testing::PrintToString(c.existing));
      if (command == "files download" && !c.args.empty()) continue;
      TempDir dir;
      for (const std::string& name : c.existing) {
        fs::create_directories(fs::path(dir.path() + "/" + name).parent_path());
        WriteFile(dir.path() + "/" + name, "the user's own " + name);
      }
      std::string id = AddFile({{"name", c.stored}, {"content", "stored bytes"}})["id"];
      std::vector<std::string> args = command == "download" ? std::vector<std::string>{"download", id}
                                                            : std::vector<std::string>{"files", "download", id};
      args.insert(args.end(), c.args.begin(), c.args.end());
      RunResult result = Run({.args = args}, dir.path());
      ASSERT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(result.err, "Wrote 12 bytes to " + c.written + "\n");
      EXPECT_EQ(ReadFile(dir.path() + "/" + c.written), "stored bytes");
      for (const std::string& name : c.existing) EXPECT_EQ(ReadFile(dir.path() + "/" + name), "the user's own " + name);
    }
  }
  // An entry of any kind holds its name, a dangling link too.
  TempDir dir;
  ASSERT_EQ(symlink("nowhere", (dir.path() + "/report.pdf").c_str()), 0);
  std::string id = AddFile({{"name", "report.pdf"}, {"content", "stored bytes"}})["id"];
  RunResult beside_link = Run({.args = {"files", "download", id}}, dir.path());
  ASSERT_EQ(beside_link.status, 0) << beside_link.err;
  EXPECT_EQ(beside_link.err, "Wrote 12 bytes to report-2.pdf\n");
  EXPECT_TRUE(fs::is_symlink(dir.path() + "/report.pdf"));
  EXPECT_FALSE(fs::exists(dir.path() + "/nowhere"));
}

// What -O names is written as what it is: a pipe or a device is written into,
// never replaced by a regular file; a link is followed to its target.
TEST_F(FilesCommandTest, DownloadWritesIntoWhatIsNoRegularFile) {
  std::string id = AddFile({{"name", "a.pdf"}, {"content", "stored bytes"}})["id"];
  // Reads the pipe to its end while korvel writes; korvel's run ends any wait.
  auto through_fifo = [&](const std::string& fifo, const std::string& target) {
    RunResult result;
    std::thread run([&] {
      result = Run({.args = {"files", "download", id, "-O", target}});
      int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) close(fd);
    });
    std::string read_back;
    int fd = open(fifo.c_str(), O_RDONLY);
    char buffer[256];
    for (ssize_t count; fd >= 0 && (count = read(fd, buffer, sizeof buffer)) > 0;) read_back.append(buffer, count);
    if (fd >= 0) close(fd);
    run.join();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "Wrote 12 bytes to " + target + "\n");
    EXPECT_EQ(read_back, "stored bytes");
    struct stat info {};
    EXPECT_EQ(stat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
  };
  ASSERT_EQ(mkfifo(Work("pipe").c_str(), 0600), 0);
  through_fifo(Work("pipe"), "pipe");
  ASSERT_EQ(symlink("pipe", Work("to-pipe").c_str()), 0);
  through_fifo(Work("pipe"), "to-pipe");

  // A link to a regular file: the file gets the bytes, the link stays.
  fs::create_directory(Work("real"));
  WriteFile(Work("real/target.pdf"), "old");
  ASSERT_EQ(symlink("real/target.pdf", Work("link.pdf").c_str()), 0);
  RunResult via_link = Run({.args = {"files", "download", id, "-O", "link.pdf"}});
  ASSERT_EQ(via_link.status, 0) << via_link.err;
  EXPECT_TRUE(fs::is_symlink(Work("link.pdf")));
  EXPECT_EQ(ReadFile(Work("real/target.pdf")), "stored bytes");
  EXPECT_EQ(Entries(Work("real")), std::set<std::string>{"target.pdf"});

  // A dangling link: its target is made.
  ASSERT_EQ(symlink("real/new.pdf", Work("dangling.pdf").c_str()), 0);
  RunResult dangling = Run({.args = {"files", "download", id, "-O", "dangling.pdf"}});
  ASSERT_EQ(dangling.status, 0) << dangling.err;
  EXPECT_TRUE(fs::is_symlink(Work("dangling.pdf")));
  EXPECT_EQ(ReadFile(Work("real/new.pdf")), "stored bytes");

  RunResult folder = Run({.args = {"files", "download", id, "-O", "real"}});
  EXPECT_EQ(folder.status, 1);
  EXPECT_EQ(folder.err, "Error: --output-file real: is a folder; name a file inside it\n");
  EXPECT_EQ(Entries(Work("real")), (std::set<std::string>{"new.pdf", "target.pdf"}));

  // Standard output by a path, here a pipe: the links lead to no path a file
  // could be placed beside, and the pipe is written into.
  for (const std::string target : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
    for (std::vector<std::string> args : {std::vector<std::string>{"files", "download", id}, {"download", id}}) {
      args.insert(args.end(), {"-O", target});
      SCOPED_TRACE(testing::PrintToString(args));
      RunResult result = Run({.args = args});
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(result.out, "stored bytes");
      EXPECT_EQ(result.err, "Wrote 12 bytes to " + target + "\n");
    }
  }
}

// A reader that stops early ends the download quietly with 141, as a filter
// ended by SIGPIPE does.
TEST_F(FilesCommandTest, AReaderClosingThePipeEndsTheDownloadWith141) {
  std::string id = AddFile({{"name", "big.bin"}, {"download", "large"}, {"size", 8000000}})["id"];
  RunResult result = Run({.args = {"-c", "set -o pipefail; \"$0\" files download \"$1\" -O - | head -c 1000 >/dev/null",
                                   testsupport::KorvelPath(), id},
                          .program = "/bin/bash"});
  EXPECT_EQ(result.status, 141) << result.err;
  EXPECT_EQ(result.err, "");
}

// A filter whose one step never ends (the engine offers no way to stop it)
// still gives way to SIGTERM and Ctrl-C.
TEST_F(FilesCommandTest, AJQFilterThatNeverEndsStopsOnASignal) {
  AddFile({{"name", "a.pdf"}, {"content", "x"}});
  for (int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal_number);
    RunResult result = Run({.args = {"files", "list", "--jq", R"(def f: f; "filter running" | stderr | f)"},
                            .signal_on_stderr = "filter running",
                            .signal_number = signal_number});
    EXPECT_EQ(result.status, 130) << result.err;
    EXPECT_TRUE(result.err.ends_with("Cancelled.\n")) << result.err;
    EXPECT_EQ(result.out, "");
  }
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
      {{{"name", "f.pdf"}, {"content", "x"}, {"download", "forbidden"}},
       "Error: download: storage returned 403 Forbidden\n"},
      {{{"name", "f.pdf"}, {"content", "x"}, {"download", "not_found"}},
       "Error: download: storage returned 404 Not Found\n"},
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
  service_->Script("GET", "/files/file_local",
                   json::array({{{"status", 200},
                                 {"body",
                                  {{"object", "file"},
                                   {"id", "file_local"},
                                   {"name", "x.pdf"},
                                   {"metadata", nullptr},
                                   {"presignedUrl", "file://" + Work("secret")},
                                   {"createdAt", "2026-01-01T00:00:00Z"},
                                   {"updatedAt", "2026-01-01T00:00:00Z"}}}}})
                       .dump());
  RunResult result = Run({.args = {"files", "download", "file_local", "-O", "-"}});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("not an http or https URL"), std::string::npos) << result.err;
}

// Storage that cannot be reached is no failure to reach the API, and the
// link is named by its host alone: its query or its path (as the local
// service's) is its credential.
TEST_F(FilesCommandTest, AnUnreachableStorageIsToldWithoutTheLinksCredential) {
  struct Case {
    std::string link, shown;
  };
  const Case cases[] = {
      {"http://127.0.0.1:1/storage/f.pdf?X-Signature=s3cr3tT0ken&expires=9", "http://127.0.0.1:1"},
      {"http://127.0.0.1:1/_local/storage/s3cr3tT0ken", "http://127.0.0.1:1"},
      {"http://ops:s3cr3tT0ken@127.0.0.1:1/f.pdf#s3cr3tT0ken", "http://127.0.0.1:1"},
      {"http://ops:s3cr/3tT0ken@127.0.0.1:1/f.pdf", "http://127.0.0.1:1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    // The record is fetched for its name, then for its link.
    json answer = {{"status", 200},
                   {"body",
                    {{"object", "file"},
                     {"id", "file_far"},
                     {"name", "f.pdf"},
                     {"metadata", nullptr},
                     {"presignedUrl", c.link},
                     {"createdAt", "2026-01-01T00:00:00Z"},
                     {"updatedAt", "2026-01-01T00:00:00Z"}}}};
    service_->Script("GET", "/files/file_far", json::array({answer, answer}).dump());
    TempDir dir;
    RunResult result = Run({.args = {"files", "download", "file_far"}}, dir.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.err.starts_with("Error: download from storage failed: Get \"" + c.shown + "\": ")) << result.err;
    EXPECT_EQ(result.err.find("3tT0ken"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("Korvel API"), std::string::npos) << result.err;
    EXPECT_TRUE(Entries(dir.path()).empty());
  }
}

json SplitRun(const std::vector<std::string>& file_ids) {
  json splits = json::array();
  for (const std::string& id : file_ids) {
    splits.push_back({{"type", "invoice"},
                      {"observation", ""},
                      {"identifier", ""},
                      {"startPage", 1},
                      {"endPage", 1},
                      {"classificationId", "c"},
                      {"id", "s"},
                      {"fileId", id}});
  }
  return {{"object", "split_run"},
          {"id", "splr_1"},
          {"status", "PROCESSED"},
          {"output", {{"splits", splits}}},
          {"reviewed", false},
          {"edited", false},
          {"config", nullptr},
          {"file", nullptr},
          {"dashboardUrl", "https://dashboard.example/splr_1"},
          {"createdAt", "2026-01-01T00:00:00Z"},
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
  RunResult result =
      Run({.args = {"files", "delete", id}, .stdin_tty = true, .signal_on_stderr = "[y/N]: ", .signal_number = SIGINT});
  EXPECT_EQ(result.status, 130) << result.err;
  EXPECT_TRUE(result.err.ends_with("Cancelled.\n")) << result.err;
  EXPECT_EQ(Run({.args = {"files", "get", id}}).status, 0);
}

// Writes `size` bytes to `path`, a pseudo-random block stamped with its index
// so that a lost, repeated or reordered block changes the digest, and returns
// their SHA-256 in hexadecimal.
std::string WriteLargeFile(const std::string& path, std::uint64_t size) {
  std::vector<std::uint64_t> words((1u << 20) / sizeof(std::uint64_t));
  std::mt19937_64 random(20261216);
  for (auto& word : words) word = random();
  auto* block = reinterpret_cast<unsigned char*>(words.data());
  const std::size_t block_size = words.size() * sizeof(std::uint64_t);

  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!digest || !file || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("cannot write " + path);
  }
  for (std::uint64_t offset = 0, index = 0; offset < size; offset += block_size, ++index) {
    words[0] = index;
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(block_size, size - offset));
    if (std::fwrite(block, 1, n, file.get()) != n || EVP_DigestUpdate(digest.get(), block, n) != 1) {
      throw std::runtime_error("cannot write " + path);
    }
  }
  if (std::fclose(file.release()) != 0) throw std::runtime_error("cannot write " + path);
  unsigned char sum[EVP_MAX_MD_SIZE];
  unsigned int sum_size = 0;
  EVP_DigestFinal_ex(digest.get(), sum, &sum_size);
  return testsupport::LowerHex(sum, sum_size);
}

TEST_F(FilesCommandTest, ALargeUploadArrivesByteExact) {
  // Not a multiple of the block size, so the last short block is sent too.
  constexpr std::uint64_t kSize = 200'000'000;
  std::string sha256 = WriteLargeFile(Work("scan.tiff"), kSize);

  RunResult result = Run({.args = {"files", "upload", "scan.tiff", "-o", "id"}});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  json upload = testsupport::WaitForRequestsJson(*service_, "POST", "/files/upload").back();
  ASSERT_EQ(upload["parts"].size(), 1u) << upload.dump();
  const json& part = upload["parts"][0];
  EXPECT_EQ(part["name"], "file");
  EXPECT_EQ(part["filename"], "scan.tiff");
  EXPECT_EQ(part["contentType"], "image/tiff");
  EXPECT_EQ(part["size"], kSize);
  EXPECT_EQ(part["sha256"], sha256);
  ASSERT_TRUE(result.out.starts_with("file_")) << result.out;
  std::string id = result.out.substr(0, result.out.size() - 1);
  EXPECT_EQ(json::parse(Run({.args = {"files", "get", id}}).out)["name"], "scan.tiff");
}

TEST_F(FilesCommandTest, ListPrintsItsRowsInEachOutputMode) {
  std::vector<std::string> ids;  // newest first, the list's default order
  std::vector<std::string> names;
  for (std::string name : {"a.pdf", "b <&>.txt", "c|d.md"}) {
    ids.insert(ids.begin(), AddFile({{"name", name}, {"content", "x"}})["id"].get<std::string>());
    names.insert(names.begin(), name);
  }
  const std::vector<std::string> types = {"TEXT", "TEXT", "PDF"};
  std::vector<std::vector<std::string>> table_lines = {{"ID", "NAME", "TYPE", "CREATED"}};
  std::string markdown = "| ID | NAME | TYPE | CREATED |\n| --- | --- | --- | --- |\n";
  std::vector<std::string> quoted_names;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    table_lines.push_back({ids[i], names[i], types[i], "just now"});
    markdown += "| " + ids[i] + " | " + names[i] + " | " + types[i] + " | just now |\n";
    quoted_names.push_back("\"" + names[i] + "\"");
  }
  const std::string table = TableText(table_lines);

  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    int status;
    std::string out;
    std::string err;
    bool err_is_prefix = false;  // the rest of the message is the filter engine's
  };
  const Case cases[] = {
      {{}, {}, 0, table, ""},
      {{"-o", "table", "--jq", ".data[0]"}, {}, 0, table, ""},
      {{"-o", "MD"}, {}, 0, markdown, ""},
      {{"--output", "markdown", "--jq", ".data[0]"}, {}, 0, markdown, ""},
      {{"-o", "id"}, {}, 0, Lines(ids), ""},
      {{}, {{"KORVEL_OUTPUT", "id"}}, 0, Lines(ids), ""},
      {{"-o", "id", "--jq", ".data[]"}, {}, 0, Lines(ids), ""},
      {{"-o", "id", "--jq", ".data[].name"}, {}, 0, Lines(names), ""},
      {{"--jq", ".data[].name"}, {}, 0, Lines(quoted_names), ""},
      {{"-o", "raw", "--jq", ".data[].name"}, {}, 0, Lines(names), ""},
      {{"-o", "json", "--jq", ".data | length"}, {}, 0, "3\n", ""},
      {{"-o", "yaml", "--jq", ".data | length"}, {}, 0, "3\n", ""},
      {{"--jq", "empty"}, {}, 0, "", ""},
      {{"--jq", ".data["}, {}, 1, "", "Error: parse --jq: ", true},
      {{"--jq", ".data[0].name + 1"}, {}, 1, "", "Error: jq runtime: ", true},
      // Every result is collected before anything is written.
      {{"--jq", ".data[0].id, error(\"late\")"}, {}, 1, "", "Error: jq runtime: ", true},
      {{"-o", "id", "--jq", ".data"}, {}, 1, "", "Error: --output id requires payload with an 'id' field; got ", true},
      {{"-o", "XML"},
       {},
       1,
       "",
       "Error: unknown output format \"XML\" (want one of: json, yaml, raw, id, table, markdown)\n"},
  };
  auto check = [this](std::span<const Case> table) {
    for (const Case& c : table) {
      std::vector<std::string> args = {"files", "list"};
      args.insert(args.end(), c.args.begin(), c.args.end());
      SCOPED_TRACE(testing::PrintToString(args));
      RunResult result = Run({.args = args, .env = c.env});
      EXPECT_EQ(result.status, c.status);
      EXPECT_EQ(result.out, c.out);
      if (c.err_is_prefix) {
        EXPECT_TRUE(result.err.starts_with(c.err) && result.err.ends_with("\n")) << result.err;
        EXPECT_EQ(result.err.find("Error:", 1), std::string::npos) << result.err;
      } else {
        EXPECT_EQ(result.err, c.err);
      }
    }
  };
  check(cases);

  // JSON is the page as the service sent it: compact in a pipe, "<" and "&" as they are.
  RunResult piped = Run({.args = {"files", "list", "-o", "JSON"}});
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(std::count(piped.out.begin(), piped.out.end(), '\n'), 1) << piped.out;
  EXPECT_NE(piped.out.find("\"name\":\"b <&>.txt\""), std::string::npos) << piped.out;
  json page = json::parse(piped.out);
  EXPECT_EQ(page["object"], "list");
  ASSERT_EQ(page["data"].size(), 3u);
  for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(page["data"][i]["id"], ids[i]);
  EXPECT_FALSE(page.contains("nextPageToken"));

  RunResult on_terminal = Run({.args = {"files", "list", "-o", "json"}, .stdout_tty = true});
  ASSERT_EQ(on_terminal.status, 0) << on_terminal.err;
  EXPECT_TRUE(on_terminal.out.starts_with("{\n  \"data\": [\n    {\n")) << on_terminal.out;
  EXPECT_EQ(json::parse(on_terminal.out), page);

  RunResult yaml = Run({.args = {"files", "list", "-o", "yml"}});
  ASSERT_EQ(yaml.status, 0) << yaml.err;
  EXPECT_TRUE(yaml.out.starts_with("data:\n")) << yaml.out;
  EXPECT_NE(yaml.out.find("\nobject: list\n"), std::string::npos) << yaml.out;
  for (const std::string& id : ids) EXPECT_NE(yaml.out.find("id: " + id + "\n"), std::string::npos) << yaml.out;

  // An empty list: the message in the row modes, the empty page in JSON.
  service_->Reset();
  const Case empty_cases[] = {
      {{}, {}, 0, "No files.\n", ""},
      {{"-o", "markdown"}, {}, 0, "No files.\n", ""},
      {{"-o", "id"}, {}, 0, "", ""},
      {{"-o", "json"}, {}, 0, "{\"data\":[],\"object\":\"list\"}\n", ""},
  };
  check(empty_cases);
}

TEST_F(FilesCommandTest, ListPagesThroughTheServiceOnceAndInOrder) {
  std::vector<std::string> ids;  // oldest first
  for (int i = 0; i < 7; ++i) {
    ids.push_back(AddFile({{"name", "f" + std::to_string(i) + ".pdf"}, {"content", "x"}})["id"]);
  }
  const std::vector<std::string> newest_first(ids.rbegin(), ids.rend());
  auto slice = [&ids](std::size_t from, std::size_t to) {
    return std::vector<std::string>(ids.begin() + static_cast<std::ptrdiff_t>(from),
                                    ids.begin() + static_cast<std::ptrdiff_t>(to));
  };
  // The page that follows a request, as the service answers it.
  auto next_token = [](const json& request) -> std::string {
    json page = json::parse(service_->Api("GET", request["target"].get<std::string>()).body);
    return page.value("nextPageToken", "");
  };
  std::string second_page = json::parse(service_->Api("GET", "/files?maxPageSize=3&sortDir=asc").body)["nextPageToken"];

  struct Case {
    std::string label;
    std::vector<std::string> args;
    std::vector<std::string> ids;
    std::size_t requests;
    std::map<std::string, std::string> first_query;
    // Under --max the last page asks for only the rows still wanted.
    std::string last_page_size;
  };
  const std::map<std::string, std::string> asc = {{"maxPageSize", "3"}, {"sortDir", "asc"}};
  const Case cases[] = {
      {"one page without --all or --max", {"--limit", "3", "--sort", "asc"}, slice(0, 3), 1, asc},
      {"--all", {"--limit", "3", "--all", "--sort", "asc"}, ids, 3, asc},
      {"--all, newest first", {"--limit", "3", "--all"}, newest_first, 3, {{"maxPageSize", "3"}, {"sortDir", "desc"}}},
      {"--max inside the second page", {"--limit", "3", "--max", "4", "--sort", "asc"}, slice(0, 4), 2, asc, "1"},
      {"--max inside the first page stops early",
       {"--limit", "3", "--max", "2", "--all", "--sort", "asc"},
       slice(0, 2),
       1,
       asc,
       "2"},
      {"--max at the end of a page", {"--limit", "3", "--max", "3", "--sort", "asc"}, slice(0, 3), 1, asc},
      {"--max beyond the last page", {"--limit", "3", "--max", "100", "--sort", "asc"}, ids, 3, asc},
      {"--page-token resumes",
       {"--limit", "3", "--page-token", second_page, "--sort", "asc"},
       slice(3, 6),
       1,
       {{"maxPageSize", "3"}, {"nextPageToken", second_page}, {"sortDir", "asc"}}},
      {"--limit 0 leaves the page size to the service",
       {"--limit", "0", "--all", "--sort", "asc"},
       ids,
       1,
       {{"sortDir", "asc"}}},
      {"--name-contains",
       {"--name-contains", "f1", "--all"},
       {ids[1]},
       1,
       {{"maxPageSize", "20"}, {"nameContains", "f1"}, {"sortDir", "desc"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    service_->ClearRequestLog();
    std::vector<std::string> args = {"files", "list", "-o", "id"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult result = Run({.args = args});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, Lines(c.ids));
    json log = testsupport::RequestLogJson(*service_);
    ASSERT_EQ(log.size(), c.requests) << log.dump();
    for (std::size_t i = 0; i < log.size(); ++i) {
      EXPECT_EQ(log[i]["method"], "GET");
      EXPECT_EQ(log[i]["path"], "/files");
      std::map<std::string, std::string> expected = c.first_query;
      if (i > 0) expected["nextPageToken"] = next_token(log[i - 1]);
      if (i + 1 == log.size() && !c.last_page_size.empty()) expected["maxPageSize"] = c.last_page_size;
      EXPECT_EQ(QueryOf(log[i]), expected) << i;
    }
  }

  // JSON holds every page fetched, whole, even where --max cuts the rows.
  service_->ClearRequestLog();
  RunResult pages = Run({.args = {"files", "list", "-o", "json", "--limit", "3", "--max", "4", "--sort", "asc"}});
  ASSERT_EQ(pages.status, 0) << pages.err;
  json fetched = json::parse(pages.out);
  ASSERT_TRUE(fetched.is_array()) << pages.out;
  ASSERT_EQ(fetched.size(), 2u);
  json log = testsupport::RequestLogJson(*service_);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(fetched[0]["nextPageToken"], QueryOf(log[1])["nextPageToken"]);
  std::vector<std::string> listed;
  for (const json& page : fetched) {
    for (const json& file : page["data"]) listed.push_back(file["id"]);
  }
  EXPECT_EQ(listed, slice(0, 4));

  // The last page's token, which the next-page hint repeats, continues right
  // after the last row shown.
  for (const auto& [limit, max] : {std::pair{"2", 3}, {"3", 4}, {"5", 2}}) {
    SCOPED_TRACE(std::string("--limit ") + limit + " --max " + std::to_string(max));
    RunResult cut =
        Run({.args = {"files", "list", "-o", "json", "--limit", limit, "--max", std::to_string(max), "--sort", "asc"}});
    ASSERT_EQ(cut.status, 0) << cut.err;
    json cut_pages = json::parse(cut.out);
    const json& last = cut_pages.is_array() ? cut_pages.back() : cut_pages;
    ASSERT_TRUE(last.contains("nextPageToken")) << cut.out;
    RunResult next = Run({.args = {"files", "list", "-o", "id", "--limit", "1", "--sort", "asc", "--page-token",
                                   last["nextPageToken"].get<std::string>()}});
    ASSERT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(next.out, Lines({ids[static_cast<std::size_t>(max)]}));
  }
}

// A hostile service's texts reach a terminal only through the sanitiser:
// no escape can set the title, clear the screen or write the clipboard, and
// no line feed breaks a row. A pipe gets the bytes as they came.
TEST_F(FilesCommandTest, EscapesFromTheServiceNeverReachATerminal) {
  const std::string id = "file_\x1b]52;c;aGk=\x07";
  const std::string name = "two\nlines\x1b]0;pwned\x07.pdf";
  const std::string token = "tok\x1b[2J";
  const std::string bad = "\xef\xbf\xbd";
  const std::string clean_id = "file_" + bad + "]52;c;aGk=" + bad;
  const std::string clean_name = "two" + bad + "lines" + bad + "]0;pwned" + bad + ".pdf";
  const json page = {{"object", "list"},
                     {"data",
                      {{{"object", "file"},
                        {"id", id},
                        {"name", name},
                        {"metadata", nullptr},
                        {"createdAt", "2026-01-01T00:00:00Z"},
                        {"updatedAt", "2026-01-01T00:00:00Z"}}}},
                     {"nextPageToken", token}};
  struct Case {
    std::vector<std::string> args;
    bool tty;
    std::vector<std::string> out_holds;
  };
  const Case cases[] = {
      {{"files", "list"}, true, {clean_id + "  " + clean_name + "  "}},
      {{"files", "list", "-o", "markdown"}, true, {"| " + clean_id + " | " + clean_name + " |"}},
      {{"files", "list", "-o", "id"}, true, {clean_id + "\n"}},
      {{"files", "list", "-o", "raw", "--jq", ".data[0].name"},
       true,
       {"two\nlines" + bad + "]0;pwned" + bad + ".pdf\n"}},
      {{"files", "list"}, false, {id, name}},
      {{"files", "list", "-o", "id"}, false, {id + "\n"}},
      {{"files", "list", "-o", "raw", "--jq", ".data[0].name"}, false, {name + "\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args) + (c.tty ? " on a terminal" : " on a pipe"));
    service_->Script("GET", "/files", json::array({{{"status", 200}, {"body", page}}}).dump());
    RunResult result = Run({.args = c.args, .stdout_tty = c.tty, .stderr_tty = c.tty});
    ASSERT_EQ(result.status, 0) << result.err;
    for (const std::string& held : c.out_holds) EXPECT_NE(result.out.find(held), std::string::npos) << result.out;
    if (!c.tty) continue;
    EXPECT_EQ(result.out.find('\x1b'), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find('\x07'), std::string::npos) << result.out;
    // The hint repeats the token, sanitised; the dimming is the hint's own.
    EXPECT_EQ(result.err.find("\x1b[2J"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("--page-token 'tok" + bad + "[2J'"), std::string::npos) << result.err;
  }
  // The status line of a download names a path; on a terminal it is sanitised too.
  std::string stored = AddFile({{"name",
                                 "a\xc2\x9b"
                                 "2J.pdf"},
                                {"content", "x"}})["id"];
  RunResult wrote = Run({.args = {"files", "download", stored}, .stderr_tty = true});
  ASSERT_EQ(wrote.status, 0) << wrote.err;
  EXPECT_EQ(wrote.err, "Wrote 1 bytes to a" + bad + "2J.pdf\n");
  EXPECT_TRUE(
      fs::exists(Work("a\xc2\x9b"
                      "2J.pdf")));
}

// The upload lines name a local file and the ID the service gave; the debug
// log shows the service's request ID and error body. On a terminal each is
// cleaned as every status line is, so none can set the window's title or
// clear the screen; a pipe gets the bytes.
TEST_F(FilesCommandTest, UploadLinesAndTheDebugLogAreCleanedOnATerminal) {
  const std::string bad = "\xef\xbf\xbd";
  const std::string name = "x\x1b]0;PWN\ay.txt";
  const std::string id = "file_\x1b]0;PWN\a\x1b[2J";
  const std::string request_id = "req_\x1b]0;PWN\a";
  const std::string error_body = "bad \x1b[2J body";
  WriteFile(Work(name), "text");
  const json uploaded = {{"status", 200},
                         {"body",
                          {{"object", "file"},
                           {"id", id},
                           {"name", name},
                           {"metadata", nullptr},
                           {"createdAt", "2026-01-01T00:00:00Z"},
                           {"updatedAt", "2026-01-01T00:00:00Z"}}}};
  const json refused = {{"status", 400}, {"headers", {{"x-korvel-request-id", request_id}}}, {"bodyText", error_body}};
  struct Case {
    std::string label;
    std::vector<std::string> args;
    std::string method, path;
    json answer;
    bool tty;
    std::vector<std::string> err_holds;
  };
  const Case cases[] = {
      {"upload lines on a terminal",
       {"extract", name, "--using", "ex_1", "--wait=false"},
       "POST",
       "/files/upload",
       uploaded,
       true,
       {"Uploading x" + bad + "]0;PWN" + bad + "y.txt...\n",
        "Uploaded as file_" + bad + "]0;PWN" + bad + bad + "[2J\n"}},
      {"upload lines on a pipe",
       {"extract", name, "--using", "ex_1", "--wait=false"},
       "POST",
       "/files/upload",
       uploaded,
       false,
       {"Uploading " + name + "...\nUploaded as " + id + "\n"}},
      {"the debug log on a terminal",
       {"files", "list", "--debug"},
       "GET",
       "/files",
       refused,
       true,
       {"(req=req_" + bad + "]0;PWN" + bad + ", ", ") body=bad " + bad + "[2J body\n"}},
      {"the debug log on a pipe",
       {"files", "list", "--debug"},
       "GET",
       "/files",
       refused,
       false,
       {"(req=" + request_id + ", ", ") body=" + error_body + "\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    service_->Script(c.method, c.path, json::array({c.answer}).dump());
    RunResult result = Run({.args = c.args, .stderr_tty = c.tty});
    for (const std::string& held : c.err_holds) EXPECT_NE(result.err.find(held), std::string::npos) << result.err;
    if (!c.tty) continue;
    EXPECT_EQ(result.err.find('\x07'), std::string::npos) << result.err;
    // The only escapes left are the Error block's own colours.
    std::string err = result.err;
    for (std::string_view colour : {"\x1b[31m", "\x1b[2m", "\x1b[0m"}) ReplaceAll(err, colour, "");
    EXPECT_EQ(err.find('\x1b'), std::string::npos) << result.err;
  }
}

// Bidirectional controls would show a name reordered ("a\u202etxt.exe" as
// "aexe.txt") and C1 controls act as escapes on some terminals: neither
// reaches a terminal in any view, nor a downloaded file's name; a pipe gets
// the texts exact.
TEST_F(FilesCommandTest, BidirectionalAndC1ControlsNeverReachATerminal) {
  const std::string bad = "\xef\xbf\xbd";
  std::string bidi = AddFile({{"name", "a\u202etxt.exe"}, {"content", "x"}})["id"];
  std::string c1 = AddFile({{"name", "c1\u009b2J \u2066x\u2069.pdf"}, {"content", "y"}})["id"];
  struct Case {
    std::vector<std::string> args;
    bool tty;
    std::string out_holds;
  };
  const Case cases[] = {
      {{"files", "list"}, true, "a" + bad + "txt.exe"},
      {{"files", "list", "-o", "raw", "--jq", ".data[].name"}, true, "c1" + bad + "2J " + bad + "x" + bad + ".pdf\n"},
      {{"files", "get", bidi}, true, R"("name": "a\u202etxt.exe")"},
      {{"files", "get", c1}, true, R"("name": "c1\u009b2J \u2066x\u2069.pdf")"},
      {{"files", "get", c1, "-o", "raw", "--jq", "[.name]"},
       true,
       R"(["c1\u009b2J \u2066x\u2069.pdf"])"
       "\n"},
      {{"files", "get", bidi}, false, "\"name\":\"a\u202etxt.exe\""},
      {{"files", "get", c1, "-o", "raw", "--jq", ".name"}, false, "c1\u009b2J \u2066x\u2069.pdf\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args) + (c.tty ? " on a terminal" : " on a pipe"));
    RunResult result = Run({.args = c.args, .stdout_tty = c.tty});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find(c.out_holds), std::string::npos) << result.out;
    if (!c.tty) continue;
    for (std::string_view control : {"\u202e", "\u2066", "\u2069", "\u009b"}) {
      EXPECT_EQ(result.out.find(control), std::string::npos) << result.out;
    }
  }
  // A downloaded file never takes a bidirectional control into its name.
  RunResult wrote = Run({.args = {"files", "download", bidi}, .stderr_tty = true});
  ASSERT_EQ(wrote.status, 0) << wrote.err;
  EXPECT_EQ(wrote.err, "Wrote 1 bytes to a_txt.exe\n");
  EXPECT_EQ(ReadFile(Work("a_txt.exe")), "x");
}

// jq's input and inputs find no further input, as jq's do at the end of its
// input; debug and stderr write their messages to standard error.
TEST_F(FilesCommandTest, TheJQFilterHasNoFurtherInputsAndWritesItsMessages) {
  std::string id = AddFile({{"name", "a.pdf"}, {"content", "x"}})["id"];
  struct Case {
    std::string filter;
    int status;
    std::string out, err;
  };
  const Case cases[] = {
      {"input", 1, "", "Error: jq runtime: break\n"},
      {"[inputs]", 0, "[]\n", ""},
      {".id | debug", 0, "\"" + id + "\"\n", "[\"DEBUG:\",\"" + id + "\"]\n"},
      {".id | stderr", 0, "\"" + id + "\"\n", "\"" + id + "\""},
  };
  for (const Case& c : cases) {
    RunResult result = Run({.args = {"files", "get", id, "--jq", c.filter}});
    EXPECT_EQ(result.status, c.status) << c.filter;
    EXPECT_EQ(result.out, c.out) << c.filter;
    EXPECT_EQ(result.err, c.err) << c.filter;
  }
}

TEST_F(FilesCommandTest, TheNextPageHintNamesTheFlagsTheUserSet) {
  for (int i = 0; i < 3; ++i) AddFile({{"name", "f" + std::to_string(i) + ".pdf"}, {"content", "x"}});
  std::string token = json::parse(service_->Api("GET", "/files?maxPageSize=2&sortDir=desc").body)["nextPageToken"];
  // A token with "=" is quoted for the shell.
  ASSERT_NE(token.find('='), std::string::npos) << token;
  const std::string first = "more results available; same filters, next page:\n  korvel files list ";
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    bool stderr_tty;
    std::string err;
  };
  const Case cases[] = {
      {{"--limit", "2", "-o", "id"}, {}, true, first + "--limit 2 --output id --page-token '" + token + "'\n"},
      {{"--limit", "2", "--name-contains", "f", "--sort", "desc"},
       {{"KORVEL_OUTPUT", "id"}},
       true,
       first + "--limit 2 --name-contains f --sort desc --page-token '" + token + "'\n"},
      {{"--limit", "2", "-o", "id"}, {}, false, ""},
      {{"--limit", "2", "--all", "-o", "id"}, {}, true, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"files", "list"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(testing::PrintToString(args));
    RunResult result = Run({.args = args, .env = c.env, .stderr_tty = c.stderr_tty});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, c.err);
    EXPECT_FALSE(result.out.empty());
  }
}

TEST_F(FilesCommandTest, TheDebugLogShowsEachExchangeButNeverTheKey) {
  AddFile({{"name", "a.pdf"}, {"content", "x"}});
  const std::string key = service_->ApiKey();
  // An error body of 5000 bytes with line breaks and the key inside.
  std::string error_body =
      "{\"code\":\"bad_request\",\r\n\"message\":\"no\",\n\"detail\":\"key " + key + " was refused\",\"pad\":\"";
  error_body += std::string(5000 - error_body.size() - 2, 'p') + "\"}";
  std::string logged = error_body;
  logged.replace(logged.find(key), key.size(), std::string(key.size(), '*'));
  logged = logged.substr(0, 4096);
  std::replace(logged.begin(), logged.end(), '\n', ' ');
  std::replace(logged.begin(), logged.end(), '\r', ' ');
  const std::string logged_body = logged + " (truncated from 5000B)";
  json error_script = json::array({{{"status", 400},
                                    {"headers", {{"Content-Type", "application/json"}, {"x-korvel-request-id", ""}}},
                                    {"bodyText", error_body}}});

  struct Case {
    std::string label;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string script;  // the answer to the list, when not the service's own
    int status;
    // The first lines of standard error as patterns of MatchesLine, where
    // {url} stands for the request's URL, {id} for its request ID and {body}
    // for the logged error body.
    std::vector<std::string> lines;
  };
  const std::vector<std::string> exchange = {"korvel [debug] → GET {url} (body=0B)",
                                             "korvel [debug] ← GET {url} 200 (req={id}, {took}) body={n}B"};
  const Case cases[] = {
      {"--debug", {"--debug"}, {}, "", 0, exchange},
      {"KORVEL_DEBUG", {}, {{"KORVEL_DEBUG", "1"}}, "", 0, exchange},
      {"KORVEL_DEBUG off", {}, {{"KORVEL_DEBUG", "0"}}, "", 0, {}},
      {"with a workspace",
       {"--debug", "--workspace", "ws_42"},
       {},
       "",
       0,
       {"korvel [debug] → GET {url} (body=0B) workspace=ws_42",
        "korvel [debug] ← GET {url} 200 (req={id}, {took}) body={n}B"}},
      {"an error answer",
       {"--debug"},
       {},
       error_script.dump(),
       1,
       {"korvel [debug] → GET {url} (body=0B)", "korvel [debug] ← GET {url} 400 (req=-, {took}) body={body}",
        "Error: bad_request", "       no"}},
      {"a dropped connection",
       {"--debug"},
       {},
       R"([{"close": true}])",
       1,
       {"korvel [debug] → GET {url} (body=0B)", "korvel [debug] ✗ GET {url} ({took}) transport error: {any}",
        "Error: could not reach the Korvel API"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    service_->ClearRequestLog();
    if (!c.script.empty()) service_->Script("GET", "/files", c.script);
    std::vector<std::string> args = {"files", "list", "-o", "id"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult result = Run({.args = args, .env = c.env});
    EXPECT_EQ(result.status, c.status) << result.err;
    json log = testsupport::RequestLogJson(*service_);
    ASSERT_EQ(log.size(), 1u) << log.dump();
    std::string url = service_->BaseUrl() + log[0]["target"].get<std::string>();
    std::string id = log[0]["requestId"];
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < result.err.size();) {
      std::size_t end = result.err.find('\n', start);
      ASSERT_NE(end, std::string::npos) << "standard error ends without a line break: " << result.err;
      lines.push_back(result.err.substr(start, end - start));
      start = end + 1;
    }
    ASSERT_GE(lines.size(), c.lines.size()) << result.err;
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      std::string pattern = c.lines[i];
      ReplaceAll(pattern, "{url}", url);
      ReplaceAll(pattern, "{id}", id);
      ReplaceAll(pattern, "{body}", logged_body);
      EXPECT_TRUE(MatchesLine(lines[i], pattern)) << lines[i] << "\ndoes not match\n" << pattern;
    }
    if (c.status == 0) {
      EXPECT_EQ(lines.size(), c.lines.size()) << result.err;
    }
    EXPECT_EQ(result.err.find(key), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("Bearer"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("uthorization"), std::string::npos) << result.err;
  }

  // A download logs the record's fetch, never the short-lived link it leads to.
  std::string id = AddFile({{"name", "b.pdf"}, {"content", "bytes"}})["id"];
  service_->ClearRequestLog();
  RunResult download = Run({.args = {"files", "download", id, "-O", "-", "--debug"}});
  ASSERT_EQ(download.status, 0) << download.err;
  EXPECT_EQ(download.out, "bytes");
  json log = testsupport::RequestLogJson(*service_);
  ASSERT_EQ(log.size(), 2u) << log.dump();
  std::string record_url = service_->BaseUrl() + log[0]["target"].get<std::string>();
  EXPECT_TRUE(download.err.starts_with("korvel [debug] → GET " + record_url + " (body=0B)\nkorvel [debug] ← GET " +
                                       record_url + " 200 ("))
      << download.err;
  EXPECT_EQ(std::count(download.err.begin(), download.err.end(), '\n'), 2) << download.err;
  EXPECT_EQ(download.err.find("/_local/storage/"), std::string::npos) << download.err;
  EXPECT_TRUE(log[1]["path"].get<std::string>().starts_with("/_local/storage/")) << log.dump();
}

// A service that echoes the Authorization header may write the key as JSON
// does, "/" as "\/": neither the debug log nor the Error block shows it, in
// a JSON body (whose message the block shows decoded) or in plain text
// (shown as it came).
TEST_F(FilesCommandTest, AKeyTheServiceEchoesIsMaskedInEverySpelling) {
  const std::string key = "kvk_sk/Live+Abc0123=";
  const std::string spelt = R"(kvk_sk\/Live+Abc0123=)";
  const std::string stars = std::string(spelt.size(), '*');
  struct Case {
    std::string body;
    std::string logged;  // the body as the debug log shows it
    std::string block;   // the Error block
  };
  const Case cases[] = {
      {R"({"code":"unauthorized","message":"bad header: Bearer )" + spelt + R"("})",
       R"({"code":"unauthorized","message":"bad header: Bearer )" + stars + R"("})",
       "Error: unauthorized\n       bad header: Bearer " + std::string(key.size(), '*') + "\n"},
      {"bad header: Bearer " + spelt, "bad header: Bearer " + stars,
       "Error: HTTP 401\n       bad header: Bearer " + stars + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    service_->Script(
        "GET", "/files",
        json::array({{{"status", 401}, {"headers", {{"x-korvel-request-id", ""}}}, {"bodyText", c.body}}}).dump());
    // The fixture sets KORVEL_API_KEY; an environment label reads the key from elsewhere.
    RunResult result =
        Run({.args = {"files", "list", "--debug", "--env", "test"}, .env = {{"KORVEL_TEST_API_KEY", key}}});
    EXPECT_EQ(result.status, 1);
    std::vector<std::string> lines = testsupport::SplitLines(result.err);
    ASSERT_GE(lines.size(), 2u) << result.err;
    EXPECT_TRUE(lines[1].ends_with(" body=" + c.logged)) << lines[1];
    EXPECT_TRUE(result.err.ends_with(c.block)) << result.err;
    EXPECT_EQ(result.err.find("Live+Abc0123"), std::string::npos) << result.err;
  }
}

TEST_F(FilesCommandTest, DownloadOfAWorkflowRunFetchesEachStepFileOnce) {
  const std::string document = "invoice A\freceipt B";
  json classifications = json::array({{{"id", "inv"}, {"type", "invoice"}, {"description", "a bill"}},
                                      {{"id", "rcp"}, {"type", "receipt"}, {"description", "proof of payment"}}});
  json trigger = {{"type", "TRIGGER"}, {"name", "start"}};
  json extract = {{"type", "EXTRACT"}, {"name", "extract"}};
  json classify = {{"type", "CLASSIFY"}, {"name", "classify"}};
  json split = {{"type", "SPLIT"}, {"name", "split"}, {"config", {{"splitClassifications", classifications}}}};
  json split_again = split;
  split_again["name"] = "split again";
  struct Case {
    std::string label;
    json steps;
    std::vector<std::string> args;  // after the run's ID
    int status;
    std::vector<std::string> written;  // the names in the output folder, in the order written
    std::string err;                   // the error, %s standing for the run's ID
  };
  const Case cases[] = {
      // The trigger's null entry is skipped; the input listed by two steps
      // is one target, so the run is a single-file source.
      {"one file listed twice", json::array({trigger, extract, classify}), {"-d", "out"}, 0, {"bundle.txt"}, ""},
      // Two split steps store the same two names under new IDs.
      {"names repeated across steps",
       json::array({trigger, extract, split, classify, split_again}),
       {"-d", "out"},
       0,
       {"bundle.txt", "bundle_invoice_1-1.txt", "bundle_receipt_2-2.txt", "bundle_invoice_1-1-2.txt",
        "bundle_receipt_2-2-2.txt"},
       ""},
      {"several files to one path",
       json::array({trigger, split}),
       {"-O", "one.txt"},
       1,
       {},
       "Error: --output-file requires a single-file source; %s has 2 (use --output-dir)\n"},
      {"only a trigger",
       json::array({trigger}),
       {"-d", "out"},
       1,
       {},
       "Error: %s produced no downloadable file artifacts\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    service_->Reset();
    std::string file = AddFile({{"name", "bundle.txt"}, {"content", document}})["id"];
    testsupport::HttpResponse workflow =
        service_->Api("POST", "/workflows", json({{"name", "w"}, {"steps", c.steps}}).dump());
    ASSERT_EQ(workflow.status, 200) << workflow.body;
    testsupport::HttpResponse created = service_->Api(
        "POST", "/workflow_runs",
        json({{"workflow", {{"id", json::parse(workflow.body)["id"]}}}, {"file", {{"id", file}}}}).dump());
    ASSERT_EQ(created.status, 200) << created.body;
    std::string run = json::parse(created.body)["id"];
    ASSERT_TRUE(run.starts_with("workflow_run_")) << run;
    service_->SetRun(run, R"({"fetches": 1})");
    TempDir dir;
    std::vector<std::string> args = {"download", run};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult result = Run({.args = args}, dir.path());
    EXPECT_EQ(result.status, c.status) << result.err;
    if (c.status != 0) {
      std::string message = c.err;
      ReplaceAll(message, "%s", run);
      EXPECT_EQ(result.err, message);
      EXPECT_TRUE(Entries(dir.path()).empty());
      continue;
    }
    ASSERT_EQ(Entries(dir.path() + "/out"), std::set<std::string>(c.written.begin(), c.written.end()));
    std::string expected_err;
    for (const std::string& name : c.written) {
      std::string content = ReadFile(dir.path() + "/out/" + name);
      expected_err += "Wrote " + std::to_string(content.size()) + " bytes to out/" + name + "\n";
      // Each split file holds its own page.
      if (name.starts_with("bundle_invoice")) {
        EXPECT_TRUE(content.find("invoice A") != std::string::npos && content.find("receipt") == std::string::npos)
            << content;
      }
      if (name.starts_with("bundle_receipt")) {
        EXPECT_TRUE(content.find("receipt B") != std::string::npos && content.find("invoice") == std::string::npos)
            << content;
      }
    }
    EXPECT_EQ(result.err, expected_err);
    EXPECT_EQ(ReadFile(dir.path() + "/out/bundle.txt"), document);
    std::size_t downloads = 0;
    for (const json& request : testsupport::RequestLogJson(*service_)) {
      if (request["path"].get<std::string>().starts_with("/_local/storage/")) ++downloads;
    }
    EXPECT_EQ(downloads, c.written.size());
  }
}

TEST_F(FilesCommandTest, AFailedFileOfSeveralEndsTheDownloadAndKeepsTheEarlierOnes) {
  std::string file = AddFile({{"name", "bundle.txt"}, {"content", "invoice A\freceipt B"}})["id"];
  json split = {
      {"type", "SPLIT"},
      {"name", "split"},
      {"config",
       {{"splitClassifications", json::array({{{"id", "inv"}, {"type", "invoice"}, {"description", "a bill"}},
                                              {{"id", "rcp"}, {"type", "receipt"}, {"description", "paid"}}})}}}};
  testsupport::HttpResponse workflow =
      service_->Api("POST", "/workflows", json({{"name", "w"}, {"steps", json::array({split})}}).dump());
  ASSERT_EQ(workflow.status, 200) << workflow.body;
  testsupport::HttpResponse created =
      service_->Api("POST", "/workflow_runs",
                    json({{"workflow", {{"id", json::parse(workflow.body)["id"]}}}, {"file", {{"id", file}}}}).dump());
  std::string run = json::parse(created.body)["id"];
  service_->SetRun(run, R"({"fetches": 1})");
  json files = json::parse(service_->Api("GET", "/workflow_runs/" + run).body)["stepRuns"][0]["files"];
  ASSERT_EQ(files.size(), 2u) << files.dump();
  std::string first_name = files[0]["name"];
  std::string second = files[1]["id"];
  service_->SetFile(second, R"({"download": "forbidden"})");

  RunResult result = Run({.args = {"download", run, "-d", "out"}});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(Entries(Work("out")), std::set<std::string>{first_name});
  std::string written = ReadFile(Work("out/" + first_name));
  EXPECT_EQ(result.err, "Wrote " + std::to_string(written.size()) + " bytes to out/" + first_name +
                            "\nError: download " + second + ": download: storage returned 403 Forbidden\n");
}

TEST_F(FilesCommandTest, DownloadOfAnEditRunFetchesTheFilledFile) {
  std::string file = AddFile({{"name", "form.pdf"}, {"content", "%PDF-1.4 form"}})["id"];
  auto edit_run = [&](std::string_view settings) {
    json body = {{"file", {{"id", file}}}, {"config", {{"instructions", "name: Ada"}}}};
    testsupport::HttpResponse created = service_->Api("POST", "/edit_runs", body.dump());
    std::string id = json::parse(created.body)["id"];
    EXPECT_TRUE(id.starts_with("edr_")) << id;
    service_->SetRun(id, settings);
    return id;
  };

  // Still processing at the first fetch, then done.
  std::string run = edit_run(R"({"fetches": 2})");
  RunResult early = Run({.args = {"download", run}});
  EXPECT_EQ(early.status, 1);
  EXPECT_EQ(early.err, "Error: edit run " + run + " has no editedFile output (status: PROCESSING)\n");
  EXPECT_TRUE(Entries(work_.path()).empty());

  // The filled PDF the service stored for the run.
  json finished = json::parse(service_->Api("GET", "/edit_runs/" + run).body);
  std::string link = finished["output"]["editedFile"]["presignedUrl"];
  const std::string bytes = service_->Request("GET", link.substr(service_->BaseUrl().size())).body;
  ASSERT_TRUE(bytes.starts_with("%PDF-")) << bytes;

  struct Case {
    std::vector<std::string> args;
    std::string path;  // where the bytes land; "-" for standard output
  };
  const Case cases[] = {
      {{}, "form_filled.pdf"},
      {{"-d", "out"}, "out/form_filled.pdf"},
      {{"-O", "mine.pdf"}, "mine.pdf"},
      {{"-O", "-"}, "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::vector<std::string> args = {"download", run};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult result = Run({.args = args});
    ASSERT_EQ(result.status, 0) << result.err;
    if (c.path == "-") {
      EXPECT_EQ(result.out, bytes);
      EXPECT_EQ(result.err, "");
    } else {
      EXPECT_EQ(ReadFile(Work(c.path)), bytes);
      EXPECT_EQ(result.err, "Wrote " + std::to_string(bytes.size()) + " bytes to " + c.path + "\n");
    }
  }
  RunResult both = Run({.args = {"download", run, "-O", "a.pdf", "-d", "out"}});
  EXPECT_EQ(both.status, 1);
  EXPECT_EQ(both.err, "Error: pass either --output-file or --output-dir, not both\n");

  std::string failed = edit_run(R"({"fetches": 1, "finalStatus": "FAILED"})");
  RunResult no_output = Run({.args = {"download", failed}});
  EXPECT_EQ(no_output.status, 1);
  EXPECT_EQ(no_output.err, "Error: edit run " + failed + " has no editedFile output (status: FAILED)\n");
}

}  // namespace
