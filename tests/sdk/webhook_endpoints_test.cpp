/*
 * Checks how the webhook endpoint types turn text into values and back, with no client involved.
 * Parser cases pair an input with the error message expected for it, and round-trip rows send JSON
 * through a type and compare the text written afterwards. Two shared fragments, one as received
 * and one as written, are left open so that a row can add members before closing them. The last
 * test fills option structs by hand and compares how two types treat the same signing secret.
 */
#include "sdk/webhook_endpoints.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/support/round_trip.hpp"

namespace korvel {
namespace {

using testsupport::RunParses;
using testsupport::RunRoundTrips;
using testsupport::Through;

// Matching is exact, with no trimming and no case folding: enabled passes, while Enabled, ENABLED
// and enabled with a leading blank are refused. The message starts with the refused text
// unchanged, so a stray blank in the input shows up in the error as well.
TEST(WebhookEndpoints, Parsers) {
  RunParses(NewWebhookEndpointStatusFromString,
            {
                {"enabled", ""},
                {"disabled", ""},
                {"Enabled", "Enabled is not a valid korvel.WebhookEndpointStatus"},
                {" enabled", " enabled is not a valid korvel.WebhookEndpointStatus"},
                {"ENABLED", "ENABLED is not a valid korvel.WebhookEndpointStatus"},
                // The empty text fails too, so the message begins with a blank.
                {"", " is not a valid korvel.WebhookEndpointStatus"},
            });
  // Formats are matched just as strictly, so url is accepted and URL is not. The message names the
  // type, which tells this parser's failure apart from the status parser's.
  RunParses(NewWebhookPayloadFormatFromString, {
                                                   {"json", ""},
                                                   {"url", ""},
                                                   {"URL", "URL is not a valid korvel.WebhookPayloadFormat"},
                                                   {"", " is not a valid korvel.WebhookPayloadFormat"},
                                               });
  // Ptr fills an optional field with a copy.
  WebhookEndpointsListRequest request;
  // The status is built straight from text here, without going through the parser. The field is
  // read through an arrow, so it has to be filled before the next line.
  request.Status = WebhookEndpointStatus("disabled").Ptr();
  EXPECT_EQ(request.Status->String(), "disabled");
}

// The closing brace is missing, so a user of this text appends either the brace alone or further
// members and then the brace.
constexpr std::string_view kEndpoint =
    R"({"object":"webhook_endpoint","id":"whe_1","url":"https://hooks.example/korvel","name":"ops","status":"enabled",)"
    R"("enabledEvents":["extract_run.processed","extract_run.failed"],"apiVersion":"2026-02-09","createdAt":"2026-02-03T09:00:00Z")";
// Stops after apiVersion because the delivery options and the signing secret are written right
// there, ahead of createdAt and object. Those last two can't be part of this fragment.
constexpr std::string_view kEndpointWritten =
    R"({"id":"whe_1","url":"https://hooks.example/korvel","name":"ops","status":"enabled",)"
    R"("enabledEvents":["extract_run.processed","extract_run.failed"],"apiVersion":"2026-02-09")";

TEST(WebhookEndpoints, RoundTrip) {
  // Tail of the written form: createdAt and then object close the text, although object came first
  // in the input.
  const std::string end = R"(,"createdAt":"2026-02-03T09:00:00Z","object":"webhook_endpoint"})";
  // Output follows the type's own member order, and header names come out sorted: X-Team,
  // Authorization goes in and Authorization, X-Team comes out. An endpoint's missing name, event
  // list and time are still written, as empty text, null and a year 1 time, while an empty event
  // list stays []. A create body drops an unset status and empty headers but keeps its required
  // members. An update body drops what is unset and an empty event list too. A trailing true marks
  // a row that expects an error.
  RunRoundTrips({
      {"endpoint", Through<WebhookEndpoint>, std::string(kEndpoint) + "}", std::string(kEndpointWritten) + end},
      {"endpoint with delivery options", Through<WebhookEndpoint>,
       std::string(kEndpoint) +
           R"(,"advancedOptions":{"headers":{"X-Team":"ops","Authorization":"Basic b3Bz"},"payload":{"format":"url","urlThresholdBytes":65536}}})",
       std::string(kEndpointWritten) +
           R"(,"advancedOptions":{"headers":{"Authorization":"Basic b3Bz","X-Team":"ops"},"payload":{"format":"url","urlThresholdBytes":65536}})" +
           end},
      // A retrieve answer never carries the secret; one that does keeps it aside.
      {"the secret in a fetched endpoint is no field of it", Through<WebhookEndpoint>,
       std::string(kEndpoint) + R"(,"signingSecret":"whsec_abc"})", std::string(kEndpointWritten) + end},
      {"creation answer with its secret", Through<WebhookEndpointCreate>,
       std::string(kEndpoint) + R"(,"signingSecret":"whsec_abc"})",
       std::string(kEndpointWritten) + R"(,"signingSecret":"whsec_abc")" + end},
      {"endpoint without members", Through<WebhookEndpoint>, R"({"object":"webhook_endpoint"})",
       R"({"id":"","url":"","name":"","status":"","enabledEvents":null,"apiVersion":"","createdAt":"0001-01-01T00:00:00Z","object":"webhook_endpoint"})"},
      {"a status outside the parser's values passes", Through<WebhookEndpoint>,
       R"({"object":"webhook_endpoint","status":"paused","enabledEvents":[]})",
       R"({"id":"","url":"","name":"","status":"paused","enabledEvents":[],"apiVersion":"","createdAt":"0001-01-01T00:00:00Z","object":"webhook_endpoint"})"},
      {"last page", Through<WebhookEndpointsListResponse>, R"({"object":"list","data":[]})",
       R"({"data":[],"object":"list"})"},
      {"deletion answer", Through<WebhookEndpointsDeleteResponse>, R"({"id":"whe_1","deleted":true})",
       R"({"id":"whe_1"})"},

      {"endpoint without object", Through<WebhookEndpoint>, R"({"id":"whe_1"})",
       "unexpected value for literal on type *korvel.WebhookEndpoint; expected webhook_endpoint got ", true},
      {"creation answer without object", Through<WebhookEndpointCreate>, R"({"signingSecret":"whsec_abc"})",
       "unexpected value for literal on type *korvel.WebhookEndpointCreate; expected webhook_endpoint got ", true},
      {"page of another object", Through<WebhookEndpointsListResponse>, R"({"object":"webhook_endpoint"})",
       "unexpected value for literal on type *korvel.WebhookEndpointsListResponse; expected list got webhook_endpoint",
       true},
      {"a threshold that is no whole number", Through<WebhookEndpoint>,
       R"({"object":"webhook_endpoint","advancedOptions":{"payload":{"format":"url","urlThresholdBytes":1.5}}})", "",
       true},

      // Request bodies as the webhook commands read them from a user's file.
      {"create with the required members", Through<WebhookEndpointsCreateRequest>,
       R"({"url":"https://hooks.example/k","name":"ops","enabledEvents":["a"],"apiVersion":"2026-02-09"})",
       R"({"url":"https://hooks.example/k","name":"ops","enabledEvents":["a"],"apiVersion":"2026-02-09"})"},
      {"create disabled", Through<WebhookEndpointsCreateRequest>,
       R"({"status":"disabled","url":"u","name":"n","enabledEvents":[],"apiVersion":"v"})",
       R"({"url":"u","name":"n","status":"disabled","enabledEvents":[],"apiVersion":"v"})"},
      {"create with nothing set", Through<WebhookEndpointsCreateRequest>, "{}",
       R"({"url":"","name":"","enabledEvents":null,"apiVersion":""})"},
      {"create keeps its body members only", Through<WebhookEndpointsCreateRequest>,
       R"({"id":"whe_1","url":"u","name":"n","apiVersion":"v","advancedOptions":{"headers":{},"payload":{"format":"json"}}})",
       R"({"url":"u","name":"n","enabledEvents":null,"apiVersion":"v","advancedOptions":{"payload":{"format":"json"}}})"},
      {"update with nothing set", Through<WebhookEndpointsUpdateRequest>, "{}", "{}"},
      {"update leaves an empty event list out", Through<WebhookEndpointsUpdateRequest>, R"({"enabledEvents":[]})",
       "{}"},
      {"update with every member", Through<WebhookEndpointsUpdateRequest>,
       R"({"advancedOptions":{"headers":{"X-A":"1"}},"enabledEvents":["b"],"status":"enabled","name":"n","url":"u","apiVersion":"v"})",
       R"({"url":"u","name":"n","status":"enabled","enabledEvents":["b"],"advancedOptions":{"headers":{"X-A":"1"}}})"},
  });
}

TEST(WebhookEndpoints, OptionsBuiltInCode) {
  WebhookAdvancedOptions options;
  options.Headers = {{"X-Team", "ops"}};
  // Payload is untouched at this point and leaves no member behind, not even a null.
  EXPECT_EQ(options.MarshalJSON().value(), R"({"headers":{"X-Team":"ops"}})");
  WebhookPayloadOptions payload;
  // The threshold stays unset and is left out of the text rather than written as 0.
  payload.Format = "json";
  EXPECT_EQ(payload.MarshalJSON().value(), R"({"format":"json"})");
  // Emptied headers vanish from the output altogether; without this step the expected text below
  // would also hold X-Team.
  options.Headers.clear();
  options.Payload = payload;
  EXPECT_EQ(options.MarshalJSON().value(), R"({"payload":{"format":"json"}})");

  WebhookEndpointCreate created;
  ASSERT_TRUE(created.UnmarshalJSON(std::string(kEndpoint) + R"(,"signingSecret":"whsec_abc"})"));
  EXPECT_EQ(created.GetSigningSecret(), "whsec_abc");
  // Null, rather than an empty map, means that every member of the answer found a field.
  EXPECT_EQ(created.GetExtraProperties(), nullptr);
  WebhookEndpoint fetched;
  // Same text as above, but this type has no field for the secret, so decoding succeeds and the
  // member is set aside.
  ASSERT_TRUE(fetched.UnmarshalJSON(std::string(kEndpoint) + R"(,"signingSecret":"whsec_abc"})"));
  ASSERT_NE(fetched.GetExtraProperties(), nullptr);
  // The round-trip row for a fetched endpoint shows that such an extra isn't written out again.
  // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(*fetched.GetExtraProperties(), (ValueMap{{"signingSecret", Value("whsec_abc")}}));
}

}  // namespace
}  // namespace korvel
