/*
 * Checks Time as a count of seconds from 1970, as a calendar date with an offset, and as a time
 * point of the system clock. The tests convert in both directions, and the constructors that can
 * fail return a result that is checked before it is read. The accepted years run from 0 to 9999.
 */
#include "sdk/time.hpp"

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(Time, ZeroIsYearOne) {
  // A default Time is the first second of year one and not 1970, so its Unix seconds are far below
  // zero.
  Time zero;
  EXPECT_TRUE(zero.IsZero());
  EXPECT_EQ(zero.Year(), 1);
  EXPECT_EQ(zero.Month(), 1);
  EXPECT_EQ(zero.Day(), 1);
  EXPECT_EQ(zero.Unix(), -62135596800);
}

TEST(Time, CivilAndUnixAgree) {
  struct Case {
    std::int64_t unix_seconds;
    std::int64_t year;
    int month, day, hour, minute, second;
  };
  // The rows include the second before 1970, the leap day of 2000, and the first and last seconds
  // of the range, in the years 0 and 9999.
  const Case cases[] = {
      {0, 1970, 1, 1, 0, 0, 0},       {1714557600, 2024, 5, 1, 10, 0, 0},       {951782400, 2000, 2, 29, 0, 0, 0},
      {-1, 1969, 12, 31, 23, 59, 59}, {253402300799, 9999, 12, 31, 23, 59, 59}, {-62167219200, 0, 1, 1, 0, 0, 0},
  };
  for (const auto& c : cases) {
    auto t = Time::FromUnix(c.unix_seconds);
    ASSERT_TRUE(t.has_value()) << c.unix_seconds;
    EXPECT_EQ(t->Year(), c.year);
    EXPECT_EQ(t->Month(), c.month);
    EXPECT_EQ(t->Day(), c.day);
    EXPECT_EQ(t->Hour(), c.hour);
    EXPECT_EQ(t->Minute(), c.minute);
    EXPECT_EQ(t->Second(), c.second);
    auto back = Time::FromCivil(c.year, c.month, c.day, c.hour, c.minute, c.second);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->Unix(), c.unix_seconds);
  }
}

TEST(Time, OffsetKeepsTheInstant) {
  // The last argument is the offset in seconds. 10:00 at two hours east is 08:00 in UTC, so the
  // count is 7200 less than the 1714557600 of 10:00 UTC in the table above.
  auto t = Time::FromCivil(2024, 5, 1, 10, 0, 0, 0, 2 * 3600);
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->Unix(), 1714550400);
  EXPECT_EQ(t->Hour(), 10);
  EXPECT_EQ(t->In(0).Hour(), 8);
  // Equal compares the instant alone, while == also tells the offsets apart.
  EXPECT_TRUE(t->Equal(t->In(0)));
  EXPECT_FALSE(*t == t->In(0));
}

TEST(Time, OutOfRangeFailsCleanly) {
  EXPECT_FALSE(Time::FromUnix(INT64_MAX).has_value());
  EXPECT_FALSE(Time::FromUnix(INT64_MIN).has_value());
  // One second past the last accepted one, 253402300799.
  EXPECT_FALSE(Time::FromUnix(253402300800).has_value());
  // The instant itself is in range, but an offset of one hour moves its local date into the year
  // 10000.
  EXPECT_FALSE(Time::FromUnix(253402300799, 0, 3600).has_value());
  EXPECT_FALSE(Time::FromCivil(10000, 1, 1, 0, 0, 0).has_value());
  EXPECT_FALSE(Time::FromCivil(2023, 2, 29, 0, 0, 0).has_value());
  EXPECT_FALSE(Time::FromCivil(2024, 13, 1, 0, 0, 0).has_value());
  EXPECT_FALSE(Time::FromCivil(2024, 1, 1, 24, 0, 0).has_value());
  EXPECT_EQ(Time::FromUnix(INT64_MAX).error().Message(),
            "time 9223372036854775807 seconds from 1970 is outside the years 0 to 9999");
}

TEST(Time, SystemClockRoundTrip) {
  auto now = std::chrono::system_clock::now();
  Time t = Time::FromSystemClock(now);
  EXPECT_EQ(t.ToSystemClock(), std::chrono::time_point_cast<std::chrono::system_clock::duration>(now));
  // A clock that counts nanoseconds in 64 bits reaches back about 292 years from 1970, so year one
  // cannot be held and becomes the earliest time point.
  EXPECT_EQ(Time().ToSystemClock(), std::chrono::system_clock::time_point::min());
}

}  // namespace
}  // namespace korvel
