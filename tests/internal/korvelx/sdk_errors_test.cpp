// Service errors as the "Error:" block sees them: responses of the local
// service decoded by the SDK's files client, then normalised.

#include <gtest/gtest.h>

#include "internal/korvelx/api_error.hpp"
#include "internal/korvelx/client.hpp"
#include "sdk/file_requests.hpp"
#include "tests/support/local_service.hpp"

namespace korvelx {
namespace {

TEST(AsAPIErrorFromService, NormalisesEveryBodyShape) {
  testsupport::LocalService service;
  auto api = NewClient({.APIKey = service.ApiKey(), .BaseURL = service.BaseUrl()});
  ASSERT_TRUE(api.has_value());

  struct Case {
    std::string name;
    // A JSON object with the status, the headers and either body, sent as JSON, or bodyText, sent
    // as it stands.
    std::string response;  // one scripted response
    int status;
    std::string code, message, request_id;
    // Follows the body and not the status: the 500 and 502 cases are expected to be false because
    // their bodies do not say otherwise.
    bool retryable;
  };
  // The service sends a request-ID header with every answer; an empty scripted
  // value leaves it out.
  const Case cases[] = {
      {"top-level members with the request-ID header",
       R"({"status":404,"headers":{"x-korvel-request-id":"req_h"},"body":{"code":"not_found","message":"No such file"}})",
       404, "not_found", "No such file", "req_h", false},
      {"members nested under error",
       R"({"status":404,"headers":{"x-korvel-request-id":"req_h"},"body":{"error":{"code":"not_found","message":"No such file","retryable":true}}})",
       404, "not_found", "No such file", "req_h", true},
      {"a top-level code and an error object without code",
       R"({"status":400,"headers":{"x-korvel-request-id":""},"body":{"code":"top","error":{"message":"inner"}}})", 400,
       "", "inner", "", false},
      {"a body request ID over the header's",
       R"({"status":500,"headers":{"x-korvel-request-id":"req_h"},"body":{"code":"internal","message":"boom","requestId":"req_b"}})",
       500, "internal", "boom", "req_b", false},
      {"plain text", R"({"status":502,"headers":{"x-korvel-request-id":""},"bodyText":"<html>Bad gateway</html>\n"})",
       502, "", "<html>Bad gateway</html>\n", "", false},
      {"an empty body gives the reason phrase", R"({"status":404,"headers":{"x-korvel-request-id":""},"bodyText":""})",
       404, "", "Not Found", "", false},
      {"only retryable", R"({"status":400,"headers":{"x-korvel-request-id":""},"bodyText":"{\"retryable\":true}"})",
       400, "", R"({"retryable":true})", "", false},
      // 403, 402 and 422 carry the error-body record.
      {"a typed body with an empty request ID keeps the header's",
       R"({"status":403,"headers":{"x-korvel-request-id":"req_h"},"body":{"code":"forbidden","message":"No access","retryable":false,"requestId":""}})",
       403, "forbidden", "No access", "req_h", false},
      {"a typed body without a message gives the reason phrase",
       R"({"status":422,"headers":{"x-korvel-request-id":""},"body":{"code":"invalid","message":"","retryable":true,"requestId":"req_b"}})",
       422, "invalid", "Unprocessable Entity", "req_b", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each status is answered once: the retried statuses get the same answer twice.
    service.Script("GET", "/files/file_1", "[" + c.response + "," + c.response + "]");
    auto file = api->Files.Retrieve(korvel::Context::Background(), "file_1", korvel::FilesRetrieveRequest{});
    // Fatal, because error() below may be read only when the call has failed.
    ASSERT_FALSE(file.has_value());
    auto normalised = AsAPIError(file.error());
    ASSERT_TRUE(normalised.has_value()) << file.error().Message();
    EXPECT_EQ(normalised->StatusCode, c.status);
    // Empty when the error object holds no code: a code beside the error object ("top") is not
    // used in its place.
    EXPECT_EQ(normalised->Code, c.code);
    // A body without recognised members becomes the message unchanged, markup and final newline
    // included. An empty body, or a typed one with an empty message, gives the status's reason
    // phrase.
    EXPECT_EQ(normalised->Message, c.message);
    // The body's ID wins over the header's, but an empty ID in the body does not hide the one in
    // the header.
    EXPECT_EQ(normalised->RequestID, c.request_id);
    EXPECT_EQ(normalised->Retryable, c.retryable);
    // Two answers were queued, and a status that is not retried uses just one. Resetting keeps the
    // spare answer out of the next case.
    service.Reset();
  }
}

TEST(AsAPIErrorFromService, TransportFailuresAreRequestFailures) {
  // Nothing listens on this port once the service has stopped.
  std::string base_url;
  {
    // The inner scope ends the service before the request is made, while its address lives on in
    // the outer string.
    testsupport::LocalService service;
    base_url = service.BaseUrl();
  }
  // The key can be anything non-empty here, as no server will receive it.
  auto api = NewClient({.APIKey = "k", .BaseURL = base_url});
  ASSERT_TRUE(api.has_value());
  auto file = api->Files.Retrieve(korvel::Context::Background(), "file_1", korvel::FilesRetrieveRequest{});
  ASSERT_FALSE(file.has_value());
  // No response arrived, so there is no status or body to normalise. The failure must be reported
  // by requestFailureFromSDK instead.
  EXPECT_FALSE(AsAPIError(file.error()).has_value());
  auto failure = requestFailureFromSDK(file.error());
  ASSERT_TRUE(failure.has_value());
  // A refused connection fails at once and must not be described as a timeout.
  EXPECT_FALSE(failure->timeout);
  // The text names the full URL, so the user can see which address could not be reached.
  EXPECT_NE(failure->text.find(base_url + "/files/file_1"), std::string::npos) << failure->text;
}

}  // namespace
}  // namespace korvelx
