// The batch commands and `batches`, run as the real binary against the local
// service: the inputs and the request each kind sends, the checks made before
// the first upload, the upload pool as the service sees it (workers at once,
// order of results, a failure or an interrupt stopping the rest), the views of
// a submitted batch, and following a batch to its end.

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>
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
using testsupport::WriteFile;

// Holds the helpers shared by the tests below: some write local inputs, some put files, workflows
// or batches into the service directly, and the rest read back what the service logged.
// AddWorkflow and ServiceBatch clear the request log after their own calls, so that a test
// counting requests sees those of the command and not of its preparation.
class BatchCommandTest : public testsupport::CommandTest {
 protected:
  // Local files named a.txt, b.txt, ... in the work folder; their names in order.
  std::vector<std::string> LocalFiles(std::size_t count) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) {
      // The letter cycles and the number counts the rounds: index 0 gives "a0.txt", 25 gives
      // "z0.txt" and 26 gives "a1.txt". Names therefore stay distinct beyond 26 files.
      std::string name = std::string(1, static_cast<char>('a' + i % 26)) + std::to_string(i / 26) + ".txt";
      // The content includes the name, so no two files are alike. A second call in the same test
      // writes the same names again.
      WriteFile(Work(name), "document " + name + "\n");
      names.push_back(name);
    }
    return names;
  }
  // Puts a file into the service without an upload by the command, so a test can pass its ID as an
  // input that needs none.
  std::string StoredFile(const std::string& name) { return AddFile({{"name", name}, {"content", "x"}})["id"]; }
  std::string AddWorkflow() {
    json steps = json::array({{{"type", "TRIGGER"}, {"name", "start"}}, {{"type", "PARSE"}, {"name", "read"}}});
    auto created = service_->Api("POST", "/workflows", json({{"name", "intake"}, {"steps", steps}}).dump());
    // Removes the creation request, which would otherwise count among the requests of the command
    // under test.
    service_->ClearRequestLog();
    return json::parse(created.body)["id"];
  }
  // The logged requests to a path (all methods).
  json Requests(const std::string& path) {
    json found = json::array();
    for (const json& request : testsupport::RequestLogJson(*service_)) {
      // Exact comparison: "/batch_runs" does not find "/batch_runs/{id}".
      if (request["path"] == path) found.push_back(request);
    }
    return found;
  }
  json Body(const json& request) {
    const json& body = request["body"];
    // A body logged as text is parsed first, so tests compare JSON values and do not depend on
    // spacing or key order.
    return body.is_string() ? json::parse(body.get<std::string>()) : body;
  }
  // The body of the one batch request the service received at `path`.
  json BatchBody(const std::string& path) {
    json requests = Requests(path);
    // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns one. The next line then gives null instead of reading a request that
    // is not there.
    EXPECT_EQ(requests.size(), 1u) << requests.dump();
    return requests.empty() ? json() : Body(requests[0]);
  }
  // The stored name of a file ID, as the service keeps it.
  std::string NameOf(const std::string& file_id) {
    // Upload IDs are chosen by the service, so a test finds out which file is behind one by asking
    // for its name.
    return json::parse(service_->Api("GET", "/files/" + file_id).body)["name"];
  }
  // Without an argument this reads the upload figures, such as the peak; the calls with a JSON
  // argument set how uploads behave.
  json Uploads() { return json::parse(service_->Uploads()); }
  // The batch ID of the view's first line: "<icon> <id> (...".
  static std::string ViewedID(const std::string& out) {
    // Searches for the space instead of skipping a fixed length, as the icon takes several bytes
    // in UTF-8. From "⋯ bpr_1 (PENDING, 5 runs)" the result is "bpr_1". With no space at all, find
    // gives npos, start wraps to 0 and the whole text is returned, which then fails the prefix
    // check of the caller with the output shown.
    std::size_t start = out.find(' ') + 1;
    return out.substr(start, out.find(" (") - start);
  }
  static std::string ProcessorView(const std::string& icon, const std::string& id, const std::string& status,
                                   int runs) {
    // The count is turned into text first, since adding an int to a string would append one
    // character with that code. One run reads " run)", any other number " runs)".
    return Lines({fmt(icon, " ", id, " (", status, ", ", std::to_string(runs), runs == 1 ? " run)" : " runs)"),
                  "  Watch:   korvel batches watch " + id, "  Results: korvel runs list --type <type> --batch " + id});
  }
  template <class... T>
  static std::string fmt(const T&... parts) {
    std::string text;
    ((text += parts), ...);
    return text;
  }
  // A processor batch made directly in the service; its ID.
  std::string ServiceBatch(int inputs) {
    json items = json::array();
    // URL inputs need no stored files, so a batch of any size can be made with one request.
    for (int i = 0; i < inputs; ++i) items.push_back({{"file", {{"url", "https://x.example/" + std::to_string(i)}}}});
    auto created =
        service_->Api("POST", "/extract_runs/batch", json({{"extractor", {{"id", "ex_1"}}}, {"inputs", items}}).dump());
    // The watch and get tests count requests, so the creation must not stay in the log.
    service_->ClearRequestLog();
    return json::parse(created.body)["id"];
  }
};

