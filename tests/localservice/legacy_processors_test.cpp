// The routes of the older processor API: each reaches its handler, bodies are
// read strictly, and every answer carries `success`.

#include <string>
#include <vector>

#include "tests/localservice/service_fixture.hpp"

namespace localservice {
namespace {

// Sends requests to the processor routes of the local test service and checks the status, the
// error text and the JSON that comes back. The first test walks a table of routes whose IDs name
// nothing, the second a table of faulty bodies, and the third makes runs and finds them again
// through the list filters. Tests that need a real processor make it through NewProcessor. They
// call Service().Api where the status matters and the fixture's Api where just the JSON of the
// answer is wanted.
class LegacyTest : public ServiceTest {
 protected:
  static std::string NewProcessor(const std::string& type) {
    json created = Api("POST", "/processors", {{"name", "p"}, {"type", type}});
    // EXPECT and not ASSERT, because a fatal gtest assertion returns without a value and so cannot
    // stand in a function that returns a string.
    EXPECT_EQ(created["success"], true);
    return created["processor"]["id"];
  }
};

TEST_F(LegacyTest, EveryPathReachesItsHandler) {
  struct Case {
    const char* method;
    const char* target;
    const char* body;
    int status;
    const char* message_part;  // nullptr: a success
  };
  // A 400 that names a body member or a 404 that names the resource can come only from the
  // handler. With an unknown ID the 404 wins even over the body "{}", so the ID is looked up
  // before the members are checked.
  const std::vector<Case> cases = {
      {"GET", "/processors", nullptr, 200, nullptr},
      {"POST", "/processors", "{}", 400, "body.name"},
      {"POST", "/processors/proc_x", "{}", 404, "processor proc_x not found"},
      {"GET", "/processors/proc_x/versions", nullptr, 404, "processor proc_x not found"},
      {"POST", "/processors/proc_x/publish", R"({"releaseType":"minor"})", 404, "processor proc_x not found"},
      {"GET", "/processors/proc_x/versions/1.0.0", nullptr, 404, "processor proc_x not found"},
      {"GET", "/processor_runs", nullptr, 200, nullptr},
      {"POST", "/processor_runs", "{}", 400, "body.processorId"},
      {"GET", "/processor_runs/dpr_x", nullptr, 404, "processor run dpr_x not found"},
      {"DELETE", "/processor_runs/dpr_x", nullptr, 404, "processor run dpr_x not found"},
      {"POST", "/processor_runs/dpr_x/cancel", nullptr, 404, "processor run dpr_x not found"},
      {"GET", "/batch_processor_runs/bpr_x", nullptr, 404, "batch processor run bpr_x not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    // A null body is sent as an empty one, since no string may be built from a null pointer.
    HttpResponse r = Service().Api(c.method, c.target, c.body ? c.body : "");
    EXPECT_EQ(r.status, c.status) << r.body;
    json body = Body(r);
    if (c.message_part) {
      // If the answer has no message, value() gives "" and the search fails the check instead of
      // throwing.
      EXPECT_NE(body.value("message", "").find(c.message_part), std::string::npos) << r.body;
    } else {
      EXPECT_EQ(body["success"], true) << r.body;
    }
  }
}

TEST_F(LegacyTest, BodiesAreReadStrictly) {
  // The processor must exist, or the update, publish and run cases would stop at "processor not
  // found" before their bodies are judged.
  const std::string extractor = NewProcessor("EXTRACT");
  struct Case {
    std::string method, target;
    json body;
    const char* message_part;
  };
  // Each body has one fault. Kinds are case-sensitive ("extract" is refused), and a run takes
  // either a file or rawText: neither and both give the same message.
  const std::vector<Case> cases = {
      {"POST", "/processors", {{"name", ""}, {"type", "EXTRACT"}}, "body.name: must not be empty"},
      {"POST", "/processors", {{"name", "n"}, {"type", "extract"}}, "body.type: must be EXTRACT, CLASSIFY or SPLITTER"},
      {"POST", "/processors", {{"name", "n"}, {"type", "EXTRACT"}, {"owner", "x"}}, "unknown member \"owner\""},
      {"POST",
       "/processors",
       {{"name", "n"}, {"type", "CLASSIFY"}, {"config", {{"type", "CLASSIFY"}, {"classifications", {{{"id", "c"}}}}}}},
       "body.config.classifications[0].type: required member is missing"},
      {"POST",
       "/processors/" + extractor,
       {{"config", {{"type", "SPLITTER"}}}},
       "body.config.type: the processor's kind is EXTRACT"},
      {"POST",
       "/processors/" + extractor + "/publish",
       {{"releaseType", ""}},
       "body.releaseType: must be major, minor or patch"},
      {"POST", "/processor_runs", {{"processorId", extractor}}, "body: give exactly one of file and rawText"},
      {"POST",
       "/processor_runs",
       {{"processorId", extractor}, {"rawText", "x"}, {"file", {{"fileId", "file_1"}}}},
       "body: give exactly one of file and rawText"},
      {"POST",
       "/processor_runs",
       {{"processorId", extractor}, {"file", {{"fileUrl", "ftp://x"}}}},
       "body.file: expected a fileId or an http(s) fileUrl"},
      {"POST",
       "/processor_runs",
       {{"processorId", extractor}, {"rawText", "x"}, {"priority", 101}},
       "body.priority: must be between 0 and 100"},
      {"POST",
       "/processor_runs",
       {{"processorId", extractor}, {"rawText", "x"}, {"version", "9.9.9"}},
       "version 9.9.9 of processor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target + " " + c.body.dump());
    HttpResponse r = Service().Api(c.method, c.target, c.body.dump());
    // Just the error range is checked here; the message part tells which check refused the body.
    EXPECT_GE(r.status, 400) << r.body;
    EXPECT_NE(Body(r).value("message", "").find(c.message_part), std::string::npos) << r.body;
  }
  HttpResponse token = Service().Api("GET", "/processor_runs?nextPageToken=bm9wZQ", "");
  EXPECT_EQ(token.status, 400) << token.body;
  // The status filter belongs to the run list, where the next test uses it; the processor list
  // refuses it.
  HttpResponse query = Service().Api("GET", "/processors?status=PENDING", "");
  EXPECT_EQ(query.status, 400) << query.body;
}

TEST_F(LegacyTest, RunsOfStoredFilesAndURLs) {
  const std::string classifier = NewProcessor("CLASSIFY");
  json file = Upload("letter.txt", "Dear customer");
  json by_id =
      Api("POST", "/processor_runs", {{"processorId", classifier}, {"file", {{"fileId", file["id"]}}}, {"sync", true}});
  // With sync set, the create answers with the finished run.
  EXPECT_EQ(by_id["processorRun"]["status"], "PROCESSED");
  EXPECT_EQ(by_id["processorRun"]["files"][0]["id"], file["id"]);
  EXPECT_EQ(by_id["processorRun"]["output"]["type"], "other");
  json by_url =
      Api("POST", "/processor_runs",
          {{"processorId", classifier}, {"file", {{"fileUrl", "https://files.example/a.pdf"}, {"fileName", "a.txt"}}}});
  // Without sync the run is still pending when the create answers.
  EXPECT_EQ(by_url["processorRun"]["status"], "PENDING");
  EXPECT_EQ(by_url["processorRun"]["files"][0]["name"], "a.txt");
  // The match ignores case: A.TX finds a.txt, while letter.txt does not hold that text, so one of
  // the two runs is left.
  json named = Api("GET", "/processor_runs?fileNameContains=A.TX");
  ASSERT_EQ(named["processorRuns"].size(), 1u);
  EXPECT_EQ(named["processorRuns"][0]["id"], by_url["processorRun"]["id"]);
  json finished = Api("GET", "/processor_runs?status=PROCESSED");
  // Only the sync run has finished. The size is asserted so that the next line has a row to read.
  ASSERT_EQ(finished["processorRuns"].size(), 1u);
  EXPECT_EQ(finished["processorRuns"][0]["usage"]["credits"], 1.0);
}

}  // namespace
}  // namespace localservice
