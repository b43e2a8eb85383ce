/*
 * Drives one API call from its parameters to a decoded answer or an error, first against an
 * in-memory client and then over a socket against a local service. In the first half a test queues
 * answers, fills CallParams, runs Call, and then inspects what the client recorded. In the second
 * half the same Caller class sits on the real HTTP client, and the service's log tells which bytes
 * arrived. Both halves build their Retrier with two attempts in total, so one failing answer leads
 * to a second request and two exhaust the budget. The waiting is swapped out through the retry
 * environment in each half.
 */
#include "sdk/internal/caller.hpp"

#include <openssl/sha.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "sdk/core/api_error.hpp"
#include "sdk/core/http.hpp"
#include "sdk/internal/multipart.hpp"
#include "sdk/internal/request.hpp"
#include "sdk/option/option.hpp"
#include "tests/support/local_service.hpp"
#include "tests/support/run_korvel.hpp"
#include "tests/support/waits.hpp"

namespace korvel::internal {
namespace {

// Records every request and answers from a script.
class FakeClient final : public core::HTTPClient {
 public:
  // Taken from the front, one per attempt. A test must queue at least as many as the attempts it
  // provokes, since front() on an empty deque is undefined.
  std::deque<core::HTTPResponse> answers;
  std::vector<core::HTTPRequest> requests;
  // Runs in step with requests: bodies[i] is what attempt i sent, with an empty string for a
  // request that has no body.
  std::vector<std::string> bodies;

