/*
 * Checks how the older batch run records are read from JSON and written back. The table sends each
 * text through one type and compares either the text written or the error. It fixes the order of
 * members, the defaults for missing ones and the numbers that are refused. A second test looks at
 * a record after reading, to see where a member without a field of its own ends up.
 */
#include "sdk/legacy_batch_runs.hpp"

#include <gtest/gtest.h>

#include "tests/support/round_trip.hpp"

namespace korvel {
namespace {

using testsupport::RunRoundTrips;
using testsupport::Through;

// A missing member is treated according to its field: metrics and options are written as null,
// sourceId is left out, and texts, counts and dates get their zero value. The refused run count
// 9223372036854775808 is one more than a signed 64-bit integer can hold. Status, source and object
// accept any text.
TEST(LegacyBatchRuns, RoundTrip) {
  RunRoundTrips({
      {"a batch in field order", Through<LegacyBatchProcessorRun>,
       R"({"updatedAt":"2026-02-09T10:05:00Z","createdAt":"2026-02-09T10:00:00Z","options":{"excludeFields":["notes"],"fuzzyMatchFields":["vendor"]},"runCount":3,"sourceId":"src_1","source":"API","status":"PROCESSED","metrics":{"numPages":2.5,"numFiles":3},"processorName":"Invoices","processorVersionId":"pv_1","processorId":"proc_1","id":"bpr_1","object":"batch_processor_run"})",
       R"({"object":"batch_processor_run","id":"bpr_1","processorId":"proc_1","processorVersionId":"pv_1","processorName":"Invoices","metrics":{"numFiles":3,"numPages":2.5},"status":"PROCESSED","source":"API","sourceId":"src_1","runCount":3,"options":{"fuzzyMatchFields":["vendor"],"excludeFields":["notes"]},"createdAt":"2026-02-09T10:00:00Z","updatedAt":"2026-02-09T10:05:00Z"})"},
      {"a batch with nothing", Through<LegacyBatchProcessorRun>, "{}",
       R"({"object":"","id":"","processorId":"","processorVersionId":"","processorName":"","metrics":null,"status":"","source":"","runCount":0,"options":null,"createdAt":"0001-01-01T00:00:00Z","updatedAt":"0001-01-01T00:00:00Z"})"},
      {"empty option lists are left out", Through<LegacyBatchProcessorRunOptions>,
       R"({"excludeFields":[],"fuzzyMatchFields":[]})", "{}"},
      {"empty metrics", Through<LegacyBatchProcessorRunMetrics>, "{}", "{}"},
      {"any status, source and object", Through<LegacyBatchProcessorRun>,
       R"({"object":"x","status":"Half done","source":"elsewhere","runCount":0})",
       R"({"object":"x","id":"","processorId":"","processorVersionId":"","processorName":"","metrics":null,"status":"Half done","source":"elsewhere","runCount":0,"options":null,"createdAt":"0001-01-01T00:00:00Z","updatedAt":"0001-01-01T00:00:00Z"})"},
      {"an answer with success false", Through<BatchProcessorRunGetResponse>,
       R"({"success":false,"batchProcessorRun":null})", R"({"success":false,"batchProcessorRun":null})"},
      {"a run count with a fraction", Through<LegacyBatchProcessorRun>, R"({"runCount":2.5})",
       "json: member runCount: expected an integer, got 2.5", true},
      {"a run count beyond 64 bits", Through<LegacyBatchProcessorRun>, R"({"runCount":9223372036854775808})",
       "json: member runCount: the number 9223372036854775808 is out of range for an integer", true},
      {"a count that is no number", Through<LegacyBatchProcessorRunMetrics>, R"({"numFiles":"3"})", "", true},
      {"an unreadable date fails the answer", Through<BatchProcessorRunGetResponse>,
       R"({"success":true,"batchProcessorRun":{"createdAt":""}})", "", true},
  });
}

TEST(LegacyBatchRuns, ExtraProperties) {
  LegacyBatchProcessorRun batch;
  ASSERT_TRUE(batch.UnmarshalJSON(R"({"id":"bpr_1","priority":5,"metrics":{"numFiles":1}})"));
  // Only priority is extra, because metrics has a field and is read into it. The missing sourceId
  // stays without a value, which keeps it apart from an empty one.
  EXPECT_EQ(*batch.GetExtraProperties(), (ValueMap{{"priority", 5}}));
  EXPECT_EQ(batch.GetMetrics()->GetNumFiles(), std::optional<double>(1));
  EXPECT_FALSE(batch.GetSourceID().has_value());
}

}  // namespace
}  // namespace korvel