// Mixes local files with an ID and a URL and slows one upload, so the uploads end in another order
// than they were given. The request must still list the five inputs as on the command line.
TEST_F(BatchCommandTest, ResultsKeepTheInputOrderWhateverOrderTheUploadsEndIn) {
  std::vector<std::string> names = LocalFiles(3);
  std::string stored = StoredFile("kept.pdf");
  // The first upload to arrive is answered last.
  service_->Script("POST", "/files/upload", R"([{"delayMs": 600}])");
  // The stored file and the URL stand between the local files on purpose: adding finished uploads
  // after the ready inputs would put them in the wrong places.
  RunResult result = Run({.args = {"extract", "batch", names[0], stored, names[1], "https://x.example/u.pdf", names[2],
                                   "--using", "ex_abc"}});
  ASSERT_EQ(result.status, 0) << result.err;
  json body = BatchBody("/extract_runs/batch");
  // Stops the test on a wrong count, because the checks below read positions 0 to 4.
  ASSERT_EQ(body["inputs"].size(), 5u) << body.dump();
  const json& inputs = body["inputs"];
  EXPECT_EQ(NameOf(inputs[0]["file"]["id"]), names[0]);
  EXPECT_EQ(inputs[1]["file"], json({{"id", stored}}));
  EXPECT_EQ(NameOf(inputs[2]["file"]["id"]), names[1]);
  EXPECT_EQ(inputs[3]["file"], json({{"url", "https://x.example/u.pdf"}}));
  EXPECT_EQ(NameOf(inputs[4]["file"]["id"]), names[2]);
  EXPECT_EQ(body["extractor"], json({{"id", "ex_abc"}}));
  // No --priority was given, so the field has to be absent and not sent with a default.
  EXPECT_FALSE(body.contains("priority"));
  // Only the local files were uploaded.
  EXPECT_EQ(Requests("/files/upload").size(), 3u);

  std::string id = ViewedID(result.out);
  EXPECT_TRUE(id.starts_with("bpr_")) << result.out;
  EXPECT_EQ(result.out, ProcessorView("⋯", id, "PENDING", 5));
  // Whole progress lines, one pair per upload, in any order.
  std::vector<std::string> lines = SplitLines(result.err);
  // Three uploads with two lines each. The ready ID and the URL print nothing.
  ASSERT_EQ(lines.size(), 6u) << result.err;
  // Workers print independently, so the lines are sorted into two groups and compared without
  // order. A multiset keeps duplicates, so a line printed twice is noticed.
  std::multiset<std::string> uploading, uploaded;
  for (const std::string& line : lines) {
    if (line.starts_with("Uploading ")) {
      uploading.insert(line);
    } else {
      EXPECT_TRUE(MatchesLine(line, "Uploaded as file_{any}")) << line;
      uploaded.insert(line);
    }
  }
  EXPECT_EQ(uploading,
            (std::multiset<std::string>{"Uploading a0.txt...", "Uploading b0.txt...", "Uploading c0.txt..."}));
  EXPECT_EQ(uploaded.size(), 3u);
}

