/*
 * Drives the webhook subscription client with calls whose requests and results are compared with
 * fixed text, then through a whole lifecycle. A table row pairs a lambda with the request it
 * should produce, the answer to return and the text or error it should end in; a returned record
 * is written back to JSON, so one comparison covers encoding and decoding. The header test
 * registers its own answer and reads the recorded request. The last test works with ids the
 * service hands out, so its order matters: endpoint and resources first, then subscriptions,
 * listing, update and delete.
 */
#include "sdk/webhooksubscriptions/client.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/classifiers.hpp"
#include "sdk/runs.hpp"
#include "sdk/webhook_endpoints.hpp"
#include "sdk/webhook_subscriptions.hpp"
#include "sdk/workflows.hpp"
#include "tests/support/endpoint_fixture.hpp"

namespace korvel::webhooksubscriptions {
namespace {

using namespace testsupport;

using WebhookSubscriptionsTest = EndpointTest;

// The answer puts object first, while the expected text below puts it last, where the record's own
// writer places it. A result that merely echoed the answer would therefore not match.
const std::string kSubscription =
    R"({"object":"webhook_subscription","id":"whs_1","webhookEndpointId":"whe_1","resourceType":"workflow",)"
    R"("resourceId":"workflow_1","enabledEvents":["workflow_run.processed"],"createdAt":"2026-02-03T09:00:00Z"})";
const std::string kSubscriptionWritten =
    R"({"id":"whs_1","webhookEndpointId":"whe_1","resourceType":"workflow","resourceId":"workflow_1",)"
    R"("enabledEvents":["workflow_run.processed"],"createdAt":"2026-02-03T09:00:00Z","object":"webhook_subscription"})";
// The expected values of a header that must be absent: an empty list. Rows with {} in the header
// column name no header at all, so they state nothing about the workspace.
const std::vector<std::string> kNoWorkspace;

// After the name and the call, a row gives the method, target, body and headers expected of the
// request, then the service's answer and the resulting text. The target includes the query string,
// so parameter order is part of what is compared.
TEST_F(WebhookSubscriptionsTest, Operations) {
  RunRows({
      {"list with nothing set sends the bare path",
       [](const client::Client& api) { return Written(api.WebhookSubscriptions.List(Ctx(), {})); },
       "GET",
       "/webhook_subscriptions",
       "",
       {{"x-korvel-workspace-id", kNoWorkspace}},
       R"({"object":"list","data":[)" + kSubscription + "]}",
       R"({"data":[)" + kSubscriptionWritten + R"(],"object":"list"})"},
      {"list by endpoint and resource: resourceId before webhookEndpointId",
       [](const client::Client& api) {
         // The endpoint is set before the resource, yet the expected query starts with resourceId:
         // the order of the setter calls must not show in the target.
         WebhookSubscriptionsListRequest request;
         request.SetWebhookEndpointID("whe_1");
         request.SetResourceID("workflow_1");
         return Written(api.WebhookSubscriptions.List(Ctx(), request));
       },
       "GET",
       "/webhook_subscriptions?resourceId=workflow_1&webhookEndpointId=whe_1",
       "",
       {},
       R"({"object":"list","data":[]})",
       R"({"data":[],"object":"list"})"},
      {"list with paging and the workspace",
       [](const client::Client& api) {
         // Set as sortDir, maxPageSize, nextPageToken, but expected in alphabetical order. The
         // workspace set beside them must travel as a header and stay out of the query.
         WebhookSubscriptionsListRequest request;
         request.SetSortDir(SortDir("desc"));
         request.SetMaxPageSize(3);
         request.SetNextPageToken("t");
         request.SetKorvelWorkspaceID("ws_1");
         return Written(api.WebhookSubscriptions.List(Ctx(), request));
       },
       "GET",
       "/webhook_subscriptions?maxPageSize=3&nextPageToken=t&sortDir=desc",
       "",
       {{"x-korvel-workspace-id", {"ws_1"}}},
       R"({"object":"list","data":[]})",
       R"({"data":[],"object":"list"})"},
      {"create sends all four members, also unset ones",
       [](const client::Client& api) { return Written(api.WebhookSubscriptions.Create(Ctx(), {})); },
       "POST",
       "/webhook_subscriptions",
       R"({"webhookEndpointId":"","resourceType":"","resourceId":"","enabledEvents":null})",
       {{"x-korvel-workspace-id", kNoWorkspace}},
       kSubscription,
       kSubscriptionWritten},
      {"create with a parsed resource type",
       [](const client::Client& api) {
         // The resource type goes through the parser instead of being built from text, and value()
         // needs that parse to succeed. Otherwise there would be no request to send.
         WebhookSubscriptionsCreateRequest request;
         request.WebhookEndpointID = "whe_1";
         request.ResourceType = NewWebhookSubscriptionResourceTypeFromString("workflow").value();
         request.ResourceID = "workflow_1";
         request.EnabledEvents = std::vector<WebhookSubscriptionEventType>{"workflow_run.processed"};
         return Written(api.WebhookSubscriptions.Create(Ctx(), request));
       },
       "POST",
       "/webhook_subscriptions",
       R"({"webhookEndpointId":"whe_1","resourceType":"workflow","resourceId":"workflow_1","enabledEvents":["workflow_run.processed"]})",
       {},
       kSubscription,
       kSubscriptionWritten},
      {"retrieve",
       [](const client::Client& api) {
         // The id is an argument of the call and ends up in the path; the request object
         // contributes just the workspace header, and the body stays empty.
         WebhookSubscriptionsRetrieveRequest request;
         request.SetKorvelWorkspaceID("ws_2");
         return Written(api.WebhookSubscriptions.Retrieve(Ctx(), "whs_1", request));
       },
       "GET",
       "/webhook_subscriptions/whs_1",
       "",
       {{"x-korvel-workspace-id", {"ws_2"}}},
       kSubscription,
       kSubscriptionWritten},
      // An unset list is written as null, as the record says; the commands
      // refuse to send one.
      {"update with an unset list sends null",
       [](const client::Client& api) { return Written(api.WebhookSubscriptions.Update(Ctx(), "whs_1", {})); },
       "POST",
       "/webhook_subscriptions/whs_1",
       R"({"enabledEvents":null})",
       {{"x-korvel-workspace-id", kNoWorkspace}},
       kSubscription,
       kSubscriptionWritten},
      {"update with an empty list sends an empty array",
       [](const client::Client& api) {
         // An assigned empty vector is a set list and is sent as [], unlike the unset list of the
         // row above, which is sent as null. The workspace is a header here too, so the body holds
         // enabledEvents alone.
         WebhookSubscriptionsUpdateRequest request;
         request.EnabledEvents = std::vector<WebhookSubscriptionEventType>{};
         request.SetKorvelWorkspaceID("ws_3");
         return Written(api.WebhookSubscriptions.Update(Ctx(), "whs_1", request));
       },
       "POST",
       "/webhook_subscriptions/whs_1",
       R"({"enabledEvents":[]})",
       {{"x-korvel-workspace-id", {"ws_3"}}},
       kSubscription,
       kSubscriptionWritten},
      {"delete",
       [](const client::Client& api) { return Written(api.WebhookSubscriptions.Delete(Ctx(), "whs_1", {})); },
       "DELETE",
       "/webhook_subscriptions/whs_1",
       "",
       {{"x-korvel-workspace-id", kNoWorkspace}},
       R"({"id":"whs_1"})",
       R"({"id":"whs_1"})"},
  });
}

// A failure can come from the status or from the body: the second row answers 200, but its object
// names another record, so decoding must refuse it.
TEST_F(WebhookSubscriptionsTest, Failures) {
  RunFailures({
      // A status outside the table is the general error with the body's text.
      {"a 409 is no typed error",
       [](const client::Client& api) {
         // A call that succeeds, or fails with another error type or status, is turned into a
         // successful string here, which a table of failures rejects. The original error is passed
         // on only after the type and the 409 have been confirmed, so its text can be compared.
         const auto result = api.WebhookSubscriptions.Create(Ctx(), {});
         if (result) return Result<std::string>(std::string("no error"));
         const auto* general = result.error().As<core::APIError>();
         if (general == nullptr || general->StatusCode != 409) return Result<std::string>(std::string("other error"));
         return Result<std::string>(Fail(result.error()));
       },
       "POST", "/webhook_subscriptions", 409, R"({"message":"already subscribed"})",
       R"(409: {"message":"already subscribed"})"},
      {"a subscription answer of an endpoint",
       [](const client::Client& api) { return Written(api.WebhookSubscriptions.Retrieve(Ctx(), "whs_1", {})); }, "GET",
       "/webhook_subscriptions/whs_1", 200, R"({"object":"webhook_endpoint"})",
       "decode the response of GET /webhook_subscriptions/whs_1: "
       "unexpected value for literal on type *korvel.WebhookSubscription; expected webhook_subscription got "
       "webhook_endpoint"},
  });
}

// A create names no workspace of its own, but a client-level one and a
// content type the caller set still go out, the library's after the caller's.
TEST_F(WebhookSubscriptionsTest, ClientHeadersOnACreate) {
  // The names are set in mixed case and the workspace is looked up in lower case below, so the
  // check relies on header names being matched without regard to case.
  core::HeaderMap headers;
  headers.Set("X-Korvel-Workspace-Id", "ws_client");
  headers.Set("Content-Type", "application/vnd.korvel+json");
  // The answer has to be registered before the call. It carries a full subscription, because
  // Create decodes the body and would fail on a wrong object.
  Answer("POST", "/webhook_subscriptions", json::array({{{"status", 200}, {"bodyText", kSubscription}}}));
  ASSERT_TRUE(Api({option::WithHTTPHeader(headers)}).WebhookSubscriptions.Create(Ctx(), {}));
  auto requests = Requests();
  // The count is asserted first, since indexing an empty list would be undefined.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Header("x-korvel-workspace-id"), std::vector<std::string>{"ws_client"});
  EXPECT_EQ(requests[0].Header("Content-Type"),
            (std::vector<std::string>{"application/vnd.korvel+json", "application/json"}));
}

// Each step needs ids from earlier ones, so a failed creation ends the test through ASSERT instead
// of letting later calls run on a missing record.
TEST_F(WebhookSubscriptionsTest, AgainstTheService) {
  const auto api = Api();
  auto endpoint = api.WebhookEndpoints.Create(
      Ctx(), Read<WebhookEndpointsCreateRequest>(
                 R"({"url":"https://hooks.example/k","name":"ops","enabledEvents":[],"apiVersion":"2026-02-09"})"));
  ASSERT_TRUE(endpoint.has_value()) << endpoint.error().Message();
  auto workflow = api.Workflows.Create(Ctx(), Read<WorkflowsCreateRequest>(R"({"name":"w"})"));
  ASSERT_TRUE(workflow.has_value()) << workflow.error().Message();
  auto classifier = api.Classifiers.Create(Ctx(), Read<ClassifiersCreateRequest>(R"({"name":"c"})"));
  ASSERT_TRUE(classifier.has_value()) << classifier.error().Message();

  std::vector<std::string> made;
  // The pairs are spelled out because a loop over bare nested braces has no type to deduce. Their
  // order counts as well: made is filled in this order and later compared with the listing.
  for (const auto& [type, id] : {std::pair<std::string, std::string>{"workflow", workflow->GetID()},
                                 std::pair<std::string, std::string>{"classifier", classifier->GetID()}}) {
    WebhookSubscriptionsCreateRequest request;
    request.WebhookEndpointID = endpoint->GetID();
    request.ResourceType = NewWebhookSubscriptionResourceTypeFromString(type).value();
    request.ResourceID = id;
    request.EnabledEvents = std::vector<WebhookSubscriptionEventType>{"run.processed"};
    auto created = api.WebhookSubscriptions.Create(Ctx(), request);
    ASSERT_TRUE(created.has_value()) << created.error().Message();
    EXPECT_EQ(created->GetResourceType().String(), type);
    made.push_back(created->GetID());
  }
  WebhookSubscriptionsListRequest list;
  list.SetWebhookEndpointID(endpoint->GetID());
  // With two subscriptions and one per page, the listing is complete only if CollectIDs follows
  // the page token. Ascending order makes the collected ids line up with the order of creation.
  list.SetMaxPageSize(1);
  list.SetSortDir(SortDir("asc"));
  EXPECT_EQ(
      CollectIDs(list,
                 [&](const WebhookSubscriptionsListRequest& r) { return api.WebhookSubscriptions.List(Ctx(), r); }),
      made);

  // Clears the events with a list that is set but empty. The answer must also hold a set, empty
  // list, which is why has_value() is asserted before the list is dereferenced.
  WebhookSubscriptionsUpdateRequest none;
  none.EnabledEvents = std::vector<WebhookSubscriptionEventType>{};
  auto updated = api.WebhookSubscriptions.Update(Ctx(), made[0], none);
  ASSERT_TRUE(updated.has_value()) << updated.error().Message();
  ASSERT_TRUE(updated->GetEnabledEvents().has_value());
  EXPECT_TRUE(updated->GetEnabledEvents()->empty());
  // The null an unset list sends is the service's 400.
  auto unset = api.WebhookSubscriptions.Update(Ctx(), made[0], {});
  ASSERT_FALSE(unset.has_value());
  // As gives a null pointer when the error is of another type, so this checks the typed error and
  // not just that the call failed.
  EXPECT_NE(unset.error().As<BadRequestError>(), nullptr) << unset.error().Message();

  auto deleted = api.WebhookSubscriptions.Delete(Ctx(), made[0], {});
  ASSERT_TRUE(deleted.has_value()) << deleted.error().Message();
  EXPECT_EQ(deleted->GetID(), made[0]);
}

}  // namespace
}  // namespace korvel::webhooksubscriptions
