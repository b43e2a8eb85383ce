// A step run read, copied and destroyed in a file that holds only
// sdk/step_runs.hpp, where the runs its results hold are only declared. Built
// apart from the other tests, whose includes would make the runs whole here.
#include "sdk/step_runs.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "tests/support/round_trip.hpp"

namespace korvel {
namespace {

// What this file is for: the held records are incomplete in it.
template <class T>
concept Whole = requires {
  sizeof(T);
};
static_assert(!Whole<ExtractRun>, "The runs are to be only declared in this file");

constexpr std::string_view kExtractStepRun =
    R"({"object":"workflow_step_run","stepType":"EXTRACT","id":"wsr_1","workflowRunId":"workflow_run_1","status":"PROCESSED","files":[],)"
    R"("result":{"extractRun":{"object":"extract_run","id":"exr_1","status":"PROCESSED","output":{"value":{"total":12.5}}}}})";

TEST(StepRunResults, CopiedAndDestroyedWhereTheirRunsAreOnlyNamed) {
  auto original = std::make_unique<ExtractStepRun>();
  ASSERT_TRUE(original->UnmarshalJSON(kExtractStepRun));
  ASSERT_TRUE(original->GetResult().has_value());
  ASSERT_TRUE(original->GetResult()->GetExtractRun().has_value());
  const std::string want = original->MarshalJSON().value();

  for (const ExtractStepRun& run : testsupport::CopiesOutliving(std::move(original))) {
    EXPECT_EQ(run.MarshalJSON().value(), want);
  }
  EXPECT_NE(want.find(R"("extractRun":{"id":"exr_1")"), std::string::npos) << want;

  // A result without its run is written with the run as null.
  ExtractResult empty;
  empty.SetExtractRun(std::nullopt);
  EXPECT_EQ(empty.MarshalJSON().value(), R"({"extractRun":null})");
}

}  // namespace
}  // namespace korvel
