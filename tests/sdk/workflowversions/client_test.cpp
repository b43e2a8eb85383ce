/*
 * Exercises the client operations that list, create and retrieve the versions of a workflow. Table
 * rows pair a call with the request it must produce and an answer to decode, and the fixture's
 * runners carry them out. A separate test goes through a whole deployment against the service,
 * where the IDs returned by one call feed the next. Paths here have up to two parameters, the
 * workflow first and the version second, and both are escaped on their own.
 */
#include "sdk/workflowversions/client.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/runs.hpp"
#include "sdk/workflow_steps.hpp"
#include "sdk/workflows.hpp"
#include "tests/support/endpoint_fixture.hpp"

namespace korvel::workflowversions {
namespace {

using namespace testsupport;

using WorkflowVersionsTest = EndpointTest;

// The two steps have their keys in different orders on purpose of the comparison: the first starts
// with "type", the second with "name", and both must end up written the same way.
const std::string kVersion =
    R"({"object":"workflow_version","id":"wfv_2","version":"2","name":"march","steps":[{"type":"TRIGGER","name":"trigger","next":[{"step":"parse"}]},{"name":"parse","type":"PARSE"}],"createdAt":"2026-02-03T09:00:00Z"})";
// The version as the library writes it, with "object" last and "type" closing each step. It must
// describe the same data as the constant above.
const std::string kVersionWritten =
    R"({"id":"wfv_2","version":"2","name":"march","steps":[{"name":"trigger","next":[{"step":"parse"}],"type":"TRIGGER"},{"name":"parse","type":"PARSE"}],"createdAt":"2026-02-03T09:00:00Z","object":"workflow_version"})";
// An empty list of values: a row that pairs it with a header expects the request to carry no such
// header.
const std::vector<std::string> kNoWorkspace;

// Row fields run from name, call, method, target and body to headers, answer and written result.
// In the first row the answer's entry has "steps", yet the written page does not, because the
// entries are read as summaries. In the last row the absent steps come back as null and the absent
// date as year 1.
TEST_F(WorkflowVersionsTest, Operations) {
  RunRows({
      {"list with nothing set",
       [](const client::Client& api) { return Written(api.WorkflowVersions.List(Ctx(), "workflow_1", {})); },
       "GET",
       "/workflows/workflow_1/versions",
       "",
       {{"x-korvel-workspace-id", kNoWorkspace}},
       R"({"object":"list","data":[{"object":"workflow_version","id":"wfv_1","version":"1","steps":[],"createdAt":"2026-02-03T09:00:00Z"}]})",
       R"({"data":[{"id":"wfv_1","version":"1","createdAt":"2026-02-03T09:00:00Z","object":"workflow_version"}],"object":"list"})"},
      {"list with a page size alone",
       [](const client::Client& api) {
         // The field is assigned directly instead of through its setter. The two other query
         // fields remain unset and must not show up in the target, not even as empty keys.
         WorkflowVersionsListRequest request;
         request.MaxPageSize = 20;
         return Written(api.WorkflowVersions.List(Ctx(), "workflow_1", request));
       },
       "GET",
       "/workflows/workflow_1/versions?maxPageSize=20",
       "",
       {},
       R"({"object":"list","data":[]})",
       R"({"data":[],"object":"list"})"},
      {"list with every query field",
       [](const client::Client& api) {
         // Set in the reverse of the expected order: the query must come out as maxPageSize,
         // nextPageToken, sortDir whatever the order of the calls. The answer's empty page token
         // is kept in the written result, unlike an absent one.
         WorkflowVersionsListRequest request;
         request.SetSortDir(SortDir("asc"));
         request.SetNextPageToken("tok");
         request.SetMaxPageSize(5);
         return Written(api.WorkflowVersions.List(Ctx(), "workflow_1", request));
       },
       "GET",
       "/workflows/workflow_1/versions?maxPageSize=5&nextPageToken=tok&sortDir=asc",
       "",
       {},
       R"({"object":"list","data":[],"nextPageToken":""})",
       R"({"data":[],"nextPageToken":"","object":"list"})"},
      {"create with an empty request deploys the draft",
       [](const client::Client& api) { return Written(api.WorkflowVersions.Create(Ctx(), "workflow_1", {})); },
       "POST",
       "/workflows/workflow_1/versions",
       "{}",
       {{"x-korvel-workspace-id", kNoWorkspace}},
       kVersion,
       kVersionWritten},
      {"create with an empty name",
       [](const client::Client& api) {
         // An empty name is still a name that was set, so the body is {"name":""}. The row above,
         // with nothing set, sends "{}".
         WorkflowVersionsCreateRequest request;
         request.Name = "";
         return Written(api.WorkflowVersions.Create(Ctx(), "workflow_1", request));
       },
       "POST",
       "/workflows/workflow_1/versions",
       R"({"name":""})",
       {},
       kVersion,
       kVersionWritten},
      {"create from a printed version keeps its name and graph",
       [](const client::Client& api) {
         // Goes from version to text and from text to create request, the way a saved version
         // would be deployed again. The ID, version, date and object are lost in the second
         // reading, which leaves the name and the steps.
         auto printed = Read<WorkflowVersion>(kVersion).MarshalJSON();
         return Written(
             api.WorkflowVersions.Create(Ctx(), "workflow_1", Read<WorkflowVersionsCreateRequest>(*printed)));
       },
       "POST",
       "/workflows/workflow_1/versions",
       R"({"name":"march","steps":[{"name":"trigger","next":[{"step":"parse"}],"type":"TRIGGER"},{"name":"parse","type":"PARSE"}]})",
       {},
       kVersion,
       kVersionWritten},
      {"retrieve escapes both parameters",
       [](const client::Client& api) { return Written(api.WorkflowVersions.Retrieve(Ctx(), "workflow 1", "v/2")); },
       "GET",
       "/workflows/workflow%201/versions/v%2F2",
       "",
       {{"x-korvel-workspace-id", kNoWorkspace}},
       kVersion,
       kVersionWritten},
      {"retrieve a version without steps or date",
       [](const client::Client& api) { return Written(api.WorkflowVersions.Retrieve(Ctx(), "workflow_1", "latest")); },
       "GET",
       "/workflows/workflow_1/versions/latest",
       "",
       {},
       R"({"object":"workflow_version","id":"wfv_2","version":"2"})",
       R"({"id":"wfv_2","version":"2","steps":null,"createdAt":"0001-01-01T00:00:00Z","object":"workflow_version"})"},
  });
}

// The first two rows have an empty method and status 0, since these calls end before a request is
// sent: one while writing the body, the other while filling in the path. The other rows do get an
// answer. One bad summary after a good one is enough to lose the page, and a 409 is reported with
// its plain text body even though that is not JSON.
TEST_F(WorkflowVersionsTest, Failures) {
  RunFailures({
      {"a step holding a discriminant alone stops the call",
       [](const client::Client& api) {
         // Only the discriminant is filled in, with no member for the step's content, so there is
         // nothing to write for it and the call stops.
         WorkflowVersionsCreateRequest request;
         request.Steps.emplace_back();
         request.Steps[0].Type = "NEW_KIND";
         return Written(api.WorkflowVersions.Create(Ctx(), "workflow_1", request));
       },
       "", "", 0, "",
       R"(type *korvel.WorkflowStepDefinition defines a discriminant set to "NEW_KIND" but the field is not set)"},
      {"an empty workflow ID is refused",
       [](const client::Client& api) { return Written(api.WorkflowVersions.Retrieve(Ctx(), "", "2")); }, "", "", 0, "",
       R"(path parameter 1 of "/workflows/%v/versions/%v" is empty)"},
      {"one bad summary fails the page",
       [](const client::Client& api) { return Written(api.WorkflowVersions.List(Ctx(), "workflow_1", {})); }, "GET",
       "/workflows/workflow_1/versions", 200,
       R"({"object":"list","data":[{"object":"workflow_version"},{"object":"workflow"}]})",
       "decode the response of GET /workflows/workflow_1/versions: "
       "unexpected value for literal on type *korvel.WorkflowVersionSummary; expected workflow_version got workflow"},
      {"an unreadable creation time",
       [](const client::Client& api) { return Written(api.WorkflowVersions.Retrieve(Ctx(), "workflow_1", "2")); },
       "GET", "/workflows/workflow_1/versions/2", 200, R"({"object":"workflow_version","createdAt":true})", ""},
      {"a status outside the table",
       [](const client::Client& api) { return Written(api.WorkflowVersions.Retrieve(Ctx(), "workflow_1", "9")); },
       "GET", "/workflows/workflow_1/versions/9", 409, "conflict", "409: conflict"},
  });
}

// Follows a version from its workflow to a lookup that must fail. The calls depend on each other:
// the version needs the workflow's ID, and the retrieve and list calls need the version to exist.
TEST_F(WorkflowVersionsTest, DeployAgainstTheService) {
  auto api = Api();
  auto workflow = api.Workflows.Create(
      Ctx(),
      Read<WorkflowsCreateRequest>(
          R"({"name":"w","steps":[{"type":"TRIGGER","name":"trigger","next":[{"step":"parse"}]},{"type":"PARSE","name":"parse"}]})"));
  ASSERT_TRUE(workflow.has_value()) << workflow.error().Message();

  // Only the name is sent. The two steps found in the new version below must therefore come from
  // the graph stored with the workflow.
  WorkflowVersionsCreateRequest deploy;
  deploy.Name = "march";
  auto version = api.WorkflowVersions.Create(Ctx(), workflow->GetID(), deploy);
  ASSERT_TRUE(version.has_value()) << version.error().Message();
  EXPECT_EQ(version->GetName(), std::optional<std::string>("march"));
  ASSERT_TRUE(version->GetSteps().has_value());
  EXPECT_EQ(version->GetSteps()->size(), 2u);

  // The version parameter takes a name as well as an ID. Comparing the IDs shows that "march"
  // leads to the version just created.
  auto fetched = api.WorkflowVersions.Retrieve(Ctx(), workflow->GetID(), "march");
  ASSERT_TRUE(fetched.has_value()) << fetched.error().Message();
  EXPECT_EQ(fetched->GetID(), version->GetID());

  // The raw form gives the status beside the decoded page, which is found under Body. A single
  // entry is expected, so the workflow's draft must not be listed as a version.
  auto listed = api.WorkflowVersions.WithRawResponse.List(Ctx(), workflow->GetID(), {});
  ASSERT_TRUE(listed.has_value()) << listed.error().Message();
  EXPECT_EQ(listed->StatusCode, 200);
  ASSERT_TRUE(listed->Body.GetData().has_value());
  ASSERT_EQ(listed->Body.GetData()->size(), 1u);
  EXPECT_EQ(listed->Body.GetData()->at(0)->GetID(), version->GetID());

  // No version was given this name, so the service's answer must arrive as the typed not-found
  // error; As would give null for another error type.
  auto missing = api.WorkflowVersions.Retrieve(Ctx(), workflow->GetID(), "april");
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error().As<NotFoundError>(), nullptr) << missing.error().Message();
}

}  // namespace
}  // namespace korvel::workflowversions
