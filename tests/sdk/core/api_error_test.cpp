#include "sdk/core/api_error.hpp"

#include <gtest/gtest.h>

#include "sdk/client/client.hpp"
#include "sdk/file_requests.hpp"
#include "sdk/option/option.hpp"
#include "sdk/status_errors.hpp"
#include "tests/support/endpoint_fixture.hpp"

namespace korvel::core {
namespace {

// The members of the error body as values, beside the error's unchanged text.
TEST(APIErrorValues, ReadFromTheErrorBody) {
  struct Case {
    std::string name;
    std::string body;
    std::string header_request_id;
    std::string code, message, request_id;
    bool retryable = false;
  } cases[] = {
      {"top level", R"({"code":"NOT_FOUND","message":"file not found","retryable":false,"requestId":"req_1"})", "",
       "NOT_FOUND", "file not found", "req_1"},
      {"inside error", R"({"error":{"code":"RATE_LIMIT_EXCEEDED","message":"slow down","retryable":true}})", "",
       "RATE_LIMIT_EXCEEDED", "slow down", "", true},
      {"the header's request ID", R"({"code":"UNAUTHORIZED","message":"bad key"})", "req_h", "UNAUTHORIZED", "bad key",
       "req_h"},
      {"the body's request ID before the header's", R"({"message":"m","requestId":"req_b"})", "req_h", "", "m",
       "req_b"},
      {"members of other types are left out", R"({"code":7,"message":"ok","retryable":"yes","requestId":null})", "", "",
       "ok", ""},
      {"a nested error that is no object", R"({"error":"bad","message":"outer"})", "", "", "outer", ""},
      {"what follows the first value is not read", R"({"code":"A"} {"code":"B"})", "", "A", "", ""},
      {"a proxy's HTML page", "<html><body>Bad Gateway</body></html>", "req_h", "", "", "req_h"},
      {"a JSON string", R"("no key")", "", "", "", ""},
      {"an unfinished object", R"({"code":"A")", "", "", "", ""},
      {"an empty body", "", "", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HeaderMap header;
    if (!c.header_request_id.empty()) header.Set("X-Korvel-Request-Id", c.header_request_id);
    Error error = NewAPIError(502, header, Error(c.body));
    EXPECT_EQ(error.Message(), "502: " + c.body);
    const auto* api = error.As<APIError>();
    ASSERT_NE(api, nullptr);
    EXPECT_EQ(api->StatusCode, 502);
    EXPECT_EQ(api->body, c.body);
    EXPECT_EQ(api->Code, c.code);
    EXPECT_EQ(api->Message, c.message);
    EXPECT_EQ(api->RequestID, c.request_id);
    EXPECT_EQ(api->Retryable, c.retryable);
  }
}

using ServiceErrorTest = testsupport::EndpointTest;

// The service's own answer: a typed error whose general error carries the
// status, code, message and request ID, and a text that still holds the body.
TEST_F(ServiceErrorTest, ValuesOfARefusedCall) {
  auto api = Api();
  auto missing = api.Files.Retrieve(testsupport::Ctx(), "file_missing");
  ASSERT_FALSE(missing.has_value());
  ASSERT_NE(missing.error().As<NotFoundError>(), nullptr);
  const auto* general = missing.error().As<APIError>();
  ASSERT_NE(general, nullptr);
  EXPECT_EQ(general->StatusCode, 404);
  EXPECT_EQ(general->Code, "NOT_FOUND");
  EXPECT_FALSE(general->Message.empty());
  EXPECT_TRUE(general->RequestID.starts_with("req_")) << general->RequestID;
  EXPECT_EQ(general->RequestID, general->Header.Get("X-Korvel-Request-Id"));
  EXPECT_EQ(missing.error().Message(), "404: " + general->body);

  auto unauthorized = client::NewClient({option::WithToken("wrong-key"), option::WithBaseURL(Service().BaseUrl())})
                          .Files.List(testsupport::Ctx());
  ASSERT_FALSE(unauthorized.has_value());
  const auto* refused = unauthorized.error().As<APIError>();
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(refused->StatusCode, 401);
  EXPECT_EQ(refused->Code, "UNAUTHORIZED");
}

}  // namespace
}  // namespace korvel::core