  Result<core::HTTPResponse> Do(core::HTTPRequest& request) override {
    // Recorded before the body is read, so an attempt whose body fails to read still counts as a
    // request.
    requests.push_back(request);
    std::string body;
    if (request.body) {
      body.resize(request.body->Size());
      // Reads from offset 0 into a string already sized to the body, so each attempt is recorded
      // in full even when an earlier attempt has read the same body object.
      KORVEL_TRY(request.body->ReadAt(0, body));
    }
    bodies.push_back(body);
    // Moved out before pop_front, which destroys the element.
    auto answer = std::move(answers.front());
    answers.pop_front();
    return answer;
  }
};

// The fixed request id lets tests check that response headers survive into both results and
// errors.
core::HTTPResponse Answer(int status, std::string body) {
  core::HTTPResponse response;
  response.status_code = status;
  response.body = std::move(body);
  response.header.Set("X-Korvel-Request-Id", "req_1");
  return response;
}

// Replaces just the sleep of the system environment. Returning true at once lets the retrier go on
// to its next attempt, which the 503 and 502 tests depend on.
RetryEnvironment NoWait() {
  auto env = SystemRetryEnvironment();
  env.sleep = [](const Context&, std::chrono::nanoseconds) { return true; };
  return env;
}

struct Fixture {
  // Must stay declared before caller: members are initialised in declaration order, and caller is
  // built from this pointer. Sharing it lets a test read the record after the call.
  std::shared_ptr<FakeClient> client = std::make_shared<FakeClient>();
  Caller caller{client, Retrier(2, NoWait())};
};

// Builds a target that stores the text it is handed instead of parsing it. It holds a reference to
// decoded, so that string must outlive the call. The type name turns up in the message for a body
// without a value.
CallTarget Recording(std::string& decoded) {
  return CallTarget{.decode = [&decoded](std::string_view json) -> Result<void> {
                      // Stands in for a parse failure, giving the table of bodies a decoder error
                      // with known words.
                      if (json.starts_with("<")) return Fail("invalid JSON");
                      decoded = json;
                      return {};
                    },
                    .type_name = "**korvel.ExtractRun",
                    .sink = {}};
}

// The query already in the URL stays in front, and the added parameters follow in key order
// although b is set before a. The space in "2 3" is sent as "+", giving existing=1&a=1&b=2+3.
TEST(Caller, RequestCarriesURLMethodHeadersAndBody) {
  Fixture f;
  f.client->answers.push_back(Answer(200, "{}"));
  CallParams params;
  params.URL = "https://api.korvel.example/files?existing=1";
  params.Method = "POST";
  params.Headers.Set("Authorization", "Bearer k");
  params.QueryParameters["b"] = {"2 3"};
  params.QueryParameters["a"] = {"1"};
  params.Request.json = [] { return Result<std::string>(R"({"name":"x"})"); };
  ASSERT_TRUE(f.caller.Call(Context::Background(), params).has_value());
  ASSERT_EQ(f.client->requests.size(), 1u);
  const auto& sent = f.client->requests[0];
  EXPECT_EQ(sent.url, "https://api.korvel.example/files?existing=1&a=1&b=2+3");
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.header.Get("Authorization"), "Bearer k");
  EXPECT_EQ(sent.header.Get("Content-Type"), "application/json");
  EXPECT_EQ(f.client->bodies[0], R"({"name":"x"})");
}

// The content type does not depend on there being a body. The URL check also shows that an empty
// parameter set adds no "?".
TEST(Caller, GetWithoutBodyStillSaysJSON) {
  Fixture f;
  f.client->answers.push_back(Answer(200, "{}"));
  CallParams params;
  params.URL = "https://api.korvel.example/files";
  params.Method = "GET";
  ASSERT_TRUE(f.caller.Call(Context::Background(), params).has_value());
  EXPECT_EQ(f.client->requests[0].url, "https://api.korvel.example/files");
  EXPECT_EQ(f.client->requests[0].header.Get("Content-Type"), "application/json");
  EXPECT_EQ(f.client->requests[0].body, nullptr);
}

// The JSON default must not replace a type the caller set: the multipart boundary lives in that
// header, and a receiver cannot split the body without it.
TEST(Caller, CallersContentTypeIsKept) {
  Fixture f;
  f.client->answers.push_back(Answer(200, "{}"));
  CallParams params;
  params.URL = "https://x.example/files/upload";
  params.Method = "POST";
  params.Headers.Set("Content-Type", "multipart/form-data; boundary=abc");
  params.Request.raw = core::BytesBody("--abc--\r\n");
  ASSERT_TRUE(f.caller.Call(Context::Background(), params).has_value());
  EXPECT_EQ(f.client->requests[0].header.Get("Content-Type"), "multipart/form-data; boundary=abc");
  EXPECT_EQ(f.client->bodies[0], "--abc--\r\n");
}

// An endpoint adds "application/json" after a type the client already names;
// both reach the transport, in that order.
TEST(Caller, EveryValueOfTheContentTypeIsSent) {
  Fixture f;
  f.client->answers.push_back(Answer(200, "{}"));
  CallParams params;
  params.URL = "https://x.example/webhook_subscriptions";
  params.Method = "POST";
  // SetValues stores both values under one name, and the comparison below is between vectors, so a
  // swapped order or a merged value fails.
  params.Headers.SetValues("Content-Type", {"application/vnd.korvel+json", "application/json"});
  params.Request.json = [] { return Result<std::string>("{}"); };
  ASSERT_TRUE(f.caller.Call(Context::Background(), params).has_value());
  const auto* values = f.client->requests[0].header.Values("Content-Type");
  ASSERT_NE(values, nullptr);
  EXPECT_EQ(*values, (std::vector<std::string>{"application/vnd.korvel+json", "application/json"}));
}

// The 503 uses up the first of two attempts. The body has to be readable a second time, or the
// retry would send a shorter or empty one.
TEST(Caller, RetriedAttemptSendsTheSameBody) {
  Fixture f;
  f.client->answers.push_back(Answer(503, ""));
  f.client->answers.push_back(Answer(200, "{}"));
  CallParams params;
  params.URL = "https://x.example/extract_runs";
  params.Method = "POST";
  params.Request.json = [] { return Result<std::string>(R"({"a":1})"); };
  auto got = f.caller.Call(Context::Background(), params);
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(f.client->bodies.size(), 2u);
  EXPECT_EQ(f.client->bodies[0], f.client->bodies[1]);
}

TEST(Caller, SuccessfulBodies) {
  struct Case {
    std::string name;
    std::string body;
    // Decides whether a body that holds no value is a success or an error; it makes no difference
    // to bodies that hold one.
    bool optional;
    std::string want_decoded;  // what the target received
    std::string want_error;
  } cases[] = {
      {"object", R"({"id":"exr_1"})", false, R"({"id":"exr_1"})", ""},
      // The target reads the first value of what it is given.
      {"the target takes the whole body", "{\"id\":1}\n{\"id\":2} trailing", false, "{\"id\":1}\n{\"id\":2} trailing",
       ""},
      {"a scalar null followed by more is still null", "null {\"id\":1}", false, "",
       "decode the response of GET /extract_runs/exr_1: expected a **korvel.ExtractRun response, but the server "
       "responded with nothing"},
      {"a string is a value", R"("text")", false, R"("text")", ""},
      {"empty body", "", false, "",
       "decode the response of GET /extract_runs/exr_1: expected a **korvel.ExtractRun response, but the server "
       "responded with nothing"},
      {"white space only", " \n", false, "",
       "decode the response of GET /extract_runs/exr_1: expected a **korvel.ExtractRun response, but the server "
       "responded with nothing"},
      {"JSON null is as empty as no body", "null", false, "",
       "decode the response of GET /extract_runs/exr_1: expected a **korvel.ExtractRun response, but the server "
       "responded with nothing"},
      {"empty body, optional response", "", true, "", ""},
      {"null, optional response", " null", true, "", ""},
      {"not JSON", "<html>", false, "", "decode the response of GET /extract_runs/exr_1: invalid JSON"},
  };
  for (const auto& c : cases) {
    // A new fixture for each row, so that neither queued answers nor recorded requests carry over.
    Fixture f;
    f.client->answers.push_back(Answer(200, c.body));
    std::string decoded;
    CallParams params;
    params.URL = "https://x.example/extract_runs/exr_1";
    params.Method = "GET";
    params.Response = Recording(decoded);
    params.ResponseIsOptional = c.optional;
    auto got = f.caller.Call(Context::Background(), params);
    EXPECT_EQ(got ? "" : got.error().Message(), c.want_error) << c.name;
    // What failed stays reachable, in its own words, under the name of the call.
    const std::string call = "decode the response of GET /extract_runs/exr_1: ";
    // Cutting the prefix off the wanted message leaves the text of the wrapped cause. For the
    // "<html>" row that is "invalid JSON", exactly what the target returned.
    if (!got && c.want_error.starts_with(call)) {
      ASSERT_NE(got.error().Unwrap(), nullptr) << c.name;
      EXPECT_EQ(got.error().Unwrap()->Message(), c.want_error.substr(call.size())) << c.name;
    }
    // For bodies that are empty or null this also shows that the target was not run: Recording
    // would have stored " null" for the last optional row, yet decoded must stay empty.
    EXPECT_EQ(decoded, c.want_decoded) << c.name;
    // Status and headers are reported even when there was nothing to decode.
    if (got) {
      EXPECT_EQ(got->StatusCode, 200) << c.name;
      EXPECT_EQ(got->Header.Get("X-Korvel-Request-Id"), "req_1") << c.name;
    }
  }
}

// The decoder joins status, header and body with "|", so one comparison proves that all three
// reach it unchanged. A single answer is queued and a single request expected, because a 404 is
// not retried.
TEST(Caller, ErrorStatusGoesThroughTheDecoder) {
  Fixture f;
  f.client->answers.push_back(Answer(404, R"({"message":"no"})"));
  CallParams params;
  params.URL = "https://x.example/files/file_1";
  params.Method = "GET";
  params.ErrorDecoder = [](int status, const core::HeaderMap& header, std::string_view body) {
    return Error(std::to_string(status) + "|" + header.Get("X-Korvel-Request-Id") + "|" + std::string(body));
  };
  auto got = f.caller.Call(Context::Background(), params);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Message(), R"(404|req_1|{"message":"no"})");
  EXPECT_EQ(f.client->requests.size(), 1u);
}

