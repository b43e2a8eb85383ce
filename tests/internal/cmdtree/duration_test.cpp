#include "internal/cmdtree/duration.hpp"

#include <gtest/gtest.h>

namespace cmdtree {
namespace {

using std::chrono::hours;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::nanoseconds;
using std::chrono::seconds;

TEST(DurationTest, ParsesTheUnitSyntax) {
  struct Case {
    const char* text;
    Duration want;
  };
  const Case cases[] = {
      {"0", Duration::zero()},
      {"-0", Duration::zero()},
      {"60s", seconds(60)},
      {"2m", minutes(2)},
      {"1h30m", hours(1) + minutes(30)},
      {"1h30m15s", hours(1) + minutes(30) + seconds(15)},
      {"1.5s", milliseconds(1500)},
      {".5s", milliseconds(500)},
      {"1.s", seconds(1)},
      {"250ms", milliseconds(250)},
      {"10us", microseconds(10)},
      {"10\u00b5s", microseconds(10)},
      {"7ns", nanoseconds(7)},
      {"-5s", seconds(-5)},
      {"+5s", seconds(5)},
      {"0s", Duration::zero()},
      {"2562047h", hours(2562047)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = ParseDuration(c.text);
    ASSERT_TRUE(parsed) << parsed.error().Message();
    EXPECT_EQ(parsed->count(), c.want.count());
  }
}

TEST(DurationTest, RejectsWhatIsNoDuration) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"", "invalid duration \"\""},
      {"-", "invalid duration \"-\""},
      {"s", "invalid duration \"s\""},
      {".s", "invalid duration \".s\""},
      {"90", "missing unit in duration \"90\""},
      {"1h30", "missing unit in duration \"1h30\""},
      {"5d", "unknown unit \"d\" in duration \"5d\""},
      {"5 s", "unknown unit \" s\" in duration \"5 s\""},
      {"soon", "invalid duration \"soon\""},
      {"3000000h", "invalid duration \"3000000h\""},
      {"99999999999999999999s", "invalid duration \"99999999999999999999s\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = ParseDuration(c.text);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().Message(), c.error);
  }
}

TEST(DurationTest, PrintsCompactly) {
  struct Case {
    Duration value;
    const char* want;
  };
  const Case cases[] = {
      {Duration::zero(), "0s"},
      {minutes(30), "30m0s"},
      {hours(1), "1h0m0s"},
      {milliseconds(153), "153ms"},
      {minutes(2), "2m0s"},
      {seconds(90), "1m30s"},
      {milliseconds(1500), "1.5s"},
      {nanoseconds(1500), "1.5\u00b5s"},
      {nanoseconds(7), "7ns"},
      {seconds(-5), "-5s"},
      {hours(26) + seconds(1), "26h0m1s"},
      {nanoseconds(INT64_MIN), "-2562047h47m16.854775808s"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatDuration(c.value), c.want);
  }
}

TEST(DurationTest, PrintedDurationsParseBack) {
  for (Duration value : {Duration(seconds(90)), Duration(milliseconds(153)), Duration(hours(5) + nanoseconds(3))}) {
    auto parsed = ParseDuration(FormatDuration(value));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->count(), value.count());
  }
}

}  // namespace
}  // namespace cmdtree
