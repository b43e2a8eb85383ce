/*
 * Parses date-time text into korvel::Time and writes such times back as text. Parsing tries three
 * forms in turn, each with a new cursor that reads date, clock, zone and end from left to right;
 * if none fits, the error carries the reason from each attempt. Writing goes through small
 * appenders that share one output string, so they have to run in the order date, clock, zone.
 * DateTime marshals through that writer, while its unmarshalling hands the data to an overload
 * that reads an optional time.
 */
#include "sdk/internal/datetime.hpp"

#include <fmt/format.h>

#include "sdk/internal/codec.hpp"
#include "sdk/text.hpp"

namespace korvel::internal {
namespace {

// A cursor over one candidate form of a date-time string; `reason` says where
// the text stopped fitting.
struct TimeParser {
  std::string_view text;
  std::size_t pos = 0;
  std::string reason;

  // Keeps the first reason only, and returns false so that a step can fail and report in one
  // expression.
  bool Fail(std::string why) {
    if (reason.empty()) reason = std::move(why);
    return false;
  }
  // Needs exactly `count` digits. On failure `out` holds the digits read so far and `pos` stays at
  // the byte that did not fit, which is the byte the message names.
  bool Digits(int count, int& out, const char* what) {
    out = 0;
    for (int i = 0; i < count; ++i) {
      if (pos >= text.size() || text[pos] < '0' || text[pos] > '9') {
        return Fail(fmt::format("expected {} digits of the {} at byte {}", count, what, pos));
      }
      out = out * 10 + (text[pos++] - '0');
    }
    return true;
  }
  bool Char(char c, const char* after) {
    if (pos >= text.size() || text[pos] != c)
      return Fail(fmt::format("expected '{}' after the {} at byte {}", c, after, pos));
    ++pos;
    return true;
  }
  bool Range(int value, int low, int high, const char* what) {
    if (value < low || value > high) return Fail(fmt::format("{} {} out of range", what, value));
    return true;
  }

  struct Fields {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::int32_t nanosecond = 0;
    std::int32_t offset = 0;
  };

  // The day is read as two digits with no range check here, since its limit depends on month and
  // year; Finish passes on the error if FromCivil refuses the date.
  bool Date(Fields& f) {
    if (!Digits(4, f.year, "year") || !Char('-', "year") || !Digits(2, f.month, "month") ||
        !Range(f.month, 1, 12, "month") || !Char('-', "month") || !Digits(2, f.day, "day")) {
      return false;
    }
    return true;
  }

  // Seconds stop at 59, so a leap second written as :60 is refused.
  bool Clock(Fields& f) {
    if (!Char('T', "date") || !Digits(2, f.hour, "hour") || !Range(f.hour, 0, 23, "hour") || !Char(':', "hour") ||
        !Digits(2, f.minute, "minute") || !Range(f.minute, 0, 59, "minute") || !Char(':', "minute") ||
        !Digits(2, f.second, "second") || !Range(f.second, 0, 59, "second")) {
      return false;
    }
    // A fraction of any length; digits past nanoseconds are dropped.
    if (pos < text.size() && text[pos] == '.') {
      ++pos;
      std::size_t start = pos;
      // The weight of the first fraction digit in nanoseconds: ".5" adds 5 * 100,000,000. After
      // nine digits the division leaves 0, so later digits are still consumed but add nothing, and
      // the sum stays below one second.
      std::int32_t scale = 100'000'000;
      while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        f.nanosecond += (text[pos] - '0') * scale;
        scale /= 10;
        ++pos;
      }
      // A point needs at least one digit after it, so "03:04:05.Z" fails.
      if (pos == start) return Fail(fmt::format("expected digits of the fraction at byte {}", pos));
    }
    return true;
  }

  bool Zone(Fields& f) {
    if (pos < text.size() && text[pos] == 'Z') {
      ++pos;
      return true;
    }
    if (pos >= text.size() || (text[pos] != '+' && text[pos] != '-')) {
      return Fail(fmt::format("expected a zone (Z or +hh:mm) at byte {}", pos));
    }
    // The sign is kept apart from the hours because "-00:30" has hour 0, which could not carry it;
    // the offset becomes -1800.
    int sign = text[pos++] == '-' ? -1 : 1;
    int hours = 0, minutes = 0;
    if (!Digits(2, hours, "zone hour") || !Range(hours, 0, 23, "zone hour") || !Char(':', "zone hour") ||
        !Digits(2, minutes, "zone minute") || !Range(minutes, 0, 59, "zone minute")) {
      return false;
    }
    f.offset = sign * (hours * 3600 + minutes * 60);
    return true;
  }

  bool End() {
    if (pos != text.size()) return Fail(fmt::format("extra text {} at byte {}", Quote(Excerpt(text.substr(pos))), pos));
    return true;
  }

