/*
 * Checks how step runs, workflow runs and their request bodies are decoded from JSON and written
 * back. Table rows send text through a record and compare the exact output or the error message,
 * which pins member order, defaults and what is left out. Other tests inspect a decoded record
 * through its getters, or fill the public fields by hand to reach states that decoding does not
 * produce, such as a union with several members. A step run is a union: stepType picks the record
 * on decoding, and writing or visiting works from the member that is set.
 */
#include "sdk/workflow_runs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "sdk/step_runs.hpp"
#include "sdk/workflow_steps.hpp"
#include "tests/support/round_trip.hpp"

namespace korvel {
namespace {

using testsupport::ReadFixture;
using testsupport::RunRoundTrips;
using testsupport::Through;

// Shorthand for the step run rows below: decode the text as a StepRun and write it again, giving
// the new text or the error.
constexpr auto ThroughStepRun = Through<StepRun>;

// Satisfied when GetType() can be called on a const T. The expression is checked at compile time
// and not run, so the absence of a getter can be asserted too.
template <class T>
concept HasTypeGetter = requires(const T& t) {
  t.GetType();
};

// The comparison is on the whole text, so it also covers the order of the entries, the null one,
// and the members that decoding fills with defaults.
TEST(StepRun, EveryKindRoundTrips) {
  // A run with one step run of each of the eight kinds, one of a kind without
  // a record (kept as read) and a null entry.
  auto got = Through<WorkflowRun>(ReadFixture("workflow_run_all_step_runs.json"));
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(*got, ReadFixture("workflow_run_all_step_runs.want.json"));
}

// A row holds the name, the conversion, the input and the expected text; with a trailing true the
// text is the error message instead. Unset members follow two rules: id, status, files and step
// are written as "" or null, while result is left out. The first row shows it: a bare PARSE step
// run comes back with "files":null and "step":null but no result.
TEST(StepRun, RoundTrip) {
  // Kinds are matched by exact case: "parse" is not PARSE, so that row is kept as read even
  // without an object, while {"stepType":"PARSE"} fails for the missing object. An empty stepType
  // counts as absent. The answer status must be written as a plain integer: 502 passes, 200.5
  // fails, and so does 2e2 although its value is 200.
  RunRoundTrips({
      {"empty parse step run", ThroughStepRun, R"({"stepType":"PARSE","object":"workflow_step_run"})",
       R"({"id":"","workflowRunId":"","status":"","files":null,"step":null,"object":"workflow_step_run","stepType":"PARSE"})"},
      {"descriptor without a type and result without a run", ThroughStepRun,
       R"({"object":"workflow_step_run","stepType":"SPLIT","step":{"object":"workflow_step"},"result":{},"files":[]})",
       R"({"id":"","workflowRunId":"","status":"","files":[],"step":{"id":"","name":"","object":"workflow_step"},"result":{"splitRun":null},"object":"workflow_step_run","stepType":"SPLIT"})"},
      {"rule outcome with neither reason nor error", ThroughStepRun,
       R"({"object":"workflow_step_run","stepType":"RULE_VALIDATION","result":{"rules":[{"validArray":[]}]}})",
       R"({"id":"","workflowRunId":"","status":"","files":null,"step":null,"result":{"rules":[{"name":"","valid":false}],"allPassed":false},"object":"workflow_step_run","stepType":"RULE_VALIDATION"})"},
      {"answer without data", ThroughStepRun,
       R"({"object":"workflow_step_run","stepType":"EXTERNAL_DATA_VALIDATION","result":{"response":{"status":502,"data":null}}})",
       R"({"id":"","workflowRunId":"","status":"","files":null,"step":null,"result":{"response":{"status":502,"data":null}},"object":"workflow_step_run","stepType":"EXTERNAL_DATA_VALIDATION"})"},
      {"merge without extractors", ThroughStepRun,
       R"({"object":"workflow_step_run","stepType":"MERGE_EXTRACT","result":{"mergedExtractors":[]}})",
       R"({"id":"","workflowRunId":"","status":"","files":null,"step":null,"result":{"mergedExtractors":[],"extractRun":null},"object":"workflow_step_run","stepType":"MERGE_EXTRACT"})"},
      {"any status text", ThroughStepRun,
       R"({"object":"workflow_step_run","stepType":"CLASSIFY","status":"WAITING_ON_GODOT"})",
       R"({"id":"","workflowRunId":"","status":"WAITING_ON_GODOT","files":null,"step":null,"object":"workflow_step_run","stepType":"CLASSIFY"})"},

      // Kinds without a record are kept as read, with no check of their members.
      {"lower-case kind", ThroughStepRun, R"({"stepType":"parse","id":"wsr_1","status":"PROCESSED"})",
       R"({"stepType":"parse","id":"wsr_1","status":"PROCESSED"})"},
      {"human review", ThroughStepRun, R"({"object":"wrong","stepType":"HUMAN_REVIEW","step":{"name":"review"}})",
       R"({"object":"wrong","stepType":"HUMAN_REVIEW","step":{"name":"review"}})"},

      {"no discriminant", ThroughStepRun, R"({"object":"workflow_step_run","id":"wsr_1"})",
       "*korvel.StepRun did not include discriminant stepType", true},
      {"empty discriminant", ThroughStepRun, R"({"stepType":""})",
       "*korvel.StepRun did not include discriminant stepType", true},
      {"discriminant that is no string", ThroughStepRun, R"({"stepType":["PARSE"]})", "", true},
      {"step run without object", ThroughStepRun, R"({"stepType":"PARSE"})",
       "unexpected value for literal on type *korvel.ParseStepRun; expected workflow_step_run got ", true},
      {"descriptor of another object", ThroughStepRun,
       R"({"object":"workflow_step_run","stepType":"EXTRACT","step":{"object":"workflow"}})",
       "unexpected value for literal on type *korvel.ExtractStepRunStep; expected workflow_step got workflow", true},
      {"answer status with a fraction", ThroughStepRun,
       R"({"object":"workflow_step_run","stepType":"EXTERNAL_DATA_VALIDATION","result":{"response":{"status":200.5}}})",
       "", true},
      {"answer status with an exponent", ThroughStepRun,
       R"({"object":"workflow_step_run","stepType":"EXTERNAL_DATA_VALIDATION","result":{"response":{"status":2e2}}})",
       "", true},
      {"answer data that is no object", ThroughStepRun,
       R"({"object":"workflow_step_run","stepType":"EXTERNAL_DATA_VALIDATION","result":{"response":{"data":[1]}}})", "",
       true},
      {"a bad step run fails its workflow run", Through<WorkflowRun>,
       R"({"object":"workflow_run","stepRuns":[{"object":"workflow_step_run","stepType":"PARSE"},{"stepType":"SPLIT"}]})",
       "unexpected value for literal on type *korvel.SplitStepRun; expected workflow_step_run got ", true},
  });
}

// The union reads stepType to choose the record, and the record then decodes the same text. As
// ParseStepRun declares no stepType, it must keep that member among its extras.
TEST(StepRun, DecodedMemberKeepsStepTypeAmongExtras) {
  StepRun run;
  ASSERT_TRUE(run.UnmarshalJSON(
      R"({"object":"workflow_step_run","stepType":"PARSE","id":"wsr_1","step":{"object":"workflow_step","id":"ws_1","name":"parse","type":"PARSE"}})"));
  EXPECT_EQ(run.GetStepType(), "PARSE");
  // The getters give null for kinds that are not set, so the pointer is asserted before it is
  // dereferenced. The reference taken below points into run and is valid only as long as run is.
  ASSERT_NE(run.GetParse(), nullptr);
  EXPECT_EQ(run.GetExtract(), nullptr);
  EXPECT_EQ(run.GetExternalDataValidation(), nullptr);
  const ParseStepRun& parse = *run.GetParse();
  EXPECT_EQ(parse.Object(), "workflow_step_run");
  EXPECT_EQ(parse.GetID(), "wsr_1");
  ASSERT_NE(parse.GetExtraProperties(), nullptr);
  // Comparing the whole map shows that stepType is the single leftover: object, id and step were
  // taken by the record.
  EXPECT_EQ(*parse.GetExtraProperties(), (ValueMap{{"stepType", Value("PARSE")}}));
  ASSERT_TRUE(parse.GetStep().has_value());
  EXPECT_EQ(parse.GetStep()->Object(), "workflow_step");
  EXPECT_EQ(parse.GetStep()->GetName(), "parse");
  // The descriptor's type is read through its field alone.
  static_assert(!HasTypeGetter<ParseStepRunStep>);
  // The counterpart that does have the getter shows that the concept can be met, so the negated
  // assertion above is not true merely by a mistake in the concept.
  static_assert(HasTypeGetter<WorkflowStepDefinition>);
  EXPECT_EQ(parse.GetStep()->Type, std::optional<std::string>("PARSE"));
  EXPECT_EQ(parse.GetExtraProperties()->count("object"), 0u);
}

// Decoding sets at most one member, so the conflicting states are built by hand. MarshalJSON must
// notice them and return an error instead of writing an ambiguous step run.
TEST(StepRun, ValidateUnionsBuiltInCode) {
  // The discriminant and the members are independent fields, which is what lets a caller combine
  // them wrongly. Each flag sets one member to a default record; three kinds are enough to build
  // none, one or several.
  auto make = [](std::string step_type, bool parse, bool classify, bool external) {
    StepRun run;
    run.StepType = std::move(step_type);
    if (parse) run.Parse = ParseStepRun{};
    if (classify) run.Classify = ClassifyStepRun{};
    if (external) run.ExternalDataValidation = ExternalDataValidationStepRun{};
    return run;
  };
  // want is the error message when fails is true and the written JSON otherwise. It may be a view
  // because the rows give it string literals, which outlive the loop.
  struct Case {
    std::string_view name;
    StepRun run;
    std::string_view want;
    bool fails;
  };
  // A discriminant without its member is refused here, though a decoded HUMAN_REVIEW is written
  // back: that one still has the text it was read from. In the last row stepType is empty and only
  // Classify is set, so the written "CLASSIFY" is derived from the member. With a member present,
  // a discriminant may be empty but not contradict it, as EXTRACT does with Parse.
  const Case cases[] = {
      {"nothing set", make("", false, false, false), "type *korvel.StepRun is empty", true},
      {"discriminant alone", make("HUMAN_REVIEW", false, false, false),
       R"(type *korvel.StepRun defines a discriminant set to "HUMAN_REVIEW" but the field is not set)", true},
      {"three members", make("", true, true, true),
       "type *korvel.StepRun defines values for [PARSE CLASSIFY EXTERNAL_DATA_VALIDATION], but only one value is "
       "allowed",
       true},
      {"discriminant of another kind", make("EXTRACT", true, false, false),
       R"(type *korvel.StepRun defines a discriminant set to "EXTRACT", but it does not match the *korvel.StepRun field; either remove or update the discriminant to match)",
       true},
      {"member alone", make("", false, true, false),
       R"({"id":"","workflowRunId":"","status":"","files":null,"step":null,"object":"workflow_step_run","stepType":"CLASSIFY"})",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = c.run.MarshalJSON();
    if (c.fails) {
      ASSERT_FALSE(got.has_value()) << *got;
      EXPECT_EQ(got.error().Message(), c.want);
    } else {
      ASSERT_TRUE(got.has_value()) << got.error().Message();
      EXPECT_EQ(*got, c.want);
    }
  }

  // Each visit method fails with its own kind in the message. A successful Result<void> would
  // carry nothing, so the error is what tells the test which method was called.
  struct Visitor : StepRunVisitor{
// The argument is pasted into the method and record names and also turned into text: Parse gives
// VisitParse(const ParseStepRun&) returning Fail("visited " "Parse"), where the two literals join
// into one. The name is undefined again right after its last use.
#define KORVEL_VISIT_(Kind) \
  Result<void> Visit##Kind(const Kind##StepRun&) override { return Fail("visited " #Kind); }
                       KORVEL_VISIT_(Parse) KORVEL_VISIT_(Extract) KORVEL_VISIT_(Classify) KORVEL_VISIT_(Split)
                           KORVEL_VISIT_(MergeExtract) KORVEL_VISIT_(ConditionalExtract) KORVEL_VISIT_(RuleValidation)
                               KORVEL_VISIT_(ExternalDataValidation)
#undef KORVEL_VISIT_
                   } visitor;
  // Accept looks at the members and not at the discriminant, so "PARSE" with no member set is an
  // error and no visit method runs.
  auto none = make("PARSE", false, false, false).Accept(visitor);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().Message(), "type *korvel.StepRun does not define a non-empty union type");
  // Accept takes the first member in member order and does not validate.
  auto first = make("SPLIT", false, true, true).Accept(visitor);
  // The discriminant says SPLIT while Classify and ExternalDataValidation are set. MarshalJSON
  // refuses more than one member, but Accept still visits Classify.
  ASSERT_FALSE(first.has_value());
  EXPECT_EQ(first.error().Message(), "visited Classify");
}

// The rows show which members appear when unset. An empty run is written with "" , null or false
// for its fixed members, while failureReason and the times are omitted. A year 1 time counts as
// unset: the run drops an initialRunAt of 0001-01-01, whereas the summary always writes createdAt
// and so shows that date when none was given. Unknown members such as deleted or runCount are not
// written back, and one bad row fails the whole page.
TEST(WorkflowRuns, RoundTrip) {
  // Empty values are treated differently per request. A create keeps "metadata":{} and priority 0
  // but drops an empty outputs list; an update drops empty metadata and the id, yet keeps an empty
  // name. Batch inputs have no priority, so the 3 given there disappears. Metadata keys are
  // written sorted: b before a comes back as a before b.
  RunRoundTrips({
      {"empty run", Through<WorkflowRun>, R"({"object":"workflow_run"})",
       R"({"id":"","workflow":null,"workflowVersion":null,"dashboardUrl":"","status":"","metadata":null,"files":null,"reviewed":false,"stepRuns":null,"object":"workflow_run"})"},
      {"run with empty metadata and failure", Through<WorkflowRun>,
       R"({"object":"workflow_run","id":"workflow_run_1","status":"FAILED","metadata":{},"failureReason":"","failureMessage":"no parse step","stepRuns":[],"files":[],"initialRunAt":"0001-01-01T00:00:00Z","endTime":"2026-02-09T10:00:09Z"})",
       R"({"id":"workflow_run_1","workflow":null,"workflowVersion":null,"dashboardUrl":"","status":"FAILED","metadata":{},"files":[],"failureReason":"","failureMessage":"no parse step","reviewed":false,"stepRuns":[],"endTime":"2026-02-09T10:00:09Z","object":"workflow_run"})"},
      {"summary with its times last", Through<WorkflowRunSummary>,
       R"({"object":"workflow_run","updatedAt":"2026-02-09T12:00:00Z","id":"workflow_run_1","status":"PROCESSED","reviewedAt":"2026-02-09T11:00:00Z","usage":{"credits":1,"breakdown":[]},"batchId":"wbr_1","rejectionNote":"blurry"})",
       R"({"id":"workflow_run_1","status":"PROCESSED","workflow":null,"workflowVersion":null,"dashboardUrl":"","batchId":"wbr_1","rejectionNote":"blurry","usage":{"credits":1},"reviewedAt":"2026-02-09T11:00:00Z","createdAt":"0001-01-01T00:00:00Z","updatedAt":"2026-02-09T12:00:00Z","object":"workflow_run"})"},
      {"list page", Through<WorkflowRunsListResponse>,
       R"({"object":"list","data":[{"object":"workflow_run","id":"workflow_run_1","createdAt":"2026-02-09T10:00:00Z","updatedAt":"2026-02-09T10:00:00Z"}],"nextPageToken":"next"})",
       R"({"data":[{"id":"workflow_run_1","status":"","workflow":null,"workflowVersion":null,"dashboardUrl":"","createdAt":"2026-02-09T10:00:00Z","updatedAt":"2026-02-09T10:00:00Z","object":"workflow_run"}],"nextPageToken":"next","object":"list"})"},
      {"delete answer with more members", Through<WorkflowRunsDeleteResponse>,
       R"({"id":"workflow_run_1","deleted":true})", R"({"id":"workflow_run_1"})"},
      {"delete answer without id", Through<WorkflowRunsDeleteResponse>, R"({})", R"({"id":""})"},
      {"batch answer", Through<WorkflowRunsCreateBatchResponse>, R"({"batchId":"wbr_1","runCount":2})",
       R"({"batchId":"wbr_1"})"},

      {"run of another object", Through<WorkflowRun>, R"({"object":"workflow_run_summary"})",
       "unexpected value for literal on type *korvel.WorkflowRun; expected workflow_run got workflow_run_summary",
       true},
      {"a bad row fails the page", Through<WorkflowRunsListResponse>, R"({"object":"list","data":[{}]})",
       "unexpected value for literal on type *korvel.WorkflowRunSummary; expected workflow_run got ", true},
      {"page of another object", Through<WorkflowRunsListResponse>, R"({"object":"workflow_run","data":[]})",
       "unexpected value for literal on type *korvel.WorkflowRunsListResponse; expected list got workflow_run", true},

      // Request bodies.
      {"create by stored file with empty metadata", Through<WorkflowRunsCreateRequest>,
       R"({"workflow":{"id":"workflow_1","version":"latest"},"file":{"id":"file_1"},"metadata":{},"outputs":[]})",
       R"({"workflow":{"id":"workflow_1","version":"latest"},"file":{"id":"file_1"},"metadata":{}})"},
      {"create by URL with priority 0 and secrets", Through<WorkflowRunsCreateRequest>,
       R"({"secrets":{"ERP_TOKEN":"t0k"},"priority":0,"file":{"url":"https://files.example/a.pdf","name":"a.pdf"},"workflow":{"id":"workflow_1"}})",
       R"({"workflow":{"id":"workflow_1"},"file":{"url":"https://files.example/a.pdf","name":"a.pdf"},"priority":0,"secrets":{"ERP_TOKEN":"t0k"}})"},
      {"create by text with outputs given in advance", Through<WorkflowRunsCreateRequest>,
       R"({"workflow":{"id":"workflow_1","version":"draft"},"file":{"text":"Invoice 7"},"outputs":[{"processorId":"ex_1","output":{"value":{"total":5}}},{"processorId":"cl_1","output":{"id":"c1","type":"invoice"}}]})",
       R"({"workflow":{"id":"workflow_1","version":"draft"},"file":{"text":"Invoice 7"},"outputs":[{"processorId":"ex_1","output":{"value":{"total":5}}},{"processorId":"cl_1","output":{"id":"c1","type":"invoice"}}]})"},
      {"create with nothing", Through<WorkflowRunsCreateRequest>, R"({})", R"({"workflow":null,"file":null})"},
      {"create with a file that is no object", Through<WorkflowRunsCreateRequest>, R"({"file":"file_1"})",
       R"("file_1" cannot be deserialized as a *korvel.WorkflowRunsCreateRequestFile)", true},
      {"batch", Through<WorkflowRunsCreateBatchRequest>,
       R"({"workflow":{"id":"workflow_1"},"inputs":[{"file":{"id":"file_1"},"metadata":{}},{"file":{"url":"u"},"secrets":{"k":"v"},"priority":3}]})",
       R"({"workflow":{"id":"workflow_1"},"inputs":[{"file":{"id":"file_1"},"metadata":{}},{"file":{"url":"u"},"secrets":{"k":"v"}}]})"},
      {"batch with nothing", Through<WorkflowRunsCreateBatchRequest>, R"({})", R"({"workflow":null,"inputs":null})"},
      {"batch input with a file that is a list", Through<WorkflowRunsCreateBatchRequest>, R"({"inputs":[{"file":[]}]})",
       "[] cannot be deserialized as a *korvel.WorkflowRunsCreateBatchRequestInputsItemFile", true},
      {"update with a name", Through<WorkflowRunsUpdateRequest>, R"({"name":"March"})", R"({"name":"March"})"},
      {"update with nothing", Through<WorkflowRunsUpdateRequest>, R"({"id":"workflow_run_1"})", R"({})"},
      {"update with empty metadata", Through<WorkflowRunsUpdateRequest>, R"({"metadata":{}})", R"({})"},
      {"update with both", Through<WorkflowRunsUpdateRequest>, R"({"metadata":{"b":[],"a":1},"name":""})",
       R"({"name":"","metadata":{"a":1,"b":[]}})"},
  });
}

// WorkflowRun declares neither createdAt nor name, so both must survive as extras, the time as
// plain text. WorkflowRunSummary, by contrast, has createdAt as a member of its own.
TEST(WorkflowRuns, UndeclaredMembersStayAmongExtras) {
  WorkflowRun run;
  ASSERT_TRUE(run.UnmarshalJSON(ReadFixture("workflow_run_all_step_runs.json")));
  ASSERT_NE(run.GetExtraProperties(), nullptr);
  EXPECT_EQ(*run.GetExtraProperties(),
            (ValueMap{{"createdAt", Value("2026-02-09T09:59:59Z")}, {"name", Value("March invoices")}}));
  ASSERT_TRUE(run.GetStepRuns().has_value());
  const auto& step_runs = *run.GetStepRuns();
  // Ten entries: the eight kinds with a record at 0 to 7, the review step run at 8 and the null at
  // 9. The fixed indexes below depend on this count and order.
  ASSERT_EQ(step_runs.size(), 10u);
  // The review step run holds only its discriminant; the entry after it is null.
  ASSERT_TRUE(step_runs[8].has_value());
  // A kind without a record still reports its discriminant, but has no member to return. Callers
  // need to check the getter for null even when the entry itself is present.
  EXPECT_EQ(step_runs[8]->GetStepType(), "HUMAN_REVIEW");
  EXPECT_EQ(step_runs[8]->GetParse(), nullptr);
  EXPECT_FALSE(step_runs[9].has_value());
  // Extras are kept at depth as well: the second merged extractor of the merge step run holds an
  // undeclared weight.
  EXPECT_EQ(
      step_runs[4]->GetMergeExtract()->GetResult()->GetMergedExtractors()->at(1).GetExtraProperties()->count("weight"),
      1u);
}

// Fills the requests field by field and writes the same create request twice, first with an
// incomplete file and then with a complete one.
TEST(WorkflowRuns, RequestBuiltInCode) {
  WorkflowRunsCreateRequest create;
  create.Workflow = WorkflowReference{};
  create.Workflow->ID = "workflow_1";
  // A file that is set but holds no choice is an error. Leaving File unset altogether is not: that
  // is written as "file":null, as the row for a create with nothing shows.
  create.File = WorkflowRunsCreateRequestFile{};
  auto body = create.MarshalJSON();
  ASSERT_FALSE(body.has_value());
  EXPECT_EQ(body.error().Message(),
            "type korvel.WorkflowRunsCreateRequestFile does not include a non-empty union type");

  // Choosing one member completes the union, and it is written as that member's own object,
  // {"id":"file_1"}, with no wrapper around it.
  create.File->FileFromID = FileFromID{};
  create.File->FileFromID->ID = "file_1";
  // Set but empty, so the create body carries "metadata":{}.
  create.Metadata = ValueMap{};
  body = create.MarshalJSON();
  ASSERT_TRUE(body.has_value()) << body.error().Message();
  EXPECT_EQ(*body, R"({"workflow":{"id":"workflow_1"},"file":{"id":"file_1"},"metadata":{}})");

  // The workspace travels as a header, never in the body.
  WorkflowRunsUpdateRequest update;
  update.SetKorvelWorkspaceID("ws_1");
  // The same empty map is left out of an update. With the workspace kept out of the body as well,
  // nothing remains but {}, so clearing metadata cannot be expressed this way.
  update.Metadata = ValueMap{};
  body = update.MarshalJSON();
  ASSERT_TRUE(body.has_value());
  EXPECT_EQ(*body, R"({})");
}

}  // namespace
}  // namespace korvel
