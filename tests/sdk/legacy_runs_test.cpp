/*
 * Checks how a processor run, its summary and the list, get, delete and create messages around it
 * are read from JSON and written back. Most cases sit in one table that pairs an input with the
 * exact text it must come back as, so member order, defaults and omitted members are all pinned
 * down. The later tests read into an object and question it through its getters, since text cannot
 * always tell which union member was chosen or which unknown keys were kept. The last test starts
 * from objects filled in code and only writes them.
 */
#include "sdk/legacy_runs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "sdk/json.hpp"
#include "tests/support/round_trip.hpp"

namespace korvel {
namespace {

using testsupport::ReadFixture;
using testsupport::RunRoundTrips;
using testsupport::Through;

// What a run writes when nothing was read: strings as "", flags as false and the other members
// here as null. Members missing from this text, such as failureReason, metadata, initialOutput and
// reviewedOutput, are written only once they are set, as the cases below show by where each one
// appears.
constexpr std::string_view kEmptyRun =
    R"({"object":"","id":"","processorId":"","processorVersionId":"","processorName":"","status":"","output":null,"reviewed":false,"edited":false,"edits":null,"type":"","config":null,"files":null,"mergedProcessors":null,"url":""})";

// A case ending in true expects the read to fail, and its text is then about the error, not the
// output. Input keys may come in any order, but the output follows the type's own order. A key the
// type does not know, such as "region" or "note", is accepted and left out of the written text.
TEST(LegacyRuns, RoundTrip) {
  // Set and absent differ even for zero values: a create request holding "priority":0,
  // "sync":false and "metadata":{} writes all three, while an empty one writes just processorId.
  // Dates are normalized without changing zone: "2026-02-09" comes back as 2026-02-09T00:00:00Z
  // and an offset of +02:00 stays. A null or absent date becomes the zero time, year 0001. Types
  // are not converted: credits given as "2" and a priority of 1.5 are both errors.
  RunRoundTrips(
      {
          {"a run with nothing", Through<LegacyProcessorRun>, "{}", kEmptyRun},
          {"a run of any object and status", Through<LegacyProcessorRun>,
           R"({"object":"run?","status":"Queued: 2","type":"NEW","region":"eu"})",
           R"({"object":"run?","id":"","processorId":"","processorVersionId":"","processorName":"","status":"Queued: 2","output":null,"reviewed":false,"edited":false,"edits":null,"type":"NEW","config":null,"files":null,"mergedProcessors":null,"url":""})"},
          {"a failed run keeps its reason and an empty metadata object", Through<LegacyProcessorRun>,
           R"({"status":"FAILED","failureReason":"TIMEOUT","failureMessage":"","metadata":{}})",
           R"({"object":"","id":"","processorId":"","processorVersionId":"","processorName":"","status":"FAILED","output":null,"failureReason":"TIMEOUT","failureMessage":"","metadata":{},"reviewed":false,"edited":false,"edits":null,"type":"","config":null,"files":null,"mergedProcessors":null,"url":""})"},
          // The outputs of a splitter and of a fields-array extraction stay what they are.
          {"a splitter run's outputs", Through<LegacyProcessorRun>,
           R"({"output":{"splits":[]},"reviewedOutput":{"splits":[{"id":"s1","startPage":1,"endPage":1}],"isExternal":true}})",
           R"({"object":"","id":"","processorId":"","processorVersionId":"","processorName":"","status":"","output":{"splits":[]},"reviewed":false,"edited":false,"edits":null,"type":"","config":null,"reviewedOutput":{"splits":[{"type":"","observation":"","identifier":"","startPage":1,"endPage":1,"classificationId":"","id":"s1","fileId":""}],"isExternal":true},"files":null,"mergedProcessors":null,"url":""})"},
          {"a fields-array run output", Through<LegacyProcessorRun>,
           R"({"output":{"total":{"id":"f","type":"number","value":12,"references":[]}}})",
           R"({"object":"","id":"","processorId":"","processorVersionId":"","processorName":"","status":"","output":{"total":{"id":"f","type":"number","value":12,"references":[]}},"reviewed":false,"edited":false,"edits":null,"type":"","config":null,"files":null,"mergedProcessors":null,"url":""})"},
          // An output whose keys tell no member never costs the run: it is read
          // as an empty JSON output.
          {"a run with an empty output", Through<LegacyProcessorRun>,
           R"({"object":"x","id":"r","status":"PENDING","output":{}})",
           R"({"object":"x","id":"r","processorId":"","processorVersionId":"","processorName":"","status":"PENDING","output":{"value":null,"metadata":null},"reviewed":false,"edited":false,"edits":null,"type":"","config":null,"files":null,"mergedProcessors":null,"url":""})"},
          {"a run with empty first and reviewed outputs", Through<LegacyProcessorRun>,
           R"({"id":"r","output":{"splits":[]},"initialOutput":{},"reviewedOutput":{"note":"x"}})",
           R"({"object":"","id":"r","processorId":"","processorVersionId":"","processorName":"","status":"","output":{"splits":[]},"reviewed":false,"edited":false,"edits":null,"type":"","config":null,"initialOutput":{"value":null,"metadata":null},"reviewedOutput":{"value":null,"metadata":null},"files":null,"mergedProcessors":null,"url":""})"},
          {"a run whose field result has no value",
           Through<LegacyProcessorRun>, R"({"id":"r","output":{"total":{"id":"f","type":"number"}}})", R"({"object":"","id":"r","processorId":"","processorVersionId":"","processorName":"","status":"","output":{"total":{"id":"f","type":"number","value":null,"references":null}},"reviewed":false,"edited":false,"edits":null,"type":"","config":null,"files":null,"mergedProcessors":null,"url":""})"},
          {"merged processors", Through<LegacyProcessorRunMergedProcessorsItem>, "{}",
           R"({"processorId":"","processorVersionId":"","processorName":""})"},
          {"an output of no member's shape", Through<LegacyProcessorRun>, R"({"output":"done"})",
           R"("done" cannot be deserialized as a *korvel.LegacyProcessorOutput)", true},
          {"a configuration without its kind", Through<LegacyProcessorRun>, R"({"config":{"classifications":[]}})",
           "*korvel.LegacyProcessorRunConfig did not include discriminant type", true},
          {"a file of another object", Through<LegacyProcessorRun>, R"({"files":[{"object":"folder"}]})",
           "unexpected value for literal on type *korvel.File; expected file got folder", true},
          {"credits that are no number", Through<LegacyDocumentProcessorRunCredits>, R"({"credits":"2"})", "", true},

          {"a summary without dates", Through<LegacyProcessorRunSummary>, R"({"id":"dpr_1","createdAt":null})",
           R"({"id":"dpr_1","status":"","processorId":"","processorName":"","processorVersionId":"","createdAt":"0001-01-01T00:00:00Z","updatedAt":"0001-01-01T00:00:00Z"})"},
          {"a summary in field order", Through<LegacyProcessorRunSummary>,
           R"({"usage":{"credits":1.5},"updatedAt":"2026-02-09T10:00:01+02:00","createdAt":"2026-02-09","type":"EXTRACT","processorVersionId":"pv","processorName":"n","processorId":"p","status":"PENDING","id":"dpr_1"})",
           R"({"id":"dpr_1","status":"PENDING","processorId":"p","processorName":"n","processorVersionId":"pv","type":"EXTRACT","createdAt":"2026-02-09T00:00:00Z","updatedAt":"2026-02-09T10:00:01+02:00","usage":{"credits":1.5}})"},
          {"a list without a next page", Through<ProcessorRunListResponse>, R"({"success":true,"processorRuns":[]})",
           R"({"success":true,"processorRuns":[]})"},
          {"a deletion", Through<ProcessorRunDeleteResponse>,
           R"({"success":true,"documentProcessorRunId":"dpr_1","message":"Deleted"})",
           R"({"success":true,"documentProcessorRunId":"dpr_1","message":"Deleted"})"},
          {"an answer with success false", Through<ProcessorRunGetResponse>, R"({"success":false})",
           R"({"success":false,"processorRun":null})"},

          {"a create request with its processor alone", Through<ProcessorRunCreateRequest>,
           R"({"processorId":"proc_1"})", R"({"processorId":"proc_1"})"},
          {"an empty create request", Through<ProcessorRunCreateRequest>, "{}", R"({"processorId":""})"},
          {"a create request in field order", Through<ProcessorRunCreateRequest>,
           R"({"config":{"type":"EXTRACT"},"metadata":{},"priority":0,"sync":false,"rawText":"Total: 12","file":{"fileId":"file_1"},"version":"latest","processorId":"p","note":1})",
           R"({"processorId":"p","version":"latest","file":{"fileId":"file_1"},"rawText":"Total: 12","sync":false,"priority":0,"metadata":{},"config":{"type":"EXTRACT"}})"},
          {"a priority with a fraction", Through<ProcessorRunCreateRequest>, R"({"priority":1.5})", "", true},
      });
}

// An empty date string is an error, unlike a null date, which reads as the zero time. The bad date
// sits in a row of the list, so this also checks that a row's error fails the whole page and
// reaches the caller.
TEST(LegacyRuns, SummaryDateErrors) {
  ProcessorRunListResponse page;
  auto read = page.UnmarshalJSON(R"({"success":true,"processorRuns":[{"id":"dpr_1","createdAt":""}]})");
  // Stops the test here if the read succeeded, because the lines below need an error to look at.
  ASSERT_FALSE(read.has_value());
  // Only the start of the message is compared; the layout named inside the parentheses is left
  // open.
  EXPECT_TRUE(read.error().Message().starts_with(R"(unable to parse datetime string "": tried RFC3339Nano ()"))
      << read.error().Message();
  // The token getter can still be called on a page whose read failed, and it gives no token.
  EXPECT_FALSE(page.GetNextPageToken().has_value());
}

// Compares the text of a whole classifier run first, then looks inside the object, where the
// choice of output and config members can be seen directly.
TEST(LegacyRuns, FixtureRoundTrip) {
  LegacyProcessorRun run;
  auto read = run.UnmarshalJSON(ReadFixture("legacy_runs_classify.json"));
  ASSERT_TRUE(read.has_value()) << read.error().Message();
  // A run that cannot be written yields "?", which shows up as a mismatch instead of an access to
  // a missing value.
  EXPECT_EQ(run.MarshalJSON().value_or("?"), ReadFixture("legacy_runs_classify.want.json"));
  // Both outputs are the classifier's, not empty JSON outputs.
  ASSERT_TRUE(run.GetOutput().has_value());
  // The getter for a union member gives null when the union holds another one, so a non-null
  // pointer proves the choice. It must hold before the next line follows the pointer.
  ASSERT_NE(run.GetOutput()->GetLegacyClassifierOutput(), nullptr);
  EXPECT_EQ(run.GetOutput()->GetLegacyClassifierOutput()->GetID(), "c_inv");
  ASSERT_TRUE(run.GetInitialOutput().has_value());
  EXPECT_NE(run.GetInitialOutput()->GetLegacyClassifierOutput(), nullptr);
  ASSERT_TRUE(run.GetConfig().has_value());
  // The config is chosen by its "type" key, which the table above shows to be required. Both the
  // member held and the type it reports are checked.
  ASSERT_NE(run.GetConfig()->GetClassify(), nullptr);
  EXPECT_EQ(run.GetConfig()->GetType(), "CLASSIFY");
  // Unknown keys are kept on the run. Comparing the whole map also proves that no known key ended
  // up among them.
  EXPECT_EQ(*run.GetExtraProperties(), (ValueMap{{"reviewer", "ana"}}));
  EXPECT_EQ(run.GetFiles()->at(0).Object(), "file");
  // Edits are keyed by field name, so "type" here is the name of an edited field, not the type of
  // the run.
  EXPECT_EQ(run.GetEdits()->at("type").GetEditedValue(), Value("invoice"));
}

// The round-trip table shows only the text of this case. Here the getters prove that the empty
// object became an actual member of the union and not an absent output.
TEST(LegacyRuns, AnEmptyOutputKeepsTheRun) {
  LegacyProcessorRun run;
  ASSERT_TRUE(FromJSON(R"({"object":"x","id":"r","status":"PENDING","output":{}})", run));
  EXPECT_EQ(run.GetID(), "r");
  ASSERT_TRUE(run.GetOutput().has_value());
  // The JSON output lies two unions deep: the run's output holds an extraction output, which in
  // turn holds the JSON output. Each level has to be non-null before the next can be asked.
  ASSERT_NE(run.GetOutput()->GetLegacyExtractionOutput(), nullptr);
  EXPECT_NE(run.GetOutput()->GetLegacyExtractionOutput()->GetLegacyJSONOutput(), nullptr);
}

// Covers what reading cannot reach: setters that record a member as set, and fields assigned
// directly.
TEST(LegacyRuns, BuiltInCode) {
  ProcessorRunCreateRequest request;
  // Setting the version to no value is not the same as leaving it alone: it is written as
  // "version":null, while a request whose version was never set leaves the key out.
  request.SetVersion(std::nullopt);
  // Built from a std::string: g++ 12 warns wrongly (restrict) on the literal under the sanitizers.
  request.ProcessorID = std::string("p");
  EXPECT_EQ(request.MarshalJSON().value(), R"({"processorId":"p","version":null})");
  LegacyProcessorRunSummary summary;
  // The type is left out of a summary until it is set. The dates are not optional in this way, so
  // the untouched ones are still written as the zero time.
  summary.SetType(LegacyProcessorRunSummaryType("SPLITTER").Ptr());
  EXPECT_EQ(
      summary.MarshalJSON().value(),
      R"({"id":"","status":"","processorId":"","processorName":"","processorVersionId":"","type":"SPLITTER","createdAt":"0001-01-01T00:00:00Z","updatedAt":"0001-01-01T00:00:00Z"})");
}

}  // namespace
}  // namespace korvel
