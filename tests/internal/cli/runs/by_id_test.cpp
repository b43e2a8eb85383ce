// Each row of the run-kind table has its calls for the runs commands, and
// nothing else has.

#include "internal/cli/runs/by_id.hpp"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "internal/korvelx/runs.hpp"

namespace cli {
namespace {

TEST(RunByIDCallsTest, EveryKindOfTheTableHasItsOwnCalls) {
  std::set<const RunByIDCalls*> seen;
  for (const korvelx::RunKindRow& row : korvelx::RunKindRows()) {
    SCOPED_TRACE(std::string(row.Kind));
    const RunByIDCalls* calls = runByIDCalls(row.Kind);
    ASSERT_NE(calls, nullptr);
    EXPECT_EQ(calls->Kind, row.Kind);
    EXPECT_TRUE(calls->Retrieve && calls->Watch && calls->Cancel && calls->Delete);
    EXPECT_TRUE(seen.insert(calls).second);
  }
  for (const char* kind : {"", "batch", "Extract", "exr_", "extract "}) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(runByIDCalls(kind), nullptr);
  }
}

}  // namespace
}  // namespace cli
