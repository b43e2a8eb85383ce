/*
 * Checks how long the retrier waits between attempts, which answers it tries again and how a
 * cancelled context ends a call. Tests that need exact waits run on FakeEnvironment, which
 * supplies a fixed clock, a sleeper that only records and a random draw chosen by the test. Script
 * plays the server: Run calls its function once per attempt, and the number of sends is compared
 * with the recorded waits. Both objects must outlive the retrier, because the functions they hand
 * out point back at them. The tests of real randomness and of a real wait use the system
 * environment instead.
 */
#include "sdk/internal/retrier.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <thread>

namespace korvel::internal {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

// A fixed clock, a recording sleeper and a random source that returns a set
// fraction of its bound.
struct FakeEnvironment {
  // Noon UTC on 2 January 2026. The HTTP dates in the delay table are written against this
  // instant, so 12:00:10 GMT there is 10 s ahead.
  std::chrono::system_clock::time_point now = std::chrono::sys_days(std::chrono::year(2026) / 1 / 2) + 12h;
  double random_fraction = 0;  // 0 draws the lowest value, 1 the highest
  bool random_fails = false;
  std::vector<nanoseconds> sleeps;
  std::function<void()> on_sleep;

  // The functions hold a pointer to this object, not copies of its fields, so a test may change
  // the clock, the fraction or the hook after calling Get.
  RetryEnvironment Get() {
    return RetryEnvironment{
        .now = [this] { return now; },
        .sleep =
            [this](const Context& context, nanoseconds wait) {
              sleeps.push_back(wait);
              // Runs before the context is looked at, so a hook that cancels makes this same wait
              // report false, as an interrupted sleep would.
              if (on_sleep) on_sleep();
              return !context.Done();
            },
        .random = [this](std::uint64_t bound) -> Result<std::uint64_t> {
          if (random_fails) return Fail("random source failed");
          // The bound itself is excluded, which is where the "- 1ns" in the expected waits comes
          // from.
          if (random_fraction >= 1) return bound - 1;
          return static_cast<std::uint64_t>(static_cast<double>(bound) * random_fraction);
        },
    };
  }
  std::int64_t UnixSeconds() const {
    return std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  }
};

core::HTTPResponse Response(int status, std::initializer_list<std::pair<std::string, std::string>> headers = {}) {
  core::HTTPResponse response;
  response.status_code = status;
  for (const auto& [name, value] : headers) response.header.Set(name, value);
  return response;
}

// The rows rest on three rules, tried in order. A positive Retry-After is taken without jitter.
// Otherwise a reset still ahead gives its distance plus up to a fifth, so 30 s becomes 30 s to
// just under 36 s. Otherwise the back-off doubles from 1 s and is spread a tenth either way:
// attempt 3 has a base of 8 s and gives 7200 ms to just under 8800 ms. The result is held between
// 1 s and 60 s.
TEST(RetryDelay, HeaderFormsCapsAndJitter) {
  FakeEnvironment env;
  const auto unix_now = env.UnixSeconds();
  struct Case {
    std::string name;
    core::HTTPResponse response;
    // Counted from 0. Doubling 63 times would overflow a count of nanoseconds; the row expects 54
    // s, which is a base capped at 60 s less a tenth.
    unsigned attempt;
    double fraction;
    nanoseconds want;
  } cases[] = {
      {"Retry-After beyond the cap", Response(429, {{"Retry-After", "120"}}), 0, 0.5, 60s},
      {"Retry-After seconds, exact", Response(429, {{"Retry-After", "2"}}), 0, 0.5, 2s},
      {"Retry-After 1 is not raised or jittered", Response(429, {{"Retry-After", "1"}}), 0, 0.9, 1s},
      {"Retry-After of 20 digits", Response(429, {{"Retry-After", "99999999999999999999"}}), 0, 0.5, 60s},
      {"Retry-After at the int64 limit", Response(429, {{"Retry-After", "9223372036854775807"}}), 0, 0.5, 60s},
      {"Retry-After 0 falls through to the back-off", Response(429, {{"Retry-After", "0"}}), 0, 0, 1s},
      {"negative Retry-After falls through", Response(429, {{"Retry-After", "-5"}}), 1, 0, 1800ms},
      {"Retry-After HTTP date 10 s ahead", Response(503, {{"Retry-After", "Fri, 02 Jan 2026 12:00:10 GMT"}}), 0, 0.5,
       10s},
      {"Retry-After HTTP date far ahead", Response(503, {{"Retry-After", "Fri, 31 Dec 9999 23:59:59 GMT"}}), 0, 0.5,
       60s},
      {"Retry-After HTTP date in the past", Response(503, {{"Retry-After", "Thu, 01 Jan 2026 12:00:00 GMT"}}), 0, 0,
       1s},
      {"Retry-After text", Response(503, {{"Retry-After", "soon"}}), 0, 0, 1s},
      {"Retry-After 0 falls through to the reset",
       Response(429, {{"Retry-After", "0"}, {"X-RateLimit-Reset", std::to_string(unix_now + 30)}}), 0, 0, 30s},
      {"reset 30 s ahead, lowest jitter", Response(429, {{"X-RateLimit-Reset", std::to_string(unix_now + 30)}}), 0, 0,
       30s},
      {"reset 30 s ahead, highest jitter", Response(429, {{"X-RateLimit-Reset", std::to_string(unix_now + 30)}}), 0, 1,
       36s - 1ns},
      {"reset beyond the cap", Response(429, {{"X-RateLimit-Reset", std::to_string(unix_now + 3600)}}), 0, 0.5, 60s},
      {"reset at the int64 limit", Response(429, {{"X-RateLimit-Reset", "9223372036854775807"}}), 0, 0.5, 60s},
      {"reset past int64 falls back", Response(429, {{"X-RateLimit-Reset", "9223372036854775808"}}), 0, 0, 1s},
      {"reset in the past falls back", Response(429, {{"X-RateLimit-Reset", std::to_string(unix_now - 5)}}), 2, 0,
       3600ms},
      {"reset at the lowest int64", Response(429, {{"X-RateLimit-Reset", "-9223372036854775808"}}), 0, 0, 1s},
      {"reset not a number", Response(429, {{"X-RateLimit-Reset", "12.5"}}), 0, 0, 1s},
      {"back-off of attempt 0, lowest: raised to 1 s", Response(503), 0, 0, 1s},
      {"back-off of attempt 0, highest", Response(503), 0, 1, 1100ms - 1ns},
      {"back-off of attempt 3, lowest", Response(500), 3, 0, 7200ms},
      {"back-off of attempt 3, highest", Response(500), 3, 1, 8800ms - 1ns},
      {"back-off past the cap, highest: lowered to 60 s", Response(500), 10, 1, 60s},
      {"back-off past the cap, lowest", Response(500), 63, 0, 54s},
  };
  for (const auto& c : cases) {
    env.random_fraction = c.fraction;
    auto got = retryDelay(c.response, c.attempt, env.Get());
    ASSERT_TRUE(got.has_value()) << c.name;
    EXPECT_EQ(*got, c.want) << c.name;
  }
}

TEST(RetryDelay, ResetJustAheadIsRaisedToOneSecond) {
  FakeEnvironment env;
  env.now += 800ms;  // the reset second lies 200 ms ahead
  // UnixSeconds drops the 800 ms, so adding 1 names the next full second. Even with the lowest
  // jitter the wait would be 200 ms, and the floor of 1 s applies.
  auto got = retryDelay(Response(429, {{"X-RateLimit-Reset", std::to_string(env.UnixSeconds() + 1)}}), 0, env.Get());
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, 1s);
}

