/*
 * Checks how a workflow step, a union picked by the "type" key, is read from JSON, held in memory
 * and written back. The first two tests compare whole texts: JSON goes in, and the written form or
 * the error has to match exactly. The later tests work on the object itself, through its getters,
 * a visitor and fields set by hand. One rule runs through them: the union owns "type", so a member
 * record never writes it, and the union puts it after the member's last key. A kind without a
 * record has no member to build from, so its JSON is kept and written back in place of one.
 */
#include "sdk/workflow_steps.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "sdk/workflows.hpp"
#include "tests/support/round_trip.hpp"

namespace korvel {
namespace {

using testsupport::ReadFixture;
using testsupport::RunRoundTrips;
using testsupport::Through;

// Names the step instantiation once for the table below. The row about a bad step inside a version
// passes Through<WorkflowVersion> itself, because the error has to travel up from the list of
// steps.
constexpr auto ThroughStep = Through<WorkflowStepDefinition>;

// Goes through the version and not a bare step, so the decoding of the step list is covered too.
// The expected text sits in a second fixture because the output is not the input: members come
// back in the record's own order and undeclared keys of known kinds are gone.
TEST(WorkflowStepDefinition, EveryKindRoundTrips) {
  // One version holding each of the fourteen kinds, members out of order,
  // undeclared keys on known kinds and one step of a kind the library lacks.
  auto got = Through<WorkflowVersion>(ReadFixture("workflow_version_all_steps.json"));
  // Asserted, not just expected, because the next line dereferences the result.
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(*got, ReadFixture("workflow_version_all_steps.want.json"));
}

// Each row gives a name, the function to run, the input and the expected text; a trailing true
// marks a row that has to fail, and the text is then the error message. It stays empty where the
// row names no message, as for a "type" of 5. Absent and empty are kept apart inside configs: a
// missing "conditions" is written as null, while [] stays []. An empty "next" on the step is
// different and is left out altogether.
TEST(WorkflowStepDefinition, RoundTrip) {
  // The key "type" matches in any letter case but its value does not: {"Type":"SPLIT"} is read as
  // a split step, while {"type":"trigger"} counts as an unknown kind and comes back unchanged,
  // keys in their old order. For unknown kinds only the white space between tokens goes, so 2.50
  // and 1e3 keep their spelling. What a missing config does depends on the kind: CONDITIONAL
  // writes "config":null, RULE_VALIDATION writes no config key. Strings that stand for
  // enumerations are not checked, so "brew" passes as a method.
  RunRoundTrips({
      {"trigger written with type last", ThroughStep,
       R"({"type":"TRIGGER","name":"trigger","next":[{"step":"parse"}]})",
       R"({"name":"trigger","next":[{"step":"parse"}],"type":"TRIGGER"})"},
      {"no config and no next", ThroughStep, R"({"type":"EXTRACT","name":"extract"})",
       R"({"name":"extract","type":"EXTRACT"})"},
      {"empty next left out", ThroughStep, R"({"type":"COLLECT","name":"collect","next":[]})",
       R"({"name":"collect","type":"COLLECT"})"},
      {"missing name written empty", ThroughStep, R"({"type":"HUMAN_REVIEW"})", R"({"name":"","type":"HUMAN_REVIEW"})"},
      {"webhook response drops a next list", ThroughStep,
       R"({"type":"WEBHOOK_RESPONSE","name":"done","next":[{"step":"x"}]})",
       R"({"name":"done","type":"WEBHOOK_RESPONSE"})"},
      {"trigger drops a config", ThroughStep, R"({"type":"TRIGGER","name":"t","config":{"parseConfig":{}}})",
       R"({"name":"t","type":"TRIGGER"})"},
      {"conditional without config writes null", ThroughStep, R"({"type":"CONDITIONAL","name":"b"})",
       R"({"name":"b","config":null,"type":"CONDITIONAL"})"},
      {"rule validation without config leaves it out", ThroughStep, R"({"type":"RULE_VALIDATION","name":"r"})",
       R"({"name":"r","type":"RULE_VALIDATION"})"},
      {"conditions absent", ThroughStep, R"({"type":"CONDITIONAL","name":"b","config":{}})",
       R"({"name":"b","config":{"conditions":null},"type":"CONDITIONAL"})"},
      {"conditions empty", ThroughStep, R"({"type":"CONDITIONAL","name":"b","config":{"conditions":[]}})",
       R"({"name":"b","config":{"conditions":[]},"type":"CONDITIONAL"})"},
      {"rules absent", ThroughStep, R"({"type":"RULE_VALIDATION","name":"r","config":{}})",
       R"({"name":"r","config":{"rules":null},"type":"RULE_VALIDATION"})"},
      {"rules empty", ThroughStep, R"({"type":"RULE_VALIDATION","name":"r","config":{"rules":[]}})",
       R"({"name":"r","config":{"rules":[]},"type":"RULE_VALIDATION"})"},
      {"extract config without reference", ThroughStep, R"({"type":"EXTRACT","name":"e","config":{}})",
       R"({"name":"e","config":{"extractor":null},"type":"EXTRACT"})"},
      {"conditional-extract rules absent", ThroughStep, R"({"type":"CONDITIONAL_EXTRACT","name":"c","config":{}})",
       R"({"name":"c","config":{"rules":null},"type":"CONDITIONAL_EXTRACT"})"},
      {"conditional-extract rules empty", ThroughStep,
       R"({"type":"CONDITIONAL_EXTRACT","name":"c","config":{"rules":[]}})",
       R"({"name":"c","config":{"rules":[]},"type":"CONDITIONAL_EXTRACT"})"},
      {"conditional-extract rule without name or extractor", ThroughStep,
       R"({"type":"CONDITIONAL_EXTRACT","name":"c","config":{"rules":[{"formula":"TRUE"}]}})",
       R"({"name":"c","config":{"rules":[{"formula":"TRUE","extractor":null}]},"type":"CONDITIONAL_EXTRACT"})"},
      {"external validation without request options", ThroughStep,
       R"({"type":"EXTERNAL_DATA_VALIDATION","name":"v","config":{}})",
       R"({"name":"v","config":{"requestOptions":null},"type":"EXTERNAL_DATA_VALIDATION"})"},
      {"request options without method, empty headers", ThroughStep,
       R"({"type":"EXTERNAL_DATA_VALIDATION","name":"v","config":{"requestOptions":{"url":"","headers":{}}}})",
       R"({"name":"v","config":{"requestOptions":{"url":"","method":""}},"type":"EXTERNAL_DATA_VALIDATION"})"},
      {"reference without version", ThroughStep,
       R"({"type":"CLASSIFY","name":"c","config":{"classifier":{"id":"cl_1"}}})",
       R"({"name":"c","config":{"classifier":{"id":"cl_1","version":""}},"type":"CLASSIFY"})"},
      {"classifier at latest is sent as it is", ThroughStep,
       R"({"type":"CLASSIFY","name":"c","config":{"classifier":{"id":"cl_1","version":"latest"}}})",
       R"({"name":"c","config":{"classifier":{"id":"cl_1","version":"latest"}},"type":"CLASSIFY"})"},
      {"unlisted operation and result pass through", ThroughStep,
       R"({"type":"CONDITIONAL","name":"b","config":{"conditions":[{"id":"c1","type":"PARSE","operation":"BETWEEN"}]},"next":[{"step":"x","conditionId":"c1"}]})",
       R"({"name":"b","config":{"conditions":[{"id":"c1","type":"PARSE","operation":"BETWEEN"}]},"next":[{"step":"x","conditionId":"c1"}],"type":"CONDITIONAL"})"},
      {"condition without type writes it empty", ThroughStep,
       R"({"type":"CONDITIONAL","name":"b","config":{"conditions":[{"id":"c1"}]}})",
       R"({"name":"b","config":{"conditions":[{"id":"c1","type":""}]},"type":"CONDITIONAL"})"},
      {"rule-validation result neither pass nor fail", ThroughStep,
       R"({"type":"RULE_VALIDATION","name":"r","next":[{"step":"x","result":"maybe"},{"step":"y"}]})",
       R"({"name":"r","next":[{"step":"x","result":"maybe"},{"step":"y","result":""}],"type":"RULE_VALIDATION"})"},
      {"enumerations keep any string", ThroughStep,
       R"({"type":"EXTERNAL_DATA_VALIDATION","name":"v","config":{"requestOptions":{"url":"u","method":"brew","contentType":"text/x-coffee"},"failureBehavior":"shrug"}})",
       R"({"name":"v","config":{"requestOptions":{"url":"u","method":"brew","contentType":"text/x-coffee"},"failureBehavior":"shrug"},"type":"EXTERNAL_DATA_VALIDATION"})"},
      {"newer keys of a config are dropped", ThroughStep,
       R"({"type":"FILE_CONVERSION","name":"f","config":{"targetFormat":"pdf","failureBehavior":"FAIL"}})",
       R"({"name":"f","config":{"failureBehavior":"FAIL"},"type":"FILE_CONVERSION"})"},
      {"type key matched without regard to case", ThroughStep, R"({"Type":"SPLIT","name":"s"})",
       R"({"name":"s","type":"SPLIT"})"},

      // Kinds the library does not know are kept as read, member order and
      // number text included.
      {"lower-case kind kept as read", ThroughStep, R"({"type":"trigger","name":"t","next":[{"step":"p"}]})",
       R"({"type":"trigger","name":"t","next":[{"step":"p"}]})"},
      {"new kind kept as read", ThroughStep,
       R"({ "name": "x", "type": "NEW_KIND", "n": [1, 2.50, 1e3], "o": {"z": null, "a": true} })",
       R"({"name":"x","type":"NEW_KIND","n":[1,2.50,1e3],"o":{"z":null,"a":true}})"},

      {"no type", ThroughStep, R"({"name":"x"})", "*korvel.WorkflowStepDefinition did not include discriminant type",
       true},
      {"empty type", ThroughStep, R"({"type":"","name":"x"})",
       "*korvel.WorkflowStepDefinition did not include discriminant type", true},
      {"null type", ThroughStep, R"({"type":null})", "*korvel.WorkflowStepDefinition did not include discriminant type",
       true},
      {"type that is no string", ThroughStep, R"({"type":5})", "", true},
      {"name that is a number", ThroughStep, R"({"type":"PARSE","name":5})", "", true},
      {"next that is a string", ThroughStep, R"({"type":"PARSE","name":"p","next":"extract"})", "", true},
      {"header value that is no string", ThroughStep,
       R"({"type":"EXTERNAL_DATA_VALIDATION","name":"v","config":{"requestOptions":{"url":"u","headers":{"X-N":1}}}})",
       "", true},
      {"a step that is no object", ThroughStep, R"(["PARSE"])", "", true},
      {"a bad step fails its version", Through<WorkflowVersion>,
       R"({"object":"workflow_version","steps":[{"type":"PARSE"},{"name":"no type"}]})",
       "*korvel.WorkflowStepDefinition did not include discriminant type", true},
  });
}

// The member record has no field for "type", so after decoding the key turns up among its extra
// properties. The test pins that this copy can be read but is not written, as otherwise the
// union's output would hold the key twice.
TEST(WorkflowStepDefinition, DecodedMemberKeepsTypeAmongExtras) {
  WorkflowStepDefinition step;
  ASSERT_TRUE(step.UnmarshalJSON(
      R"({"name":"extract","type":"EXTRACT","config":{"extractor":{"id":"ex_abc123","version":"latest"}},"next":[{"step":"webhook"}]})"));
  EXPECT_EQ(step.GetType(), "EXTRACT");
  // The getter returns null unless the union holds that kind, which makes it the test for the kind
  // as well. The step is not decoded again while this pointer is in use.
  const ExtractStepDefinition* extract = step.GetExtract();
  ASSERT_NE(extract, nullptr);
  EXPECT_EQ(step.GetParse(), nullptr);
  EXPECT_EQ(extract->GetName(), "extract");
  // Config and the extractor inside it are both optional, so each level is asserted before the
  // next line reaches through it.
  ASSERT_TRUE(extract->GetConfig().has_value());
  ASSERT_TRUE(extract->GetConfig()->GetExtractor().has_value());
  EXPECT_EQ(extract->GetConfig()->GetExtractor()->GetID(), "ex_abc123");
  EXPECT_EQ(extract->GetConfig()->GetExtractor()->GetVersion(), "latest");
  EXPECT_EQ(extract->GetNext().size(), 1u);
  ASSERT_NE(extract->GetExtraProperties(), nullptr);
  // Compares the whole map, so a declared key such as "config" leaking into the extras would fail
  // here too.
  EXPECT_EQ(*extract->GetExtraProperties(), (ValueMap{{"type", Value("EXTRACT")}}));

  // The kind by itself has no "type"; the union adds it once.
  auto alone = extract->MarshalJSON();
  ASSERT_TRUE(alone.has_value());
  EXPECT_EQ(
      *alone,
      R"({"name":"extract","config":{"extractor":{"id":"ex_abc123","version":"latest"}},"next":[{"step":"webhook"}]})");
  // Differs from the text above only by the ,"type":"EXTRACT" before the closing brace.
  auto whole = step.MarshalJSON();
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(
      *whole,
      R"({"name":"extract","config":{"extractor":{"id":"ex_abc123","version":"latest"}},"next":[{"step":"webhook"}],"type":"EXTRACT"})");
}

// One step object is decoded three times on purpose: an unknown kind, then COLLECT, then another
// unknown kind. Each decode has to clear what the one before it left, in both directions, so the
// order of the blocks matters and a fresh object for each would test nothing of this.
TEST(WorkflowStepDefinition, UnknownKindHoldsNoMember) {
  WorkflowStepDefinition step;
  ASSERT_TRUE(step.UnmarshalJSON(R"({"type":"trigger","name":"t"})"));
  EXPECT_EQ(step.GetType(), "trigger");
  // The lower-case value does not select the TRIGGER member, although GetType still reports the
  // text that was read.
  EXPECT_EQ(step.GetTrigger(), nullptr);

  // A visitor whose methods all fail with the name of the kind they were called for. The error
  // text from Accept thus tells whether a member was dispatched at all, and which one.
  struct NoVisit : WorkflowStepDefinitionVisitor{
// Kind is pasted into the method and parameter names and turned into text for the message:
// KORVEL_VISIT_(Collect) defines VisitCollect(const CollectStepDefinition&), failing with "visited
// Collect". With override, a name that the base visitor does not declare fails to compile.
#define KORVEL_VISIT_(Kind) \
  Result<void> Visit##Kind(const Kind##StepDefinition&) override { return Fail("visited " #Kind); }
                       KORVEL_VISIT_(Trigger) KORVEL_VISIT_(Parse) KORVEL_VISIT_(Extract) KORVEL_VISIT_(Classify)
                           KORVEL_VISIT_(Split) KORVEL_VISIT_(MergeExtract) KORVEL_VISIT_(Conditional)
                               KORVEL_VISIT_(ConditionalExtract) KORVEL_VISIT_(ExternalDataValidation)
                                   KORVEL_VISIT_(WebhookResponse) KORVEL_VISIT_(RuleValidation)
                                       KORVEL_VISIT_(HumanReview) KORVEL_VISIT_(Collect) KORVEL_VISIT_(FileConversion)
#undef KORVEL_VISIT_
                   } visitor;
  // No method may run here. The message is the union's own and not a "visited ..." text, which
  // shows that a kept unknown kind is not handed to the visitor.
  auto accepted = step.Accept(visitor);
  ASSERT_FALSE(accepted.has_value());
  EXPECT_EQ(accepted.error().Message(), "type *korvel.WorkflowStepDefinition does not define a non-empty union type");

  // Reading a known kind afterwards leaves nothing of the kept object.
  ASSERT_TRUE(step.UnmarshalJSON(R"({"type":"COLLECT","name":"c"})"));
  ASSERT_NE(step.GetCollect(), nullptr);
  // The same visitor now has a member to receive, and its error comes back through Accept with the
  // text unchanged.
  auto accepted_collect = step.Accept(visitor);
  ASSERT_FALSE(accepted_collect.has_value());
  EXPECT_EQ(accepted_collect.error().Message(), "visited Collect");
  // If the kept JSON had survived the second decode, this would print the lower-case trigger step
  // again.
  auto written = step.MarshalJSON();
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(*written, R"({"name":"c","type":"COLLECT"})");

  // And an unknown kind read over a known one leaves no member behind.
  ASSERT_TRUE(step.UnmarshalJSON(R"({"type":"NEW_KIND","name":"n"})"));
  EXPECT_EQ(step.GetCollect(), nullptr);
  // Here the kept text has to win over the earlier member, so "type" stays first as it was read
  // and is not moved to the end.
  written = step.MarshalJSON();
  ASSERT_TRUE(written.has_value()) << written.error().Message();
  EXPECT_EQ(*written, R"({"type":"NEW_KIND","name":"n"})");
}

// Fields assigned in code can contradict each other in ways that decoding does not produce, so
// MarshalJSON checks the union before it writes: exactly one member must be set, and Type must be
// empty or equal to that member's value.
TEST(WorkflowStepDefinition, ValidateUnionsBuiltInCode) {
  ParseStepDefinition parse;
  parse.Name = "parse";
  parse.Next = {SimpleNextEntry{}};
  parse.Next[0].Step = "extract";
  TriggerStepDefinition trigger;
  trigger.Name = "trigger";

  // The views in name and want point at string literals, which outlive the table. With fails set,
  // want is the error message, otherwise the JSON.
  struct Case {
    std::string_view name;
    WorkflowStepDefinition step;
    std::string_view want;
    bool fails;
  };
  // Builds a step with Type as given and a member for each non-null pointer. The members are
  // assigned from the pointed-to records, which stay unchanged, so the same parse and trigger
  // serve several rows.
  auto make = [](std::string type, const ParseStepDefinition* p, const TriggerStepDefinition* t,
                 const ExtractStepDefinition* e = nullptr) {
    WorkflowStepDefinition s;
    s.Type = std::move(type);
    if (p) s.Parse = *p;
    if (t) s.Trigger = *t;
    if (e) s.Extract = *e;
    return s;
  };
  // Left as constructed, to show that a member counts because it is set and not because it has
  // content: its row writes "name":"" and the discriminant.
  ExtractStepDefinition extract;
  // Where two members are set, the message lists them in the union's order, so TRIGGER comes
  // before PARSE although parse is passed first. A Type that matches one of three members does not
  // settle the conflict. "NEW_KIND" fails here although decoding accepts it, since a step built in
  // code has no kept JSON to write. The comparison with Type is exact, so "parse" does not match
  // PARSE. With Type empty, the value is taken from the member that is set.
  const Case cases[] = {
      {"nothing set", make("", nullptr, nullptr), "type *korvel.WorkflowStepDefinition is empty", true},
      {"discriminant alone", make("NEW_KIND", nullptr, nullptr),
       R"(type *korvel.WorkflowStepDefinition defines a discriminant set to "NEW_KIND" but the field is not set)",
       true},
      {"two members", make("", &parse, &trigger),
       "type *korvel.WorkflowStepDefinition defines values for [TRIGGER PARSE], but only one value is allowed", true},
      {"three members in member order", make("PARSE", &parse, &trigger, &extract),
       "type *korvel.WorkflowStepDefinition defines values for [TRIGGER PARSE EXTRACT], but only one value is "
       "allowed",
       true},
      {"discriminant of another kind", make("PARSE", nullptr, &trigger),
       R"(type *korvel.WorkflowStepDefinition defines a discriminant set to "PARSE", but it does not match the *korvel.WorkflowStepDefinition field; either remove or update the discriminant to match)",
       true},
      {"discriminant in other letter case", make("parse", &parse, nullptr),
       R"(type *korvel.WorkflowStepDefinition defines a discriminant set to "parse", but it does not match the *korvel.WorkflowStepDefinition field; either remove or update the discriminant to match)",
       true},
      {"member alone writes its value", make("", &parse, nullptr),
       R"({"name":"parse","next":[{"step":"extract"}],"type":"PARSE"})", false},
      {"member with its own value", make("PARSE", &parse, nullptr),
       R"({"name":"parse","next":[{"step":"extract"}],"type":"PARSE"})", false},
      {"empty member writes the discriminant and the name", make("", nullptr, nullptr, &extract),
       R"({"name":"","type":"EXTRACT"})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = c.step.MarshalJSON();
    if (c.fails) {
      // A row that succeeds or fails against its flag ends the whole test, since the result could
      // not be read as the other kind. A mere difference in text is recorded and the loop goes on.
      ASSERT_FALSE(got.has_value()) << *got;
      EXPECT_EQ(got.error().Message(), c.want);
    } else {
      ASSERT_TRUE(got.has_value()) << got.error().Message();
      EXPECT_EQ(*got, c.want);
    }
  }
}

}  // namespace
}  // namespace korvel