// The two bodies differ so that the test can tell which attempt is reported: it is the last one.
// The trailing newline shows that the body goes into the message untrimmed.
TEST(Caller, WithoutDecoderTheErrorIsTheAPIErrorOfCore) {
  Fixture f;
  f.client->answers.push_back(Answer(502, "bad gateway\n"));
  f.client->answers.push_back(Answer(502, "bad gateway again\n"));
  CallParams params;
  params.URL = "https://x.example/files";
  params.Method = "GET";
  auto got = f.caller.Call(Context::Background(), params);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Message(), "502: bad gateway again\n");
  const auto* api = got.error().As<core::APIError>();
  ASSERT_NE(api, nullptr);
  EXPECT_EQ(api->StatusCode, 502);
  EXPECT_EQ(api->Header.Get("X-Korvel-Request-Id"), "req_1");
  EXPECT_EQ(api->body, "bad gateway again\n");
}

// The fixture's retrier would stop after two attempts, so the third request proves that
// MaxAttempts of the call wins. The fixture's own client has no answers queued and must stay
// unused.
TEST(Caller, PerCallClientAndAttempts) {
  Fixture f;
  auto other = std::make_shared<FakeClient>();
  other->answers.push_back(Answer(500, "1"));
  other->answers.push_back(Answer(500, "2"));
  other->answers.push_back(Answer(200, "{}"));
  CallParams params;
  params.URL = "https://x.example/files";
  params.Method = "GET";
  params.Client = other;
  params.MaxAttempts = 3;
  ASSERT_TRUE(f.caller.Call(Context::Background(), params).has_value());
  EXPECT_EQ(other->requests.size(), 3u);
  EXPECT_TRUE(f.client->requests.empty());
}

