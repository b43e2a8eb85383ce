/*
 * Implements a tree of cancellable contexts with deadlines. Each Context shares a State;
 * WithDeadline makes a child State and lists it under its parent, and Cancel marks a State and
 * passes the reason to its listed children. No timer runs: ended records a cancellation, while Err
 * and SleepFor compare the deadline with the clock themselves. The deadline is set before the
 * child is shared, so it is read without the mutex.
 */
#include "sdk/context.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace korvel {

struct Context::State {
  std::mutex mutex;
  std::condition_variable changed;
  // Guarded by mutex.
  std::optional<ErrorKind> ended;
  // Weak, so a parent does not keep its children alive.
  std::vector<std::weak_ptr<State>> children;
  // Fixed at creation: the earliest deadline of this context and its ancestors.
  std::optional<Clock::time_point> deadline;

  void Cancel(ErrorKind why) {
    std::vector<std::weak_ptr<State>> to_cancel;
    {
      std::lock_guard lock(mutex);
      // The first reason stands; a second Cancel does nothing.
      if (ended) return;
      ended = why;
      // Takes the list out so that the children are cancelled after the mutex is released; no two
      // State mutexes are held at once.
      to_cancel.swap(children);
    }
    changed.notify_all();
    for (auto& weak : to_cancel) {
      if (auto child = weak.lock()) child->Cancel(why);
    }
  }
};

Context Context::Background() {
  static const std::shared_ptr<State> background = std::make_shared<State>();
  return Context(background);
}

std::pair<Context, std::function<void()>> Context::WithCancel(const Context& parent) {
  // The maximum stands for no deadline of its own; the child still takes the parent's.
  return WithDeadline(parent, Clock::time_point::max());
}

std::pair<Context, std::function<void()>> Context::WithTimeout(const Context& parent, Clock::duration timeout) {
  auto now = Clock::now();
  // Compares before adding, because now + timeout would overflow for a very long timeout.
  auto deadline = timeout >= Clock::time_point::max() - now ? Clock::time_point::max() : now + timeout;
  return WithDeadline(parent, deadline);
}

std::pair<Context, std::function<void()>> Context::WithDeadline(const Context& parent, Clock::time_point deadline) {
  auto child = std::make_shared<State>();
  if (deadline != Clock::time_point::max()) child->deadline = deadline;
  if (parent.state_->deadline) {
    // The earlier deadline wins: a 30 s child of a parent with 10 s left gets 10 s.
    child->deadline = child->deadline ? std::min(*child->deadline, *parent.state_->deadline) : parent.state_->deadline;
  }
  std::optional<ErrorKind> parent_ended;
  {
    // Checks ended and adds the child under one lock, so a concurrent Cancel either finds the
    // child listed or is seen here.
    std::lock_guard lock(parent.state_->mutex);
    parent_ended = parent.state_->ended;
    if (!parent_ended) {
      auto& siblings = parent.state_->children;
      // Drops dead entries, which would otherwise pile up under a long-lived parent such as
      // Background.
      std::erase_if(siblings, [](const std::weak_ptr<State>& w) { return w.expired(); });
      siblings.push_back(child);
    }
  }
  if (parent_ended) child->Cancel(*parent_ended);
  // The returned function does not keep the State alive; once the State is gone, it does nothing.
  std::weak_ptr<State> weak = child;
  return {Context(child), [weak] {
            if (auto state = weak.lock()) state->Cancel(ErrorKind::Canceled);
          }};
}

std::optional<Error> Context::Err() const {
  std::optional<ErrorKind> ended;
  {
    std::lock_guard lock(state_->mutex);
    ended = state_->ended;
  }
  if (!ended && state_->deadline && Clock::now() >= *state_->deadline) ended = ErrorKind::DeadlineExceeded;
  if (!ended) return std::nullopt;
  return *ended == ErrorKind::DeadlineExceeded ? Error::DeadlineExceeded() : Error::Canceled();
}

std::optional<Context::Clock::time_point> Context::Deadline() const { return state_->deadline; }

// Returns true only if the whole duration passed. With 2 s to the deadline, a SleepFor of 5 s
// waits 2 s and returns false; a tie counts for the deadline too.
bool Context::SleepFor(Clock::duration duration) const {
  auto now = Clock::now();
  auto until = duration >= Clock::time_point::max() - now ? Clock::time_point::max() : now + duration;
  bool deadline_first = false;
  if (state_->deadline && *state_->deadline <= until) {
    until = *state_->deadline;
    deadline_first = true;
  }
  std::unique_lock lock(state_->mutex);
  // The predicate ignores spurious wakeups and ends the wait at once if the context was already
  // cancelled.
  state_->changed.wait_until(lock, until, [&] { return state_->ended.has_value(); });
  if (state_->ended) return false;
  return !(deadline_first && Clock::now() >= until);
}

}  // namespace korvel
