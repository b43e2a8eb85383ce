/*
 * Reads and writes the records of evaluation set runs as JSON. Most tests are tables that pass a
 * text through a type's reader and writer, then compare the result with the exact text or error
 * expected. Runs hold two unions, entity and entityVersion, whose member is picked by the object
 * key. One test builds version unions in code instead, since only there can the discriminant and
 * the members that are set contradict each other.
 */
#include "sdk/evaluation_set_runs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/support/round_trip.hpp"

namespace korvel {
namespace {

using testsupport::CheckWrites;
using testsupport::ReadFixture;
using testsupport::RunRoundTrips;
using testsupport::Through;

// The read-then-write function of each type, in the form a table row takes.
constexpr auto ThroughRun = Through<EvaluationSetRun>;
constexpr auto ThroughVersion = Through<EvaluationSetRunEntityVersion>;

TEST(EvaluationSetRun, WholeRunRoundTrips) {
  // The input and the wanted output are separate fixtures, because writing puts members in the
  // type's own order and need not repeat the input text.
  auto got = ThroughRun(ReadFixture("evaluation_set_run.json"));
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(*got, ReadFixture("evaluation_set_run.want.json"));
}

TEST(EvaluationSetRun, RoundTrip) {
  // A row gives a name, the function, the input and the wanted text; a trailing true makes that
  // text an error. An absent id is written as "" and an absent time as 0001-01-01T00:00:00Z, while
  // absent metrics, options and unions become null. Inside metrics a missing count is left out but
  // 0 stays. An empty fuzzyMatchFields is dropped while excludeFields with "notes" is kept. Status
  // accepts unlisted text such as "SCORING", but a wrong or missing object fails.
  RunRoundTrips({
      {"members of null are absent and written as null", ThroughRun,
       R"({"object":"evaluation_set_run","id":"evsr_1","entity":null,"entityVersion":null,"metrics":null,"options":null,"status":"PENDING"})",
       R"({"id":"evsr_1","evaluationSetId":"","entity":null,"entityVersion":null,"metrics":null,"status":"PENDING","options":null,"createdAt":"0001-01-01T00:00:00Z","updatedAt":"0001-01-01T00:00:00Z","object":"evaluation_set_run"})"},
      // Missing counts are absent, not zero.
      {"metrics without counts", ThroughRun, R"({"object":"evaluation_set_run","metrics":{},"options":{}})",
       R"({"id":"","evaluationSetId":"","entity":null,"entityVersion":null,"metrics":{},"status":"","options":{},"createdAt":"0001-01-01T00:00:00Z","updatedAt":"0001-01-01T00:00:00Z","object":"evaluation_set_run"})"},
      {"counts of zero stay", ThroughRun,
       R"({"object":"evaluation_set_run","metrics":{"numFiles":0,"numPages":0.5},"options":{"fuzzyMatchFields":[],"excludeFields":["notes"]}})",
       R"({"id":"","evaluationSetId":"","entity":null,"entityVersion":null,"metrics":{"numFiles":0,"numPages":0.5},"status":"","options":{"excludeFields":["notes"]},"createdAt":"0001-01-01T00:00:00Z","updatedAt":"0001-01-01T00:00:00Z","object":"evaluation_set_run"})"},
      {"any status text", ThroughRun, R"({"object":"evaluation_set_run","status":"SCORING"})",
       R"({"id":"","evaluationSetId":"","entity":null,"entityVersion":null,"metrics":null,"status":"SCORING","options":null,"createdAt":"0001-01-01T00:00:00Z","updatedAt":"0001-01-01T00:00:00Z","object":"evaluation_set_run"})"},

      {"run without object", ThroughRun, R"({"id":"evsr_1"})",
       "unexpected value for literal on type *korvel.EvaluationSetRun; expected evaluation_set_run got ", true},
      {"run of another object", ThroughRun, R"({"object":"batch_run"})",
       "unexpected value for literal on type *korvel.EvaluationSetRun; expected evaluation_set_run got batch_run",
       true},
      {"entity without its discriminant", ThroughRun, R"({"object":"evaluation_set_run","entity":{"id":"ex_1"}})",
       "*korvel.EvaluationSetRunEntity did not include discriminant object", true},
      {"version without its discriminant", ThroughRun,
       R"({"object":"evaluation_set_run","entityVersion":{"id":"exv_1","version":"1.0"}})",
       "*korvel.EvaluationSetRunEntityVersion did not include discriminant object", true},
      {"metrics that are no numbers", ThroughRun, R"({"object":"evaluation_set_run","metrics":{"numFiles":"3"}})", "",
       true},
  });
}

TEST(EvaluationSetRunEntityVersion, RoundTrip) {
  // The object key picks the member, and known kinds are written with object last. A description
  // of "" was present, so it is written; a missing one is left out. The kind "extractor" belongs
  // to a processor, not a version, so it matches no member and its text comes back whole, with
  // object still first. An empty object counts as a missing discriminant.
  RunRoundTrips({
      {"extractor version", ThroughVersion,
       R"({"object":"extractor_version","id":"exv_1","version":"1.0","extractorId":"ex_1","createdAt":"2026-02-03T09:00:00Z"})",
       R"({"id":"exv_1","version":"1.0","extractorId":"ex_1","createdAt":"2026-02-03T09:00:00Z","object":"extractor_version"})"},
      {"classifier version with a description", ThroughVersion,
       R"({"object":"classifier_version","id":"clv_1","description":"","version":"draft","classifierId":"cl_1"})",
       R"({"id":"clv_1","description":"","version":"draft","classifierId":"cl_1","createdAt":"0001-01-01T00:00:00Z","object":"classifier_version"})"},
      {"splitter version", ThroughVersion, R"({"object":"splitter_version","splitterId":"spl_1"})",
       R"({"id":"","version":"","splitterId":"spl_1","createdAt":"0001-01-01T00:00:00Z","object":"splitter_version"})"},
      {"a processor is no version", ThroughVersion, R"({"object":"extractor","id":"ex_1"})",
       R"({"object":"extractor","id":"ex_1"})"},
      {"empty discriminant", ThroughVersion, R"({"object":""})",
       "*korvel.EvaluationSetRunEntityVersion did not include discriminant object", true},
  });
}

TEST(EvaluationSetRunEntityVersion, ValidateUnionsBuiltInCode) {
  // Only the IDs are set, so the other members are written as empty text or zero time.
  ExtractorVersionSummary extractor;
  extractor.ID = "exv_1";
  SplitterVersionSummary splitter;
  splitter.ID = "splv_1";
  // Builds a union in any combination, including invalid ones. An empty object means the
  // discriminant was left unset, which is allowed when exactly one member is present.
  auto make = [&](std::string object, bool with_extractor, bool with_splitter) {
    EvaluationSetRunEntityVersion version;
    version.Object = std::move(object);
    if (with_extractor) version.ExtractorVersion = extractor;
    if (with_splitter) version.SplitterVersion = splitter;
    return version;
  };
  // Writing validates before it produces text. No member, two members, a discriminant without its
  // member, and a discriminant of another kind each have their own error. For example, "splitter"
  // beside a splitter version fails, because that member's kind is "splitter_version". With the
  // discriminant unset, the writer takes it from the member and writes the object key once.
  CheckWrites({
      {"nothing set", make("", false, false).MarshalJSON(), "type *korvel.EvaluationSetRunEntityVersion is empty",
       true},
      {"discriminant alone", make("classifier_version", false, false).MarshalJSON(),
       R"(type *korvel.EvaluationSetRunEntityVersion defines a discriminant set to "classifier_version" but the field is not set)",
       true},
      {"two members", make("", true, true).MarshalJSON(),
       "type *korvel.EvaluationSetRunEntityVersion defines values for [extractor_version splitter_version], but only "
       "one value is allowed",
       true},
      {"the processor's kind in place of its version's", make("splitter", false, true).MarshalJSON(),
       R"(type *korvel.EvaluationSetRunEntityVersion defines a discriminant set to "splitter", but it does not match the *korvel.EvaluationSetRunEntityVersion field; either remove or update the discriminant to match)",
       true},
      {"member alone writes its object once", make("", false, true).MarshalJSON(),
       R"({"id":"splv_1","version":"","splitterId":"","createdAt":"0001-01-01T00:00:00Z","object":"splitter_version"})",
       false},
  });

  // Records which visit method ran and with which ID, so a call to the wrong method shows in the
  // text.
  struct Seen : EvaluationSetRunEntityVersionVisitor {
    std::string seen;
    Result<void> VisitExtractorVersion(const ExtractorVersionSummary& v) override {
      // The comma stores the text first and then returns an empty Result, which means success.
      return seen = "extractor " + v.ID, Result<void>();
    }
    Result<void> VisitClassifierVersion(const ClassifierVersionSummary& v) override {
      return seen = "classifier " + v.ID, Result<void>();
    }
    Result<void> VisitSplitterVersion(const SplitterVersionSummary& v) override {
      return seen = "splitter " + v.ID, Result<void>();
    }
  } visitor;
  // Object is empty here, so Accept has to find the splitter version from the member that is set.
  ASSERT_TRUE(make("", false, true).Accept(visitor));
  EXPECT_EQ(visitor.seen, "splitter splv_1");
}

TEST(EvaluationSetRunsCreateRequest, RoundTrip) {
  // The set ID is written even when empty, whereas an empty list of item IDs is left out. The
  // entity of a request is a plain reference: its object key is dropped, and version appears only
  // if given. Output order follows the type, so evaluationSetItemIds moves behind entity although
  // the input put it first.
  RunRoundTrips({
      {"a set ID alone", Through<EvaluationSetRunsCreateRequest>, R"({"evaluationSetId":"evs_1"})",
       R"({"evaluationSetId":"evs_1"})"},
      {"no set ID still sends the member", Through<EvaluationSetRunsCreateRequest>, R"({})",
       R"({"evaluationSetId":""})"},
      {"an empty list of item IDs is left out", Through<EvaluationSetRunsCreateRequest>,
       R"({"evaluationSetId":"evs_1","evaluationSetItemIds":[]})", R"({"evaluationSetId":"evs_1"})"},
      {"a processor without a version", Through<EvaluationSetRunsCreateRequest>,
       R"({"evaluationSetItemIds":["evsi_1","evsi_2"],"entity":{"id":"ex_1"},"evaluationSetId":"evs_1"})",
       R"({"evaluationSetId":"evs_1","entity":{"id":"ex_1"},"evaluationSetItemIds":["evsi_1","evsi_2"]})"},
      {"a processor with its version", Through<EvaluationSetRunsCreateRequest>,
       R"({"evaluationSetId":"evs_1","entity":{"id":"ex_1","version":"draft","object":"extractor"}})",
       R"({"evaluationSetId":"evs_1","entity":{"id":"ex_1","version":"draft"}})"},
  });
}

}  // namespace
}  // namespace korvel