// The context is cancelled before the call, so its error comes back ahead of any attempt. No
// answer is queued for this test.
TEST(Caller, EndedContextSendsNothing) {
  Fixture f;
  auto [context, cancel] = Context::WithCancel(Context::Background());
  cancel();
  CallParams params;
  params.URL = "https://x.example/files";
  params.Method = "GET";
  auto got = f.caller.Call(context, params);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Message(), "context canceled");
  EXPECT_TRUE(f.client->requests.empty());
}

// The body is built before anything is sent. A failure there reaches the caller in its own words,
// without a prefix and without a retry.
TEST(Caller, BodyThatCannotBeBuiltSendsNothing) {
  Fixture f;
  CallParams params;
  params.URL = "https://x.example/files";
  params.Method = "POST";
  params.Request.json = [] { return Result<std::string>(Fail("encode body: bad")); };
  auto got = f.caller.Call(Context::Background(), params);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Message(), "encode body: bad");
  EXPECT_TRUE(f.client->requests.empty());
}

}  // namespace
}  // namespace korvel::internal

// The request path over the wire against the local service: its scripted
// answers and its log of what arrived.
namespace korvel::core {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

using testsupport::Waits;

// Gives each test its own service and call path. Member order matters: caller takes its retry
// environment from waits, so waits has to be constructed first and destroyed after it.
class LocalServiceWire : public ::testing::Test {
 protected:
  testsupport::LocalService service;
  Waits waits;
  internal::Caller caller{NewHTTPClient({.timeout = 10s}), internal::Retrier(2, waits.Environment())};

