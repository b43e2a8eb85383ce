#include "sdk/internal/caller.hpp"

#include <gtest/gtest.h>

#include <deque>

#include "sdk/core/api_error.hpp"

namespace korvel::internal {
namespace {

// Records every request and answers from a script.
class FakeClient final : public core::HTTPClient {
 public:
  std::deque<core::HTTPResponse> answers;
  std::vector<core::HTTPRequest> requests;
  std::vector<std::string> bodies;

  Result<core::HTTPResponse> Do(core::HTTPRequest& request) override {
    requests.push_back(request);
    std::string body;
    if (request.body) {
      body.resize(request.body->Size());
      auto read = request.body->ReadAt(0, body);
      if (!read) return Fail(read.error());
    }
    bodies.push_back(body);
    auto answer = std::move(answers.front());
    answers.pop_front();
    return answer;
  }
};

core::HTTPResponse Answer(int status, std::string body) {
  core::HTTPResponse response;
  response.status_code = status;
  response.body = std::move(body);
  response.header.Set("X-Korvel-Request-Id", "req_1");
  return response;
}

RetryEnvironment NoWait() {
  auto env = SystemRetryEnvironment();
  env.sleep = [](const Context&, std::chrono::nanoseconds) { return true; };
  return env;
}

struct Fixture {
  std::shared_ptr<FakeClient> client = std::make_shared<FakeClient>();
  Caller caller{client, Retrier(2, NoWait())};
};

CallTarget Recording(std::string& decoded) {
  return CallTarget{.decode = [&decoded](std::string_view json) -> Result<void> {
                      if (json.starts_with("<")) return Fail("invalid JSON");
                      decoded = json;
                      return {};
                    },
                    .type_name = "**korvel.ExtractRun",
                    .sink = {}};
}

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
  params.Headers.SetValues("Content-Type", {"application/vnd.korvel+json", "application/json"});
  params.Request.json = [] { return Result<std::string>("{}"); };
  ASSERT_TRUE(f.caller.Call(Context::Background(), params).has_value());
  const auto* values = f.client->requests[0].header.Values("Content-Type");
  ASSERT_NE(values, nullptr);
  EXPECT_EQ(*values, (std::vector<std::string>{"application/vnd.korvel+json", "application/json"}));
}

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
    bool optional;
    std::string want_decoded;  // what the target received
    std::string want_error;
  } cases[] = {
      {"object", R"({"id":"exr_1"})", false, R"({"id":"exr_1"})", ""},
      {"only the first value is read", "{\"id\":1}\n{\"id\":2} trailing", false, R"({"id":1})", ""},
      {"empty body", "", false, "", "expected a **korvel.ExtractRun response, but the server responded with nothing"},
      {"white space only", " \n", false, "", "expected a **korvel.ExtractRun response, but the server responded with nothing"},
      {"JSON null is as empty as no body", "null", false, "",
       "expected a **korvel.ExtractRun response, but the server responded with nothing"},
      {"empty body, optional response", "", true, "", ""},
      {"null, optional response", " null", true, "", ""},
      {"not JSON", "<html>", false, "", "invalid JSON"},
  };
  for (const auto& c : cases) {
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
    EXPECT_EQ(decoded, c.want_decoded) << c.name;
    if (got) {
      EXPECT_EQ(got->StatusCode, 200) << c.name;
      EXPECT_EQ(got->Header.Get("X-Korvel-Request-Id"), "req_1") << c.name;
    }
  }
}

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