TEST(RetryDelay, RandomSourceFailureIsTheError) {
  FakeEnvironment env;
  env.random_fails = true;
  auto got = retryDelay(Response(503), 0, env.Get());
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Message(), "random source failed");
}

// With real randomness only the range can be checked. Attempt 2 has a base of 4 s, and a tenth
// either way gives 3600 ms up to, but not including, 4400 ms.
TEST(RetryDelay, SystemRandomStaysInItsBounds) {
  auto env = SystemRetryEnvironment();
  for (int i = 0; i < 200; ++i) {
    auto got = retryDelay(Response(503), 2, env);
    ASSERT_TRUE(got.has_value());
    EXPECT_GE(*got, 3600ms);
    EXPECT_LT(*got, 4400ms);
  }
}

// The rejected texts include some of the right shape: 31 February and hour 25 must give nullopt
// instead of rolling over to 3 March or to the next day.
TEST(ParseHTTPDate, Forms) {
  using std::chrono::sys_days;
  EXPECT_EQ(ParseHTTPDate("Sun, 06 Nov 1994 08:49:37 GMT"),
            sys_days(std::chrono::year(1994) / 11 / 6) + 8h + 49min + 37s);
  EXPECT_EQ(ParseHTTPDate("Sun, 06 Nov 1994 08:49:37"), std::nullopt);
  EXPECT_EQ(ParseHTTPDate("Sunday, 06-Nov-94 08:49:37 GMT"), std::nullopt);
  EXPECT_EQ(ParseHTTPDate("Sun, 31 Feb 1994 08:49:37 GMT"), std::nullopt);
  EXPECT_EQ(ParseHTTPDate("Sun, 06 Nov 1994 25:49:37 GMT"), std::nullopt);
}

