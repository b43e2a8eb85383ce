#pragma once
// A cancellation token with an optional deadline, passed to every call.
// Cancelling a context cancels every context derived from it.

#include <memory>
#include <optional>

#include "sdk/error.hpp"
#include "sdk/internal/std_chrono.hpp"
#include "sdk/internal/std_function.hpp"

namespace korvel {

class Context {
 public:
  using Clock = std::chrono::steady_clock;

  // A context that is never cancelled and has no deadline.
  static Context Background();

  // A child cancelled by the returned function or with its parent.
  static std::pair<Context, std::function<void()>> WithCancel(const Context& parent);
  // A child that also ends when the timeout has passed.
  static std::pair<Context, std::function<void()>> WithTimeout(const Context& parent, Clock::duration timeout);
  static std::pair<Context, std::function<void()>> WithDeadline(const Context& parent, Clock::time_point deadline);

  // Why the context ended: Error::Canceled() or Error::DeadlineExceeded(); nothing while it runs.
  std::optional<Error> Err() const;
  bool Done() const { return Err().has_value(); }
  std::optional<Clock::time_point> Deadline() const;

  // Blocks for the duration or until the context ends, whichever comes first.
  // Returns false when the context ended.
  bool SleepFor(Clock::duration duration) const;

 private:
  struct State;
  explicit Context(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

}  // namespace korvel
