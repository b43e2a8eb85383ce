/*
 * Reads and writes the workflow and workflow version types as JSON without a client or a service.
 * The table tests send a text through one type and compare what comes out, or the error, with the
 * row's expected text. The remaining tests cover what a table row cannot: a value passed from one
 * type to another, access to undeclared keys, and requests filled in by code. The cases fix the
 * written key order, which absent fields are still written, and which input is refused.
 */
#include "sdk/workflows.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/support/round_trip.hpp"

namespace korvel {
namespace {

using testsupport::ReadFixture;
using testsupport::RunRoundTrips;
using testsupport::Through;

// A row holds a name, the type to pass through, the input and the expected output; a final true
// means that reading or writing must fail and the text is the error. Absent dates come out as year
// 1 and an absent draft as null, but an absent page token is left out. A fraction of a second is
// dropped while the offset stays: "09:00:00.5+01:00" becomes "09:00:00+01:00". One bad entry fails
// the whole page.
TEST(Workflows, RoundTrip) {
  RunRoundTrips({
      {"workflow without draft", Through<Workflow>,
       R"({"object":"workflow","id":"workflow_1","name":"Invoices","createdAt":"2026-02-01T09:00:00Z","updatedAt":"2026-02-02T09:00:00.5+01:00"})",
       R"({"id":"workflow_1","name":"Invoices","draftVersion":null,"createdAt":"2026-02-01T09:00:00Z","updatedAt":"2026-02-02T09:00:00+01:00","object":"workflow"})"},
      {"workflow with its draft", Through<Workflow>,
       R"({"object":"workflow","id":"workflow_1","name":"n","draftVersion":{"object":"workflow_version","id":"wfv_d","version":"draft","steps":[{"type":"TRIGGER","name":"t"}],"createdAt":"2026-02-01T09:00:00Z"},"createdAt":"2026-02-01T09:00:00Z","updatedAt":"2026-02-01T09:00:00Z"})",
       R"({"id":"workflow_1","name":"n","draftVersion":{"id":"wfv_d","version":"draft","steps":[{"name":"t","type":"TRIGGER"}],"createdAt":"2026-02-01T09:00:00Z","object":"workflow_version"},"createdAt":"2026-02-01T09:00:00Z","updatedAt":"2026-02-01T09:00:00Z","object":"workflow"})"},
      {"summary without dates", Through<WorkflowSummary>, R"({"object":"workflow","id":"workflow_1"})",
       R"({"id":"workflow_1","name":"","createdAt":"0001-01-01T00:00:00Z","updatedAt":"0001-01-01T00:00:00Z","object":"workflow"})"},
      {"last page", Through<WorkflowsListResponse>,
       R"({"object":"list","data":[{"object":"workflow","id":"workflow_1","name":"a","createdAt":"2026-02-01T09:00:00Z","updatedAt":"2026-02-01T09:00:00Z"}]})",
       R"({"data":[{"id":"workflow_1","name":"a","createdAt":"2026-02-01T09:00:00Z","updatedAt":"2026-02-01T09:00:00Z","object":"workflow"}],"object":"list"})"},
      {"page with a cursor and no data", Through<WorkflowsListResponse>, R"({"object":"list","nextPageToken":"tok"})",
       R"({"data":null,"nextPageToken":"tok","object":"list"})"},

      {"summary of another object", Through<WorkflowSummary>, R"({"object":"workflow_version","id":"w"})",
       "unexpected value for literal on type *korvel.WorkflowSummary; expected workflow got workflow_version", true},
      {"workflow without object", Through<Workflow>, R"({"id":"w"})",
       "unexpected value for literal on type *korvel.Workflow; expected workflow got ", true},
      {"a bad row fails the page", Through<WorkflowsListResponse>, R"({"object":"list","data":[{"id":"w"}]})",
       "unexpected value for literal on type *korvel.WorkflowSummary; expected workflow got ", true},
      {"page of another object", Through<WorkflowsListResponse>, R"({"object":"workflow","data":[]})",
       "unexpected value for literal on type *korvel.WorkflowsListResponse; expected list got workflow", true},

      // Request bodies as the workflow commands read them from a user's file.
      {"create without steps sends the name alone", Through<WorkflowsCreateRequest>, R"({"steps":[]})",
       R"({"name":""})"},
      {"create keeps its body keys only", Through<WorkflowsCreateRequest>,
       R"({"id":"workflow_1","name":"n","steps":[{"type":"TRIGGER","name":"t","position":{"x":1}}]})",
       R"({"name":"n","steps":[{"name":"t","type":"TRIGGER"}]})"},
      {"update with nothing set", Through<WorkflowsUpdateRequest>, R"({"object":"workflow"})", R"({})"},
      {"update with an empty name", Through<WorkflowsUpdateRequest>, R"({"name":""})", R"({"name":""})"},
      {"steps of unknown and miscased kinds go to the service as given", Through<WorkflowsUpdateRequest>,
       R"({"steps":[{"type":"NEW_KIND","name":"n","x":[1]},{"name":"p","type":"parse"},{"type":"PARSE","name":"P","x":1}]})",
       R"({"steps":[{"type":"NEW_KIND","name":"n","x":[1]},{"name":"p","type":"parse"},{"name":"P","type":"PARSE"}]})"},
      {"a step without type fails the body", Through<WorkflowsCreateRequest>, R"({"name":"n","steps":[{}]})",
       "*korvel.WorkflowStepDefinition did not include discriminant type", true},
  });
}

// Covers the forms a creation time may take: the number 1770000000 is read as Unix seconds and
// written as 2026-02-02T02:40:00Z, and the bare date 2026-02-03 becomes midnight UTC. For a
// version's steps, absent gives null and an empty list stays "[]". A create body differs, as an
// empty list of steps is left out there. A name is written whenever it was given, even when empty.
TEST(WorkflowVersions, RoundTrip) {
  RunRoundTrips({
      {"version without dates and steps", Through<WorkflowVersion>, R"({"object":"workflow_version","id":"wfv_1"})",
       R"({"id":"wfv_1","version":"","steps":null,"createdAt":"0001-01-01T00:00:00Z","object":"workflow_version"})"},
      {"version with an empty graph and a name", Through<WorkflowVersion>,
       R"({"object":"workflow_version","id":"wfv_1","version":"2","name":"","steps":[],"createdAt":1770000000})",
       R"({"id":"wfv_1","version":"2","name":"","steps":[],"createdAt":"2026-02-02T02:40:00Z","object":"workflow_version"})"},
      {"summary", Through<WorkflowVersionSummary>,
       R"({"object":"workflow_version","id":"wfv_1","version":"3","name":"march","createdAt":"2026-02-03"})",
       R"({"id":"wfv_1","version":"3","name":"march","createdAt":"2026-02-03T00:00:00Z","object":"workflow_version"})"},
      {"list page", Through<WorkflowVersionsListResponse>,
       R"({"object":"list","data":[{"object":"workflow_version","id":"wfv_1","version":"1","createdAt":"2026-02-03T09:00:00Z"}],"nextPageToken":""})",
       R"({"data":[{"id":"wfv_1","version":"1","createdAt":"2026-02-03T09:00:00Z","object":"workflow_version"}],"nextPageToken":"","object":"list"})"},

      {"version of another object", Through<WorkflowVersion>, R"({"object":"workflow"})",
       "unexpected value for literal on type *korvel.WorkflowVersion; expected workflow_version got workflow", true},
      {"a bad summary fails the page", Through<WorkflowVersionsListResponse>,
       R"({"object":"list","data":[{"object":"workflow_version"},{"id":"wfv_2"}]})",
       "unexpected value for literal on type *korvel.WorkflowVersionSummary; expected workflow_version got ", true},
      {"page of another object", Through<WorkflowVersionsListResponse>, R"({"data":[]})",
       "unexpected value for literal on type *korvel.WorkflowVersionsListResponse; expected list got ", true},
      {"unreadable creation time", Through<WorkflowVersion>, R"({"object":"workflow_version","createdAt":"yesterday"})",
       "", true},

      {"create with an empty name and no steps", Through<WorkflowVersionsCreateRequest>, R"({"name":"","steps":[]})",
       R"({"name":""})"},
      {"create with nothing", Through<WorkflowVersionsCreateRequest>, R"({})", R"({})"},
  });
}

// A fetched version printed as JSON and given back as a create body keeps its
// name and its graph, each step with its "type", and drops everything else.
TEST(WorkflowVersions, PrintedVersionBecomesCreateBody) {
  // The name is set in code because the expected text of the fixture goes from "version" straight
  // to "steps". The "march" in the final body can therefore only have come through this assignment
  // and the printed text.
  WorkflowVersion version;
  ASSERT_TRUE(version.UnmarshalJSON(ReadFixture("workflow_version_all_steps.json")));
  version.Name = "march";
  auto printed = version.MarshalJSON();
  ASSERT_TRUE(printed.has_value()) << printed.error().Message();

  // The printed version also holds the ID, version, creation time and object. Reading it into the
  // create type is the step that sheds them, so nothing has to be removed by hand.
  WorkflowVersionsCreateRequest request;
  ASSERT_TRUE(request.UnmarshalJSON(*printed));
  auto body = request.MarshalJSON();
  ASSERT_TRUE(body.has_value()) << body.error().Message();

  const std::string want_version = ReadFixture("workflow_version_all_steps.want.json");
  // The steps are cut out of the expected version text, so the graph is kept in one place only.
  // The prefix is 40 characters long, and the check that the text starts with it makes the offset
  // below valid: the cut begins at index 40, at the value of "steps".
  const std::string_view steps_prefix = R"({"id":"wfv_1","version":"draft","steps":)";
  ASSERT_TRUE(want_version.starts_with(steps_prefix));
  // The last match is taken because the version's own creation time is written after its steps.
  // The same characters inside a step would come earlier and must not end the cut too soon.
  const std::size_t steps_end = want_version.rfind(R"(,"createdAt")");
  const std::string steps = want_version.substr(steps_prefix.size(), steps_end - steps_prefix.size());
  EXPECT_EQ(*body, R"({"name":"march","steps":)" + steps + "}");
}

// A summary accepts the JSON of a full version. It declares no steps, so that key is kept among
// the extra properties instead of causing an error. "object" is checked and consumed as the type's
// literal, and so must not be counted as extra.
TEST(WorkflowVersions, FullVersionReadsAsSummary) {
  WorkflowVersionSummary summary;
  ASSERT_TRUE(summary.UnmarshalJSON(
      R"({"object":"workflow_version","id":"wfv_1","version":"1","steps":[{"type":"TRIGGER","name":"t"}],"createdAt":"2026-02-03T09:00:00Z"})"));
  EXPECT_EQ(summary.Object(), "workflow_version");
  EXPECT_EQ(summary.GetVersion(), "1");
  // The getter returns a pointer, so it is checked before use, and the count is asserted before
  // at, which throws for a key that is absent.
  ASSERT_NE(summary.GetExtraProperties(), nullptr);
  ASSERT_EQ(summary.GetExtraProperties()->count("steps"), 1u);
  EXPECT_EQ(summary.GetExtraProperties()->at("steps").GetKind(), Value::Kind::Array);
  EXPECT_EQ(summary.GetExtraProperties()->count("object"), 0u);
}

// Goes on with one create request through three states: untouched, holding a contradictory step,
// and holding a step without content. An untouched request still writes its name, as the empty
// string, because that key is not optional in a create body.
TEST(Workflows, RequestBuiltInCode) {
  WorkflowsCreateRequest create;
  auto body = create.MarshalJSON();
  ASSERT_TRUE(body.has_value());
  EXPECT_EQ(*body, R"({"name":""})");

  // A step that fails validation stops the body with the union's message.
  create.Name = "n";
  // Type and the filled member disagree. The check runs when the body is written, so building the
  // step and adding it to the request both go through.
  WorkflowStepDefinition step;
  step.Type = "PARSE";
  step.Trigger = TriggerStepDefinition{};
  // push_back stores a copy, so the next case has to change the element in the request and not the
  // local step.
  create.Steps.push_back(step);
  body = create.MarshalJSON();
  ASSERT_FALSE(body.has_value());
  EXPECT_EQ(
      body.error().Message(),
      R"(type *korvel.WorkflowStepDefinition defines a discriminant set to "PARSE", but it does not match the *korvel.WorkflowStepDefinition field; either remove or update the discriminant to match)");

  // A discriminant alone, built in code, holds nothing to send.
  create.Steps[0] = WorkflowStepDefinition{};
  // The same unknown kind passes when it was read from JSON, because the step then still has the
  // object it was read from. Here there is neither a filled member nor such an object, so writing
  // fails.
  create.Steps[0].Type = "NEW_KIND";
  body = create.MarshalJSON();
  ASSERT_FALSE(body.has_value());
  EXPECT_EQ(body.error().Message(),
            R"(type *korvel.WorkflowStepDefinition defines a discriminant set to "NEW_KIND" but the field is not set)");

  // An update tells an empty list from an unset one: after SetSteps({}) the key is sent as "[]",
  // while an untouched update writes "{}". Create makes no such distinction and leaves an empty
  // list out.
  WorkflowsUpdateRequest update;
  update.SetSteps({});
  body = update.MarshalJSON();
  ASSERT_TRUE(body.has_value());
  EXPECT_EQ(*body, R"({"steps":[]})");
}

}  // namespace
}  // namespace korvel