// A scripted sender: each attempt takes the next response or error.
struct Script {
  std::deque<Result<core::HTTPResponse>> answers;
  int sent = 0;
  RetryFunc Func() {
    return [this](core::HTTPRequest&) -> Result<core::HTTPResponse> {
      ++sent;
      // Moved out first, because pop_front destroys the element that front refers to.
      auto answer = std::move(answers.front());
      answers.pop_front();
      return answer;
    };
  }
};

core::HTTPResponse WithBody(int status, std::string body) {
  auto response = Response(status);
  response.body = std::move(body);
  return response;
}

ErrorDecoder BodyDecoder() {
  return [](int status, const core::HeaderMap&, std::string_view body) {
    return Error(std::to_string(status) + " " + std::string(body));
  };
}

// In these rows 408, 429 and the 5xx statuses are sent again, while 400 and 404 come back as plain
// responses, not as errors. When the attempts run out, the last response goes through the decoder
// and becomes the error. Waits fall only between two sends, so each row expects one sleep fewer
// than sends.
TEST(Retrier, Attempts) {
  struct Case {
    std::string name;
    // A 0 in either limit means that no option is passed, which leaves the default of 2 attempts
    // or the retrier's own limit in force.
    unsigned retrier_attempts;
    unsigned call_attempts;
    std::vector<Result<core::HTTPResponse>> answers;
    int want_sent;
    size_t want_sleeps;
    std::string want;  // "status" of a returned response, or the error text
  } cases[] = {
      {"503 then 200", 0, 0, {WithBody(503, "a"), WithBody(200, "ok")}, 2, 1, "200"},
      {"503 twice: the second response's error, no further wait",
       0,
       0,
       {WithBody(503, "first"), WithBody(503, "second")},
       2,
       1,
       "503 second"},
      {"404 is not retried", 0, 0, {WithBody(404, "nf")}, 1, 0, "404"},
      {"400 is not retried", 0, 0, {WithBody(400, "bad")}, 1, 0, "400"},
      {"408 is retried", 0, 0, {WithBody(408, "t"), WithBody(201, "")}, 2, 1, "201"},
      {"429 is retried", 0, 0, {WithBody(429, "r"), WithBody(200, "")}, 2, 1, "200"},
      {"599 is retried", 0, 0, {WithBody(599, "r"), WithBody(200, "")}, 2, 1, "200"},
      {"a limit of 1 ends at the first 500", 1, 0, {WithBody(500, "boom")}, 1, 0, "500 boom"},
      {"the call's limit wins", 1, 3, {WithBody(502, "1"), WithBody(502, "2"), WithBody(502, "3")}, 3, 2, "502 3"},
      {"a transport error is returned at once", 0, 0, {Fail("connection refused")}, 1, 0, "connection refused"},
      {"a transport error on the retry ends it", 0, 0, {WithBody(503, ""), Fail("reset")}, 2, 1, "reset"},
  };
  for (auto& c : cases) {
    FakeEnvironment env;
    Script script;
    for (auto& answer : c.answers) script.answers.push_back(std::move(answer));
    std::vector<RetryOption> options;
    if (c.call_attempts != 0) options.push_back(WithMaxAttempts(c.call_attempts));
    std::vector<RetryOption> retrier_options;
    if (c.retrier_attempts != 0) retrier_options.push_back(WithMaxAttempts(c.retrier_attempts));
    Retrier retrier = NewRetrier(retrier_options, env.Get());
    core::HTTPRequest request;
    auto got = retrier.Run(script.Func(), request, BodyDecoder(), options);
    EXPECT_EQ(script.sent, c.want_sent) << c.name;
    EXPECT_EQ(env.sleeps.size(), c.want_sleeps) << c.name;
    EXPECT_EQ(got ? std::to_string(got->status_code) : got.error().Message(), c.want) << c.name;
  }
}

