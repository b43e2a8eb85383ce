// Scripted responses, the error envelope and the request log.

#include <csignal>
#include <future>
#include <string>

#include <httplib.h>

#include "tests/localservice/service_fixture.hpp"
#include "tests/support/local_service_json.hpp"

namespace localservice {
namespace {

class FaultsTest : public ServiceTest {};

TEST_F(FaultsTest, ScriptedResponsesAnswerTheNextRequestsOfARoute) {
  // Each request to the route takes one queued response, in order. The 429 has no body of its own
  // and gets the standard error envelope; the 503 body is sent as written, without a requestId
  // added; the empty bodyText gives an empty answer.
  Service().Script("GET", "/workflows",
                   R"([{"status": 429, "headers": {"Retry-After": "2"}},
                       {"status": 503, "body": {"code": "BUSY", "message": "try later", "retryable": true}},
                       {"status": 200, "bodyText": ""}])");
  HttpResponse limited = Service().Api("GET", "/workflows");
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(limited.Header("Retry-After"), "2");
  json body = Body(limited);
  EXPECT_EQ(body["code"], "RATE_LIMIT_EXCEEDED");
  EXPECT_EQ(body["retryable"], true);
  EXPECT_EQ(body["requestId"], limited.Header("x-korvel-request-id"));

  HttpResponse busy = Service().Api("GET", "/workflows");
  EXPECT_EQ(busy.status, 503);
  EXPECT_EQ(Body(busy), json({{"code", "BUSY"}, {"message", "try later"}, {"retryable", true}}));

  HttpResponse empty = Service().Api("GET", "/workflows");
  EXPECT_EQ(empty.status, 200);
  EXPECT_EQ(empty.body, "");

  // The script is used up: the route answers for itself again.
  EXPECT_EQ(Body(Service().Api("GET", "/workflows"))["object"], "list");
}

TEST_F(FaultsTest, AResponseQueuedSeveralTimesAnswersThatManyRequests) {
  // times makes one entry answer that many requests, so the 502 comes fourth and the route's own
  // answer fifth.
  Service().Script("GET", "/workflows", R"([{"status": 200, "bodyText": "{\"id\":\"wf_1\"}", "times": 3},
                                            {"status": 502}])");
  for (int i = 0; i < 3; ++i) {
    HttpResponse r = Service().Api("GET", "/workflows");
    EXPECT_EQ(r.status, 200) << "answer " << i;
    EXPECT_EQ(r.body, R"({"id":"wf_1"})") << "answer " << i;
  }
  EXPECT_EQ(Service().Api("GET", "/workflows").status, 502);
  EXPECT_EQ(Body(Service().Api("GET", "/workflows"))["object"], "list");

  // Sent straight to the control path so that the refusal can be examined. A count of 0 is
  // rejected, and the message names the field.
  HttpResponse refused = Service().Request("POST", "/_local/script",
                                           R"({"path": "/workflows", "responses": [{"status": 200, "times": 0}]})",
                                           {{"Content-Type", "application/json"}});
  EXPECT_EQ(refused.status, 400);
  EXPECT_NE(refused.body.find("times"), std::string::npos) << refused.body;
}

TEST_F(FaultsTest, DroppingTheScriptsLeavesTheRoutesAndRecordsAsTheyWere) {
  std::string file = json::parse(Service().AddFile(R"({"name": "kept.txt", "content": "x"})"))["id"];
  Service().Script("GET", "/files", R"([{"status": 503, "times": 2}])");
  Service().Script("", "/workflows", R"([{"status": 502}])");
  EXPECT_EQ(Service().Api("GET", "/files").status, 503);

  // Counts what is still waiting: one of the two 503 answers was used above, which leaves one for
  // /files and one for /workflows, 2 in all.
  EXPECT_EQ(json::parse(Service().ClearScripts()), json({{"dropped", 2}}));
  json files = Body(Service().Api("GET", "/files"));
  ASSERT_EQ(files["data"].size(), 1u) << files.dump();
  EXPECT_EQ(files["data"][0]["id"], file);
  EXPECT_EQ(Body(Service().Api("GET", "/workflows"))["object"], "list");
  EXPECT_EQ(json::parse(Service().ClearScripts()), json({{"dropped", 0}}));
}

TEST_F(FaultsTest, ScriptsMatchRoutePatternsAndReplaceTheKeyCheck) {
  // With the method left empty the script applies to a GET, and {id} stands for the last part of
  // the path. The requests below send no key: the scripted 500 comes before the key check, and
  // once it is used up the same request fails that check with 401.
  Service().Script("", "/extract_runs/{id}", R"([{"status": 500}])");
  HttpResponse r = Service().Request("GET", "/extract_runs/exr_anything");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(Body(r)["code"], "INTERNAL_ERROR");
  EXPECT_EQ(Service().Request("GET", "/extract_runs/exr_anything").status, 401);
}

TEST_F(FaultsTest, ErrorsCanComeInsideAnErrorMember) {
  Service().Settings(R"({"errorEnvelope": "nested"})");
  HttpResponse r = Service().Api("GET", "/files/file_none");
  EXPECT_EQ(r.status, 404);
  json body = Body(r);
  ASSERT_TRUE(body.contains("error"));
  EXPECT_EQ(body["error"]["code"], "NOT_FOUND");
  EXPECT_EQ(body["error"]["message"], "file file_none not found");
  EXPECT_EQ(body["error"]["requestId"], r.Header("x-korvel-request-id"));
}

