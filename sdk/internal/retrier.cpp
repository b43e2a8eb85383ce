/*
 * Sends a request again while its status is worth retrying, until the attempts run out, the
 * context ends or a step fails. After each such response Run asks retryDelay for the wait, which
 * prefers the server's Retry-After, then X-RateLimit-Reset, then exponential backoff. Clock, sleep
 * and randomness are reached through the RetryEnvironment. Run changes nothing in the Retrier; the
 * attempt count lives in its loop.
 */
#include "sdk/internal/retrier.hpp"

#include <openssl/rand.h>

#include "sdk/core/api_error.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <limits>

namespace korvel::internal {
namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;

Result<std::uint64_t> CryptoRandom(std::uint64_t bound) {
  // Answered first, as the remainder by zero below would be undefined.
  if (bound == 0) return 0;
  // Rejection sampling keeps the draw uniform: values past the last whole
  // multiple of the bound are drawn again.
  const std::uint64_t limit =
      std::numeric_limits<std::uint64_t>::max() - std::numeric_limits<std::uint64_t>::max() % bound;
  // On a scale of one byte, a bound of 100 gives a limit of 200: draws of 200 to 255 are repeated,
  // since they would favour results 0 to 55. Fewer than half of the draws are ever rejected.
  for (;;) {
    std::uint64_t value = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1) {
      return Fail("retry jitter: the random source failed");
    }
    if (value < limit) return value % bound;
  }
}

// A decimal number with an optional sign, saturated to the int64 range, so
// that a huge Retry-After still counts as "more than the cap".
std::optional<std::int64_t> ParseSaturated(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // Below this threshold the product plus a digit of 9 still fits. Once saturated, the value
    // stays at the maximum, and the loop goes on so that a later non-digit still rejects the text.
    if (value < std::numeric_limits<std::int64_t>::max() / 10) value = value * 10 + (c - '0');
    else value = std::numeric_limits<std::int64_t>::max();
  }
  return negative ? -value : value;
}