TEST(Retrier, DefaultsToTwoAttempts) {
  EXPECT_EQ(NewRetrier().attempts(), 2u);
  EXPECT_EQ(NewRetrier(std::vector<RetryOption>{WithMaxAttempts(0)}).attempts(), 2u);
  EXPECT_EQ(NewRetrier(std::vector<RetryOption>{WithMaxAttempts(5)}).attempts(), 5u);
}

TEST(Retrier, FirstWaitIsTheBackOffOfAttemptZero) {
  FakeEnvironment env;
  // Attempt 0 spans 900 ms to 1100 ms, and three quarters of those 200 ms on top of 900 ms is 1050
  // ms. Attempt 1 would give 2100 ms, so a count starting at 1 would show.
  env.random_fraction = 0.75;
  Script script;
  script.answers.push_back(WithBody(503, ""));
  script.answers.push_back(WithBody(200, ""));
  core::HTTPRequest request;
  ASSERT_TRUE(Retrier(2, env.Get()).Run(script.Func(), request, BodyDecoder()).has_value());
  ASSERT_EQ(env.sleeps.size(), 1u);
  EXPECT_EQ(env.sleeps[0], 1050ms);
}

TEST(Retrier, CancellingDuringTheWaitEndsTheCallAtOnce) {
  FakeEnvironment env;
  auto [context, cancel] = Context::WithCancel(Context::Background());
  env.on_sleep = cancel;
  Script script;
  script.answers.push_back(WithBody(503, ""));
  script.answers.push_back(WithBody(200, ""));
  core::HTTPRequest request;
  request.context = context;
  auto got = Retrier(2, env.Get()).Run(script.Func(), request, BodyDecoder());
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(got.error().Is(ErrorKind::Canceled));
  EXPECT_EQ(script.sent, 1);
}

TEST(Retrier, RealWaitEndsWhenTheContextIsCancelled) {
  // A 60-second wait, cut short from another thread as soon as it has begun.
  auto env = SystemRetryEnvironment();
  auto [context, cancel] = Context::WithCancel(Context::Background());
  Script script;
  script.answers.push_back(Response(429, {{"Retry-After", "60"}}));
  core::HTTPRequest request;
  request.context = context;
  std::thread canceller;
  // Copied before env.sleep is replaced, so that the wrapper calls the real wait and not itself.
  auto real_sleep = env.sleep;
  // Starting the thread here, not before Run, ensures that the first request has been answered; an
  // earlier cancel could end the call with nothing sent.
  env.sleep = [&, cancel = cancel](const Context& c, nanoseconds wait) {
    canceller = std::thread(cancel);
    return real_sleep(c, wait);
  };
  auto got = Retrier(2, env).Run(script.Func(), request, BodyDecoder());
  // Comes before the assertions: a failing ASSERT returns from the test, and destroying a thread
  // that is still joinable terminates the program.
  canceller.join();
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(got.error().Is(ErrorKind::Canceled));
}

TEST(Retrier, EndedContextSendsNothing) {
  FakeEnvironment env;
  auto [context, cancel] = Context::WithCancel(Context::Background());
  cancel();
  Script script;
  core::HTTPRequest request;
  request.context = context;
  auto got = Retrier(2, env.Get()).Run(script.Func(), request, BodyDecoder());
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(got.error().Is(ErrorKind::Canceled));
  EXPECT_EQ(script.sent, 0);
}

}  // namespace
}  // namespace korvel::internal
