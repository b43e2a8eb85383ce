/*
 * Tests two independent pieces of animation. The spinner is driven by hand: its timer commands are
 * run directly with RunNow and the messages passed back to Update, which shows which ticks it
 * accepts. The spring is stepped frame by frame and compared with the exact solution of the damped
 * oscillator, then its stored coefficients are checked one by one.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "internal/tui/spinner.hpp"
#include "internal/tui/spring.hpp"

namespace tui {
namespace {

const korvel::Context kBackground = korvel::Context::Background();

// An accepted tick advances the frame and makes earlier ticks stale, so chains started twice do
// not double the speed.
TEST(SpinnerComponentTest, AdvancesOnItsOwnTicksAndDropsStaleOnes) {
  Spinner spinner({"a", "b", "c"}, std::chrono::milliseconds(100));
  EXPECT_EQ(spinner.View(), "a");
  Cmd tick = spinner.Tick();
  ASSERT_EQ(tick.kind(), Cmd::Kind::Timer);
  EXPECT_EQ(tick.delay(), std::chrono::milliseconds(100));
  Msg first = tick.RunNow(kBackground);
  // A second chain started while the first tick is on its way carries the same number.
  Msg duplicate = spinner.Tick().RunNow(kBackground);
  // The returned command is the next link of the chain; if it were not run, the spinner would
  // stand still.
  Cmd next = spinner.Update(first);
  EXPECT_TRUE(next);
  EXPECT_EQ(spinner.View(), "b");
  EXPECT_FALSE(spinner.Update(duplicate));
  EXPECT_FALSE(spinner.Update(first));
  EXPECT_EQ(spinner.View(), "b");
  // This reaches "c", and the tick after it goes past the third frame and back to "a".
  spinner.Update(next.RunNow(kBackground));
  spinner.Update(spinner.Tick().RunNow(kBackground));
  EXPECT_EQ(spinner.View(), "a");  // wrapped round
  Spinner other({"x"}, std::chrono::milliseconds(100));
  // A tick belonging to another spinner starts no follow-up here, so several spinners can share
  // one message stream.
  EXPECT_FALSE(spinner.Update(other.Tick().RunNow(kBackground)));
  EXPECT_FALSE(spinner.Update(Msg(KeyMsg{"a", "a"})));
}

TEST(SpinnerComponentTest, ViewInItsStyle) {
  Spinner spinner({"|", "/"}, std::chrono::milliseconds(100));
  spinner.style = Style().Foreground("#3B82F6");
  // The hex pairs become decimal: 3B is 59, 82 is 130 and F6 is 246.
  EXPECT_EQ(spinner.View(), "\x1b[38;2;59;130;246m|\x1b[0m");
}

// x(t) of x'' + 2ζω x' + ω² x = 0 from x(0) = x0, x'(0) = v0, and its derivative.
std::pair<double, double> ClosedForm(double omega, double zeta, double x0, double v0, double t) {
  // Under-damped: an oscillation at alpha inside a decaying envelope. b is chosen so that the
  // velocity at t = 0, which is b * alpha - zeta * omega * x0, equals v0.
  if (zeta < 1) {
    double alpha = omega * std::sqrt(1 - zeta * zeta);
    double a = x0;
    double b = (v0 + zeta * omega * x0) / alpha;
    double e = std::exp(-zeta * omega * t);
    double x = e * (a * std::cos(alpha * t) + b * std::sin(alpha * t));
    double v = -zeta * omega * x + e * (-a * alpha * std::sin(alpha * t) + b * alpha * std::cos(alpha * t));
    return {x, v};
  }
  // Critically damped. The exact comparison works because the case passes the literal 1.0, and it
  // is needed because alpha and root would both be 0 and end up as divisors.
  if (zeta == 1) {
    double b = v0 + omega * x0;
    double e = std::exp(-omega * t);
    return {e * (x0 + b * t), e * (b - omega * (x0 + b * t))};
  }
  // Over-damped: two real decay rates. c1 and c2 solve c1 + c2 = x0 and c1 * z1 + c2 * z2 = v0.
  double root = omega * std::sqrt(zeta * zeta - 1);
  double z1 = -zeta * omega - root;
  double z2 = -zeta * omega + root;
  double c1 = (z2 * x0 - v0) / (z2 - z1);
  double c2 = (v0 - z1 * x0) / (z2 - z1);
  return {c1 * std::exp(z1 * t) + c2 * std::exp(z2 * t), c1 * z1 * std::exp(z1 * t) + c2 * z2 * std::exp(z2 * t)};
}

TEST(SpringTest, StepsFollowTheClosedForm) {
  struct Case {
    double omega, zeta;
  };
  // The three springs of the logo, and a critically and an over-damped one.
  const Case cases[] = {{8, 0.65}, {8, 0.55}, {9, 0.6}, {6, 1.0}, {5, 1.8}};
  double dt = FPS(60);
  // The frame time is 1/60 cut to nine decimals. EXPECT_DOUBLE_EQ is tight enough to tell it from
  // 1.0 / 60.
  EXPECT_DOUBLE_EQ(dt, 0.016666666);
  for (const Case& c : cases) {
    Spring spring = NewSpring(dt, c.omega, c.zeta);
    double target = 80;
    double pos = 10;
    double vel = -2;
    for (int step = 1; step <= 120; ++step) {
      spring.Update(pos, vel, target);
      // The formula describes the distance from rest, so it starts at 10 - 80 = -70 and the target
      // is added back below. Taking the time from the step number keeps the reference free of
      // accumulated error, unlike pos and vel.
      auto [x, v] = ClosedForm(c.omega, c.zeta, 10 - target, -2, step * dt);
      ASSERT_NEAR(pos, target + x, 1e-9) << c.omega << " " << c.zeta << " step " << step;
      ASSERT_NEAR(vel, v, 1e-9) << c.omega << " " << c.zeta << " step " << step;
    }
  }
}

// A step is linear: the new position is pos_pos times the old offset plus pos_vel times the old
// velocity, and the vel_ pair does the same for velocity.
TEST(SpringTest, UnderDampedCoefficients) {
  // ω 8, ζ 0.65 over 1/60 s, from the formulas of the exact step.
  double dt = 0.016666666;
  double alpha = 8 * std::sqrt(1 - 0.65 * 0.65);
  double e = std::exp(-0.65 * 8 * dt);
  Spring spring = NewSpring(dt, 8, 0.65);
  EXPECT_DOUBLE_EQ(spring.pos_pos, e * (std::cos(alpha * dt) + 0.65 * 8 * std::sin(alpha * dt) / alpha));
  EXPECT_DOUBLE_EQ(spring.pos_vel, e * std::sin(alpha * dt) / alpha);
  // 64 is omega squared, 8 * 8.
  EXPECT_DOUBLE_EQ(spring.vel_pos, -e * 64 * std::sin(alpha * dt) / alpha);
  EXPECT_DOUBLE_EQ(spring.vel_vel, e * (std::cos(alpha * dt) - 0.65 * 8 * std::sin(alpha * dt) / alpha));
}

}  // namespace
}  // namespace tui
