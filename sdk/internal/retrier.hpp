#pragma once
// The one retry policy: statuses 408, 429 and 500 and above are sent again
// after a wait taken from Retry-After, else X-RateLimit-Reset, else an
// exponential back-off with jitter, never longer than a minute.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "sdk/context.hpp"
#include "sdk/core/header.hpp"
#include "sdk/core/http.hpp"
#include "sdk/error.hpp"
#include "sdk/internal/error_decoder.hpp"
#include "sdk/internal/std_chrono.hpp"
#include "sdk/internal/std_function.hpp"

namespace korvel::internal {

// Sends one request.
using RetryFunc = std::function<Result<core::HTTPResponse>(core::HTTPRequest& request)>;

// What the waits need from outside; tests replace it to check exact waits without waiting.
struct RetryEnvironment {
  std::function<std::chrono::system_clock::time_point()> now;
  // Blocks for the duration; false when the context ended first.
  std::function<bool(const Context& context, std::chrono::nanoseconds wait)> sleep;
  // A uniformly drawn number from 0 up to, not including, the bound.
  std::function<Result<std::uint64_t>(std::uint64_t bound)> random;
};

// The wall clock, the context's own sleep and OpenSSL's RAND_bytes.
RetryEnvironment SystemRetryEnvironment();

struct retryOptions {
  unsigned attempts = 0;
};
using RetryOption = std::function<void(retryOptions&)>;
RetryOption WithMaxAttempts(unsigned attempts);

inline constexpr std::chrono::nanoseconds maxRetryDelay = std::chrono::seconds(60);
inline constexpr std::chrono::nanoseconds minRetryDelay = std::chrono::seconds(1);

class Retrier {
 public:
  explicit Retrier(unsigned attempts, RetryEnvironment environment = SystemRetryEnvironment());

  // Sends the request until a response is not retryable or the attempts are
  // used up. A failure without a response is returned at once. The final
  // retryable response becomes the decoder's error; any other response is
  // returned as it is.
  Result<core::HTTPResponse> Run(const RetryFunc& send, core::HTTPRequest& request, const ErrorDecoder& decoder,
                                 std::span<const RetryOption> options = {}) const;

  unsigned attempts() const { return attempts_; }

 private:
  unsigned attempts_;
  RetryEnvironment environment_;
};

Retrier NewRetrier(std::span<const RetryOption> options = {}, RetryEnvironment environment = SystemRetryEnvironment());

bool shouldRetry(int status);

// The decoder's error of a response; without a decoder, the APIError of core with the raw body.
Error decodeError(const core::HTTPResponse& response, const ErrorDecoder& decoder);

// The wait before the attempt after `attempt` (numbered from 0).
Result<std::chrono::nanoseconds> retryDelay(const core::HTTPResponse& response, unsigned attempt,
                                            const RetryEnvironment& environment);

// d plus a jitter drawn from [low%, high%) of d, kept within 1 to 60 seconds.
Result<std::chrono::nanoseconds> addJitterWithRange(std::chrono::nanoseconds d, std::int64_t low, std::int64_t high,
                                                    const RetryEnvironment& environment);

// The moment an HTTP date (RFC 1123: "Sun, 06 Nov 1994 08:49:37 GMT") names.
std::optional<std::chrono::sys_seconds> ParseHTTPDate(std::string_view text);

}  // namespace korvel::internal