std::optional<std::int64_t> ParseInt64(std::string_view text) {
  // from_chars takes a minus sign but no plus. Unlike ParseSaturated, this parser gives nullopt
  // for a number out of range.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// The time from now until the given Unix second, without overflow: anything
// more than the cap away is the cap.
std::optional<nanoseconds> UntilUnixSecond(std::int64_t target, std::chrono::system_clock::time_point now) {
  const std::int64_t now_ns = std::chrono::duration_cast<nanoseconds>(now.time_since_epoch()).count();
  const std::int64_t now_s = now_ns / 1'000'000'000;
  // Both comparisons in whole seconds come before the multiplication, so only a target close to
  // now is turned into nanoseconds. With now at 1000.4 s, a target of 1002 gives 1.6 s; a moment
  // already reached gives nullopt, and the caller moves on to its next source.
  if (target > now_s + 61) return maxRetryDelay;
  if (target < now_s - 1) return std::nullopt;
  const nanoseconds delay(target * 1'000'000'000 - now_ns);
  if (delay <= nanoseconds(0)) return std::nullopt;
  return std::min(delay, maxRetryDelay);
}

nanoseconds exponentialBackoff(unsigned attempt) {
  // Attempts count from zero: 0 waits 1 s, 1 waits 2 s, 5 waits 32 s. Returning early also keeps
  // the shift below the width of the integer.
  if (attempt >= 6) return maxRetryDelay;
  return std::min<nanoseconds>(seconds(1) * (std::int64_t{1} << attempt), maxRetryDelay);
}

}  // namespace

RetryEnvironment SystemRetryEnvironment() {
  return RetryEnvironment{
      .now = [] { return std::chrono::system_clock::now(); },
      .sleep = [](const Context& context, nanoseconds wait) { return context.SleepFor(wait); },
      .random = CryptoRandom,
  };
}

RetryOption WithMaxAttempts(unsigned attempts) {
  return [attempts](retryOptions& options) { options.attempts = attempts; };
}

// The count includes the first send, so the default of 2 means one retry.
Retrier::Retrier(unsigned attempts, RetryEnvironment environment)
    : attempts_(attempts == 0 ? 2 : attempts), environment_(std::move(environment)) {}

Retrier NewRetrier(std::span<const RetryOption> options, RetryEnvironment environment) {
  retryOptions applied;
  for (const auto& option : options) option(applied);
  return Retrier(applied.attempts, std::move(environment));
}

// Other statuses, such as 404, leave Run as an ordinary response, not as an error.
bool shouldRetry(int status) { return status == 408 || status == 429 || status >= 500; }

Error decodeError(const core::HTTPResponse& response, const ErrorDecoder& decoder) {
  if (decoder) return decoder(response.status_code, response.header, response.body);
  return core::NewAPIError(response.status_code, response.header, Error(response.body));
}

std::optional<std::chrono::sys_seconds> ParseHTTPDate(std::string_view text) {
  // "Sun, 06 Nov 1994 08:49:37 GMT"
  static constexpr std::array<std::string_view, 7> kDays = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  static constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (text.size() < 29 || text[3] != ',' || text[4] != ' ' || text[7] != ' ' || text[11] != ' ' || text[16] != ' ' ||
      text[19] != ':' || text[22] != ':' || text[25] != ' ') {
    return std::nullopt;
  }
  // The day name only has to be a known one; it is not compared with the date.
  if (std::ranges::find(kDays, text.substr(0, 3)) == kDays.end()) return std::nullopt;
  auto month = std::ranges::find(kMonths, text.substr(8, 3));
  if (month == kMonths.end()) return std::nullopt;
  auto number = [&](size_t at, size_t width) -> std::optional<int> {
    int value = 0;
    for (size_t i = at; i < at + width; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  auto day = number(5, 2), year = number(12, 4), hour = number(17, 2), minute = number(20, 2), second = number(23, 2);
  if (!day || !year || !hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
  // HTTP dates are in GMT; other zone names are read as offset zero as well.
  for (char c : text.substr(26)) {
    if ((c < 'A' || c > 'Z') && (c < 'a' || c > 'z')) return std::nullopt;
  }
  std::chrono::year_month_day date{std::chrono::year(*year),
                                   std::chrono::month(static_cast<unsigned>(month - kMonths.begin() + 1)),
                                   std::chrono::day(static_cast<unsigned>(*day))};
  // Refuses days the month lacks, such as 31 Feb, which the digit checks let through.
  if (!date.ok()) return std::nullopt;
  return std::chrono::sys_days(date) + std::chrono::hours(*hour) + std::chrono::minutes(*minute) +
         std::chrono::seconds(*second);
}

Result<nanoseconds> addJitterWithRange(nanoseconds d, std::int64_t low, std::int64_t high,
                                       const RetryEnvironment& environment) {
  // d is at most the cap, so these products stay far inside 64 bits.
  const std::int64_t range = (high - low) * d.count() / 100;
  std::int64_t jitter = 0;
  if (range > 0) {
    KORVEL_TRY(std::uint64_t drawn, environment.random(static_cast<std::uint64_t>(range)));
    jitter = static_cast<std::int64_t>(drawn);
  }
  // The draw is added to the low end of the range: for 10 s with 90 and 110, the base is 9 s and
  // the draw is below 2 s, giving 9 s up to just under 11 s. Clamping comes last, so jitter cannot
  // pass the cap.
  nanoseconds result(d.count() + jitter + (low - 100) * d.count() / 100);
  return std::clamp(result, minRetryDelay, maxRetryDelay);
}

Result<nanoseconds> retryDelay(const core::HTTPResponse& response, unsigned attempt,
                               const RetryEnvironment& environment) {
  // A positive number of seconds is used without jitter. Zero, a negative number, a past date or
  // unreadable text falls through to the next header.
  if (auto retry_after = response.header.Get("Retry-After"); !retry_after.empty()) {
    if (auto seconds_value = ParseSaturated(retry_after)) {
      // Compared with the cap in seconds, before any conversion can overflow.
      if (*seconds_value > 0) return *seconds_value >= 60 ? maxRetryDelay : nanoseconds(seconds(*seconds_value));
    } else if (auto date = ParseHTTPDate(retry_after)) {
      if (auto until = UntilUnixSecond(date->time_since_epoch().count(), environment.now())) return *until;
    }
  }
  if (auto reset = response.header.Get("X-RateLimit-Reset"); !reset.empty()) {
    if (auto unix_seconds = ParseInt64(reset)) {
      if (auto until = UntilUnixSecond(*unix_seconds, environment.now())) {
        // The range starts at 100 percent, so jitter only lengthens the wait and does not send
        // before the reset.
        return addJitterWithRange(*until, 100, 120, environment);
      }
    }
  }
  return addJitterWithRange(exponentialBackoff(attempt), 90, 110, environment);
}

Result<core::HTTPResponse> Retrier::Run(const RetryFunc& send, core::HTTPRequest& request, const ErrorDecoder& decoder,
                                        std::span<const RetryOption> options) const {
  retryOptions applied;
  for (const auto& option : options) option(applied);
  // Options given for this run win over the Retrier's own count; zero means not given.
  const unsigned limit = applied.attempts != 0 ? applied.attempts : attempts_;

  for (unsigned attempt = 0;; ++attempt) {
    if (auto ended = request.context.Err()) return Fail(*ended);
    // A send that fails without a response ends the run at once; only statuses are retried. The
    // same request object goes to each attempt, so changes made by send carry over.
    KORVEL_TRY(core::HTTPResponse response, send(request));
    if (!shouldRetry(response.status_code)) return response;
    // Checked before the delay is computed, so the last failure is reported without a wait.
    if (attempt + 1 >= limit) return Fail(decodeError(response, decoder));
    KORVEL_TRY(nanoseconds delay, retryDelay(response, attempt, environment_));
    // Cancelling ends the wait at once with the context's error.
    if (!environment_.sleep(request.context, delay)) {
      // If the sleep reports failure while the context has no error, the loop goes on to the next
      // attempt.
      if (auto ended = request.context.Err()) return Fail(*ended);
    }
  }
}

}  // namespace korvel::internal
