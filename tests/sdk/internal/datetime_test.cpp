/*
 * Checks how DateTime moves between JSON and a point in time, and how a time becomes query text.
 * UnmarshalJSON takes strings and whole numbers; a string is tried as RFC3339Nano, then ISO8601,
 * then a plain date, and MarshalJSON writes the result back in a single form. One table holds
 * accepted input and another refused input, while the remaining tests cover the zero time and the
 * query form.
 */
#include "sdk/internal/datetime.hpp"

#include <gtest/gtest.h>

#include "sdk/internal/codec.hpp"

namespace korvel::internal {
namespace {

// Fractions may run past nine digits but are dropped on writing. An offset is kept, except that
// zero becomes Z; text without a zone counts as UTC, and a bare integer as Unix seconds, so -1 is
// the last second of 1969.
TEST(DateTime, ReadAndWritten) {
  struct Case {
    std::string json, written;
  };
  const Case cases[] = {
      {R"("2024-05-01T10:00:00.123456789+02:00")", R"("2024-05-01T10:00:00+02:00")"},
      {R"("2024-05-01T10:00:00+00:00")", R"("2024-05-01T10:00:00Z")"},
      {R"("2024-05-01T10:00:00-05:30")", R"("2024-05-01T10:00:00-05:30")"},
      {R"("2024-05-01T10:00:00.5Z")", R"("2024-05-01T10:00:00Z")"},
      {R"("2024-05-01T10:00:00.1234567891234Z")", R"("2024-05-01T10:00:00Z")"},
      {R"("2024-05-01T10:00:00")", R"("2024-05-01T10:00:00Z")"},
      {R"("2024-05-01T10:00:00.25")", R"("2024-05-01T10:00:00Z")"},
      {R"("2024-05-01")", R"("2024-05-01T00:00:00Z")"},
      {"1714557600", R"("2024-05-01T10:00:00Z")"},
      {"-1", R"("1969-12-31T23:59:59Z")"},
      {R"("0001-01-01T00:00:00Z")", R"("0001-01-01T00:00:00Z")"},
  };
  for (const auto& c : cases) {
    DateTime dt;
    auto r = dt.UnmarshalJSON(c.json);
    ASSERT_TRUE(r.has_value()) << c.json << ": " << r.error().Message();
    EXPECT_EQ(*dt.MarshalJSON(), c.written) << c.json;
  }
}

// A quoted number is not taken as Unix seconds. 253402300800 is the first second of year 10000,
// one past the range.
TEST(DateTime, Failures) {
  struct Case {
    std::string json, error;
  };
  const Case cases[] = {
      {R"("1714557600")",
       R"(unable to parse datetime string "1714557600": tried RFC3339Nano (expected '-' after the year at byte 4), )"
       R"(ISO8601 (expected '-' after the year at byte 4), date-only (expected '-' after the year at byte 4))"},
      {R"("2024-02-30")",
       R"(unable to parse datetime string "2024-02-30": tried RFC3339Nano (expected 'T' after the date at byte 10), )"
       R"(ISO8601 (expected 'T' after the date at byte 10), date-only (day 30 out of range))"},
      {R"("2024-05-01T10:00:00+2:00")",
       R"(unable to parse datetime string "2024-05-01T10:00:00+2:00": tried RFC3339Nano (expected 2 digits of the zone hour at byte 21), )"
       R"(ISO8601 (extra text "+2:00" at byte 19), date-only (extra text "T10:00:00+2:00" at byte 10))"},
      {"1714557600.5", "json: expected a string, got 1714557600.5"},
      {"true", "json: expected a string, got a boolean"},
      {"253402300800", "datetime 253402300800: time 253402300800 seconds from 1970 is outside the years 0 to 9999"},
      {"-9223372036854775808",
       "datetime -9223372036854775808: time -9223372036854775808 seconds from 1970 is outside the years 0 to 9999"},
  };
  for (const auto& c : cases) {
    DateTime dt;
    auto r = dt.UnmarshalJSON(c.json);
    ASSERT_FALSE(r.has_value()) << c.json;
    EXPECT_EQ(r.error().Message(), c.error);
  }
}

TEST(DateTime, TimeAndTimePtr) {
  DateTime none;
  EXPECT_TRUE(none.Time().IsZero());
  EXPECT_FALSE(none.TimePtr().has_value());
  // Wrapping the zero time is the same as wrapping none: TimePtr stays empty, yet MarshalJSON
  // still writes year 1 instead of null.
  DateTime zero = NewDateTime(korvel::Time());
  EXPECT_FALSE(zero.TimePtr().has_value());
  EXPECT_EQ(*zero.MarshalJSON(), R"("0001-01-01T00:00:00Z")");
  auto t = korvel::Time::FromUnix(1714557600).value();
  EXPECT_EQ(NewDateTime(t).TimePtr(), t);
  EXPECT_FALSE(NewOptionalDateTime(std::nullopt).has_value());
  EXPECT_EQ(NewOptionalDateTime(t)->Time(), t);
}

TEST(DateTime, QueryText) {
  auto t = korvel::Time::FromCivil(2024, 1, 2, 0, 0, 0, 7'000'000).value();
  EXPECT_EQ(QueryTimeText(t, true), "2024-01-02");
  EXPECT_EQ(QueryTimeText(t, false), "2024-01-02T00:00:00.007Z");
  // An hour west of UTC moves midnight back to 23:00 on the previous day.
  EXPECT_EQ(QueryTimeText(t.In(-3600), false), "2024-01-01T23:00:00.007-01:00");
}

}  // namespace
}  // namespace korvel::internal
