// `korvel edit`, `edit schema generate` and `edit templates get`, run as the
// real binary against the local service.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/command_fixture.hpp"
#include "tests/support/local_service_json.hpp"

namespace {

using nlohmann::json;
using testsupport::Lines;
using testsupport::MatchesLine;
using testsupport::ReadFile;
using testsupport::RunResult;
using testsupport::WriteFile;

// Tests start the command through Run in a work folder that SetUp has given a form.pdf, then
// compare the exit status, standard output, standard error and the folder's contents with exact
// expectations. The service picks the run and file IDs, so a test first cuts the run ID out of
// what the command printed, then asks the service for that run and builds the expected text or
// bytes from the record. Checks that must fail early are proven by an empty request log, not only
// by their message. Service behaviour for a case, such as a final status or a scripted answer, has
// to be set before the command starts.
class EditCommandTest : public testsupport::CommandTest {
 protected:
  void SetUp() override {
    // The base set-up goes first because the lines after it already use service_ and the work
    // folder.
    CommandTest::SetUp();
    // One fetch finishes a run: no wait between polls.
    service_->Settings(R"({"runFetches": 1})");
    // Being made here, form.pdf belongs in the folder contents the tests expect, even where the
    // command writes nothing.
    WriteFile(Work("form.pdf"), "%PDF-1.4 form");
  }
  // The body of the last request to `path`, decoded.
  json LastBody(const std::string& method, const std::string& path) {
    // back() picks the newest matching request, so a test that runs the command several times
    // reads the body of its latest run. The logged body may be a JSON value or a string holding
    // JSON; only the string is parsed a second time.
    json body = testsupport::WaitForRequestsJson(*service_, method, path).back()["body"];
    return body.is_string() ? json::parse(body.get<std::string>()) : body;
  }
  // The edit run the service holds, and the bytes of its filled PDF.
  json EditRun(const std::string& id) { return json::parse(service_->Api("GET", "/edit_runs/" + id).body); }
  // Takes two requests: the file record gives a full download link, and the link gives the bytes.
  // The result is what the service holds, independent of anything the command wrote.
  std::string StoredBytes(const std::string& file_id) {
    json file = json::parse(service_->Api("GET", "/files/" + file_id).body);
    std::string link = file["presignedUrl"];
    // Request takes a target relative to the service, so the base URL is cut off the front by its
    // length. This relies on the link starting with exactly that base.
    return service_->Request("GET", link.substr(service_->BaseUrl().size())).body;
  }
  // The run ID on the summary's first line: "<icon> <id> (<status>)".
  static std::string ViewedID(const std::string& out) {
    // The icon is several bytes long in UTF-8, so the ID is found by the first space and not by a
    // fixed offset. In "✓ edr_1 (PROCESSED)" the space is at byte 3, start is 4, " (" is at 9, and
    // five bytes give "edr_1". Empty output gives an empty ID, since npos + 1 wraps to 0.
    std::size_t start = out.find(' ') + 1;
    return out.substr(start, out.find(" (") - start);
  }
  // Fits only a run that ended PROCESSED with a filled file and was printed without colours; the
  // terminal test spells out its own lines because escape codes sit inside them.
  static std::string Summary(const std::string& icon, const std::string& id, const std::string& file_id) {
    return Lines({icon + " " + id + " (PROCESSED)", "  Filled PDF: " + file_id,
                  "  Download:   korvel files download " + file_id + " -O filled.pdf"});
  }
  // The run ID occurs twice, in the opening and in the suggested command. Tests match this text at
  // the very end of standard error, so nothing may be printed after it.
  static std::string Warning(const std::string& id) {
    return "warning: edit run " + id +
           " reported PROCESSED but produced no filled PDF (output.editedFile is missing).\n"
           "  This usually means the server detected no fields to fill — double-check your --schema or "
           "--instructions. Inspect the full run with: korvel runs get " +
           id + " -o json\n";
  }
};

TEST_F(EditCommandTest, TheFilledPDFGoesToAPathOverAnExistingFileOrToStandardOutput) {
  // The old content makes the second round prove replacement: bytes left over or appended to would
  // break the comparison with the stored PDF.
  WriteFile(Work("existing.pdf"), "older content");
  for (const std::string target : {"filled.pdf", "existing.pdf"}) {
    SCOPED_TRACE(target);
    RunResult result = Run({.args = {"edit", "form.pdf", "--instructions", "name: Ada", "--output-file", target}});
    ASSERT_EQ(result.status, 0) << result.err;
    std::string id = ViewedID(result.out);
    json run = EditRun(id);
    // The ID comes from the service's run record, so the summary is checked against the file
    // really produced and not against its own text.
    std::string file_id = run["output"]["editedFile"]["id"];
    EXPECT_EQ(result.out, Summary("✓", id, file_id));
    std::string bytes = ReadFile(Work(target));
    // Equality with the stored bytes shows a complete, unaltered copy. The next two checks show
    // that those bytes are a PDF and that the instruction text reached its page content, Tj being
    // the PDF operator that draws a string.
    EXPECT_EQ(bytes, StoredBytes(file_id));
    EXPECT_TRUE(bytes.starts_with("%PDF-")) << bytes;
    EXPECT_NE(bytes.find("(name: Ada) Tj"), std::string::npos) << bytes;
    std::vector<std::string> err_lines;
    for (std::size_t at = 0; at < result.err.size();) {
      std::size_t end = result.err.find('\n', at);
      err_lines.push_back(result.err.substr(at, end - at));
      at = end + 1;
    }
    // The count is asserted before the entries are indexed, and it also rules out extra progress
    // lines: upload start, upload result, run status and the final write.
    ASSERT_EQ(err_lines.size(), 4u) << result.err;
    EXPECT_EQ(err_lines[0], "Uploading form.pdf...");
    // The service chooses the uploaded file's ID, so only its prefix is fixed here.
    EXPECT_TRUE(MatchesLine(err_lines[1], "Uploaded as file_{any}")) << err_lines[1];
    // PENDING is the only status reported: the first fetch already finds the run finished, and no
    // second status line follows.
    EXPECT_EQ(err_lines[2], "Run " + id + ": PENDING");
    // The byte count is that of the file on disk, and the target is repeated as it was typed, not
    // as a full path.
    EXPECT_EQ(err_lines[3], "Wrote " + std::to_string(bytes.size()) + " bytes to " + target);
  }
  // Comparing the whole set also catches a temporary file left beside the targets, from either
  // round.
  EXPECT_EQ(Entries(work_.path()), (std::set<std::string>{"form.pdf", "filled.pdf", "existing.pdf"}));

  // "-": the PDF's bytes alone on standard output, no summary and no "Wrote" line.
  RunResult piped = Run({.args = {"edit", "form.pdf", "--instructions", "name: Ada", "-O", "-"}});
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_TRUE(piped.out.starts_with("%PDF-")) << piped.out;
  // The end is checked as well as the start, so a summary or message printed after the PDF would
  // be noticed.
  EXPECT_TRUE(piped.out.ends_with("%%EOF\n")) << piped.out;
  EXPECT_EQ(piped.err.find("Wrote"), std::string::npos) << piped.err;
  // Standard output holds the PDF here, so ViewedID cannot be used. The ID is taken from the
  // progress line instead: in "Run edr_1: PENDING" it starts four characters after "Run " and ends
  // before the colon.
  std::string id = piped.err.substr(piped.err.find("Run ") + 4);
  id = id.substr(0, id.find(':'));
  EXPECT_EQ(piped.out, StoredBytes(EditRun(id)["output"]["editedFile"]["id"]));
}

// A FIFO named by --output-file is written into and stays a FIFO, so its reader gets the PDF.
TEST_F(EditCommandTest, AFIFOTargetIsWrittenIntoAndStaysAFIFO) {
  // The pipe must exist before both the reader thread and the command open it. Mode 0600 lets this
  // user read and write it.
  ASSERT_EQ(mkfifo(Work("pipe.pdf").c_str(), 0600), 0);
  std::string received;
  // The reader has to run beside the command, because opening a FIFO for writing normally blocks
  // until some process has it open for reading.
  std::jthread reader([&] {
    // With O_NONBLOCK the open returns at once even without a writer. A blocking open would wait
    // for one, and join() below would hang if the command never opened the pipe.
    int fd = open(Work("pipe.pdf").c_str(), O_RDONLY | O_NONBLOCK);
    // Bounds the whole wait, so a command that never writes makes the test fail after 20 seconds
    // instead of blocking it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    char buffer[4096];
    // read() returns 0 on a FIFO while no writer has it open, which holds before the first writer
    // as well as after the last. Only after some bytes have arrived does 0 mean the end of the
    // PDF.
    bool writer_seen = false;
    while (fd >= 0 && std::chrono::steady_clock::now() < deadline) {
      pollfd poll_fd{fd, POLLIN, 0};
      // The 100 ms timeout brings control back to the loop condition, so the deadline is looked at
      // even when nothing arrives.
      if (poll(&poll_fd, 1, 100) <= 0) continue;
      ssize_t count = read(fd, buffer, sizeof buffer);
      if (count > 0) {
        received.append(buffer, static_cast<std::size_t>(count));
        writer_seen = true;
      } else if (count == 0 && writer_seen) {
        break;
      }
    }
    if (fd >= 0) close(fd);
  });
  RunResult result = Run({.args = {"edit", "form.pdf", "--instructions", "name: Ada", "-O", "pipe.pdf"}});
  // Joining before `received` is read gives the reader time to drain the pipe and keeps the two
  // threads from using the string at once.
  reader.join();
  ASSERT_EQ(result.status, 0) << result.err;
  struct stat info {};
  // lstat describes the directory entry itself and does not follow a link, so replacing the pipe
  // with a link to another one would not pass as a FIFO.
  ASSERT_EQ(lstat(Work("pipe.pdf").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_TRUE(received.starts_with("%PDF-")) << received;
  EXPECT_EQ(received, StoredBytes(EditRun(ViewedID(result.out))["output"]["editedFile"]["id"]));
  // No second entry may appear next to the pipe, such as a temporary file that was meant to be
  // renamed over it.
  EXPECT_EQ(Entries(work_.path()), (std::set<std::string>{"form.pdf", "pipe.pdf"}));
}

// Where the filled PDF goes is checked before the upload: after the run the
// download could only fail, and the run would be left behind unseen.
TEST_F(EditCommandTest, AnOutputFileThatCannotBeWrittenIsRefusedBeforeTheUpload) {
  std::filesystem::create_directory(Work("folder"));
  // A regular file used as a parent gives the "not a folder" case, which differs from a parent
  // that does not exist.
  WriteFile(Work("plain"), "a file");
  struct Case {
    std::string target;
    std::string err;
  };
  // Four separate causes: the parent is missing, the target is an existing folder, the trailing
  // slash names a folder, and the parent is a regular file. The messages repeat the target as
  // typed, slash included.
  const Case cases[] = {
      {"missing-folder/x.pdf", "Error: --output-file missing-folder/x.pdf: folder missing-folder does not exist\n"},
      {"folder", "Error: --output-file folder: is a folder; name a file inside it\n"},
      {"folder/", "Error: --output-file folder/: names a folder; name a file inside it\n"},
      {"plain/x.pdf", "Error: --output-file plain/x.pdf: plain is not a folder\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    RunResult result = Run({.args = {"edit", "form.pdf", "--instructions", "Name is A", "--output-file", c.target}});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
    // An empty log is the real proof of the order: neither the upload nor the create had been sent
    // when the target was refused.
    EXPECT_TRUE(testsupport::RequestLogJson(*service_).empty());
  }
  // Without waiting nothing is downloaded, so nothing is checked.
  RunResult detached = Run({.args = {"edit", "form.pdf", "--wait=false", "--output-file", "missing-folder/x.pdf"}});
  EXPECT_EQ(detached.status, 0) << detached.err;
  // Accepting the path must not create its parent folder either.
  EXPECT_FALSE(std::filesystem::exists(Work("missing-folder")));
}

TEST_F(EditCommandTest, AFailedDownloadLeavesTheTargetAndNoTemporaryFile) {
  // Known content in the target shows afterwards whether a failed download touched it.
  WriteFile(Work("out.pdf"), "keep me");
  // The filled file's record points at a link the storage does not know.
  service_->Script("GET", "/files/{id}",
                   json::array({{{"status", 200},
                                 {"body",
                                  {{"object", "file"},
                                   {"id", "file_gone"},
                                   {"name", "form_filled.pdf"},
                                   {"metadata", nullptr},
                                   {"presignedUrl", service_->BaseUrl() + "/_local/storage/unknown-token"},
                                   {"createdAt", "2026-01-01T00:00:00Z"},
                                   {"updatedAt", "2026-01-01T00:00:00Z"}}}}})
                       .dump());
  RunResult result = Run({.args = {"edit", "form.pdf", "--instructions", "name: Ada", "-O", "out.pdf"}});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  // The run and the file it made are named, and how to fetch the file again.
  std::size_t run_at = result.err.find("Run edr_");
  // Stops here when no run was announced, because the substr below would otherwise start from
  // npos.
  ASSERT_NE(run_at, std::string::npos) << result.err;
  // The length is the colon's position less the start of "Run " and its four characters. With
  // run_at 50 and the colon at 59 that leaves 5, the length of "edr_1".
  std::string run = result.err.substr(run_at + 4, result.err.find(':', run_at) - run_at - 4);
  // This ID comes from the run's output, not from the scripted record, whose own ID is file_gone.
  // The error message has to name the one from the run.
  std::string file = EditRun(run)["output"]["editedFile"]["id"];
  EXPECT_TRUE(result.err.ends_with("Error: download filled PDF " + file + " of run " + run +
                                   ": download: storage returned 404 Not Found; fetch it again with 'korvel "
                                   "download " +
                                   run + " -O out.pdf'\n"))
      << result.err;
  // The old content must survive whole, so the target may not be opened for truncation before the
  // download has succeeded.
  EXPECT_EQ(ReadFile(Work("out.pdf")), "keep me");
  EXPECT_EQ(Entries(work_.path()), (std::set<std::string>{"form.pdf", "out.pdf"}));
}

TEST_F(EditCommandTest, ARunThatFillsNothingWarnsOrFailsWithAnOutputFile) {
  // Neither a schema nor instructions are given, so the run ends PROCESSED with no filled file.
  RunResult plain = Run({.args = {"edit", "form.pdf"}});
  ASSERT_EQ(plain.status, 0) << plain.err;
  std::string id = ViewedID(plain.out);
  // The summary shrinks to its first line; without a file there is no ID to show and no download
  // to suggest.
  EXPECT_EQ(plain.out, "✓ " + id + " (PROCESSED)\n");
  EXPECT_TRUE(plain.err.ends_with("Run " + id + ": PENDING\n" + Warning(id))) << plain.err;
  // With no flag the configuration still goes out, empty.
  EXPECT_EQ(LastBody("POST", "/edit_runs")["config"], json::object());

  // Standard output must parse as JSON on its own, so the warning has to stay on standard error in
  // this format too.
  RunResult as_json = Run({.args = {"edit", "form.pdf", "-o", "json"}});
  ASSERT_EQ(as_json.status, 0) << as_json.err;
  json printed = json::parse(as_json.out);
  EXPECT_EQ(printed["status"], "PROCESSED");
  EXPECT_TRUE(as_json.err.ends_with(Warning(printed["id"]))) << as_json.err;

  // Naming an output file turns the same run from a warning into a failure, because the requested
  // file cannot be delivered.
  RunResult to_file = Run({.args = {"edit", "form.pdf", "-O", "out.pdf"}});
  EXPECT_EQ(to_file.status, 1);
  EXPECT_EQ(to_file.out, "");
  EXPECT_EQ(to_file.err.find("warning:"), std::string::npos) << to_file.err;
  // The last "Error: " is taken so that progress lines before it do not matter. The ID is unknown
  // here, since standard output is empty, so the start is matched by pattern and the ending by the
  // next check.
  EXPECT_TRUE(MatchesLine(to_file.err.substr(to_file.err.rfind("Error: ")), "Error: run edr_{any}")) << to_file.err;
  EXPECT_TRUE(to_file.err.ends_with(" succeeded but output has no file id\n")) << to_file.err;
  EXPECT_EQ(Entries(work_.path()), std::set<std::string>{"form.pdf"});
}

TEST_F(EditCommandTest, EachFinalStatusEndsTheCommandItsWay) {
  struct Case {
    std::string final_status;
    std::vector<std::string> flags;
    int exit_status;
    std::string out;    // with %s for the run ID
    std::string error;  // the last line of standard error, with %s; "" when none
  };
  // A FAILED run gives the same text and status with or without -O. A CANCELLED run is no error by
  // itself, but with -O it exits 1 and prints no summary, because there is no file to write.
  const Case cases[] = {
      {"FAILED",
       {},
       1,
       "✗ %s (FAILED)\n  The document could not be processed.\n",
       "Error: run %s failed: PROCESSING_ERROR: The document could not be processed.\n"},
      {"FAILED",
       {"-O", "out.pdf"},
       1,
       "✗ %s (FAILED)\n  The document could not be processed.\n",
       "Error: run %s failed: PROCESSING_ERROR: The document could not be processed.\n"},
      {"CANCELLED", {}, 0, "○ %s (CANCELLED)\n", ""},
      {"CANCELLED", {"-O", "out.pdf"}, 1, "", "Error: run %s succeeded but output has no file id\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.final_status + " " + testing::PrintToString(c.flags));
    // The final status is set before the command starts, so the run created in this round is the
    // one that ends in it.
    service_->Settings(json({{"runFinalStatus", c.final_status}}).dump());
    std::vector<std::string> args = {"edit", "form.pdf", "--instructions", "name: Ada"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    RunResult result = Run({.args = args});
    EXPECT_EQ(result.status, c.exit_status) << result.err;
    // The ID is read from the progress line because one case leaves standard output empty. The
    // capital R matters: the error line has "run" in lower case and is not matched.
    std::string id = result.err.substr(result.err.find("Run ") + 4);
    id = id.substr(0, id.find(':'));
    // Replaces each %s with this round's ID, searching from the start again after a replacement;
    // this ends because an ID contains no %s.
    auto fill = [&id](std::string text) {
      for (auto at = text.find("%s"); at != std::string::npos; at = text.find("%s")) text.replace(at, 2, id);
      return text;
    };
    EXPECT_EQ(result.out, fill(c.out));
    // The error text follows the PENDING line directly. When c.error is empty, the check requires
    // PENDING to be the last line.
    EXPECT_TRUE(result.err.ends_with("Run " + id + ": PENDING\n" + fill(c.error))) << result.err;
    EXPECT_EQ(Entries(work_.path()), std::set<std::string>{"form.pdf"});
  }
}

TEST_F(EditCommandTest, WithoutWaitPrintsTheCreatedRunAndDownloadsNothing) {
  // The schema carries a value inside a property, so the comparison of the request below also
  // shows that such extra keys are passed on.
  WriteFile(Work("schema.json"),
            R"({"type":"object","properties":{"name":{"type":"string","korvel_edit:value":"Ada"}}})");
  RunResult result =
      Run({.args = {"edit", "form.pdf", "--schema", "schema.json", "--instructions", "dates as MM/DD",
                    "--schema-instructions", "skip the footer", "--advanced-options",
                    R"({"flattenPdf": false, "radioEnumsEnabled": true})", "--wait=false", "-O", "out.pdf"}});
  ASSERT_EQ(result.status, 0) << result.err;
  json printed = json::parse(result.out);
  // The run is still PROCESSING although one fetch would finish it, which shows that the printed
  // record is the create's own answer.
  EXPECT_EQ(printed["status"], "PROCESSING");
  EXPECT_EQ(Entries(work_.path()), (std::set<std::string>{"form.pdf", "schema.json"}));
  // Ties each flag to its key in the request: --schema-instructions becomes
  // schemaGenerationInstructions, and flattenPdf keeps an explicit false. The schema arrives as
  // parsed JSON, not as a file name. Comparing JSON values ignores key order and spacing.
  EXPECT_EQ(
      LastBody("POST", "/edit_runs")["config"],
      json::parse(R"({"schema": {"type":"object","properties":{"name":{"type":"string","korvel_edit:value":"Ada"}}},
                            "instructions": "dates as MM/DD", "schemaGenerationInstructions": "skip the footer",
                            "advancedOptions": {"flattenPdf": false, "radioEnumsEnabled": true}})"));
  // Nothing but the upload and the create.
  std::vector<std::string> calls;
  for (const json& request : testsupport::RequestLogJson(*service_)) {
    calls.push_back(request["method"].get<std::string>() + " " + request["path"].get<std::string>());
  }
  // The full ordered list is compared, so a fetch of the run or a file download would fail the
  // test.
  EXPECT_EQ(calls, (std::vector<std::string>{"POST /files/upload", "POST /edit_runs"}));
}

TEST_F(EditCommandTest, LocalChecksFailBeforeAnyUploadOrCreate) {
  struct Case {
    std::vector<std::string> args;
    std::string err_start;
  };
  // The --schema cases cover broken inline JSON, a file that does not exist and a schema of the
  // wrong type. The option cases give a string or a number where a boolean belongs. Where a
  // message goes on with detail from a parser or the system, only its start is fixed.
  const Case cases[] = {
      {{"edit", "form.pdf", "--schema", "{\"type\":"}, "Error: --schema: invalid JSON: "},
      {{"edit", "form.pdf", "--schema", "missing.json"}, "Error: --schema: "},
      {{"edit", "form.pdf", "--schema", R"({"type":"array","properties":{}})"}, "Error: --schema: "},
      {{"edit", "form.pdf", "--advanced-options", R"({"flattenPdf":"yes"})"}, "Error: --advanced-options: "},
      {{"edit", "form.pdf", "--instructions", "x", "-o", "XML"}, "Error: unknown output format \"XML\""},
      {{"edit", "form.pdf", "--jq", ".["}, "Error: parse --jq: "},
      {{"edit", "schema", "generate", "form.pdf", "--input-schema", "[1"}, "Error: --input-schema: invalid JSON: "},
      {{"edit", "schema", "generate", "form.pdf", "--advanced-options", R"({"nativeFieldsOnly":1})"},
       "Error: --advanced-options: "},
      {{"edit", "schema", "generate", "form.pdf", "--wait"}, "Error: unknown flag: --wait"},
      {{"edit"}, "Error: accepts 1 arg(s), received 0\n"},
      {{"edit", "templates", "get"}, "Error: accepts 1 arg(s), received 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    RunResult result = Run({.args = c.args});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with(c.err_start)) << result.err;
  }
  // Checked once after the loop, since the log gathers requests from all the cases; a failure
  // prints the log to show which call slipped through.
  EXPECT_TRUE(testsupport::RequestLogJson(*service_).empty()) << testsupport::RequestLogJson(*service_).dump();
}

TEST_F(EditCommandTest, ATerminalSummaryColoursTheIconAndDimsTheDownloadHint) {
  // stdout_tty makes standard output a terminal, the one difference from a plain run that brings
  // in the escape codes.
  RunResult result = Run({.args = {"edit", "form.pdf", "--instructions", "name: Ada"}, .stdout_tty = true});
  ASSERT_EQ(result.status, 0) << result.err;
  // ViewedID still works, because the colour codes around the icon contain no space.
  std::string id = ViewedID(result.out);
  std::string file_id = EditRun(id)["output"]["editedFile"]["id"];
  // Code 32 is green, 2 is dim and 0 resets. The ID and the file line stay plain, and the two
  // leading spaces of the hint lie outside the dimmed part.
  EXPECT_EQ(result.out, Lines({"\x1b[32m✓\x1b[0m " + id + " (PROCESSED)", "  Filled PDF: " + file_id,
                               "  \x1b[2mDownload:   korvel files download " + file_id + " -O filled.pdf\x1b[0m"}));
}

TEST_F(EditCommandTest, SchemaGeneratePrintsOnlyTheSchema) {
  // One label has no value and the other has one; both must become properties, and "Paris" must
  // not appear in the schema.
  WriteFile(Work("form.txt"), "Full Name: \nCity: Paris");
  RunResult plain = Run({.args = {"edit", "schema", "generate", "form.txt"}});
  ASSERT_EQ(plain.status, 0) << plain.err;
  const json detected = json::parse(R"({"type": "object", "properties": {
      "full_name": {"type": "string", "description": "Full Name", "korvel_edit:field_type": "text"},
      "city": {"type": "string", "description": "City", "korvel_edit:field_type": "text"}}})");
  EXPECT_EQ(json::parse(plain.out), detected);
  EXPECT_EQ(LastBody("POST", "/edit_schemas/generate")["config"], json::object());

  WriteFile(Work("base.json"), R"({"type": "object", "properties": {"zip": {"type": "string"}}, "required": ["zip"]})");
  RunResult seeded =
      Run({.args = {"edit", "schema", "generate", "form.txt", "--input-schema", "base.json", "--instructions",
                    "skip the signature block", "--advanced-options", R"({"tableParsingEnabled": true})"}});
  ASSERT_EQ(seeded.status, 0) << seeded.err;
  // The expected result is the detected schema plus what base.json adds: the zip property and the
  // required list.
  json merged = detected;
  merged["properties"]["zip"] = {{"type", "string"}};
  merged["required"] = {"zip"};
  // Only the schema: neither annotatedSchema nor mappingResult.
  EXPECT_EQ(json::parse(seeded.out), merged);
  // Shows that --input-schema is read from the file and sent as JSON under inputSchema, next to
  // the other two flags.
  EXPECT_EQ(LastBody("POST", "/edit_schemas/generate")["config"],
            json({{"inputSchema",
                   {{"type", "object"}, {"properties", {{"zip", {{"type", "string"}}}}}, {"required", {"zip"}}}},
                  {"instructions", "skip the signature block"},
                  {"advancedOptions", {{"tableParsingEnabled", true}}}}));

  // The printed schema, values added, is what --schema takes.
  json filled = detected;
  filled["properties"]["city"]["korvel_edit:value"] = "Lyon";
  WriteFile(Work("schema.json"), filled.dump());
  RunResult edit =
      Run({.args = {"edit", "form.txt", "--schema", "schema.json", "-o", "json", "--jq", ".output.filledValues"}});
  ASSERT_EQ(edit.status, 0) << edit.err;
  // Only city was given a value, so full_name must be absent from the filled values and not appear
  // as null or empty.
  EXPECT_EQ(json::parse(edit.out), json({{"city", "Lyon"}}));

  // The answer has status 200 but lacks `schema`. The command must fail on that and not print
  // annotatedSchema in its place.
  service_->Script("POST", "/edit_schemas/generate",
                   R"([{"status": 200, "body": {"annotatedSchema": {"type": "object", "properties": {}}}}])");
  RunResult missing = Run({.args = {"edit", "schema", "generate", "form.txt"}});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_TRUE(missing.err.ends_with("Error: generated edit schema response missing 'schema' field\n")) << missing.err;
}

TEST_F(EditCommandTest, TemplatesGetPrintsTheTemplateAsStored) {
  // The template refers to a stored file by ID, so the file has to be created first.
  std::string file = AddFile({{"name", "form.pdf"}, {"content", "%PDF-1.4"}})["id"];
  json made = json::parse(service_->AddEditTemplate(json({{"name", "W-9"},
                                                          {"description", "tax form"},
                                                          {"fileId", file},
                                                          {"config", {{"instructions", "name: Ada"}}},
                                                          {"schemaConfig", {{"instructions", "skip the signature"}}}})
                                                        .dump()));
  std::string id = made["id"];
  RunResult result = Run({.args = {"edit", "templates", "get", id}});
  ASSERT_EQ(result.status, 0) << result.err;
  // The record as the library writes it (date-times to the second): every member the service sent.
  json printed = json::parse(result.out);
  json stored = json::parse(service_->Api("GET", "/edit_templates/" + id).body);
  // Walks the members the service sent, so one dropped by the command is caught; an additional
  // printed member would not be.
  for (const auto& [key, value] : stored.items()) {
    SCOPED_TRACE(key);
    // Asserted before the lookup, because operator[] on a non-const JSON object inserts a null for
    // a missing key.
    ASSERT_TRUE(printed.contains(key));
    if (key == "createdAt" || key == "updatedAt") {
      // The first 19 characters run through the seconds; any fraction after them is cut and the Z
      // is put back.
      EXPECT_EQ(printed[key], value.get<std::string>().substr(0, 19) + "Z");
    } else if (key != "file") {
      EXPECT_EQ(printed[key], value);
    }
  }
  EXPECT_EQ(printed["file"]["id"], file);
  RunResult config = Run({.args = {"edit", "templates", "get", id, "--jq", ".config", "-o", "json"}});
  ASSERT_EQ(config.status, 0) << config.err;
  EXPECT_EQ(json::parse(config.out), json({{"instructions", "name: Ada"}}));

  RunResult unknown = Run({.args = {"edit", "templates", "get", "edt_missing"}});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.out, "");
  // Only this part of the message is fixed, so wording around it may change.
  EXPECT_NE(unknown.err.find("edit template edt_missing not found"), std::string::npos) << unknown.err;
}

}  // namespace
