#include "sdk/workflowversions/client.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/sdk/workflow_wire.hpp"

namespace korvel::workflowversions {
namespace {

using wire_test::json;
using wire_test::WireTest;
using wire_test::Written;

constexpr std::string_view kVersion =
    R"({"object":"workflow_version","id":"wfv_2","version":"2","name":"march","steps":[{"type":"TRIGGER","name":"trigger","next":[{"step":"parse"}]},{"name":"parse","type":"PARSE"}],"createdAt":"2026-02-03T09:00:00Z"})";
constexpr std::string_view kVersionWritten =
    R"({"id":"wfv_2","version":"2","name":"march","steps":[{"name":"trigger","next":[{"step":"parse"}],"type":"TRIGGER"},{"name":"parse","type":"PARSE"}],"createdAt":"2026-02-03T09:00:00Z","object":"workflow_version"})";

class WorkflowVersionsWire : public WireTest {};

TEST_F(WorkflowVersionsWire, Table) {
  const auto ctx = Context::Background();
  WorkflowVersionsListRequest page_size;
  page_size.MaxPageSize = 20;
  WorkflowVersionsListRequest all;
  all.SortDir = SortDir("asc");
  all.NextPageToken = "tok";
  all.MaxPageSize = 5;
  WorkflowVersionsCreateRequest empty_name;
  empty_name.Name = "";
  WorkflowVersionsCreateRequest from_printed;
  {
    // A fetched version printed and given back as the body of a new one.
    WorkflowVersion printed;
    EXPECT_TRUE(printed.UnmarshalJSON(kVersion));
    EXPECT_TRUE(from_printed.UnmarshalJSON(*printed.MarshalJSON()));
  }
  WorkflowVersionsCreateRequest discriminant_only;
  discriminant_only.Steps.emplace_back();
  discriminant_only.Steps[0].Type = "NEW_KIND";

  RunWireTable(NewClient(), {
      {"list with nothing set",
       [&](const client::Client& api) { return Written(api.WorkflowVersions.List(ctx, "workflow_1", {})); }, 200,
       R"({"object":"list","data":[{"object":"workflow_version","id":"wfv_1","version":"1","steps":[],"createdAt":"2026-02-03T09:00:00Z"}]})",
       "GET", "/workflows/workflow_1/versions", std::nullopt, {},
       R"({"data":[{"id":"wfv_1","version":"1","createdAt":"2026-02-03T09:00:00Z","object":"workflow_version"}],"object":"list"})"},
      {"list with a page size",
       [&](const client::Client& api) { return Written(api.WorkflowVersions.List(ctx, "workflow_1", page_size)); },
       200, R"({"object":"list","data":[]})", "GET", "/workflows/workflow_1/versions?maxPageSize=20", std::nullopt,
       {}, R"({"data":[],"object":"list"})"},
      {"list with every query field",
       [&](const client::Client& api) { return Written(api.WorkflowVersions.List(ctx, "workflow_1", all)); }, 200,
       R"({"object":"list","data":[]})", "GET",
       "/workflows/workflow_1/versions?maxPageSize=5&nextPageToken=tok&sortDir=asc", std::nullopt, {},
       R"({"data":[],"object":"list"})"},
      {"one bad summary fails the page",
       [&](const client::Client& api) { return Written(api.WorkflowVersions.List(ctx, "workflow_1", {})); }, 200,
       R"({"object":"list","data":[{"object":"workflow_version"},{"object":"workflow"}]})", "GET",
       "/workflows/workflow_1/versions", std::nullopt, {},
       "unexpected value for literal on type *korvel.WorkflowVersionSummary; expected workflow_version got workflow",
       true},
      {"create with an empty request deploys the draft",
       [&](const client::Client& api) { return Written(api.WorkflowVersions.Create(ctx, "workflow_1", {})); }, 200,
       kVersion, "POST", "/workflows/workflow_1/versions", "{}", {}, kVersionWritten},
      {"create with an empty name",
       [&](const client::Client& api) {
         return Written(api.WorkflowVersions.Create(ctx, "workflow_1", empty_name));
       },
       200, kVersion, "POST", "/workflows/workflow_1/versions", R"({"name":""})", {}, kVersionWritten},
      {"create from a printed version keeps its name and graph",
       [&](const client::Client& api) {
         return Written(api.WorkflowVersions.Create(ctx, "workflow_1", from_printed));
       },
       200, kVersion, "POST", "/workflows/workflow_1/versions",
       R"({"name":"march","steps":[{"name":"trigger","next":[{"step":"parse"}],"type":"TRIGGER"},{"name":"parse","type":"PARSE"}]})",
       {}, kVersionWritten},
      {"a step with a discriminant alone stops the call",
       [&](const client::Client& api) {
         return Written(api.WorkflowVersions.Create(ctx, "workflow_1", discriminant_only));
       },
       200, "", "", "", std::nullopt, {},
       R"(type *korvel.WorkflowStepDefinition defines a discriminant set to "NEW_KIND" but the field is not set)",
       true},
      {"retrieve escapes both parameters",
       [&](const client::Client& api) { return Written(api.WorkflowVersions.Retrieve(ctx, "workflow_1", "v/2")); },
       200, kVersion, "GET", "/workflows/workflow_1/versions/v%2F2", std::nullopt, {}, kVersionWritten},
      {"retrieve by label",
       [&](const client::Client& api) { return Written(api.WorkflowVersions.Retrieve(ctx, "workflow_1", "latest")); },
       200, R"({"object":"workflow_version","id":"wfv_2","version":"2"})", "GET",
       "/workflows/workflow_1/versions/latest", std::nullopt, {},
       R"({"id":"wfv_2","version":"2","steps":null,"createdAt":"0001-01-01T00:00:00Z","object":"workflow_version"})"},
      {"an empty workflow ID is refused",
       [&](const client::Client& api) { return Written(api.WorkflowVersions.Retrieve(ctx, "", "2")); }, 200, "", "",
       "", std::nullopt, {}, R"(path parameter 1 of "/workflows/%v/versions/%v" is empty)", true},
      {"an unreadable creation time fails",
       [&](const client::Client& api) { return Written(api.WorkflowVersions.Retrieve(ctx, "workflow_1", "2")); },
       200, R"({"object":"workflow_version","createdAt":true})", "GET", "/workflows/workflow_1/versions/2",
       std::nullopt, {}, "", true},
      {"a status outside 2xx",
       [&](const client::Client& api) { return Written(api.WorkflowVersions.Retrieve(ctx, "workflow_1", "9")); },
       409, "conflict", "GET", "/workflows/workflow_1/versions/9", std::nullopt, {}, "409: conflict", true},
  });
}

TEST_F(WorkflowVersionsWire, DeployAgainstTheService) {
  auto api = NewClient();
  const auto ctx = Context::Background();
  WorkflowsCreateRequest create;
  ASSERT_TRUE(create.UnmarshalJSON(
      R"({"name":"w","steps":[{"type":"TRIGGER","name":"trigger","next":[{"step":"parse"}]},{"type":"PARSE","name":"parse"}]})"));
  auto workflow = api.Workflows.Create(ctx, create);
  ASSERT_TRUE(workflow.has_value()) << workflow.error().Message();

  WorkflowVersionsCreateRequest deploy;
  deploy.Name = "march";
  auto version = api.WorkflowVersions.Create(ctx, workflow->GetID(), deploy);
  ASSERT_TRUE(version.has_value()) << version.error().Message();
  EXPECT_EQ(version->GetName(), std::optional<std::string>("march"));
  ASSERT_TRUE(version->GetSteps().has_value());
  EXPECT_EQ(version->GetSteps()->size(), 2u);

  auto fetched = api.WorkflowVersions.Retrieve(ctx, workflow->GetID(), "march");
  ASSERT_TRUE(fetched.has_value()) << fetched.error().Message();
  EXPECT_EQ(fetched->GetID(), version->GetID());

  auto listed = api.WorkflowVersions.WithRawResponse.List(ctx, workflow->GetID(), {});
  ASSERT_TRUE(listed.has_value()) << listed.error().Message();
  EXPECT_EQ(listed->StatusCode, 200);
  ASSERT_TRUE(listed->Body.GetData().has_value());
  ASSERT_EQ(listed->Body.GetData()->size(), 1u);
  EXPECT_EQ(listed->Body.GetData()->at(0).GetID(), version->GetID());

  auto missing = api.WorkflowVersions.Retrieve(ctx, workflow->GetID(), "april");
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error().As<NotFoundError>(), nullptr) << missing.error().Message();
}

}  // namespace
}  // namespace korvel::workflowversions
