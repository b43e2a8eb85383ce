/*
 * Converts between duration text and a signed count of nanoseconds. Parsing strips the sign, adds
 * up number-and-unit pairs in an unsigned total held within the signed 64-bit maximum, and applies
 * the sign last. Formatting takes digits from the low end by remainder, so its helpers append to a
 * string that runs backwards and is reversed once at the end. Parse errors quote the whole input,
 * not just the piece that failed.
 */
#include "internal/cmdtree/duration.hpp"

#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "sdk/text.hpp"

namespace cmdtree {
namespace {

struct Unit {
  std::string_view name;
  std::uint64_t nanoseconds;
};

// The whole unit text is compared, so the order of entries does not matter and "ms" cannot be
// taken for "m".
constexpr Unit kUnits[] = {
    {"ns", 1},          {"us", 1'000},        {"\u00b5s", 1'000},  // micro sign
    {"\u03bcs", 1'000},                                            // Greek mu
    {"ms", 1'000'000},  {"s", 1'000'000'000}, {"m", 60'000'000'000}, {"h", 3'600'000'000'000},
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

korvel::Error Invalid(std::string_view text) {
  return korvel::Error(fmt::format("invalid duration {}", korvel::Quote(text)));
}

// Writes the fraction of value / 10^precision without trailing zeros and
// returns the integer part.
std::uint64_t AppendFraction(std::string& reversed, std::uint64_t value, int precision) {
  // Digits arrive lowest first, so zeros are dropped until the first nonzero digit and kept after
  // it. With 1'500'000'000 and precision 9, eight zeros vanish, "5" and "." are appended, and 1 is
  // returned.
  bool printed = false;
  for (int i = 0; i < precision; ++i) {
    auto digit = static_cast<char>(value % 10);
    printed = printed || digit != 0;
    if (printed) reversed.push_back(static_cast<char>('0' + digit));
    value /= 10;
  }
  if (printed) reversed.push_back('.');
  return value;
}

void AppendInteger(std::string& reversed, std::uint64_t value) {
  // The loop below would write nothing for zero.
  if (value == 0) {
    reversed.push_back('0');
    return;
  }
  while (value > 0) {
    reversed.push_back(static_cast<char>('0' + value % 10));
    value /= 10;
  }
}

}  // namespace

korvel::Result<Duration> ParseDuration(std::string_view text) {
  std::string_view rest = text;
  bool negative = false;
  if (!rest.empty() && (rest.front() == '-' || rest.front() == '+')) {
    negative = rest.front() == '-';
    rest.remove_prefix(1);
  }
  // Only a single zero, signed or not, may go without a unit; "00" fails below for its missing
  // unit.
  if (rest == "0") return Duration::zero();
  if (rest.empty()) return korvel::Fail(Invalid(text));

  // The limit holds for the magnitude, so negating the total at the end cannot overflow.
  constexpr std::uint64_t kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  std::uint64_t total = 0;
  while (!rest.empty()) {
    if (!IsDigit(rest.front()) && rest.front() != '.') return korvel::Fail(Invalid(text));
    // Whole part.
    std::uint64_t whole = 0;
    bool has_whole = false;
    bool overflow = false;
    while (!rest.empty() && IsDigit(rest.front())) {
      has_whole = true;
      // Tested before multiplying: up to this bound, whole * 10 + 9 still fits.
      if (whole > (kMax - 9) / 10) overflow = true;
      if (!overflow) whole = whole * 10 + static_cast<std::uint64_t>(rest.front() - '0');
      rest.remove_prefix(1);
    }
    if (overflow) return korvel::Fail(Invalid(text));
    // Fraction: kept as digits scaled down to what 64 bits can hold.
    std::uint64_t fraction = 0;
    double scale = 1;
    bool has_fraction = false;
    if (!rest.empty() && rest.front() == '.') {
      rest.remove_prefix(1);
      while (!rest.empty() && IsDigit(rest.front())) {
        has_fraction = true;
        // Digits past the capacity are dropped, not refused. The scale grows only with the digits
        // kept, so the ratio of fraction to scale stays right.
        if (fraction <= (kMax - 9) / 10) {
          fraction = fraction * 10 + static_cast<std::uint64_t>(rest.front() - '0');
          scale *= 10;
        }
        rest.remove_prefix(1);
      }
    }
    if (!has_whole && !has_fraction) return korvel::Fail(Invalid(text));
    // Unit: everything up to the next digit or dot.
    std::size_t unit_length = 0;
    while (unit_length < rest.size() && !IsDigit(rest[unit_length]) && rest[unit_length] != '.') ++unit_length;
    std::string_view unit_text = rest.substr(0, unit_length);
    rest.remove_prefix(unit_length);
    if (unit_text.empty()) {
      return korvel::Fail(fmt::format("missing unit in duration {}", korvel::Quote(text)));
    }
    const Unit* unit = nullptr;
    for (const Unit& candidate : kUnits) {
      if (candidate.name == unit_text) unit = &candidate;
    }
    if (unit == nullptr) {
      return korvel::Fail(fmt::format("unknown unit {} in duration {}", korvel::Quote(unit_text), korvel::Quote(text)));
    }
    // Dividing the limit avoids the overflow that the product itself could cause.
    if (whole > kMax / unit->nanoseconds) return korvel::Fail(Invalid(text));
    std::uint64_t value = whole * unit->nanoseconds;
    if (fraction > 0) {
      // For "1.5s" the fraction is 5 and the scale 10, which adds 500'000'000. The cast cuts off
      // anything below a nanosecond.
      value +=
          static_cast<std::uint64_t>(static_cast<double>(fraction) * (static_cast<double>(unit->nanoseconds) / scale));
      if (value > kMax) return korvel::Fail(Invalid(text));
    }
    total += value;
    // Both addends are at most kMax, so the unsigned sum cannot wrap before this test.
    if (total > kMax) return korvel::Fail(Invalid(text));
  }
  auto signed_total = static_cast<std::int64_t>(total);
  return Duration(negative ? -signed_total : signed_total);
}

std::string FormatDuration(Duration duration) {
  std::int64_t count = duration.count();
  bool negative = count < 0;
  // Negating the most negative value wraps to itself, which unsigned arithmetic reads correctly.
  std::uint64_t value = negative ? ~static_cast<std::uint64_t>(count) + 1 : static_cast<std::uint64_t>(count);
  std::string reversed;
  if (value < 1'000'000'000) {
    if (value == 0) return "0s";
    reversed = "s";
    // The number of decimal places between nanoseconds and the chosen unit: 1'500'000 with 6
    // places prints as "1.5ms".
    int precision = 0;
    if (value < 1'000) {
      reversed.push_back('n');
    } else if (value < 1'000'000) {
      precision = 3;
      // The final reversal works on bytes, so the two UTF-8 bytes of the sign are stored swapped.
      reversed.append("\xb5\xc2");  // "µ" reversed
    } else {
      precision = 6;
      reversed.push_back('m');
    }
    value = AppendFraction(reversed, value, precision);
    AppendInteger(reversed, value);
  } else {
    reversed = "s";
    value = AppendFraction(reversed, value, 9);
    // Smaller units are printed even when zero: 5400 seconds leave 0 here, then 90 minutes give 30
    // and 1 hour, for "1h30m0s".
    AppendInteger(reversed, value % 60);
    value /= 60;
    if (value > 0) {
      reversed.push_back('m');
      AppendInteger(reversed, value % 60);
      value /= 60;
      if (value > 0) {
        reversed.push_back('h');
        AppendInteger(reversed, value);
      }
    }
  }
  if (negative) reversed.push_back('-');
  return {reversed.rbegin(), reversed.rend()};
}

}  // namespace cmdtree
