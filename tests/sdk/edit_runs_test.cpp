// The records of edit runs, schema generation and templates.
#include "sdk/edit_runs.hpp"

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(EditRecords, MappingResultListsAreWrittenAlways) {
  EditSchemaGenerationMappingResult empty;
  empty.Matches.emplace();
  empty.UnmatchedInputPaths.emplace();
  empty.UnusedFormFieldKeys.emplace();
  EXPECT_EQ(empty.MarshalJSON().value(), R"({"matches":[],"unmatchedInputPaths":[],"unusedFormFieldKeys":[]})");
  EXPECT_EQ(EditSchemaGenerationMappingResult{}.MarshalJSON().value(),
            R"({"matches":null,"unmatchedInputPaths":null,"unusedFormFieldKeys":null})");
}

}  // namespace
}  // namespace korvel
