// The records of edit runs, schema generation and templates.
#include "sdk/edit_runs.hpp"

#include <gtest/gtest.h>

#include "tests/support/round_trip.hpp"

namespace korvel {
namespace {

using testsupport::RunRoundTrips;
using testsupport::Through;

// The body of the synchronous edit call.
TEST(EditRequest, RoundTrip) {
  // The metadata in the first row has no member in this type, so it is missing from the output. In
  // the second, the error of the nested schema comes up with its text unchanged.
  RunRoundTrips({
      {"configuration, without the metadata it lacks", Through<EditRequest>,
       R"({"config":{"instructions":"Name: Ada"},"file":{"id":"file_1"},"metadata":{"k":1}})",
       R"({"file":{"id":"file_1"},"config":{"instructions":"Name: Ada"}})"},
      {"a bad configuration fails the body", Through<EditRequest>,
       R"({"file":{"id":"file_1"},"config":{"schema":{"type":"array"}}})",
       "unexpected value for literal on type *korvel.EditRootJSON; expected object got array", true},
  });
}

TEST(EditRecords, MappingResultListsAreWrittenAlways) {
  EditSchemaGenerationMappingResult empty;
  // emplace() makes each list present but empty, which must be written as [].
  empty.Matches.emplace();
  empty.UnmatchedInputPaths.emplace();
  empty.UnusedFormFieldKeys.emplace();
  EXPECT_EQ(empty.MarshalJSON().value(), R"({"matches":[],"unmatchedInputPaths":[],"unusedFormFieldKeys":[]})");
  // With nothing set, the three lists still appear, as null, so a reader can tell "no list" from
  // "an empty list".
  EXPECT_EQ(EditSchemaGenerationMappingResult{}.MarshalJSON().value(),
            R"({"matches":null,"unmatchedInputPaths":null,"unusedFormFieldKeys":null})");
}

}  // namespace
}  // namespace korvel
