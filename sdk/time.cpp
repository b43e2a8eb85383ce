/*
 * Converts between Unix seconds and calendar dates and checks the values a Time is built from. A
 * Time stores the UTC second, the nanosecond and an offset; the local date and clock fields are
 * worked out anew by each getter through ToLocal. FromUnix and FromCivil refuse values out of
 * range with a failure. ToSystemClock and In return no Result, so they clamp or fall back to UTC
 * instead.
 */
#include "sdk/time.hpp"

#include <fmt/format.h>

namespace korvel {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int32_t kMaxOffset = 86399;

// Days since 1970-01-01 of a proleptic Gregorian date (Hinnant's algorithm).
// Exact for any year whose days fit comfortably in 64 bits; callers keep years
// to a small range first.
constexpr std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  // January and February count as the end of the previous year, which puts the leap day last,
  // where it shifts no other month.
  y -= m <= 2;
  // Rounds down for negative years too, so yoe stays within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // Days since 1 March: 1 March gives 0 and 1 January gives (153 * 10 + 2) / 5 = 306.
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days. For 1970-01-01, y is 1969, era 4 and doe 135080, so
  // 584388 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

struct Civil {
  std::int64_t year;
  int month;
  int day;
};

// The inverse of DaysFromCivil, with the same eras and years that begin in March.
constexpr Civil CivilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // The corrections take out the leap days before the division. The last day of an era, 146096,
  // gives 145999 / 365 = 399, where a bare division would give 400.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February go back to the calendar year that follows.
  return Civil{yoe + era * 400 + (m <= 2), m, d};
}

static_assert(DaysFromCivil(1970, 1, 1) == 0);
// The same number is Time::kZeroUnix, so this check ties the zero instant to the date arithmetic.
static_assert(DaysFromCivil(1, 1, 1) * kSecondsPerDay == -62135596800);

constexpr bool IsLeap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// The month must be 1 to 12, as it indexes the table.
constexpr int DaysInMonth(std::int64_t y, int m) {
  constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// The first and last second of the supported years.
constexpr std::int64_t kMinUnix = DaysFromCivil(Time::kMinYear, 1, 1) * kSecondsPerDay;
constexpr std::int64_t kMaxUnix = DaysFromCivil(Time::kMaxYear + 1, 1, 1) * kSecondsPerDay - 1;

// Floor division that cannot overflow for any int64.
constexpr std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  // C++ division truncates toward zero, so one is taken off when the signs differ and a remainder
  // is left: -1 / 86400 becomes -1, the day before 1970.
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

}  // namespace