  // Builds the parameters for an authenticated call. The path is appended to the base URL as it
  // stands, so a caller has to pass it already escaped.
  internal::CallParams Params(std::string method, std::string path) {
    internal::CallParams params;
    params.Method = std::move(method);
    params.URL = service.BaseUrl() + path;
    params.Headers = internal::CallHeaders(NewRequestOptions({option::WithToken(service.ApiKey())}), {});
    return params;
  }
  // Fetches and parses the log anew on each use, so a copy taken earlier does not grow. Entries
  // are in order of arrival: a failed attempt comes before its retry.
  json Log() { return json::parse(service.RequestLog())["requests"]; }
};

// Returns 64 lower-case hex digits for the 32-byte digest, the form in which the service's log
// gives its hashes, so the two compare as plain strings.
std::string Sha256(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  return testsupport::LowerHex(digest, sizeof digest);
}

TEST_F(LocalServiceWire, ExactHeadersAndRawPath) {
  HeaderMap client_headers;
  client_headers.Set("X-Korvel-Workspace-Id", "ws_1");
  client_headers.Set("User-Agent", "korvel-cli/dev");
  client_headers.Set("x-korvel-api-version", "2025-06-01");
  auto client = NewRequestOptions({option::WithToken(service.ApiKey()), option::WithHTTPHeader(client_headers)});
  // The value fills %v as one path segment: "a/b c" becomes "a%2Fb%20c". An unescaped slash would
  // turn it into two segments and address something else.
  auto url = internal::EncodeURL(service.BaseUrl() + "/files/%v", "a/b c");
  ASSERT_TRUE(url.has_value());
  internal::CallParams params;
  params.Method = "GET";
  params.URL = *url;
  params.Headers = internal::CallHeaders(client, NewRequestOptions({}));
  auto got = caller.Call(Context::Background(), params);
  ASSERT_FALSE(got.has_value());  // no such file
  ASSERT_NE(got.error().As<APIError>(), nullptr) << got.error().Message();
  EXPECT_EQ(got.error().As<APIError>()->StatusCode, 404);

  auto log = Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["target"], "/files/a%2Fb%20c");
  // Keeps a list of values per name, so a header that is sent twice shows up as two entries and
  // fails the comparison.
  std::map<std::string, std::vector<std::string>> headers;
  for (const auto& pair : log[0]["headers"]) {
    std::string name = pair[0];
    // Header names do not depend on case, so they are folded before comparing. The cast to
    // unsigned char is needed because tolower is undefined for negative values.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    headers[name].push_back(pair[1]);
  }
  std::map<std::string, std::vector<std::string>> want = {
      {"authorization", {"Bearer " + service.ApiKey()}},
      {"content-type", {"application/json"}},
      {"user-agent", {"korvel-cli/dev"}},
      {"x-korvel-api-version", {"2025-06-01"}},
      {"x-korvel-sdk-language", {"C++"}},
      {"x-korvel-sdk-name", {"korvel-cpp"}},
      {"x-korvel-sdk-version", {"v0.1.0"}},
      {"x-korvel-workspace-id", {"ws_1"}},
      {"host", {"127.0.0.1:" + std::to_string(service.Port())}},
      {"accept-encoding", {"gzip"}},
  };
  // Compares the whole set, so an additional header on the wire fails the test just as a missing
  // one does.
  EXPECT_EQ(headers, want);
}

// A client that resolves dot segments would ask for /files/y here. The test calls the HTTP client
// directly, which leaves the Caller and its retries out of it.
TEST_F(LocalServiceWire, DotSegmentsReachTheServiceAsSent) {
  HTTPRequest request;
  request.method = "GET";
  request.url = service.BaseUrl() + "/files/./x/../y";
  auto got = NewHTTPClient()->Do(request);
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(Log().at(0)["target"], "/files/./x/../y");
}

TEST_F(LocalServiceWire, A503ThenSuccess) {
  // Scripts one answer; the second request falls through to the service's ordinary file list.
  service.Script("GET", "/files", R"([{"status": 503}])");
  auto params = Params("GET", "/files");
  params.QueryParameters["maxPageSize"] = {"5"};
  std::string decoded;
  params.Response.decode = [&](std::string_view body) -> Result<void> {
    decoded = body;
    return {};
  };
  auto got = caller.Call(Context::Background(), params);
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(json::parse(decoded)["object"], "list");
  auto log = Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0]["status"], 503);
  EXPECT_EQ(log[1]["status"], 200);
  EXPECT_EQ(log[1]["target"], "/files?maxPageSize=5");
  // Two attempts have one wait between them. It must be at least one second and less than a tenth
  // above that, which leaves room for a small random addition.
  ASSERT_EQ(waits.seen.size(), 1u);
  EXPECT_GE(waits.seen[0], 1s);
  EXPECT_LT(waits.seen[0], 1100ms);
}

