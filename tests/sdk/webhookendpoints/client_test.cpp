/*
 * Drives the webhook endpoint client and checks both the request that goes out and the value
 * decoded from the answer. Two tables with canned answers cover paths, query keys, headers, bodies
 * and failed calls. The last test instead runs one sequence of create, retrieve, update, list and
 * delete. Its steps build on the IDs, the status and the secret left by earlier ones, so they
 * can't be reordered freely.
 */
#include "sdk/webhookendpoints/client.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/runs.hpp"
#include "sdk/webhook_endpoints.hpp"
#include "tests/support/endpoint_fixture.hpp"

namespace korvel::webhookendpoints {
namespace {

using namespace testsupport;

using WebhookEndpointsTest = EndpointTest;

// Has neither brace, so a creation answer can add its signingSecret after these members; kEndpoint
// is the closed form without one.
const std::string kEndpointMembers =
    R"("object":"webhook_endpoint","id":"whe_1","url":"https://hooks.example/k","name":"ops","status":"enabled",)"
    R"("enabledEvents":["extract_run.processed"],"apiVersion":"2026-02-09","createdAt":"2026-02-03T09:00:00Z")";
// Objects at namespace scope in one file are initialised from top to bottom, so this has to stay
// below kEndpointMembers.
const std::string kEndpoint = "{" + kEndpointMembers + "}";
// The same endpoint as the client's types write it back, with object moved from the front to the
// end.
const std::string kEndpointWritten =
    R"({"id":"whe_1","url":"https://hooks.example/k","name":"ops","status":"enabled","enabledEvents":["extract_run.processed"],)"
    R"("apiVersion":"2026-02-09","createdAt":"2026-02-03T09:00:00Z","object":"webhook_endpoint"})";
// An empty list of values, paired with the workspace header in rows whose request names no
// workspace.
const std::vector<std::string> kNoWorkspace;

TEST_F(WebhookEndpointsTest, Operations) {
  // A row gives its name, the call, the expected method, target, request body and headers, then
  // the canned answer and the text expected from the decoded result.
  RunRows({
      {"list with nothing set sends the bare path",
       [](const client::Client& api) { return Written(api.WebhookEndpoints.List(Ctx(), {})); },
       "GET",
       "/webhook_endpoints",
       "",
       {{"x-korvel-workspace-id", kNoWorkspace}},
       R"({"object":"list","data":[)" + kEndpoint + "]}",
       R"({"data":[)" + kEndpointWritten + R"(],"object":"list"})"},
      {"list by status and page size: the keys in byte order",
       [](const client::Client& api) {
         WebhookEndpointsListRequest request;
         // Set before the page size, yet status comes second in the query, because maxPageSize
         // sorts ahead of it.
         request.Status = WebhookEndpointStatus("disabled").Ptr();
         request.MaxPageSize = 50;
         // The workspace travels as a header and doesn't appear in the query string.
         request.SetKorvelWorkspaceID("ws_1");
         return Written(api.WebhookEndpoints.List(Ctx(), request));
       },
       "GET",
       "/webhook_endpoints?maxPageSize=50&status=disabled",
       "",
       {{"x-korvel-workspace-id", {"ws_1"}}},
       R"({"object":"list","data":[],"nextPageToken":"t2"})",
       R"({"data":[],"nextPageToken":"t2","object":"list"})"},
      {"list with a cursor and a sort direction",
       [](const client::Client& api) {
         WebhookEndpointsListRequest request;
         // Here too the order of the setters is irrelevant: nextPageToken sorts ahead of sortDir
         // in the target.
         request.SetSortDir(SortDir("asc"));
         request.SetNextPageToken("t2");
         return Written(api.WebhookEndpoints.List(Ctx(), request));
       },
       "GET",
       "/webhook_endpoints?nextPageToken=t2&sortDir=asc",
       "",
       {},
       R"({"object":"list","data":[]})",
       R"({"data":[],"object":"list"})"},
      // The secret is decoded from the creation answer only.
      {"create with the required members; the answer holds the secret",
       [](const client::Client& api) {
         WebhookEndpointsCreateRequest request;
         request.URL = "https://hooks.example/k";
         request.Name = "ops";
         request.EnabledEvents = std::vector<WebhookEndpointEventType>{"extract_run.processed"};
         request.APIVersion = "2026-02-09";
         // Prints just the ID and the secret, which gives whe_1 secret=whsec_1 for the canned
         // answer below.
         return Show(api.WebhookEndpoints.Create(Ctx(), request),
                     [](const WebhookEndpointCreate& e) { return e.ID + " secret=" + e.SigningSecret; });
       },
       "POST",
       "/webhook_endpoints",
       R"({"url":"https://hooks.example/k","name":"ops","enabledEvents":["extract_run.processed"],"apiVersion":"2026-02-09"})",
       {{"x-korvel-workspace-id", kNoWorkspace}},
       "{" + kEndpointMembers + R"(,"signingSecret":"whsec_1"})",
       "whe_1 secret=whsec_1"},
      {"create with nothing set sends the events as null and the API version empty",
       [](const client::Client& api) {
         WebhookEndpointsCreateRequest request;
         // Status is the one member set, and it lands between name and enabledEvents in the body.
         // The required members are sent although they are unset, so the client doesn't hold such
         // a request back.
         request.SetStatus(WebhookEndpointStatus("disabled"));
         return Show(api.WebhookEndpoints.Create(Ctx(), request),
                     [](const WebhookEndpointCreate& e) { return e.ID + " secret=" + e.SigningSecret; });
       },
       "POST",
       "/webhook_endpoints",
       R"({"url":"","name":"","status":"disabled","enabledEvents":null,"apiVersion":""})",
       {},
       "{" + kEndpointMembers + R"(,"signingSecret":"whsec_2"})",
       "whe_1 secret=whsec_2"},
      {"create with delivery options from a user's body",
       [](const client::Client& api) {
         // The body is parsed from text as a user would write it, then sent in the type's order:
         // headers move ahead of payload, X-A ahead of X-B, and format ahead of urlThresholdBytes.
         return Written(api.WebhookEndpoints.Create(
             Ctx(),
             Read<WebhookEndpointsCreateRequest>(
                 R"({"url":"u","name":"n","enabledEvents":[],"apiVersion":"v",)"
                 R"("advancedOptions":{"payload":{"urlThresholdBytes":1024,"format":"url"},"headers":{"X-B":"2","X-A":"1"}}})")));
       },
       "POST",
       "/webhook_endpoints",
       R"({"url":"u","name":"n","enabledEvents":[],"apiVersion":"v","advancedOptions":{"headers":{"X-A":"1","X-B":"2"},"payload":{"format":"url","urlThresholdBytes":1024}}})",
       {},
       "{" + kEndpointMembers + R"(,"signingSecret":"whsec_3"})",
       R"({"id":"whe_1","url":"https://hooks.example/k","name":"ops","status":"enabled","enabledEvents":["extract_run.processed"],)"
       R"("apiVersion":"2026-02-09","signingSecret":"whsec_3","createdAt":"2026-02-03T09:00:00Z","object":"webhook_endpoint"})"},
      {"retrieve",
       [](const client::Client& api) {
         WebhookEndpointsRetrieveRequest request;
         request.SetKorvelWorkspaceID("ws_2");
         return Written(api.WebhookEndpoints.Retrieve(Ctx(), "whe_1", request));
       },
       "GET",
       "/webhook_endpoints/whe_1",
       "",
       {{"x-korvel-workspace-id", {"ws_2"}}},
       kEndpoint,
       kEndpointWritten},
      {"update with nothing set sends an empty object",
       [](const client::Client& api) { return Written(api.WebhookEndpoints.Update(Ctx(), "whe_1", {})); },
       "POST",
       "/webhook_endpoints/whe_1",
       "{}",
       {{"x-korvel-workspace-id", kNoWorkspace}},
       kEndpoint,
       kEndpointWritten},
      {"update leaves an empty event list out",
       [](const client::Client& api) {
         WebhookEndpointsUpdateRequest request;
         // Empty and unset look alike in an update body, so this request can't be used to clear
         // the event list; the status is all that is sent.
         request.EnabledEvents = {};
         request.Status = WebhookEndpointStatus("enabled");
         request.SetKorvelWorkspaceID("ws_3");
         return Written(api.WebhookEndpoints.Update(Ctx(), "whe_1", request));
       },
       "POST",
       "/webhook_endpoints/whe_1",
       R"({"status":"enabled"})",
       {{"x-korvel-workspace-id", {"ws_3"}}},
       kEndpoint,
       kEndpointWritten},
      {"update with headers alone",
       [](const client::Client& api) {
         WebhookEndpointsUpdateRequest request;
         // The options need a value before the arrow on the next line may reach into them.
         request.AdvancedOptions = WebhookAdvancedOptions{};
         request.AdvancedOptions->Headers = {{"X-Team", "ops"}};
         // Called after the options are set, but enabledEvents still precedes advancedOptions in
         // the body.
         request.SetEnabledEvents({"a", "b"});
         return Written(api.WebhookEndpoints.Update(Ctx(), "whe_1", request));
       },
       "POST",
       "/webhook_endpoints/whe_1",
       R"({"enabledEvents":["a","b"],"advancedOptions":{"headers":{"X-Team":"ops"}}})",
       {},
       kEndpoint,
       kEndpointWritten},
      {"delete",
       [](const client::Client& api) { return Written(api.WebhookEndpoints.Delete(Ctx(), "whe_1", {})); },
       "DELETE",
       "/webhook_endpoints/whe_1",
       "",
       {{"x-korvel-workspace-id", kNoWorkspace}},
       R"({"id":"whe_1"})",
       R"({"id":"whe_1"})"},
  });
}

TEST_F(WebhookEndpointsTest, Failures) {
  // These rows give the status and body of the answer, then the error text. The second one shows
  // that a 200 is still a failure when its body doesn't decode, and that the message names the
  // method and path ahead of the decoder's own text.
  RunFailures({
      {"a 500 is the typed error once its one attempt is spent",
       [](const client::Client&) {
         // Builds its own client limited to one attempt, so the first 500 is final, and checks the
         // error as InternalServerError.
         return AsTyped<InternalServerError>(webhookendpoints::NewClient(OneAttempt()).Delete(Ctx(), "whe_1", {}));
       },
       "DELETE", "/webhook_endpoints/whe_1", 500, R"({"message":"boom"})",
       R"(500: {"message":"boom"} | body {"message":"boom"})"},
      {"a creation answer without object",
       [](const client::Client& api) { return Written(api.WebhookEndpoints.Create(Ctx(), {})); }, "POST",
       "/webhook_endpoints", 200, R"({"id":"whe_1","signingSecret":"whsec_1"})",
       "decode the response of POST /webhook_endpoints: "
       "unexpected value for literal on type *korvel.WebhookEndpointCreate; expected webhook_endpoint got "},
  });
}

// The secret comes once: the creation answer holds it, no later answer does.
TEST_F(WebhookEndpointsTest, AgainstTheService) {
  const auto api = Api();
  // IDs in creation order. The ascending list is compared with this order later, and made[0] is
  // the endpoint the remaining steps act on.
  std::vector<std::string> made;
  std::string secret;
  for (const char* name : {"ops", "audit", "billing"}) {
    // The text leaves out name, which each pass fills in before sending.
    auto request = Read<WebhookEndpointsCreateRequest>(
        R"({"url":"https://hooks.example/k","enabledEvents":["extract_run.processed"],"apiVersion":"2026-02-09"})");
    request.Name = name;
    auto created = api.WebhookEndpoints.Create(Ctx(), request);
    // Stops the test before the result is dereferenced, since a failed call holds an error instead
    // of a value.
    ASSERT_TRUE(created.has_value()) << created.error().Message();
    EXPECT_EQ(created->GetStatus().String(), "enabled");
    // Position 0 means the secret starts with the prefix; one found further in would not do.
    EXPECT_EQ(created->GetSigningSecret().rfind("whsec_", 0), 0u) << created->GetSigningSecret();
    made.push_back(created->GetID());
    // Keeps the first secret alone, the one that belongs to made[0].
    if (secret.empty()) secret = created->GetSigningSecret();
  }
  auto fetched = api.WebhookEndpoints.Retrieve(Ctx(), made[0], {});
  ASSERT_TRUE(fetched.has_value()) << fetched.error().Message();
  // A fetched endpoint has no field for the secret, so one in the answer would turn up among the
  // extra properties. Null shows that nothing was left over.
  EXPECT_EQ(fetched->GetExtraProperties(), nullptr);
  WebhookEndpointsUpdateRequest disable;
  disable.SetStatus(WebhookEndpointStatus("disabled"));
  auto updated = api.WebhookEndpoints.Update(Ctx(), made[0], disable);
  ASSERT_TRUE(updated.has_value()) << updated.error().Message();
  EXPECT_EQ(updated->GetStatus().String(), "disabled");

  WebhookEndpointsListRequest list;
  // Three endpoints don't fit on pages of two, so collecting them all takes a second page and its
  // cursor.
  list.SetMaxPageSize(2);
  list.SetSortDir(SortDir("asc"));
  // The lambda sends the request it is handed, not the captured one, so the helper can pass a
  // different request for each page.
  EXPECT_EQ(CollectIDs(list, [&](const WebhookEndpointsListRequest& r) { return api.WebhookEndpoints.List(Ctx(), r); }),
            made);
  // Relies on the update above: made[0] is the only endpoint disabled so far, so the filter has to
  // return that one ID.
  WebhookEndpointsListRequest disabled;
  disabled.SetStatus(WebhookEndpointStatus("disabled"));
  EXPECT_EQ(
      CollectIDs(disabled, [&](const WebhookEndpointsListRequest& r) { return api.WebhookEndpoints.List(Ctx(), r); }),
      (std::vector<std::string>{made[0]}));
  for (const Wire& wire : Requests()) {
    // Skips the creation calls, the one place where the secret may appear. Updates are also POST
    // but carry the ID in their target, so they are still checked.
    if (wire.method == "POST" && wire.target == "/webhook_endpoints") continue;
    // A missing body is searched as empty text. Searching for an empty secret would give position
    // 0 and fail here, so the check can't pass without a captured secret.
    EXPECT_EQ(wire.body.value_or("").find(secret), std::string::npos) << wire.target;
  }

  // Comes after both listings, which still expect made[0] to exist.
  auto deleted = api.WebhookEndpoints.Delete(Ctx(), made[0], {});
  ASSERT_TRUE(deleted.has_value()) << deleted.error().Message();
  EXPECT_EQ(deleted->GetID(), made[0]);
  const auto gone = api.WebhookEndpoints.Retrieve(Ctx(), made[0], {});
  ASSERT_FALSE(gone.has_value());
  // As gives null when the error is of another type, so this tells a missing endpoint from any
  // other failed call.
  EXPECT_NE(gone.error().As<NotFoundError>(), nullptr);
}

}  // namespace
}  // namespace korvel::webhookendpoints
