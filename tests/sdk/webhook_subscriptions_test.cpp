/*
 * Checks the webhook subscription types as text in and text out: one parser for resource types,
 * and the JSON of subscriptions, list pages, deletion answers and request bodies. Parser and
 * decoder differ in strictness, since a resource type the parser would refuse still passes through
 * a decoded subscription. What the decoder does insist on is the object member, which has to match
 * the type being read.
 */
#include "sdk/webhook_subscriptions.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/support/round_trip.hpp"

namespace korvel {
namespace {

using testsupport::RunParses;
using testsupport::RunRoundTrips;
using testsupport::Through;

// Near misses are refused as well: a capital, a plural and a trailing blank each fail. The blank
// is kept in the message, which is why extractor is followed by two spaces there.
TEST(WebhookSubscriptions, ResourceTypeParser) {
  RunParses(NewWebhookSubscriptionResourceTypeFromString,
            {
                {"extractor", ""},
                {"classifier", ""},
                {"splitter", ""},
                {"workflow", ""},
                {"Workflow", "Workflow is not a valid korvel.WebhookSubscriptionResourceType"},
                {"workflows", "workflows is not a valid korvel.WebhookSubscriptionResourceType"},
                {"extractor ", "extractor  is not a valid korvel.WebhookSubscriptionResourceType"},
                {"", " is not a valid korvel.WebhookSubscriptionResourceType"},
            });
}

TEST(WebhookSubscriptions, RoundTrip) {
  // A null createdAt counts as unset and is written as a year 1 time. In the page with a bad row,
  // the first entry carries its object and passes, the second is empty, and the error names the
  // subscription type, not the page. An update body holds enabledEvents even when it is unset, so
  // null and [] stay distinct on the wire. Create drops the id it is given, because that isn't a
  // body member.
  RunRoundTrips({
      {"subscription", Through<WebhookSubscription>,
       R"({"object":"webhook_subscription","id":"whs_1","webhookEndpointId":"whe_1","resourceType":"extractor","resourceId":"ex_1",)"
       R"("enabledEvents":["extract_run.processed"],"createdAt":"2026-02-03T09:00:00Z"})",
       R"({"id":"whs_1","webhookEndpointId":"whe_1","resourceType":"extractor","resourceId":"ex_1","enabledEvents":["extract_run.processed"],"createdAt":"2026-02-03T09:00:00Z","object":"webhook_subscription"})"},
      {"a resource type outside the parser's values passes", Through<WebhookSubscription>,
       R"({"object":"webhook_subscription","resourceType":"evaluation_set","createdAt":null})",
       R"({"id":"","webhookEndpointId":"","resourceType":"evaluation_set","resourceId":"","enabledEvents":null,"createdAt":"0001-01-01T00:00:00Z","object":"webhook_subscription"})"},
      {"page without a cursor", Through<WebhookSubscriptionsListResponse>, R"({"object":"list","data":[]})",
       R"({"data":[],"object":"list"})"},
      {"deletion answer", Through<WebhookSubscriptionsDeleteResponse>, R"({"id":"whs_1"})", R"({"id":"whs_1"})"},

      {"subscription of another object", Through<WebhookSubscription>, R"({"object":"webhook_endpoint"})",
       "unexpected value for literal on type *korvel.WebhookSubscription; expected webhook_subscription got "
       "webhook_endpoint",
       true},
      {"subscription without object", Through<WebhookSubscription>, R"({"id":"whs_1"})",
       "unexpected value for literal on type *korvel.WebhookSubscription; expected webhook_subscription got ", true},
      {"a bad row fails the page", Through<WebhookSubscriptionsListResponse>,
       R"({"object":"list","data":[{"object":"webhook_subscription"},{}]})",
       "unexpected value for literal on type *korvel.WebhookSubscription; expected webhook_subscription got ", true},

      // Every member of a create body is sent, an unset one as empty text or null.
      {"create with nothing set", Through<WebhookSubscriptionsCreateRequest>, "{}",
       R"({"webhookEndpointId":"","resourceType":"","resourceId":"","enabledEvents":null})"},
      {"create keeps its body members only", Through<WebhookSubscriptionsCreateRequest>,
       R"({"enabledEvents":["a","b"],"resourceId":"workflow_1","resourceType":"workflow","webhookEndpointId":"whe_1","id":"whs_1"})",
       R"({"webhookEndpointId":"whe_1","resourceType":"workflow","resourceId":"workflow_1","enabledEvents":["a","b"]})"},
      {"update with an unset list sends null", Through<WebhookSubscriptionsUpdateRequest>, "{}",
       R"({"enabledEvents":null})"},
      {"update with an empty list sends an empty array", Through<WebhookSubscriptionsUpdateRequest>,
       R"({"enabledEvents":[]})", R"({"enabledEvents":[]})"},
  });
}

}  // namespace
}  // namespace korvel
