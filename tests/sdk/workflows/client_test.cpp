#include "sdk/workflows/client.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/sdk/workflow_wire.hpp"

namespace korvel::workflows {
namespace {

using wire_test::json;
using wire_test::WireTest;
using wire_test::Written;

constexpr std::string_view kWorkflow =
    R"({"object":"workflow","id":"workflow_1","name":"Invoices","createdAt":"2026-02-01T09:00:00Z","updatedAt":"2026-02-02T09:00:00Z","draftVersion":{"object":"workflow_version","id":"wfv_d","version":"draft","steps":[{"type":"TRIGGER","name":"trigger","next":[{"step":"parse"}]},{"type":"PARSE","name":"parse"}],"createdAt":"2026-02-01T09:00:00Z"}})";
constexpr std::string_view kWorkflowWritten =
    R"({"id":"workflow_1","name":"Invoices","draftVersion":{"id":"wfv_d","version":"draft","steps":[{"name":"trigger","next":[{"step":"parse"}],"type":"TRIGGER"},{"name":"parse","type":"PARSE"}],"createdAt":"2026-02-01T09:00:00Z","object":"workflow_version"},"createdAt":"2026-02-01T09:00:00Z","updatedAt":"2026-02-02T09:00:00Z","object":"workflow"})";

WorkflowsCreateRequest CreateFromBody(std::string_view body) {
  WorkflowsCreateRequest request;
  EXPECT_TRUE(request.UnmarshalJSON(body));
  return request;
}

class WorkflowsWire : public WireTest {};

TEST_F(WorkflowsWire, Table) {
  const auto ctx = Context::Background();
  WorkflowsListRequest paged;
  paged.MaxPageSize = 20;
  paged.SortBy = SortBy("createdAt");
  paged.SortDir = SortDir("desc");
  paged.NextPageToken = "a b/c";
  WorkflowsListRequest empty_token;
  empty_token.NextPageToken = "";
  WorkflowsCreateRequest named;
  named.Name = "Invoices";
  WorkflowsCreateRequest mismatched;
  mismatched.Steps.emplace_back();
  mismatched.Steps[0].Type = "PARSE";
  mismatched.Steps[0].Trigger = TriggerStepDefinition{};
  WorkflowsUpdateRequest renamed;
  renamed.SetName("Invoices v2");

  RunWireTable(NewClient(), {
      {"list with nothing set, as the key check sends it",
       [&](const client::Client& api) { return Written(api.Workflows.List(ctx, {})); }, 200,
       R"({"object":"list","data":[{"object":"workflow","id":"workflow_1","name":"a","createdAt":"2026-02-01T09:00:00Z","updatedAt":"2026-02-01T09:00:00Z","extra":1}]})",
       "GET", "/workflows", std::nullopt, {},
       R"({"data":[{"id":"workflow_1","name":"a","createdAt":"2026-02-01T09:00:00Z","updatedAt":"2026-02-01T09:00:00Z","object":"workflow"}],"object":"list"})"},
      {"list with every query field, keys in byte order",
       [&](const client::Client& api) { return Written(api.Workflows.List(ctx, paged)); }, 200,
       R"({"object":"list","data":[],"nextPageToken":"n2"})", "GET",
       "/workflows?maxPageSize=20&nextPageToken=a+b%2Fc&sortBy=createdAt&sortDir=desc", std::nullopt, {},
       R"({"data":[],"nextPageToken":"n2","object":"list"})"},
      {"an empty cursor is sent as the key alone",
       [&](const client::Client& api) { return Written(api.Workflows.List(ctx, empty_token)); }, 200,
       R"({"object":"list","data":[]})", "GET", "/workflows?nextPageToken=", std::nullopt, {},
       R"({"data":[],"object":"list"})"},
      {"create with a name only",
       [&](const client::Client& api) { return Written(api.Workflows.Create(ctx, named)); }, 200, kWorkflow,
       "POST", "/workflows", R"({"name":"Invoices"})", {}, kWorkflowWritten},
      {"create with an empty request sends the empty name",
       [&](const client::Client& api) { return Written(api.Workflows.Create(ctx, {})); }, 200, kWorkflow, "POST",
       "/workflows", R"({"name":""})", {}, kWorkflowWritten},
      {"create from a user's body: steps as given, undeclared keys of known kinds dropped",
       [&](const client::Client& api) {
         return Written(api.Workflows.Create(
             ctx, CreateFromBody(
                      R"({"name":"w","steps":[{"type":"TRIGGER","name":"t","next":[{"step":"p"}],"ui":{"x":1}},{"type":"Parse","name":"p"},{"name":"q","type":"QUEUE","config":{"depth":2}}]})")));
       },
       200, kWorkflow, "POST", "/workflows",
       R"({"name":"w","steps":[{"name":"t","next":[{"step":"p"}],"type":"TRIGGER"},{"type":"Parse","name":"p"},{"name":"q","type":"QUEUE","config":{"depth":2}}]})",
       {}, kWorkflowWritten},
      {"a step that fails validation stops the call before sending",
       [&](const client::Client& api) { return Written(api.Workflows.Create(ctx, mismatched)); }, 200, "", "", "",
       std::nullopt, {},
       R"(type *korvel.WorkflowStepDefinition defines a discriminant set to "PARSE", but it does not match the *korvel.WorkflowStepDefinition field; either remove or update the discriminant to match)",
       true},
      {"retrieve",
       [&](const client::Client& api) { return Written(api.Workflows.Retrieve(ctx, "workflow_1")); }, 200,
       kWorkflow, "GET", "/workflows/workflow_1", std::nullopt, {}, kWorkflowWritten},
      {"retrieve escapes the ID as one segment",
       [&](const client::Client& api) { return Written(api.Workflows.Retrieve(ctx, "a/b c")); }, 200, kWorkflow,
       "GET", "/workflows/a%2Fb%20c", std::nullopt, {}, kWorkflowWritten},
      {"an empty ID is refused instead of naming the collection",
       [&](const client::Client& api) { return Written(api.Workflows.Retrieve(ctx, "")); }, 200, "", "", "",
       std::nullopt, {}, R"(path parameter 1 of "/workflows/%v" is empty)", true},
      {"update with nothing set sends an empty object",
       [&](const client::Client& api) { return Written(api.Workflows.Update(ctx, "workflow_1", {})); }, 200,
       kWorkflow, "POST", "/workflows/workflow_1", "{}", {}, kWorkflowWritten},
      {"update with a name",
       [&](const client::Client& api) { return Written(api.Workflows.Update(ctx, "workflow_1", renamed)); }, 200,
       kWorkflow, "POST", "/workflows/workflow_1", R"({"name":"Invoices v2"})", {}, kWorkflowWritten},
      {"a workflow without its draft decodes",
       [&](const client::Client& api) { return Written(api.Workflows.Retrieve(ctx, "workflow_1")); }, 200,
       R"({"object":"workflow","id":"workflow_1","name":"n"})", "GET", "/workflows/workflow_1", std::nullopt, {},
       R"({"id":"workflow_1","name":"n","draftVersion":null,"createdAt":"0001-01-01T00:00:00Z","updatedAt":"0001-01-01T00:00:00Z","object":"workflow"})"},
      {"an answer of another object fails",
       [&](const client::Client& api) { return Written(api.Workflows.Retrieve(ctx, "workflow_1")); }, 200,
       R"({"object":"workflow_version"})", "GET", "/workflows/workflow_1", std::nullopt, {},
       "unexpected value for literal on type *korvel.Workflow; expected workflow got workflow_version", true},
      {"a status outside 2xx becomes the typed error",
       [&](const client::Client& api) { return Written(api.Workflows.Retrieve(ctx, "workflow_9")); }, 404,
       R"({"code":"NOT_FOUND","message":"workflow workflow_9 not found","retryable":false})", "GET",
       "/workflows/workflow_9", std::nullopt, {},
       R"(404: {"code":"NOT_FOUND","message":"workflow workflow_9 not found","retryable":false})", true},
  });
}

// The service, not the library, judges a step kind: a miscased type reaches it
// and comes back as the service's own 400.
TEST_F(WorkflowsWire, ServiceJudgesUnknownStepKinds) {
  auto api = NewClient();
  const auto ctx = Context::Background();
  auto created = api.Workflows.Create(ctx, CreateFromBody(R"({"name":"w","steps":[{"type":"trigger","name":"t"}]})"));
  ASSERT_FALSE(created.has_value());
  const auto* bad_request = created.error().As<BadRequestError>();
  ASSERT_NE(bad_request, nullptr) << created.error().Message();
  EXPECT_EQ(bad_request->Body.GetKind(), Value::Kind::Object);
  const json log = testsupport::RequestLogJson(Service());
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["body"], R"({"name":"w","steps":[{"type":"trigger","name":"t"}]})");
}

// Create, update and retrieve against the service's own answers; the raw twin
// also gives the status and headers.
TEST_F(WorkflowsWire, LifecycleAgainstTheService) {
  core::HeaderMap headers;
  headers.Set("X-Korvel-Workspace-Id", "ws_client");
  auto api = NewClient({option::WithHTTPHeader(headers)});
  const auto ctx = Context::Background();

  auto created = api.Workflows.Create(
      ctx, CreateFromBody(R"({"name":"Invoices","steps":[{"type":"TRIGGER","name":"trigger","next":[{"step":"parse"}]},{"type":"PARSE","name":"parse"}]})"));
  ASSERT_TRUE(created.has_value()) << created.error().Message();
  EXPECT_TRUE(created->GetID().starts_with("workflow_"));
  ASSERT_TRUE(created->GetDraftVersion().has_value());
  ASSERT_TRUE(created->GetDraftVersion()->GetSteps().has_value());
  ASSERT_EQ(created->GetDraftVersion()->GetSteps()->size(), 2u);
  EXPECT_NE(created->GetDraftVersion()->GetSteps()->at(0).GetTrigger(), nullptr);

  WorkflowsUpdateRequest rename;
  rename.Name = "Invoices v2";
  auto updated = api.Workflows.Update(ctx, created->GetID(), rename);
  ASSERT_TRUE(updated.has_value()) << updated.error().Message();
  EXPECT_EQ(updated->GetName(), "Invoices v2");

  auto raw = api.Workflows.WithRawResponse.Retrieve(ctx, created->GetID());
  ASSERT_TRUE(raw.has_value()) << raw.error().Message();
  EXPECT_EQ(raw->StatusCode, 200);
  EXPECT_FALSE(raw->Header.Get("x-korvel-request-id").empty());
  EXPECT_EQ(raw->Body.GetName(), "Invoices v2");

  auto listed = api.Workflows.List(ctx, {});
  ASSERT_TRUE(listed.has_value()) << listed.error().Message();
  ASSERT_TRUE(listed->GetData().has_value());
  ASSERT_EQ(listed->GetData()->size(), 1u);
  EXPECT_EQ(listed->GetData()->at(0).GetID(), created->GetID());

  // The client-level workspace goes with every call, once; none adds its own.
  for (const json& request : testsupport::RequestLogJson(Service())) {
    EXPECT_EQ(HeaderValues(request, "x-korvel-workspace-id"), std::vector<std::string>{"ws_client"})
        << request["target"];
  }
}

}  // namespace
}  // namespace korvel::workflows
