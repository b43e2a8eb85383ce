// A workflow run read, copied and destroyed in a file that holds only
// sdk/workflow_runs.hpp, where its step runs are only declared. Built apart
// from the other tests, whose includes would make the step runs whole here.
#include "sdk/workflow_runs.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "tests/support/round_trip.hpp"

namespace korvel {
namespace {

// What this file is for: the held records are incomplete in it.
template <class T>
concept Whole = requires {
  sizeof(T);
};
static_assert(!Whole<ExtractStepRun>, "The step runs are to be only declared in this file");

TEST(WorkflowRunStepRuns, CopiedAndDestroyedWhereTheyAreOnlyNamed) {
  auto original = std::make_unique<WorkflowRun>();
  ASSERT_TRUE(original->UnmarshalJSON(testsupport::ReadFixture("workflow_run_all_step_runs.json")));
  ASSERT_TRUE(original->GetStepRuns().has_value());
  ASSERT_GE(original->GetStepRuns()->size(), 8u);

  const std::string want = testsupport::ReadFixture("workflow_run_all_step_runs.want.json");
  for (const WorkflowRun& run : testsupport::CopiesOutliving(std::move(original))) {
    auto written = run.MarshalJSON();
    ASSERT_TRUE(written.has_value()) << written.error().Message();
    EXPECT_EQ(*written, want);
  }
}

}  // namespace
}  // namespace korvel