TEST_F(LocalServiceWire, A429WaitsForRetryAfter) {
  service.Script(
      "GET", "/files",
      R"([{"status": 429, "headers": {"Retry-After": "3"}}, {"status": 429, "headers": {"Retry-After": "3"}}])");
  auto got = caller.Call(Context::Background(), Params("GET", "/files"));
  ASSERT_FALSE(got.has_value());
  ASSERT_NE(got.error().As<APIError>(), nullptr);
  EXPECT_EQ(got.error().As<APIError>()->StatusCode, 429);
  // The wait is exactly the three seconds of the header, unlike the range accepted after a 503.
  // Two requests with one wait also show that nothing is waited for after the last attempt.
  EXPECT_EQ(waits.seen, std::vector<std::chrono::nanoseconds>{3s});
  EXPECT_EQ(Log().size(), 2u);
}

// A connection that ends without an answer yields a RequestError, not an APIError, and uses up no
// second attempt: the list of waits stays empty. The method field keeps "GET", while the message
// spells it "Get".
TEST_F(LocalServiceWire, ClosedConnectionIsARequestErrorWithoutRetry) {
  service.Script("GET", "/files", R"([{"close": true}])");
  auto params = Params("GET", "/files");
  auto got = caller.Call(Context::Background(), params);
  ASSERT_FALSE(got.has_value());
  const auto* failure = got.error().As<RequestError>();
  ASSERT_NE(failure, nullptr) << got.error().Message();
  EXPECT_FALSE(failure->timed_out);
  EXPECT_EQ(failure->method, "GET");
  EXPECT_EQ(failure->url, params.URL);
  EXPECT_EQ(got.error().Message(), "Get \"" + params.URL + "\": Empty reply from server");
  EXPECT_EQ(failure->text, got.error().Message());
  EXPECT_EQ(got.error().As<APIError>(), nullptr);
  EXPECT_TRUE(waits.seen.empty());
}

TEST_F(LocalServiceWire, SlowAnswerRunsIntoTheClientTimeout) {
  service.Script("GET", "/files", R"([{"delayMs": 3000}])");
  // Needs its own caller, because the fixture's ten seconds would outlast the delay. 300 ms
  // against 3000 ms leaves a wide margin on a slow machine.
  internal::Caller impatient(NewHTTPClient({.timeout = 300ms}), internal::Retrier(2, waits.Environment()));
  auto got = impatient.Call(Context::Background(), Params("GET", "/files"));
  ASSERT_FALSE(got.has_value());
  const auto* failure = got.error().As<RequestError>();
  ASSERT_NE(failure, nullptr) << got.error().Message();
  EXPECT_TRUE(failure->timed_out);
  // Compares the beginning alone, since the rest of the message carries measured figures.
  EXPECT_TRUE(got.error().Message().starts_with("Get \"" + service.BaseUrl() + "/files\": Operation timed out after "))
      << got.error().Message();
  EXPECT_TRUE(waits.seen.empty());
}