TEST_F(FaultsTest, AClosedConnectionBringsNoResponse) {
  Service().Script("GET", "/workflows", R"([{"close": true}])");
  HttpResponse r = Service().Api("GET", "/workflows");
  // Status 0 is how the test client reports a connection closed without a response. The script
  // covers one request, so the next is answered normally.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Service().Api("GET", "/workflows").status, 200);
}

TEST_F(FaultsTest, ADelayedResponseArrivesAfterTheRequestIsLogged) {
  // The 3 second delay has to outlast the wait for the log entry, so that the entry is read before
  // the answer goes out. The request runs on another thread because it blocks until that answer
  // arrives.
  Service().Script("GET", "/workflows", R"([{"delayMs": 3000, "status": 502}])");
  auto pending = std::async(std::launch::async, [] { return Service().Api("GET", "/workflows"); });
  json seen = json::parse(Service().WaitForRequests("GET", "/workflows"));
  EXPECT_EQ(seen["requests"][0]["status"], 0);  // not answered yet
  EXPECT_EQ(pending.get().status, 502);
}

TEST_F(FaultsTest, TheLogHoldsEachRequestAsSent) {
  Service().Api("GET", "/files?nameContains=q1+report&maxPageSize=5");
  Service().Request("POST", "/workflows", R"({"name":"w"})",
                    {{"Authorization", "Bearer " + Service().ApiKey()},
                     {"Content-Type", "application/json"},
                     {"X-Korvel-Workspace-Id", "ws_1"},
                     {"x-korvel-workspace-id", "ws_2"}});
  json log = json::parse(Service().RequestLog())["requests"];
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0]["method"], "GET");
  // The target is kept undecoded: the plus sign stays a plus, and path and query are its two
  // halves around the question mark.
  EXPECT_EQ(log[0]["target"], "/files?nameContains=q1+report&maxPageSize=5");
  EXPECT_EQ(log[0]["path"], "/files");
  EXPECT_EQ(log[0]["query"], "nameContains=q1+report&maxPageSize=5");
  EXPECT_EQ(log[0]["status"], 200);
  EXPECT_EQ(log[1]["body"], R"({"name":"w"})");
  int workspaces = 0;
  for (const auto& header : log[1]["headers"]) {
    if (header[0] == "X-Korvel-Workspace-Id" || header[0] == "x-korvel-workspace-id") ++workspaces;
  }
  EXPECT_EQ(workspaces, 2);  // a header given twice is logged twice
  for (const auto& header : log[1]["headers"]) EXPECT_NE(header[0], "REMOTE_ADDR");

  Service().ClearRequestLog();
  // Zero also shows that the calls that clear and read the log are not entered in it.
  EXPECT_EQ(json::parse(Service().RequestLog())["requests"].size(), 0u);
}

TEST_F(FaultsTest, WaitingForARequestThatNeverComesFails) {
  // No request is made to this path, so the call waits out its 50 milliseconds and then throws.
  EXPECT_THROW(Service().WaitForRequests("GET", "/never", 1, std::chrono::milliseconds(50)), std::runtime_error);
}

TEST_F(FaultsTest, ResetForgetsRecordsScriptsAndSettings) {
  Upload("a.txt", "x");
  Service().Script("GET", "/workflows", R"([{"status": 500}])");
  Service().Settings(R"({"errorEnvelope": "nested", "runFetches": 7})");
  Service().Reset();
  EXPECT_EQ(Api("GET", "/files")["data"].size(), 0u);
  EXPECT_EQ(Service().Api("GET", "/workflows").status, 200);
  // An empty object changes no setting and returns the current ones, which the reset has put back
  // from nested and 7 to top and 2.
  json settings = json::parse(Service().Settings("{}"));
  EXPECT_EQ(settings["errorEnvelope"], "top");
  EXPECT_EQ(settings["runFetches"], 2);
}

}  // namespace
}  // namespace localservice

namespace localservice {
namespace {

TEST(LifecycleTest, StopsCleanlyOnTerminateAndInterrupt) {
  for (int signal_number : {SIGTERM, SIGINT}) {
    // Each signal needs a service of its own, since Stop ends it.
    LocalService service;
    // A request in progress does not keep the service from stopping.
    service.Script("GET", "/workflows", R"([{"delayMs": 60000, "status": 200}])");
    auto pending = std::async(std::launch::async, [&] { return service.Api("GET", "/workflows"); });
    // Without this wait the signal could arrive before the request does, and the stop would not be
    // tested against a request in progress.
    service.WaitForRequests("GET", "/workflows");
    EXPECT_EQ(service.Stop(signal_number), 0);
    // The scripted 200 is not due for 60 seconds, so a service that stops without waiting for it
    // cannot have sent it.
    EXPECT_NE(pending.get().status, 200);
  }
}

TEST(LifecycleTest, TheReadyLineNamesTheBoundPort) {
  // Both services run at once on the same address, so they need different ports.
  LocalService a, b;
  EXPECT_NE(a.Port(), b.Port());
  EXPECT_EQ(a.BaseUrl(), "http://127.0.0.1:" + std::to_string(a.Port()));
  EXPECT_EQ(testsupport::RequestLogJson(a).size(), 0u);
}

}  // namespace
}  // namespace localservice
