/*
 * Checks how run records and their list pages are read from JSON and written back. Tables of round
 * trips cover the extract, classify, split, parse, edit and batch runs, first the accepted forms
 * and then inputs that must fail. The remaining tests look at what a round trip cannot show:
 * undeclared members held as extra properties, the parts of a parsed date-time, and records built
 * through setters without any JSON having been read. Expected texts are compared exactly, so they
 * also fix the member order and the members that appear when unset.
 */
#include "sdk/runs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "sdk/classify_runs.hpp"
#include "sdk/extract_runs.hpp"
#include "sdk/file_requests.hpp"
#include "sdk/parse_runs.hpp"
#include "sdk/split_runs.hpp"
#include "tests/support/round_trip.hpp"

namespace korvel {
namespace {

using testsupport::ReadFixture;
using testsupport::RunRoundTrips;
using testsupport::Through;

// The object member acts as a type tag. A run is accepted when its tag matches the type exactly,
// and a wrong or missing tag fails the read; with no tag at all, the message ends after "got ".
// Failures inside nested records spread outward: a file summary tagged "File" instead of "file"
// fails the parse run around it, and a bad metrics value fails its edit run.
TEST(Runs, RoundTrip) {
  // Unset members follow two patterns. Plain ones are written with zero values, such as "" for id,
  // false for reviewed and 0001-01-01T00:00:00Z for date-times, while optional ones such as usage
  // are omitted. Reading null gives the same result as leaving the member out. Date-times are
  // accepted in several forms: the number 1714557600 is taken as Unix seconds and becomes
  // 2024-05-01T10:00:00Z, and the bare date 2024-05-01 becomes midnight UTC. Number types differ
  // between records: a pageCount of 3.5 is valid in a parse run's metrics but fails in an edit
  // run's, which need a whole number.
  RunRoundTrips({
      {"extract run with nothing set", Through<ExtractRun>, R"({"object":"extract_run"})",
       R"({"id":"","status":"","reviewed":false,"edited":false,"config":null,"file":null,"dashboardUrl":"",)"
       R"("createdAt":"0001-01-01T00:00:00Z","updatedAt":"0001-01-01T00:00:00Z","object":"extract_run"})"},
      {"null members", Through<ExtractRun>,
       R"({"object":"extract_run","id":"exr_1","createdAt":null,"metadata":null,"config":null,"file":null,"reviewed":null,"output":null,"usage":null})",
       R"({"id":"exr_1","status":"","reviewed":false,"edited":false,"config":null,"file":null,"dashboardUrl":"",)"
       R"("createdAt":"0001-01-01T00:00:00Z","updatedAt":"0001-01-01T00:00:00Z","object":"extract_run"})"},
      // An output that tells neither form is no reason to lose the run.
      {"an extract run whose output is still empty", Through<ExtractRun>,
       R"({"object":"extract_run","id":"exr_1","status":"PROCESSING","output":{},"initialOutput":{}})",
       R"({"id":"exr_1","status":"PROCESSING","output":{"value":null,"metadata":null},"initialOutput":{"value":null,"metadata":null},"reviewed":false,"edited":false,"config":null,"file":null,"dashboardUrl":"",)"
       R"("createdAt":"0001-01-01T00:00:00Z","updatedAt":"0001-01-01T00:00:00Z","object":"extract_run"})"},
      {"empty metadata stays, empty edits go", Through<ClassifyRun>,
       R"({"object":"classify_run","metadata":{},"usage":{"credits":1,"breakdown":[]}})",
       R"({"id":"","status":"","metadata":{},"reviewed":false,"edited":false,"config":null,"file":null,"dashboardUrl":"",)"
       R"("usage":{"credits":1},"createdAt":"0001-01-01T00:00:00Z","updatedAt":"0001-01-01T00:00:00Z","object":"classify_run"})"},
      {"an unknown status is kept and undeclared members are not written", Through<SplitRun>,
       R"({"object":"split_run","status":"QUEUED_FOR_LATER","priority":3,"createdAt":1714557600})",
       R"({"id":"","status":"QUEUED_FOR_LATER","reviewed":false,"edited":false,"config":null,"file":null,"dashboardUrl":"",)"
       R"("createdAt":"2024-05-01T10:00:00Z","updatedAt":"0001-01-01T00:00:00Z","object":"split_run"})"},
      {"classify run members in order", Through<ClassifyRun>,
       R"({"object":"classify_run","id":"clr_1","status":"FAILED","failureMessage":"m","failureReason":"r",)"
       R"("classifier":{"object":"classifier","id":"cl_1","name":"c"},"output":{"id":"c1","type":"invoice","confidence":0.5,"insights":[]},"edited":true})",
       R"({"id":"clr_1","status":"FAILED","output":{"id":"c1","type":"invoice","confidence":0.5,"insights":[]},)"
       R"("classifier":{"id":"cl_1","name":"c","createdAt":"0001-01-01T00:00:00Z","updatedAt":"0001-01-01T00:00:00Z","object":"classifier"},)"
       R"("failureReason":"r","failureMessage":"m","reviewed":false,"edited":true,"config":null,"file":null,"dashboardUrl":"",)"
       R"("createdAt":"0001-01-01T00:00:00Z","updatedAt":"0001-01-01T00:00:00Z","object":"classify_run"})"},
      {"split run with its splitter", Through<SplitRun>,
       R"({"object":"split_run","splitterVersion":{"object":"splitter_version","splitterId":"spl_1","version":"2.0"},"output":{"splits":[]}})",
       R"({"id":"","status":"","output":{"splits":[]},)"
       R"("splitterVersion":{"id":"","version":"2.0","splitterId":"spl_1","createdAt":"0001-01-01T00:00:00Z","object":"splitter_version"},)"
       R"("reviewed":false,"edited":false,"config":null,"file":null,"dashboardUrl":"",)"
       R"("createdAt":"0001-01-01T00:00:00Z","updatedAt":"0001-01-01T00:00:00Z","object":"split_run"})"},
      {"parse run keeps createdAt out of its output", Through<ParseRun>,
       R"({"object":"parse_run","id":"pr_1","createdAt":"2024-05-01T10:00:00Z","status":"PROCESSING"})",
       R"({"id":"pr_1","file":null,"status":"PROCESSING","config":null,"object":"parse_run"})"},
      {"parse run members in order", Through<ParseRun>,
       R"({"object":"parse_run","usage":{"credits":0},"config":{},"metrics":{"pageCount":3.5,"processingTimeMs":12},)"
       R"("outputUrl":"https://out","output":{"chunks":[]},"failureReason":"","batchId":"bpar_1","id":"pr_1"})",
       R"({"id":"pr_1","batchId":"bpar_1","file":null,"status":"","failureReason":"","output":{"chunks":[]},"outputUrl":"https://out",)"
       R"("metrics":{"processingTimeMs":12,"pageCount":3.5},"config":{},"usage":{"credits":0},"object":"parse_run"})"},
      {"edit run", Through<EditRun>,
       R"({"object":"edit_run","id":"edr_1","output":{"filledValues":{},"editedFile":null},"metrics":{"pageCount":2,"fieldCount":3}})",
       R"({"id":"edr_1","file":null,"status":"","config":null,"output":{"editedFile":null},)"
       R"("metrics":{"processingTimeMs":0,"pageCount":2,"fieldCount":3,"fieldsDetectedCount":0,"fieldsAnnotatedCount":0,)"
       R"("fieldDetectionTimeMs":0,"fieldAnnotationTimeMs":0,"fieldFillingTimeMs":0},"object":"edit_run"})"},
      {"edit output", Through<EditRunOutput>,
       R"({"filledValues":{"name":"Ada","agree":true},"editedFile":{"presignedUrl":"https://dl","id":"file_9"}})",
       R"({"editedFile":{"id":"file_9","presignedUrl":"https://dl"},"filledValues":{"agree":true,"name":"Ada"}})"},
      {"batch", Through<BatchRun>,
       R"({"object":"batch_run","runCount":4,"id":"bpr_1","status":"PENDING","createdAt":"2024-05-01"})",
       R"({"id":"bpr_1","status":"PENDING","runCount":4,"createdAt":"2024-05-01T00:00:00Z","object":"batch_run"})"},

      {"a classify run is no extract run", Through<ExtractRun>, R"({"object":"classify_run","id":"clr_1"})",
       "unexpected value for literal on type *korvel.ExtractRun; expected extract_run got classify_run", true},
      {"extract run without object", Through<ExtractRun>, R"({"id":"exr_1"})",
       "unexpected value for literal on type *korvel.ExtractRun; expected extract_run got ", true},
      {"batch without object", Through<BatchRun>, R"({"object":"list"})",
       "unexpected value for literal on type *korvel.BatchRun; expected batch_run got list", true},
      {"a bad file summary fails the run", Through<ParseRun>, R"({"object":"parse_run","file":{"object":"File"}})",
       "unexpected value for literal on type *korvel.FileSummary; expected file got File", true},
      {"edit page count with a fraction", Through<EditRunMetrics>, R"({"pageCount":3.5})", "", true},
      {"and the edit run holding it", Through<EditRun>, R"({"object":"edit_run","metrics":{"pageCount":3.5}})", "",
       true},
      {"run count with a fraction", Through<BatchRun>, R"({"object":"batch_run","runCount":1.5})", "", true},
      {"reviewed as a string", Through<ExtractRun>, R"({"object":"extract_run","reviewed":"true"})", "", true},
      {"a date-time in no known form", Through<ClassifyRun>, R"({"object":"classify_run","updatedAt":"yesterday"})", "",
       true},
  });
}

// A null row is no empty record of the row's kind, and a page without data
// is not a page of no rows: both are written back as read.
TEST(Runs, ListPagesKeepNullRowsAndAbsentData) {
  // Three states of data must stay apart: [null] is a page with one row that is null, [] is a page
  // with no rows, and a missing or null data is written as null. Collapsing any two of them, for
  // instance by turning absent data into an empty list, breaks rows here. nextPageToken is written
  // just when the input had one.
  RunRoundTrips({
      {"files: a null row", Through<FilesListResponse>, R"({"object":"list","data":[null]})",
       R"({"data":[null],"object":"list"})"},
      {"files: no data", Through<FilesListResponse>, R"({"object":"list","nextPageToken":"t"})",
       R"({"data":null,"nextPageToken":"t","object":"list"})"},
      {"parse runs: a null row", Through<ParseRunsListResponse>, R"({"object":"list","data":[null]})",
       R"({"data":[null],"object":"list"})"},
      {"parse runs: no data", Through<ParseRunsListResponse>, R"({"object":"list"})",
       R"({"data":null,"object":"list"})"},
      {"extract runs: a null row", Through<ExtractRunsListResponse>, R"({"object":"list","data":[null]})",
       R"({"data":[null],"object":"list"})"},
      {"extract runs: null data", Through<ExtractRunsListResponse>, R"({"object":"list","data":null})",
       R"({"data":null,"object":"list"})"},
      {"classify runs: a null row", Through<ClassifyRunsListResponse>, R"({"object":"list","data":[null]})",
       R"({"data":[null],"object":"list"})"},
      {"classify runs: no data", Through<ClassifyRunsListResponse>, R"({"object":"list"})",
       R"({"data":null,"object":"list"})"},
      {"split runs: a null row", Through<SplitRunsListResponse>, R"({"object":"list","data":[null]})",
       R"({"data":[null],"object":"list"})"},
      {"split runs: no data", Through<SplitRunsListResponse>, R"({"object":"list"})",
       R"({"data":null,"object":"list"})"},
      {"split runs: an empty page stays empty", Through<SplitRunsListResponse>, R"({"object":"list","data":[]})",
       R"({"data":[],"object":"list"})"},
  });
}

TEST(Runs, ExtractRunRoundTrip) {
  const std::string want = ReadFixture("runs_extract.want.json");
  // The same input fixture is read again by the extra-properties test below, which expects
  // particular values in it, so an edit to that file can affect both tests.
  RunRoundTrips({{"a processed extract run", Through<ExtractRun>, ReadFixture("runs_extract.json"), want}});
}

// A parse run has no createdAt member of its own, so the value lands among the extra properties.
// Those are kept for the caller to inspect but are not written back, as the matching row in the
// table above shows.
TEST(Runs, ParseRunKeepsCreatedAtAsAnExtraProperty) {
  ParseRun run;
  ASSERT_TRUE(run.UnmarshalJSON(R"({"object":"parse_run","id":"pr_1","createdAt":"2024-05-01T10:00:00Z"})"));
  // The pointer is dereferenced on the next line, so a null here has to end the test rather than
  // merely record a failure.
  ASSERT_NE(run.GetExtraProperties(), nullptr);
  // The whole map is compared, which also proves that the declared id and object were not copied
  // into it. The value is still the original string, not a parsed date-time.
  EXPECT_EQ(*run.GetExtraProperties(), (ValueMap{{"createdAt", Value("2024-05-01T10:00:00Z")}}));
  EXPECT_EQ(run.Object(), "parse_run");
}

TEST(Runs, ExtraPropertiesOfAnExtractRun) {
  ExtractRun run;
  ASSERT_TRUE(run.UnmarshalJSON(ReadFixture("runs_extract.json")));
  ASSERT_NE(run.GetExtraProperties(), nullptr);
  // workspaceId must be the single leftover, so a member of the fixture that the type stopped
  // declaring would show up here as an additional entry.
  EXPECT_EQ(*run.GetExtraProperties(), (ValueMap{{"workspaceId", Value("ws_1")}}));
  // The offset is in seconds east of UTC, so seven hours behind is -25200. The parsed time keeps
  // the offset it was written with instead of being converted to UTC.
  EXPECT_EQ(run.GetCreatedAt().Offset(), -7 * 3600);
  // Half a second, counted in nanoseconds; the fraction must survive parsing.
  EXPECT_EQ(run.GetCreatedAt().Nanosecond(), 500000000);
  EXPECT_TRUE(run.GetUpdatedAt().IsZero());
}

TEST(Runs, BuiltInCode) {
  BatchRun batch;
  batch.SetID("b1");
  // Object() reports the tag that was read, and nothing has been read into this record, so it is
  // empty. MarshalJSON still writes "batch_run", because the tag in the output comes from the type
  // and not from this stored value.
  EXPECT_EQ(batch.Object(), "");
  EXPECT_EQ(batch.MarshalJSON().value(),
            R"({"id":"b1","status":"","runCount":0,"createdAt":"0001-01-01T00:00:00Z","object":"batch_run"})");

  // A marked optional member is written as null when absent; a marked date-time
  // keeps its place after the other members.
  EditRun run;
  run.SetUsage(std::nullopt);
  run.SetStatus(EditRunStatus("PROCESSED"));
  // file and config are written as null although no setter touched them, whereas usage appears as
  // null only because SetUsage marked it. Output and metrics, neither set nor marked, are left
  // out.
  EXPECT_EQ(run.MarshalJSON().value(),
            R"({"id":"","file":null,"status":"PROCESSED","config":null,"usage":null,"object":"edit_run"})");
}

}  // namespace
}  // namespace korvel
