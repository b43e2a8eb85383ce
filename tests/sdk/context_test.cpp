/*
 * Checks how the end of a context, by cancellation or deadline, passes down to its descendants and
 * shows in Done, Err and SleepFor. WithCancel and WithTimeout each return a context paired with
 * its cancel function. The one-hour durations are never meant to elapse.
 */
#include "sdk/context.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace korvel {
namespace {

using namespace std::chrono_literals;

TEST(Context, CancelReachesEveryDescendant) {
  auto [parent, cancel_parent] = Context::WithCancel(Context::Background());
  auto [child, cancel_child] = Context::WithCancel(parent);
  auto [grandchild, cancel_grandchild] = Context::WithTimeout(child, 1h);
  EXPECT_FALSE(grandchild.Done());
  cancel_parent();
  ASSERT_TRUE(grandchild.Err().has_value());
  EXPECT_TRUE(grandchild.Err()->Is(ErrorKind::Canceled));
  EXPECT_FALSE(Context::Background().Done());
}

TEST(Context, ChildOfEndedParentStartsEnded) {
  auto [parent, cancel] = Context::WithCancel(Context::Background());
  cancel();
  auto [child, unused] = Context::WithCancel(parent);
  EXPECT_TRUE(child.Done());
}

TEST(Context, DeadlinePassesAsDeadlineExceeded) {
  auto [ctx, cancel] = Context::WithTimeout(Context::Background(), 1ms);
  // Waits out the 1 ms deadline: the sleep is cut short and returns false, after which Err must be
  // set.
  EXPECT_FALSE(ctx.SleepFor(1h));
  ASSERT_TRUE(ctx.Err().has_value());
  EXPECT_TRUE(ctx.Err()->Is(ErrorKind::DeadlineExceeded));
  auto [inner, unused] = Context::WithCancel(ctx);
  EXPECT_EQ(inner.Deadline(), ctx.Deadline());
}

TEST(Context, SleepEndsEarlyOnCancel) {
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  // The cancel may come before or during the sleep, and both orders must return false.
  std::thread canceller([cancel = cancel] { cancel(); });
  EXPECT_FALSE(ctx.SleepFor(1h));
  canceller.join();
  // Even a zero sleep returns false once the context has ended.
  EXPECT_TRUE(ctx.SleepFor(0ms) == false);
}

TEST(Context, SleepRunsItsCourse) {
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  EXPECT_TRUE(ctx.SleepFor(1ms));
}

}  // namespace
}  // namespace korvel
