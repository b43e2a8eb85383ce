#pragma once
// A point in time with nanoseconds and the zone offset with which it was read
// or built. The default value is the zero instant, 0001-01-01T00:00:00Z, which
// records use for a date-time that was never set.

#include <cstdint>
#include <string>

#include "sdk/error.hpp"
#include "sdk/internal/std_chrono.hpp"

namespace korvel {

class Time {
 public:
  // Years that a date-time may fall in: those that RFC 3339 can write.
  static constexpr std::int64_t kMinYear = 0;
  static constexpr std::int64_t kMaxYear = 9999;

  Time() = default;

  // The instant `seconds` after 1970-01-01T00:00:00Z, shown at the zone offset
  // (seconds east of UTC). Fails when the local date falls outside kMinYear to
  // kMaxYear, the nanoseconds outside [0, 1e9) or the offset beyond a day.
  static Result<Time> FromUnix(std::int64_t seconds, std::int32_t nanosecond = 0, std::int32_t offset_seconds = 0);
  // The local date and time at the zone offset; fails on values out of range
  // (month 1-12, a day that the month has, hour 0-23, minute and second 0-59).
  static Result<Time> FromCivil(std::int64_t year, int month, int day, int hour, int minute, int second,
                                std::int32_t nanosecond = 0, std::int32_t offset_seconds = 0);
  // The system clock's time point, in UTC.
  static Time FromSystemClock(std::chrono::system_clock::time_point point);

  // Seconds since 1970-01-01T00:00:00Z.
  std::int64_t Unix() const { return unix_seconds_; }
  std::int32_t Nanosecond() const { return nanosecond_; }
  // The zone offset in seconds east of UTC.
  std::int32_t Offset() const { return offset_seconds_; }
  // The local date and time at the zone offset.
  std::int64_t Year() const;
  int Month() const;
  int Day() const;
  int Hour() const;
  int Minute() const;
  int Second() const;

  bool IsZero() const { return unix_seconds_ == kZeroUnix && nanosecond_ == 0; }
  // The same instant, whatever the zone offsets.
  bool Equal(const Time& other) const {
    return unix_seconds_ == other.unix_seconds_ && nanosecond_ == other.nanosecond_;
  }
  // The same instant at the same zone offset.
  friend bool operator==(const Time&, const Time&) = default;

  // The same instant at another zone offset (0 for UTC).
  Time In(std::int32_t offset_seconds) const;
  std::chrono::system_clock::time_point ToSystemClock() const;

 private:
  static constexpr std::int64_t kZeroUnix = -62135596800;  // 0001-01-01T00:00:00Z
  Time(std::int64_t unix_seconds, std::int32_t nanosecond, std::int32_t offset_seconds)
      : unix_seconds_(unix_seconds), nanosecond_(nanosecond), offset_seconds_(offset_seconds) {}
  std::int64_t unix_seconds_ = kZeroUnix;
  std::int32_t nanosecond_ = 0;
  std::int32_t offset_seconds_ = 0;
};

}  // namespace korvel