TEST_F(LocalServiceWire, CancellingAbortsADownloadInFlight) {
  auto file =
      json::parse(service.AddFile(R"({"name": "big.bin", "download": "slow", "size": 10000000, "presigned": true})"));
  std::string link = file["presignedUrl"];
  auto [context, cancel] = Context::WithCancel(Context::Background());
  std::mutex mutex;
  std::condition_variable arrived;
  size_t received = 0;
  HTTPRequest request;
  request.method = "GET";
  request.url = link;
  request.context = context;
  // Adds up under the mutex because the cancelling thread reads the same counter.
  request.body_sink = [&](std::string_view chunk) -> Result<void> {
    {
      std::lock_guard lock(mutex);
      received += chunk.size();
    }
    arrived.notify_all();
    return {};
  };
  // Cancels once the first bytes have arrived, so that the cancellation meets a running transfer
  // and not one yet to start. The references it captures stay valid because the thread is joined
  // before the locals go.
  std::thread canceller([&, cancel = cancel] {
    std::unique_lock lock(mutex);
    // The predicate covers a chunk that arrived before this wait began. After 20 seconds without
    // data it cancels anyway, so the test fails on its checks and does not hang.
    arrived.wait_for(lock, 20s, [&] { return received > 0; });
    // Released before cancelling, so that a sink waiting for the mutex is not held up meanwhile.
    lock.unlock();
    cancel();
  });
  auto got = NewHTTPClient()->Do(request);
  // Joined ahead of the first ASSERT: a failing ASSERT returns from the test, and destroying a
  // thread that is still joinable terminates the process.
  canceller.join();
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(got.error().Is(ErrorKind::Canceled)) << got.error().Message();
  // Both bounds together prove that the transfer was cut in the middle: something came, but not
  // all 10000000 bytes.
  EXPECT_GT(received, 0u);
  EXPECT_LT(received, 10000000u);
}

TEST_F(LocalServiceWire, FiftyMegabyteUploadArrivesByteExactAlsoOnRetry) {
  namespace fs = std::filesystem;
  // The process id keeps test processes that run at the same time out of each other's directory.
  auto dir = fs::temp_directory_path() / ("korvel-ls-upload-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  auto path = dir / "big.pdf";
  std::string contents(50u << 20, '\0');
  // The first term alone repeats every 256 bytes, which would hide swapped or missing blocks. The
  // second shifts it per 4096-byte block: block 0 starts with 0 and block 1 with 1, so the pattern
  // repeats after 1 MiB.
  for (size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<char>((i * 131 + i / 4096) % 256);
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the upload reads it.
  std::ofstream(path, std::ios::binary).write(contents.data(), static_cast<std::streamsize>(contents.size()));
  const std::string want_sha = Sha256(contents);
  contents.clear();
  // clear() keeps the capacity; this asks for the 50 MiB to be given back before the upload
  // starts.
  contents.shrink_to_fit();

  auto writer = internal::NewMultipartWriter();
  ASSERT_TRUE(writer.has_value());
  ASSERT_TRUE(
      writer->WriteFile("file", NewFileParam(UploadData::FromPath(path), "big.pdf", "application/pdf")).has_value());
  ASSERT_TRUE(writer->Close().has_value());
  service.Script("POST", "/files/upload", R"([{"status": 502}])");
  auto params = Params("POST", "/files/upload");
  // The type carries the boundary that the writer put between the parts, so header and body must
  // come from the same writer.
  params.Headers.Set("Content-Type", writer->ContentType());
  params.Request.raw = writer->Buffer();
  std::string decoded;
  params.Response.decode = [&](std::string_view body) -> Result<void> {
    decoded = body;
    return {};
  };
  auto got = caller.Call(Context::Background(), params);
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(json::parse(decoded)["name"], "big.pdf") << decoded;

  auto log = Log();
  ASSERT_EQ(log.size(), 2u);
  // Checks the attempt answered with 502 as strictly as the one that succeeded. bodySize covers
  // the encoded form with its boundaries, while the part's size is that of the file, 50 << 20 =
  // 52428800 bytes.
  for (const auto& entry : log) {
    EXPECT_EQ(entry["bodySize"], writer->Buffer()->Size());
    ASSERT_EQ(entry["parts"].size(), 1u) << entry.dump();
    EXPECT_EQ(entry["parts"][0]["name"], "file");
    EXPECT_EQ(entry["parts"][0]["filename"], "big.pdf");
    EXPECT_EQ(entry["parts"][0]["size"], 50u << 20);
    EXPECT_EQ(entry["parts"][0]["sha256"], want_sha);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace korvel::core