// The range applies to the local second: kMaxUnix is refused at offset 1 and accepted at offset
// -1.
Result<Time> Time::FromUnix(std::int64_t seconds, std::int32_t nanosecond, std::int32_t offset_seconds) {
  if (nanosecond < 0 || nanosecond >= 1'000'000'000) return Fail(fmt::format("nanosecond {} out of range", nanosecond));
  if (offset_seconds < -kMaxOffset || offset_seconds > kMaxOffset) {
    return Fail(fmt::format("zone offset {}s out of range", offset_seconds));
  }
  // The range is checked before the offset is added, so nothing can overflow.
  if (seconds < kMinUnix - kMaxOffset || seconds > kMaxUnix + kMaxOffset || seconds + offset_seconds < kMinUnix ||
      seconds + offset_seconds > kMaxUnix) {
    return Fail(fmt::format("time {} seconds from 1970 is outside the years {} to {}", seconds, kMinYear, kMaxYear));
  }
  return Time(seconds, nanosecond, offset_seconds);
}

Result<Time> Time::FromCivil(std::int64_t year, int month, int day, int hour, int minute, int second,
                             std::int32_t nanosecond, std::int32_t offset_seconds) {
  if (year < kMinYear || year > kMaxYear) return Fail(fmt::format("year {} out of range", year));
  if (month < 1 || month > 12) return Fail(fmt::format("month {} out of range", month));
  // Relies on the month check above, because DaysInMonth does not test its argument.
  if (day < 1 || day > DaysInMonth(year, month)) return Fail(fmt::format("day {} out of range", day));
  if (hour < 0 || hour > 23) return Fail(fmt::format("hour {} out of range", hour));
  if (minute < 0 || minute > 59) return Fail(fmt::format("minute {} out of range", minute));
  // A leap second written as 60 is refused.
  if (second < 0 || second > 59) return Fail(fmt::format("second {} out of range", second));
  if (nanosecond < 0 || nanosecond >= 1'000'000'000) return Fail(fmt::format("nanosecond {} out of range", nanosecond));
  if (offset_seconds < -kMaxOffset || offset_seconds > kMaxOffset) {
    return Fail(fmt::format("zone offset {}s out of range", offset_seconds));
  }
  const std::int64_t local = DaysFromCivil(year, month, day) * kSecondsPerDay + hour * 3600 + minute * 60 + second;
  // 01:00:00 on 1970-01-01 at offset 3600 is second 0. The UTC second may lie outside kMinUnix to
  // kMaxUnix by up to kMaxOffset.
  return Time(local - offset_seconds, nanosecond, offset_seconds);
}

Time Time::FromSystemClock(std::chrono::system_clock::time_point point) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(point.time_since_epoch()).count();
  // Rounding down keeps the nanosecond from going negative: one nanosecond before 1970 is second
  // -1 and nanosecond 999999999.
  const std::int64_t seconds = FloorDiv(ns, 1'000'000'000);
  return Time(seconds, static_cast<std::int32_t>(ns - seconds * 1'000'000'000), 0);
}

std::chrono::system_clock::time_point Time::ToSystemClock() const {
  using namespace std::chrono;
  // The system clock counts nanoseconds in 64 bits (years 1678 to 2261); clamp outside.
  constexpr std::int64_t limit = INT64_MAX / 1'000'000'000 - 1;
  // The limit, 9223372035, is a whole second below what 64 bits of nanoseconds hold, which leaves
  // room to add nanosecond_.
  if (unix_seconds_ > limit) return system_clock::time_point::max();
  if (unix_seconds_ < -limit) return system_clock::time_point::min();
  return system_clock::time_point(
      duration_cast<system_clock::duration>(seconds(unix_seconds_) + nanoseconds(nanosecond_)));
}

Time Time::In(std::int32_t offset_seconds) const {
  // An offset out of range becomes UTC. The instant never changes, so Equal still holds with the
  // original, while operator== also compares the offset.
  if (offset_seconds < -kMaxOffset || offset_seconds > kMaxOffset) offset_seconds = 0;
  Time t = *this;
  t.offset_seconds_ = offset_seconds;
  return t;
}

namespace {
struct Local {
  Civil date;
  int hour, minute, second;
};
Local ToLocal(std::int64_t unix_seconds, std::int32_t offset) {
  const std::int64_t local = unix_seconds + offset;
  // Rounding down keeps rest within 0 to 86399 before 1970: local second -1 is day -1 with rest
  // 86399, which reads 23:59:59.
  const std::int64_t days = FloorDiv(local, kSecondsPerDay);
  const std::int64_t rest = local - days * kSecondsPerDay;
  return Local{CivilFromDays(days), static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
               static_cast<int>(rest % 60)};
}
}  // namespace

std::int64_t Time::Year() const { return ToLocal(unix_seconds_, offset_seconds_).date.year; }
int Time::Month() const { return ToLocal(unix_seconds_, offset_seconds_).date.month; }
int Time::Day() const { return ToLocal(unix_seconds_, offset_seconds_).date.day; }
int Time::Hour() const { return ToLocal(unix_seconds_, offset_seconds_).hour; }
int Time::Minute() const { return ToLocal(unix_seconds_, offset_seconds_).minute; }
int Time::Second() const { return ToLocal(unix_seconds_, offset_seconds_).second; }

}  // namespace korvel