// Runs each kind of batch with various flags and compares the whole request body, so a missing
// field fails and so does one too many. All inputs are IDs or URLs, which keeps uploads out of the
// picture.
TEST_F(BatchCommandTest, EachKindSendsItsBatchRequest) {
  std::string a = StoredFile("a.pdf");
  std::string b = StoredFile("b.pdf");
  std::string workflow = AddWorkflow();
  const json fa = {{"id", a}}, fb = {{"id", b}};
  // What the first case must send for --metadata k=v=w and --tag x,y: the pair is split at its
  // first equals sign, leaving "v=w" as the value, and the tags become an array under a key of
  // their own.
  const json tags = {{"k", "v=w"}, {"korvel:usage_tags", {"x", "y"}}};
  // In the braces of nlohmann::json, a list made up only of pairs that begin with a string becomes
  // an object, any other list an array. So {{{"file", fa}}} is an array holding one object;
  // dropping a pair of braces changes the type of the value.
  struct Case {
    std::vector<std::string> args;
    std::string path;
    json want;
  };
  // Besides the plain fields, the cases fix some rules: metadata, tags, secrets and the URL
  // password are repeated on each input; a priority of -1 or 0 is left out; of two secrets with
  // the same key the later one wins, so API is "2"; parse sends the target markdown when no flag
  // names one.
  const Case cases[] = {
      {{"extract", "batch", a, b, "--using", "ex_abc", "--version", "2.0", "--patch",
        R"({"extractionRules": "totals"})", "--priority", "7", "--metadata", "k=v=w", "--tag", "x,y"},
       "/extract_runs/batch",
       {{"extractor", {{"id", "ex_abc"}, {"version", "2.0"}, {"overrideConfig", {{"extractionRules", "totals"}}}}},
        {"inputs", {{{"file", fa}, {"metadata", tags}}, {{"file", fb}, {"metadata", tags}}}},
        {"priority", 7}}},
      {{"extract", "batch", a, "--using", "ex_abc", "--priority", "-1"},
       "/extract_runs/batch",
       {{"extractor", {{"id", "ex_abc"}}}, {"inputs", {{{"file", fa}}}}}},
      {{"classify", "batch", a, "https://x.example/p.pdf", "--using", "cl_abc", "--version", "draft"},
       "/classify_runs/batch",
       {{"classifier", {{"id", "cl_abc"}, {"version", "draft"}}},
        {"inputs", {{{"file", fa}}, {{"file", {{"url", "https://x.example/p.pdf"}}}}}}}},
      {{"split", "batch", "https://x.example/1.pdf", "https://x.example/2.pdf", "--using", "spl_abc", "--password",
        "pw", "--patch", R"({"splitRules": "one per page"})", "--tag", "t"},
       "/split_runs/batch",
       {{"splitter", {{"id", "spl_abc"}, {"overrideConfig", {{"splitRules", "one per page"}}}}},
        {"inputs",
         {{{"file", {{"url", "https://x.example/1.pdf"}, {"settings", {{"password", "pw"}}}}},
           {"metadata", {{"korvel:usage_tags", {"t"}}}}},
          {{"file", {{"url", "https://x.example/2.pdf"}, {"settings", {{"password", "pw"}}}}},
           {"metadata", {{"korvel:usage_tags", {"t"}}}}}}}}},
      {{"parse", "batch", a, b, "--target", "spatial", "--chunk-strategy", "page", "--engine", "parse_light",
        "--priority", "3", "--metadata", "team=ops"},
       "/parse_runs/batch",
       {{"inputs", {{{"file", fa}, {"metadata", {{"team", "ops"}}}}, {{"file", fb}, {"metadata", {{"team", "ops"}}}}}},
        {"config", {{"target", "spatial"}, {"chunkingStrategy", {{"type", "page"}}}, {"engine", "parse_light"}}},
        {"priority", 3}}},
      {{"parse", "batch", a},
       "/parse_runs/batch",
       {{"inputs", {{{"file", fa}}}}, {"config", {{"target", "markdown"}}}}},
      {{"run", "batch", a, b, "--using", workflow, "--version", "draft", "--secret", "API=1", "--secret", "B=x=y",
        "--secret", "API=2"},
       "/workflow_runs/batch",
       {{"workflow", {{"id", workflow}, {"version", "draft"}}},
        {"inputs",
         {{{"file", fa}, {"secrets", {{"API", "2"}, {"B", "x=y"}}}},
          {{"file", fb}, {"secrets", {{"API", "2"}, {"B", "x=y"}}}}}}}},
      {{"run", "batch", a, "--using", workflow, "--priority", "0"},
       "/workflow_runs/batch",
       {{"workflow", {{"id", workflow}}}, {"inputs", {{{"file", fa}}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    RunResult result = Run({.args = c.args});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(BatchBody(c.path), c.want);
    // Nothing was uploaded: file IDs and URLs are sent as they are.
    EXPECT_EQ(Requests("/files/upload").size(), 0u);
    // Progress lines belong to uploads, so with none the error stream stays empty.
    EXPECT_EQ(result.err, "");
    // Several cases post to the same path and BatchBody expects exactly one request there, so each
    // case needs an empty log.
    service_->ClearRequestLog();
  }
}

// Feeds the same three entries through a list file and through standard input, after one input
// given as an argument, and expects the same batch both times.
TEST_F(BatchCommandTest, InputsComeFromArgumentsAndTheListFile) {
  std::vector<std::string> names = LocalFiles(2);
  std::string stored = StoredFile("s.pdf");
  // The list has Windows line ends, a blank line and no line break after its last entry. None of
  // these may add an input, lose one or leave a carriage return in a name.
  WriteFile(Work("list.txt"), names[1] + "\r\n\r\n" + stored + "\r\nhttps://x.example/l.pdf");
  struct Case {
    std::vector<std::string> args;
    std::string stdin_data;
  };
  const Case cases[] = {
      {{"extract", "batch", names[0], "--files-from", "list.txt", "--using", "ex_1"}, ""},
      {{"extract", "batch", names[0], "--files-from", "-", "--using", "ex_1"},
       names[1] + "\n\n" + stored + "\nhttps://x.example/l.pdf\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    RunResult result = Run({.args = c.args, .stdin_data = c.stdin_data});
    ASSERT_EQ(result.status, 0) << result.err;
    json inputs = BatchBody("/extract_runs/batch")["inputs"];
    // One argument plus three list entries; the blank line does not count. The argument comes
    // first.
    ASSERT_EQ(inputs.size(), 4u) << inputs.dump();
    EXPECT_EQ(NameOf(inputs[0]["file"]["id"]), names[0]);
    EXPECT_EQ(NameOf(inputs[1]["file"]["id"]), names[1]);
    EXPECT_EQ(inputs[2]["file"], json({{"id", stored}}));
    EXPECT_EQ(inputs[3]["file"], json({{"url", "https://x.example/l.pdf"}}));
    service_->ClearRequestLog();
  }

  // A thousand inputs are one batch.
  std::string thousand;
  // Exactly the largest batch allowed; the next test shows that 1001 inputs are refused.
  for (int i = 0; i < 1000; ++i) thousand += "https://x.example/doc" + std::to_string(i) + ".pdf\n";
  WriteFile(Work("thousand.txt"), thousand);
  RunResult result = Run({.args = {"parse", "batch", "--files-from", "thousand.txt", "-o", "json"}});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(json::parse(result.out)["runCount"], 1000);
  json inputs = BatchBody("/parse_runs/batch")["inputs"];
  ASSERT_EQ(inputs.size(), 1000u);
  // Counting starts at 0, so the last of the thousand is doc999. Finding it at the last position
  // shows the list was neither cut nor shifted.
  EXPECT_EQ(inputs[999]["file"], json({{"url", "https://x.example/doc999.pdf"}}));
}

// Whatever can be checked without the service is, before the first upload:
// a refused command leaves nothing on the service.
TEST_F(BatchCommandTest, LocalChecksRunBeforeAnyRequest) {
  std::vector<std::string> names = LocalFiles(2);
  // A real folder, for the case in which an input exists but is not a file.
  ASSERT_EQ(mkdir(Work("folder").c_str(), 0700), 0);
  std::string many;
  // One more than the maximum of 1000, the smallest list that must be refused.
  for (int i = 0; i < 1001; ++i) many += "https://x.example/" + std::to_string(i) + "\n";
  WriteFile(Work("many.txt"), many);
  WriteFile(Work("long.txt"), names[0] + "\n" + std::string(70000, 'x') + "\n");
  const std::string a = names[0], b = names[1];
  // Shared by the extract and run cases. It ends in a line break, which those cases cut off
  // because their patterns leave it out.
  const std::string no_such =
      "Error: input \"missing.txt\" is not a local file, file_id, or URL: stat missing.txt: No such file or directory "
      "(valid forms: a local path, a file_xxx ID, or an https:// URL)\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;  // a MatchesLine pattern for the whole of standard error, without its line break
    std::string stdin_data;
  };
  // Many cases name valid local files next to the faulty part, so a check made too late would show
  // up as an upload in the log. The metadata message repeats the text it refuses, whereas the one
  // for --secret gives only the entry's position, so the value is not printed.
  const Case cases[] = {
      {{"extract", "batch", a, b, "missing.txt", "--using", "ex_1"}, no_such.substr(0, no_such.size() - 1)},
      {{"run", "batch", a, "missing.txt", "--using", "workflow_1"}, no_such.substr(0, no_such.size() - 1)},
      {{"extract", "batch", a, "folder", "--using", "ex_1"}, "Error: read folder: Is a directory"},
      {{"extract", "batch", a, "-", "--using", "ex_1"},
       "Error: stdin (-) is not supported; save the input to a file first (the service infers the content type from "
       "the file name's suffix)"},
      {{"split", "batch", "https://x.example/a.pdf", a, "--using", "spl_1", "--password", "pw"},
       "Error: --password is only honored for URL inputs; the API has no way to attach a password to uploaded files "
       "or file IDs (decrypt the PDF locally first if you need to upload)"},
      {{"extract", "batch", a, b, "--using", "ex_1", "--metadata", "novalue"},
       "Error: invalid --metadata \"novalue\" (want key=value)"},
      {{"parse", "batch", a, b, "--metadata", "=v"}, "Error: invalid --metadata \"=v\" (want key=value)"},
      {{"classify", "batch", a, "--using", "cl_1", "--patch", "{not json"}, "Error: --patch: invalid JSON: {any}"},
      {{"extract", "batch", a, "--using", "ex_1", "--patch", "missing.json"},
       "Error: --patch: open missing.json: {any}"},
      {{"parse", "batch", a, "--chunk-strategy", "Page"},
       "Error: unknown --chunk-strategy \"Page\" (want page|document|section|none)"},
      {{"parse", "batch", a, "--block-options", "[1"}, "Error: --block-options: invalid JSON: {any}"},
      {{"run", "batch", a, "--using", "workflow_1", "--secret", "API=1", "--secret", "oops"},
       "Error: invalid --secret (entry 2 of 2): want key=value"},
      {{"run", "batch", a, "--using", "workflow_1", "--priority", "-1"},
       "Error: workflow batch does not accept --priority (server schema does not include it)"},
      {{"run", "batch", a, "--using", "workflow_1", "--tag", "x"},
       "Error: workflow batch does not accept top-level --metadata/--tag (server schema only allows per-input "
       "metadata)"},
      {{"run", "batch", a, "--using", "workflow_1", "--metadata", "bad"},
       "Error: invalid --metadata \"bad\" (want key=value)"},
      {{"extract", "batch", a, "--using", "ex_1", "-o", "xml"},
       "Error: unknown output format \"xml\" (want one of: json, yaml, raw, id, table, markdown)"},
      {{"extract", "batch", a, "--using", "ex_1", "--jq", ".["}, "Error: {any}"},
      {{"extract", "batch", "--using", "ex_1"},
       "Error: no inputs provided (pass file paths/URLs/file_ids as args, or use --files-from)"},
      {{"extract", "batch", a, "--files-from", "many.txt", "--using", "ex_1"},
       "Error: too many inputs (1001 or more); maximum is 1000 per batch"},
      {{"parse", "batch", "--files-from", "long.txt"},
       "Error: read --files-from: line 2 is too long (65536 bytes or more)"},
      {{"parse", "batch", "--files-from", "nolist.txt"},
       "Error: read --files-from: open nolist.txt: No such file or directory"},
      {{"extract", "batch", "--files-from", "-", "--patch", "-", "--using", "ex_1"},
       "Error: --files-from and --patch both read standard input (-); only one flag can read it, so give the other a "
       "file",
       "a0.txt\n"},
      {{"parse", "batch", "--files-from", "-", "--advanced-options", "-"},
       "Error: --files-from and --advanced-options both read standard input (-); only one flag can read it, so give "
       "the other a file",
       "a0.txt\n"},
      {{"extract", "batch", a}, "Error: required flag(s) \"using\" not set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    RunResult result = Run({.args = c.args, .stdin_data = c.stdin_data});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(result.out, "");
    // The last character is cut off for the comparison below, so it must be the line break and not
    // part of the message.
    ASSERT_TRUE(result.err.ends_with("\n")) << result.err;
    EXPECT_TRUE(MatchesLine(result.err.substr(0, result.err.size() - 1), c.err)) << result.err;
    // Holds for requests of any kind, not only uploads. As the log must be empty after each case,
    // it needs no clearing in between.
    EXPECT_EQ(testsupport::RequestLogJson(*service_).size(), 0u) << testsupport::RequestLogJson(*service_).dump();
  }
}

// Measures from the service's side how many uploads were open at once, for the default and for
// several values of --upload-concurrency.
TEST_F(BatchCommandTest, TheServiceSeesAtMostTheWorkersAsked) {
  // A quarter of a second per upload keeps each one open long enough to overlap with the others.
  service_->Uploads(R"({"delayMs": 250})");
  struct Case {
    std::size_t files;
    std::vector<std::string> flags;
    // The upper limit: the smaller of the number of files and the number of workers.
    int peak;
  };
  // The default is 5 workers, and 0 or a negative number falls back to it. Three files need no
  // more than 3 workers, and asking for 10 with four files gives at most 4 uploads at once.
  const Case cases[] = {
      {7, {}, 5},
      {3, {}, 3},
      {7, {"--upload-concurrency", "3"}, 3},
      {6, {"--upload-concurrency", "0"}, 5},
      {6, {"--upload-concurrency", "-2"}, 5},
      {3, {"--upload-concurrency", "1"}, 1},
      {4, {"--upload-concurrency", "10"}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.files << " files " << testing::PrintToString(c.flags));
    std::vector<std::string> args = {"extract", "batch", "--using", "ex_1", "-o", "json"};
    std::vector<std::string> names = LocalFiles(c.files);
    args.insert(args.end(), names.begin(), names.end());
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    service_->Uploads(R"({"delayMs": 250})");
    RunResult result = Run({.args = args});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(json::parse(result.out)["runCount"], static_cast<int>(c.files));
    // Never more at once than the workers asked; that they all run at once is
    // the pool's own test (a loaded machine may start one after another ends).
    const int peak = Uploads()["peak"];
    // The peak has to be that of this run alone: a 5 left over from the first case would fail here
    // in the second, whose limit is 3.
    EXPECT_LE(peak, c.peak);
    // Asks for some overlap without relying on the machine's speed: a limit of 5 needs a peak of
    // only 2 or more, while a limit of 1 needs exactly 1.
    EXPECT_GE(peak, std::min(c.peak, 2));
    json uploads = Requests("/files/upload");
    ASSERT_EQ(uploads.size(), c.files);
    // The workers reuse their connections: no more of them than uploads at once.
    std::set<int> ports;
    // Connections open at the same time from one host to one service have different client ports,
    // so the distinct ports stand for the connections used. Seven files with three workers may
    // show three at most.
    for (const json& upload : uploads) ports.insert(upload["remotePort"].get<int>());
    EXPECT_LE(ports.size(), static_cast<std::size_t>(c.peak));
    service_->ClearRequestLog();
  }
}

// Ends with its line break, so the tests can join it directly to the line that must follow, be it
// "Error: " or "Cancelled.".
const std::string kUploadsMayBeStored =
    "note: uploads under way when the batch stopped may be stored; list them with 'korvel files list'\n";

// One upload is refused while the others hang. The command must report the refusal, cut off the
// rest and send no batch request.
TEST_F(BatchCommandTest, AFailedUploadStopsTheOthersAndSubmitsNothing) {
  // Every upload but the scripted one would take a minute: the command ends
  // long before, so the others are still unanswered when it has exited.
  struct Case {
    std::size_t files;
    std::string workers;
    // Equal to the number of workers. With 8 files and 2 workers, two uploads may have begun, and
    // the six still waiting must not start after the failure.
    std::size_t most_uploads;  // started before the failure stopped the rest
  };
  for (const Case& c : {Case{5, "5", 5}, Case{8, "2", 2}}) {
    SCOPED_TRACE(c.workers + " workers");
    // Both rounds count uploads from the log, so the second must not find entries of the first.
    service_->Reset();
    service_->Uploads(R"({"delayMs": 60000})");
    // The script has a single entry, so one upload is refused and the others fall under the
    // one-minute delay set above.
    service_->Script("POST", "/files/upload", R"([{"status": 400, "body": {"code": "INVALID_FILE",
        "message": "the file is not a document", "retryable": false, "requestId": "req_x"}}])");
    std::vector<std::string> args = {"extract", "batch", "--using", "ex_1", "--upload-concurrency", c.workers};
    std::vector<std::string> names = LocalFiles(c.files);
    args.insert(args.end(), names.begin(), names.end());
    RunResult result = Run({.args = args});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(result.out, "");
    // The service's own message has to reach the user.
    EXPECT_NE(result.err.find("the file is not a document"), std::string::npos) << result.err;
    // One closing line before the Error block: the uploads cut off may be stored.
    EXPECT_NE(result.err.find(kUploadsMayBeStored + "Error: "), std::string::npos) << result.err;
    EXPECT_EQ(Requests("/extract_runs/batch").size(), 0u);
    json uploads = Requests("/files/upload");
    // A range and not a fixed number, because the refusal may arrive before every worker has begun
    // its upload.
    EXPECT_GE(uploads.size(), 1u);
    EXPECT_LE(uploads.size(), c.most_uploads);
    int refused = 0;
    for (const json& upload : uploads) {
      // The comparison adds 1 for a refused upload and 0 for another. A status of 0 in the log
      // stands for a request that got no answer.
      refused += upload["status"] == 400;
      // The others were cut off, not waited for.
      EXPECT_TRUE(upload["status"] == 400 || upload["status"] == 0) << upload.dump();
    }
    EXPECT_EQ(refused, 1);
  }
}

// An upload whose connection drops after the service read it may have been
// stored: it is never sent again, on a fresh connection or on the one the
// batch's earlier uploads warmed, and nothing is submitted.
TEST_F(BatchCommandTest, AnUploadWhoseConnectionDropsIsSentOnceAndStopsTheBatch) {
  // Each case drops the connection at a different upload: the very first, or the second, after an
  // ordinary answer to the first.
  struct Case {
    std::string label;
    std::string script;
    std::size_t uploads;  // logged; the last is the dropped one
  };
  // A script entry serves one upload. The second script answers the first upload after a
  // millisecond and closes on the next one, so two of the three files are logged and the third is
  // never started.
  const Case cases[] = {
      {"fresh connection", R"([{"close": true}])", 1},
      {"reused connection", R"([{"delayMs": 1}, {"close": true}])", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    service_->Reset();
    service_->Script("POST", "/files/upload", c.script);
    // A single worker sends the uploads one after another, so it is certain which of them meets
    // the closing entry.
    std::vector<std::string> args = {"extract", "batch", "--using", "ex_1", "--upload-concurrency", "1"};
    std::vector<std::string> names = LocalFiles(3);
    args.insert(args.end(), names.begin(), names.end());
    RunResult result = Run({.args = args});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    // The expected text stops right after the address, before the cause of the failure, whose
    // wording the test leaves open.
    const std::string block =
        kUploadsMayBeStored +
        "Error: could not reach the Korvel API\n"
        "       check your network connection, the region (--region, KORVEL_REGION or the config file's region) and "
        "the base URL (KORVEL_BASE_URL or the config file's baseUrl), and whether the API is reachable\n"
        "       the request was sent: the file may have been created; look with 'korvel files list' before "
        "retrying\n"
        "       detail: Post \"" +
        service_->BaseUrl() + "/files/upload\": ";
    EXPECT_NE(result.err.find(block), std::string::npos) << result.err;
    EXPECT_EQ(Requests("/extract_runs/batch").size(), 0u);
    json uploads = Requests("/files/upload");
    // An upload sent again would add an entry to the log: 2 instead of 1 in the first case, or 3
    // instead of 2 in the second.
    ASSERT_EQ(uploads.size(), c.uploads) << uploads.dump();
    EXPECT_EQ(uploads.back()["status"], 0);
    // In the second case this proves that the dropped upload used the connection of the one
    // before. In the first case both ends of the list are the same entry, so it holds by itself.
    EXPECT_EQ(uploads.front()["remotePort"], uploads.back()["remotePort"]);
  }
}

// Interrupts the command while its uploads hang for a minute, and expects it to end without
// waiting for them and without a batch request.
TEST_F(BatchCommandTest, InterruptDuringUploadsEndsAtOnceWithoutSubmitting) {
  service_->Uploads(R"({"delayMs": 60000})");
  std::vector<std::string> args = {"extract", "batch", "--using", "ex_1"};
  std::vector<std::string> names = LocalFiles(4);
  args.insert(args.end(), names.begin(), names.end());
  // The signal goes out when the first "Uploading " appears on the error stream, so uploads are
  // under way by then and no fixed wait is needed.
  RunResult result = Run({.args = args, .signal_on_stderr = "Uploading "});
  // The shell convention for an interrupt: 128 plus signal number 2.
  EXPECT_EQ(result.status, 130) << result.err;
  EXPECT_EQ(result.out, "");
  // Only the end is compared, as the number of progress lines before it depends on how many
  // uploads had begun.
  EXPECT_TRUE(result.err.ends_with(kUploadsMayBeStored + "Cancelled.\n")) << result.err;
  EXPECT_EQ(Requests("/extract_runs/batch").size(), 0u);
  // The log may hold fewer than four uploads at this point, but none that is there may have been
  // answered.
  for (const json& upload : Requests("/files/upload")) EXPECT_EQ(upload["status"], 0) << upload.dump();
}

// Checks what is printed after a submission: the workflow view, the processor view in colour, and
// the record in its structured forms.
TEST_F(BatchCommandTest, SubmittedViewsAndStructuredOutput) {
  std::string a = StoredFile("a.pdf");
  std::string workflow = AddWorkflow();
  // The workflow view counts the inputs submitted.
  for (int count : {1, 2}) {
    std::vector<std::string> args = {"run", "batch", "--using", workflow};
    // The same ID given twice makes two inputs, so they are not merged and the view counts 2 runs.
    for (int i = 0; i < count; ++i) args.push_back(a);
    RunResult result = Run({.args = args});
    ASSERT_EQ(result.status, 0) << result.err;
    std::string id = ViewedID(result.out);
    // Workflow batches have IDs of their own kind, "batch_" where extraction batches have "bpr_".
    // The batches commands tell them apart by this prefix.
    EXPECT_TRUE(id.starts_with("batch_")) << result.out;
    EXPECT_EQ(result.out,
              Lines({"⋯ " + id + (count == 1 ? " (1 run submitted)" : " (2 runs submitted)"),
                     "  Track:   korvel runs list --type workflow --batch " + id + " --all",
                     "  Note:    workflow batches do not support 'korvel batches watch'; use the list command above"}));
  }
  // On a colour terminal the glyph and the hint lines are coloured.
  RunResult tty = Run({.args = {"extract", "batch", a, "--using", "ex_1"}, .stdout_tty = true});
  ASSERT_EQ(tty.status, 0) << tty.err;
  // This also works on coloured output: the colour codes contain no space, so the first space is
  // still the one after the icon.
  const std::string id = ViewedID(tty.out);
  EXPECT_TRUE(id.starts_with("bpr_")) << tty.out;
  // Code 36 is cyan, 2 is dim and 0 resets. The indent of the hint lines stays outside the dimmed
  // part.
  EXPECT_EQ(tty.out, Lines({"\x1b[36m⋯\x1b[0m " + id + " (PENDING, 1 run)",
                            "  \x1b[2mWatch:   korvel batches watch " + id + "\x1b[0m",
                            "  \x1b[2mResults: korvel runs list --type <type> --batch " + id + "\x1b[0m"}));

  // --output and --jq each switch to the record.
  struct Case {
    std::vector<std::string> args;
    std::string want;  // a MatchesLine pattern of the one line printed
  };
  // With --jq a string is printed as JSON, so the batchId pattern starts with a quote and {any}
  // takes in the closing one. The parse case shows a third ID prefix, "bpar_".
  const Case cases[] = {
      {{"extract", "batch", a, "--using", "ex_1", "-o", "yaml"}, "createdAt: {any}"},
      {{"extract", "batch", a, a, "--using", "ex_1", "--jq", ".runCount"}, "2"},
      {{"parse", "batch", a, "-o", "id"}, "bpar_{any}"},
      {{"run", "batch", a, "--using", workflow, "--jq", ".batchId"}, "\"batch_{any}"},
      {{"run", "batch", a, "--using", workflow, "-o", "yaml"}, "batchId: batch_{any}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    RunResult result = Run({.args = c.args});
    ASSERT_EQ(result.status, 0) << result.err;
    // Only the first line is compared, as YAML prints the record over several. The call to at(0)
    // throws if nothing was printed, where an unchecked index would be undefined.
    EXPECT_TRUE(MatchesLine(SplitLines(result.out).at(0), c.want)) << result.out;
  }
  RunResult as_json = Run({.args = {"extract", "batch", a, "--using", "ex_1", "-o", "json"}});
  ASSERT_EQ(as_json.status, 0) << as_json.err;
  json record = json::parse(as_json.out);
  EXPECT_EQ(record["object"], "batch_run");
  EXPECT_EQ(record["status"], "PENDING");
  EXPECT_EQ(record["runCount"], 1);
  EXPECT_TRUE(record["id"].get<std::string>().starts_with("bpr_"));
  EXPECT_TRUE(record.contains("createdAt"));
}

// Covers reading a batch by ID, the IDs refused without asking the service, and the errors for a
// wrong number of arguments.
TEST_F(BatchCommandTest, BatchesGetShowsProcessorAndParseBatches) {
  std::string id = ServiceBatch(2);
  RunResult got = Run({.args = {"batches", "get", id}});
  ASSERT_EQ(got.status, 0) << got.err;
  json batch = json::parse(got.out);
  EXPECT_EQ(batch["id"], id);
  EXPECT_EQ(batch["runCount"], 2);
  // One lookup is enough for get; it does not poll.
  EXPECT_EQ(Requests("/batch_runs/" + id).size(), 1u);
  RunResult filtered = Run({.args = {"batches", "get", id, "--jq", ".runCount"}});
  ASSERT_EQ(filtered.status, 0) << filtered.err;
  EXPECT_EQ(filtered.out, "2\n");
  service_->ClearRequestLog();

  struct Case {
    std::vector<std::string> args;
    std::string err;
    // Requests expected in the log. Zero shows that the command refused the ID or the arguments on
    // its own.
    std::size_t requests;
  };
  // The same refusal appears in both commands, but watch first prints its progress line, with "?"
  // for a status it does not know yet, and puts "wait:" before the message.
  const Case cases[] = {
      {{"batches", "get", "batch_abc"},
       "Error: workflow batches (batch_*) cannot be retrieved via /batch_runs/{id}; use 'korvel runs list --type "
       "workflow --batch <id>' to track progress\n",
       0},
      {{"batches", "watch", "batch_abc"},
       "Batch batch_abc: ?\nError: wait: workflow batches (batch_*) cannot be retrieved via /batch_runs/{id}; use "
       "'korvel runs list --type workflow --batch <id>' to track progress\n",
       0},
      {{"batches", "get"}, "Error: accepts 1 arg(s), received 0\n", 0},
      {{"batches", "get", "a", "b"}, "Error: accepts 1 arg(s), received 2\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    RunResult result = Run({.args = c.args});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(testsupport::RequestLogJson(*service_).size(), c.requests);
  }
  // An ID of no known kind is the service's to refuse.
  RunResult unknown = Run({.args = {"batches", "get", "xyz_1"}});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.err.find("batch run xyz_1 not found"), std::string::npos) << unknown.err;
  // The request was really made, so the message comes from the service's answer and not from a
  // check of the prefix.
  EXPECT_EQ(Requests("/batch_runs/xyz_1").size(), 1u);
}

// Follows batches to each final status, then checks polling, the structured forms and the timeout.
TEST_F(BatchCommandTest, BatchesWatchFollowsTheBatchToItsEnd) {
  struct Case {
    std::string final_status;
    // Whether --exit-status is passed. Without it, a batch that failed or was cancelled still ends
    // the command with 0.
    bool exit_status;
    int status;
    std::string icon;
    std::string error;  // with the batch ID for {id}
  };
  // With --exit-status only FAILED and CANCELLED lead to exit code 1 and an error line. REJECTED
  // has the same icon as FAILED but exits with 0, and so does NEEDS_REVIEW.
  const Case cases[] = {
      {"PROCESSED", true, 0, "✓", ""},
      {"FAILED", false, 0, "✗", ""},
      {"FAILED", true, 1, "✗", "Error: batch {id} failed\n"},
      {"CANCELLED", false, 0, "○", ""},
      {"CANCELLED", true, 1, "○", "Error: batch {id} was cancelled\n"},
      {"REJECTED", true, 0, "✗", ""},
      {"NEEDS_REVIEW", true, 0, "⏸", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.final_status + (c.exit_status ? " --exit-status" : ""));
    std::string id = ServiceBatch(3);
    // The batch reaches its final status at the first fetch, so each case ends without a wait
    // between polls.
    service_->SetRun(id, json({{"fetches", 1}, {"finalStatus", c.final_status}}).dump());
    std::vector<std::string> args = {"batches", "watch", id};
    if (c.exit_status) args.push_back("--exit-status");
    RunResult result = Run({.args = args});
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_EQ(result.out, ProcessorView(c.icon, id, c.final_status, 3));
    std::string error = c.error;
    // The ID exists only once the batch is made, so the table holds a placeholder that is filled
    // in here.
    testsupport::ReplaceAll(error, "{id}", id);
    // The view goes to standard output, while the progress line and the error go to the error
    // stream, so output piped elsewhere holds the view alone.
    EXPECT_EQ(result.err, "Batch " + id + ": ?\n" + error);
  }

  // It polls until the end; the record comes with --output or --jq.
  std::string id = ServiceBatch(1);
  // Two fetches are needed before the end shows, and the count of requests below must be exactly
  // 2: one that finds the batch unfinished and one that finds it done.
  service_->SetRun(id, R"({"fetches": 2, "finalStatus": "PROCESSED"})");
  RunResult polled = Run({.args = {"batches", "watch", id, "--jq", ".status"}});
  ASSERT_EQ(polled.status, 0) << polled.err;
  EXPECT_EQ(polled.out, "\"PROCESSED\"\n");
  EXPECT_EQ(Requests("/batch_runs/" + id).size(), 2u);
  // The batch has already ended, so this run gets its record with nothing left to wait for.
  RunResult as_json = Run({.args = {"batches", "watch", id, "-o", "json"}});
  ASSERT_EQ(as_json.status, 0) << as_json.err;
  EXPECT_EQ(json::parse(as_json.out)["status"], "PROCESSED");

  // A batch that does not end within --timeout names the way to go on.
  std::string slow = ServiceBatch(1);
  // A thousand fetches cannot be reached within the one second allowed below, so the timeout is
  // sure to come first.
  service_->SetRun(slow, R"({"fetches": 1000})");
  RunResult timed_out = Run({.args = {"batches", "watch", slow, "--timeout", "1s"}});
  EXPECT_EQ(timed_out.status, 1);
  EXPECT_EQ(timed_out.out, "");
  // The message repeats the ID and the timeout given, so the user can run the suggested command
  // with a larger value. Nothing goes to standard output, as there is no final state to show.
  EXPECT_EQ(timed_out.err, "Batch " + slow + ": ?\nError: batch " + slow +
                               " still not in a terminal state after --timeout 1s; rerun 'korvel batches watch " +
                               slow + " --timeout <larger>'\n");
}

}  // namespace