  Result<korvel::Time> Finish(const Fields& f) {
    auto t = korvel::Time::FromCivil(f.year, f.month, f.day, f.hour, f.minute, f.second, f.nanosecond, f.offset);
    if (!t) Fail(t.error().Message());
    return t;
  }
};

enum class Form { RFC3339Nano, ISO8601, DateOnly };

// Parts that a form leaves out keep their zeros from Fields: ISO8601 gets offset 0, and DateOnly
// gets midnight at offset 0. `reason` is written only on failure.
Result<korvel::Time> ParseForm(std::string_view text, Form form, std::string& reason) {
  TimeParser p{text, 0, {}};
  TimeParser::Fields f;
  bool ok = p.Date(f);
  if (ok && form != Form::DateOnly) ok = p.Clock(f);
  if (ok && form == Form::RFC3339Nano) ok = p.Zone(f);
  if (ok) ok = p.End();
  if (ok) {
    auto t = p.Finish(f);
    if (t) return t;
  }
  reason = p.reason;
  return Fail(reason);
}

// Expects 0 to 99; a larger or negative value would yield characters that are not digits.
void AppendTwo(std::string& out, int v) {
  out.push_back(static_cast<char>('0' + v / 10));
  out.push_back(static_cast<char>('0' + v % 10));
}

void AppendDate(std::string& out, const korvel::Time& t) {
  out += fmt::format("{:04d}-", t.Year());
  AppendTwo(out, t.Month());
  out.push_back('-');
  AppendTwo(out, t.Day());
}

void AppendClock(std::string& out, const korvel::Time& t) {
  out.push_back('T');
  AppendTwo(out, t.Hour());
  out.push_back(':');
  AppendTwo(out, t.Minute());
  out.push_back(':');
  AppendTwo(out, t.Second());
}

void AppendZone(std::string& out, const korvel::Time& t) {
  // Whole minutes, cut toward zero, so an offset of less than a minute either way is written as Z.
  // For example, -19800 seconds gives -330 minutes and then "-05:30".
  std::int32_t offset = t.Offset() / 60;
  if (offset == 0) {
    out.push_back('Z');
    return;
  }
  out.push_back(offset < 0 ? '-' : '+');
  // Made positive after the sign is written, because division and remainder of a negative number
  // would give AppendTwo negative values.
  if (offset < 0) offset = -offset;
  AppendTwo(out, offset / 60);
  out.push_back(':');
  AppendTwo(out, offset % 60);
}

}  // namespace

Result<korvel::Time> ParseDateTimeString(std::string_view text) {
  std::string rfc, iso, date;
  // End refuses leftover text, so a string can fit at most one form; the order of the attempts
  // shows only in the error message.
  if (auto t = ParseForm(text, Form::RFC3339Nano, rfc)) return t;
  if (auto t = ParseForm(text, Form::ISO8601, iso)) return t;
  if (auto t = ParseForm(text, Form::DateOnly, date)) return t;
  return Fail(fmt::format("unable to parse datetime string {}: tried RFC3339Nano ({}), ISO8601 ({}), date-only ({})",
                          Quote(Excerpt(text)), rfc, iso, date));
}

std::string FormatDateTime(const korvel::Time& time) {
  std::string out;
  // The length of the form with a numeric zone, such as "2024-01-02T03:04:05+05:30". Fractions of
  // a second are not written.
  out.reserve(25);
  AppendDate(out, time);
  AppendClock(out, time);
  AppendZone(out, time);
  return out;
}

std::string QueryTimeText(const korvel::Time& time, bool date_only) {
  std::string out;
  AppendDate(out, time);
  if (date_only) return out;
  AppendClock(out, time);
  // Always three digits, cut rather than rounded: 123,999,999 nanoseconds gives ".123".
  out += fmt::format(".{:03d}", time.Nanosecond() / 1'000'000);
  AppendZone(out, time);
  return out;
}

Result<std::string> DateTime::MarshalJSON() const {
  std::string out;
  AppendQuoted(out, FormatDateTime(Time()), true);
  return out;
}

Result<void> DateTime::UnmarshalJSON(std::string_view data) {
  std::optional<korvel::Time> read;
  // Reads into a local, so `time_` is replaced only once control gets past this step. The
  // qualifier is needed because the plain name would find this member function first.
  KORVEL_TRY(internal::UnmarshalJSON(data, read));
  time_ = read;
  return {};
}

DateTime NewDateTime(const korvel::Time& time) { return DateTime(time); }

std::optional<DateTime> NewOptionalDateTime(const std::optional<korvel::Time>& time) {
  if (!time) return std::nullopt;
  return DateTime(*time);
}

}  // namespace korvel::internal
