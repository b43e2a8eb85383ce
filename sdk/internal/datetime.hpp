#pragma once
// DateTime: the JSON form of every date-time field. It wraps one optional point
// in time; writing gives RFC 3339 to whole seconds ("Z" for a zero offset),
// reading takes RFC 3339 with any fraction, a date and time without zone (UTC),
// a date alone (midnight UTC), or whole Unix seconds.

#include <optional>
#include <string>
#include <string_view>

#include "sdk/error.hpp"
#include "sdk/time.hpp"

namespace korvel::internal {

class DateTime {
 public:
  DateTime() = default;
  explicit DateTime(const korvel::Time& time) : time_(time) {}

  // The wrapped point in time; the zero instant when there is none.
  korvel::Time Time() const { return time_ ? *time_ : korvel::Time(); }
  // The wrapped point in time; absent when there is none or it is the zero instant.
  std::optional<korvel::Time> TimePtr() const {
    if (!time_ || time_->IsZero()) return std::nullopt;
    return time_;
  }

  Result<std::string> MarshalJSON() const;
  Result<void> UnmarshalJSON(std::string_view data);

 private:
  std::optional<korvel::Time> time_;
};

DateTime NewDateTime(const korvel::Time& time);
// Absent stays absent.
std::optional<DateTime> NewOptionalDateTime(const std::optional<korvel::Time>& time);

// RFC 3339 to whole seconds: 2024-05-01T10:00:00+02:00, or ...Z at offset 0.
std::string FormatDateTime(const korvel::Time& time);
// The string forms of DateTime reading, with its error text.
Result<korvel::Time> ParseDateTimeString(std::string_view text);

}  // namespace korvel::internal
