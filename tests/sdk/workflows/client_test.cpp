/*
 * Calls the workflow operations of the API client and checks both sides of the exchange: the
 * request that goes out and the value or error that comes back. The two table tests hand rows to
 * the fixture's runners, where a lambda makes one call and the rest of the row states the expected
 * request, the answer to give and the resulting text. Results pass through Written, so a decoded
 * answer is compared in its written form. The last two tests use answers from the fixture's
 * service instead, and then read the recorded requests to see what was sent.
 */
#include "sdk/workflows/client.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/runs.hpp"
#include "sdk/workflow_steps.hpp"
#include "sdk/workflows.hpp"
#include "tests/support/endpoint_fixture.hpp"

namespace korvel::workflows {
namespace {

using namespace testsupport;

using WorkflowsTest = EndpointTest;

// An answer with "object" first and "type" leading in the steps. The library writes keys in
// another order, so the expected text needs a constant of its own.
const std::string kWorkflow =
    R"({"object":"workflow","id":"workflow_1","name":"Invoices","createdAt":"2026-02-01T09:00:00Z","updatedAt":"2026-02-02T09:00:00Z","draftVersion":{"object":"workflow_version","id":"wfv_d","version":"draft","steps":[{"type":"TRIGGER","name":"trigger","next":[{"step":"parse"}]},{"type":"PARSE","name":"parse"}],"createdAt":"2026-02-01T09:00:00Z"}})";
// The same workflow after it is decoded and written again: "object" moves to the end of the
// workflow and of its draft, and a step's "type" follows "name" and "next". A change to one of the
// two constants must be made in the other.
const std::string kWorkflowWritten =
    R"({"id":"workflow_1","name":"Invoices","draftVersion":{"id":"wfv_d","version":"draft","steps":[{"name":"trigger","next":[{"step":"parse"}],"type":"TRIGGER"},{"name":"parse","type":"PARSE"}],"createdAt":"2026-02-01T09:00:00Z","object":"workflow_version"},"createdAt":"2026-02-01T09:00:00Z","updatedAt":"2026-02-02T09:00:00Z","object":"workflow"})";
// No operation of the resource adds a workspace header of its own.
const std::vector<std::string> kNoWorkspace;

// A row gives, in order, its name, the call, the HTTP method, the target with its query, the
// request body, headers to check, the service's answer and the text expected from the decoded
// result. The GET rows have an empty body text, while an update with nothing set still sends "{}".
// The first row also shows that an undeclared key, "extra", is accepted in a list entry but not
// written back.
TEST_F(WorkflowsTest, Operations) {
  RunRows({
      {"list with nothing set, as the key check sends it",
       [](const client::Client& api) { return Written(api.Workflows.List(Ctx(), {})); },
       "GET",
       "/workflows",
       "",
       {{"x-korvel-workspace-id", kNoWorkspace}},
       R"({"object":"list","data":[{"object":"workflow","id":"workflow_1","name":"a","createdAt":"2026-02-01T09:00:00Z","updatedAt":"2026-02-01T09:00:00Z","extra":1}]})",
       R"({"data":[{"id":"workflow_1","name":"a","createdAt":"2026-02-01T09:00:00Z","updatedAt":"2026-02-01T09:00:00Z","object":"workflow"}],"object":"list"})"},
      {"list with every query field, keys in byte order",
       [](const client::Client& api) {
         // The setters run in a different order from the expected query, where nextPageToken comes
         // second, so the order must come from sorting the keys. In the query the space of "a b/c"
         // turns into "+" and the slash into "%2F"; in a path segment, as the retrieve row below
         // shows, a space becomes "%20".
         WorkflowsListRequest request;
         request.SetMaxPageSize(20);
         request.SetSortBy(SortBy("createdAt"));
         request.SetSortDir(SortDir("desc"));
         request.SetNextPageToken("a b/c");
         return Written(api.Workflows.List(Ctx(), request));
       },
       "GET",
       "/workflows?maxPageSize=20&nextPageToken=a+b%2Fc&sortBy=createdAt&sortDir=desc",
       "",
       {{"x-korvel-workspace-id", kNoWorkspace}},
       R"({"object":"list","data":[],"nextPageToken":"n2"})",
       R"({"data":[],"nextPageToken":"n2","object":"list"})"},
      {"an empty cursor is sent as the key alone",
       [](const client::Client& api) {
         // An assigned empty string counts as set. The first row leaves the field untouched and
         // gets no query, whereas this one must produce "?nextPageToken=".
         WorkflowsListRequest request;
         request.NextPageToken = "";
         return Written(api.Workflows.List(Ctx(), request));
       },
       "GET",
       "/workflows?nextPageToken=",
       "",
       {},
       R"({"object":"list","data":[]})",
       R"({"data":[],"object":"list"})"},
      {"create with a name only",
       [](const client::Client& api) {
         // Steps stays empty here, and an empty list is left out of a create body, so the name is
         // the only key sent.
         WorkflowsCreateRequest request;
         request.Name = "Invoices";
         return Written(api.Workflows.Create(Ctx(), request));
       },
       "POST",
       "/workflows",
       R"({"name":"Invoices"})",
       {{"x-korvel-workspace-id", kNoWorkspace}},
       kWorkflow,
       kWorkflowWritten},
      {"create with an empty request sends the empty name",
       [](const client::Client& api) { return Written(api.Workflows.Create(Ctx(), {})); },
       "POST",
       "/workflows",
       R"({"name":""})",
       {},
       kWorkflow,
       kWorkflowWritten},
      {"create from a user's body: unknown and miscased kinds as given, undeclared keys of known kinds dropped",
       [](const client::Client& api) {
         // The three steps take different paths. "TRIGGER" is a known kind, so the step is
         // rewritten from its declared fields: "ui" is lost and "type" moves to the end. "Parse"
         // and "QUEUE" match no known kind, so both keep their keys in the given order, including
         // the nested "config".
         return Written(api.Workflows.Create(
             Ctx(),
             Read<WorkflowsCreateRequest>(
                 R"({"name":"w","steps":[{"type":"TRIGGER","name":"t","next":[{"step":"p"}],"ui":{"x":1}},{"type":"Parse","name":"p"},{"name":"q","type":"QUEUE","config":{"depth":2}}]})")));
       },
       "POST",
       "/workflows",
       R"({"name":"w","steps":[{"name":"t","next":[{"step":"p"}],"type":"TRIGGER"},{"type":"Parse","name":"p"},{"name":"q","type":"QUEUE","config":{"depth":2}}]})",
       {},
       kWorkflow,
       kWorkflowWritten},
      {"retrieve",
       [](const client::Client& api) { return Written(api.Workflows.Retrieve(Ctx(), "workflow_1")); },
       "GET",
       "/workflows/workflow_1",
       "",
       {{"x-korvel-workspace-id", kNoWorkspace}},
       kWorkflow,
       kWorkflowWritten},
      {"retrieve escapes the ID as one segment",
       [](const client::Client& api) { return Written(api.Workflows.Retrieve(Ctx(), "a/b c")); },
       "GET",
       "/workflows/a%2Fb%20c",
       "",
       {},
       kWorkflow,
       kWorkflowWritten},
      {"a workflow without its draft or dates",
       [](const client::Client& api) { return Written(api.Workflows.Retrieve(Ctx(), "workflow_1")); },
       "GET",
       "/workflows/workflow_1",
       "",
       {},
       R"({"object":"workflow","id":"workflow_1","name":"n"})",
       R"({"id":"workflow_1","name":"n","draftVersion":null,"createdAt":"0001-01-01T00:00:00Z","updatedAt":"0001-01-01T00:00:00Z","object":"workflow"})"},
      {"update with nothing set sends an empty object",
       [](const client::Client& api) { return Written(api.Workflows.Update(Ctx(), "workflow_1", {})); },
       "POST",
       "/workflows/workflow_1",
       "{}",
       {{"x-korvel-workspace-id", kNoWorkspace}},
       kWorkflow,
       kWorkflowWritten},
      {"update with a name",
       [](const client::Client& api) {
         // Only the name is set, so the body has no "steps" key. An update that sent an empty list
         // here would be saying something different from leaving the graph alone.
         WorkflowsUpdateRequest request;
         request.SetName("Invoices v2");
         return Written(api.Workflows.Update(Ctx(), "workflow_1", request));
       },
       "POST",
       "/workflows/workflow_1",
       R"({"name":"Invoices v2"})",
       {},
       kWorkflow,
       kWorkflowWritten},
  });
}

// A row gives its name, the call, the expected method and target, the status and body to answer
// with, and the error text. An empty method and target with status 0 mark a call that must fail
// before a request is made. A 200 answer can still fail in decoding, and then the message starts
// with the method and path. A status outside 2xx gives the status, a colon and the body as
// received. An absent "object" leaves nothing after "got ".
TEST_F(WorkflowsTest, Failures) {
  RunFailures({
      {"a step that fails validation stops the call before sending",
       [](const client::Client& api) {
         // The discriminant says PARSE while the filled member is the trigger, so there is no
         // consistent JSON for the step. Writing the body fails, and with it the call.
         WorkflowsCreateRequest request;
         request.Steps.emplace_back();
         request.Steps[0].Type = "PARSE";
         request.Steps[0].Trigger = TriggerStepDefinition{};
         return Written(api.Workflows.Create(Ctx(), request));
       },
       "", "", 0, "",
       R"(type *korvel.WorkflowStepDefinition defines a discriminant set to "PARSE", but it does not match the *korvel.WorkflowStepDefinition field; either remove or update the discriminant to match)"},
      {"an empty ID is refused instead of naming the collection",
       [](const client::Client& api) { return Written(api.Workflows.Retrieve(Ctx(), "")); }, "", "", 0, "",
       R"(path parameter 1 of "/workflows/%v" is empty)"},
      {"an answer of another object",
       [](const client::Client& api) { return Written(api.Workflows.Retrieve(Ctx(), "workflow_1")); }, "GET",
       "/workflows/workflow_1", 200, R"({"object":"workflow_version"})",
       "decode the response of GET /workflows/workflow_1: "
       "unexpected value for literal on type *korvel.Workflow; expected workflow got workflow_version"},
      {"a page with a bad row", [](const client::Client& api) { return Written(api.Workflows.List(Ctx(), {})); }, "GET",
       "/workflows", 200, R"({"object":"list","data":[{"id":"workflow_1"}]})",
       "decode the response of GET /workflows: "
       "unexpected value for literal on type *korvel.WorkflowSummary; expected workflow got "},
      {"a status outside 2xx",
       [](const client::Client& api) { return Written(api.Workflows.Retrieve(Ctx(), "workflow_9")); }, "GET",
       "/workflows/workflow_9", 404,
       R"({"code":"NOT_FOUND","message":"workflow workflow_9 not found","retryable":false})",
       R"(404: {"code":"NOT_FOUND","message":"workflow workflow_9 not found","retryable":false})"},
  });
}

// The service, not the library, judges a step kind: a miscased type reaches it
// and comes back as the service's own 400.
TEST_F(WorkflowsTest, ServiceJudgesUnknownStepKinds) {
  // Reading the body accepts the lower-case "trigger" as an unknown kind, so the error expected
  // below has to come from the answer to the call, not from Read.
  auto created = Api().Workflows.Create(
      Ctx(), Read<WorkflowsCreateRequest>(R"({"name":"w","steps":[{"type":"trigger","name":"t"}]})"));
  ASSERT_FALSE(created.has_value());
  // As gives a null pointer when the error is of another type, so the assertion must come before
  // Body is used.
  const auto* bad_request = created.error().As<BadRequestError>();
  ASSERT_NE(bad_request, nullptr) << created.error().Message();
  EXPECT_EQ(bad_request->Body.GetKind(), Value::Kind::Object);
  // One recorded request proves that the body left the client, with the step exactly as given, and
  // that the call was not repeated after the 400.
  auto requests = Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body, std::optional<std::string>(R"({"name":"w","steps":[{"type":"trigger","name":"t"}]})"));
}

// Create, update, retrieve and list against the service's own answers; the raw
// twin also gives the status and headers.
TEST_F(WorkflowsTest, LifecycleAgainstTheService) {
  // The header is set on the client rather than on a call. It is written in mixed case here and
  // looked up in lower case at the end of the test.
  core::HeaderMap headers;
  headers.Set("X-Korvel-Workspace-Id", "ws_client");
  auto api = Api({option::WithHTTPHeader(headers)});

  // The later calls use the ID returned here, so this one must succeed first and the order of the
  // steps matters.
  auto created = api.Workflows.Create(
      Ctx(),
      Read<WorkflowsCreateRequest>(
          R"({"name":"Invoices","steps":[{"type":"TRIGGER","name":"trigger","next":[{"step":"parse"}]},{"type":"PARSE","name":"parse"}]})"));
  ASSERT_TRUE(created.has_value()) << created.error().Message();
  EXPECT_TRUE(created->GetID().starts_with("workflow_"));
  // The draft and its steps are optional, so presence is asserted at one level before the next is
  // opened, and the size before at(0). A non-null trigger shows that the first step was decoded
  // into its own kind.
  ASSERT_TRUE(created->GetDraftVersion().has_value());
  ASSERT_TRUE(created->GetDraftVersion()->GetSteps().has_value());
  ASSERT_EQ(created->GetDraftVersion()->GetSteps()->size(), 2u);
  EXPECT_NE(created->GetDraftVersion()->GetSteps()->at(0).GetTrigger(), nullptr);

  WorkflowsUpdateRequest rename;
  rename.Name = "Invoices v2";
  auto updated = api.Workflows.Update(Ctx(), created->GetID(), rename);
  ASSERT_TRUE(updated.has_value()) << updated.error().Message();
  EXPECT_EQ(updated->GetName(), "Invoices v2");

  // The raw form wraps the same decoded workflow as Body and adds the status and headers. Reading
  // the new name in a separate call shows that the update was stored, not merely echoed.
  auto raw = api.Workflows.WithRawResponse.Retrieve(Ctx(), created->GetID());
  ASSERT_TRUE(raw.has_value()) << raw.error().Message();
  EXPECT_EQ(raw->StatusCode, 200);
  EXPECT_FALSE(raw->Header.Get("x-korvel-request-id").empty());
  EXPECT_EQ(raw->Body.GetName(), "Invoices v2");

  auto listed = api.Workflows.List(Ctx(), {});
  ASSERT_TRUE(listed.has_value()) << listed.error().Message();
  ASSERT_TRUE(listed->GetData().has_value());
  // Exactly one entry is expected, so this test relies on starting with no workflows left over
  // from another one.
  ASSERT_EQ(listed->GetData()->size(), 1u);
  EXPECT_EQ(listed->GetData()->at(0)->GetID(), created->GetID());

  // The client-level workspace goes with every call, once.
  for (const Wire& wire : Requests()) {
    // Comparing with a one-element list checks the count as well as the value: a header sent twice
    // would yield two entries. The target is printed to tell which call failed.
    EXPECT_EQ(wire.Header("x-korvel-workspace-id"), std::vector<std::string>{"ws_client"}) << wire.target;
  }
}

}  // namespace
}  // namespace korvel::workflows
