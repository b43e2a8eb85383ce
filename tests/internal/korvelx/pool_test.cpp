// The pool of worker threads: every index once, never more threads than asked,
// the first failure cancelling the rest, and every thread ended when it returns.

#include "internal/korvelx/pool.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace korvelx {
namespace {

using namespace std::chrono_literals;

// What the tasks of one call saw, shared under a lock.
struct Observed {
  // Guards every field below while tasks run. The tests read the fields without it after the pool
  // has returned, which is sound because the pool's threads have ended by then.
  std::mutex lock;
  std::condition_variable changed;
  int in_flight = 0;
  // High-water mark of in_flight. It never falls, so a waiter that wakes late still sees that the
  // tasks overlapped, even if some have left since.
  int peak = 0;
  int finished = 0;
  // A multiset, so that an index run twice shows up as a duplicate instead of merging into one
  // entry.
  std::multiset<std::size_t> started;
  std::set<std::thread::id> threads;

  void Enter(std::size_t index) {
    std::lock_guard hold(lock);
    started.insert(index);
    threads.insert(std::this_thread::get_id());
    peak = std::max(peak, ++in_flight);
    changed.notify_all();
  }
  void Leave() {
    std::lock_guard hold(lock);
    --in_flight;
    ++finished;
    changed.notify_all();
  }
  // Waits (with a deadline) until `count` tasks have run at once.
  bool WaitForInFlight(int count) {
    std::unique_lock hold(lock);
    // The predicate reads peak and not in_flight: a task that leaves early cannot strand the
    // others. The result is false if the count is not reached within 10 seconds, so a broken pool
    // fails the test rather than hanging it.
    return changed.wait_for(hold, 10s, [&] { return peak >= count; });
  }
};

TEST(PoolTest, EveryIndexRunsOnceOnAtMostTheWorkersAsked) {
  struct Case {
    std::size_t count;
    std::size_t workers;
    std::size_t threads;  // the threads the pool may use
  };
  // Besides the plain case, the rows cover the limits on threads: 2 tasks with 10 workers use at
  // most 2 threads, zero workers still gives one, and a single task needs no more than one.
  for (const Case& c : {Case{20, 4, 4}, Case{2, 10, 2}, Case{5, 0, 1}, Case{1, 5, 1}}) {
    SCOPED_TRACE(testing::Message() << c.count << " tasks, " << c.workers << " workers");
    Observed seen;
    // Results are index * 2 and so never negative; a -1 left behind marks an index that was
    // skipped. Each task writes its own element, so the vector needs no lock.
    std::vector<int> results(c.count, -1);
    auto done = ForEachIndexConcurrently(korvel::Context::Background(), c.count, c.workers,
                                         [&](const korvel::Context&, std::size_t index) -> korvel::Result<void> {
                                           seen.Enter(index);
                                           results[index] = static_cast<int>(index) * 2;
                                           seen.Leave();
                                           return {};
                                         });
    ASSERT_TRUE(done) << done.error().Message();
    std::multiset<std::size_t> all;
    for (std::size_t i = 0; i < c.count; ++i) {
      all.insert(i);
      EXPECT_EQ(results[i], static_cast<int>(i) * 2);
    }
    EXPECT_EQ(seen.started, all);
    // An upper bound and not an equality, because one quick thread may take several tasks before
    // another has started.
    EXPECT_LE(seen.threads.size(), c.threads);
    EXPECT_LE(seen.peak, static_cast<int>(c.threads));
  }
}

TEST(PoolTest, AllWorkersRunAtOnce) {
  Observed seen;
  auto done = ForEachIndexConcurrently(korvel::Context::Background(), 8, 4,
                                       [&](const korvel::Context&, std::size_t index) -> korvel::Result<void> {
                                         seen.Enter(index);
                                         // The first four wait for each other: only four threads get them all going.
                                         bool together = index >= 4 || seen.WaitForInFlight(4);
                                         // Leaves on the failing path too, so the counters stay
                                         // balanced whatever the wait returned.
                                         seen.Leave();
                                         if (!together) return korvel::Fail("fewer than four tasks ran at once");
                                         return {};
                                       });
  ASSERT_TRUE(done) << done.error().Message();
  // Exact here: the wait among the first four tasks forces at least 4 at once, and the 4 workers
  // allow no more.
  EXPECT_EQ(seen.peak, 4);
}

TEST(PoolTest, TheFirstFailureInterruptsTheOthersAndStartsNoMore) {
  Observed seen;
  auto done = ForEachIndexConcurrently(korvel::Context::Background(), 10, 3,
                                       [&](const korvel::Context& context, std::size_t index) -> korvel::Result<void> {
                                         seen.Enter(index);
                                         // The task returns from three places. This guard's
                                         // destructor counts the task as finished on each of them.
                                         struct Leave {
                                           Observed& seen;
                                           ~Leave() { seen.Leave(); }
                                         } leave{seen};
                                         if (index == 0) {
                                           // Fails once the other two are under way.
                                           seen.WaitForInFlight(3);
                                           return korvel::Fail("upload a.pdf: refused");
                                         }
                                         // A long transfer that ends only when cancelled.
                                         if (context.SleepFor(60s)) return {};
                                         // The interrupted tasks fail as well, with the context's
                                         // error. The call must still report the failure that came
                                         // first, not one of these later cancellations.
                                         return korvel::Fail(*context.Err());
                                       });
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().Message(), "upload a.pdf: refused");
  // Nothing started after the failure, and every task had ended when the call returned.
  EXPECT_EQ(seen.started, (std::multiset<std::size_t>{0, 1, 2}));
  // Index 0 plus the two interrupted sleepers. With 3 workers and 10 tasks, indexes 3 to 9 must
  // never start.
  EXPECT_EQ(seen.finished, 3);
  EXPECT_EQ(seen.in_flight, 0);
}

TEST(PoolTest, TheCallersCancellationEndsThePoolWithItsError) {
  auto [parent, cancel] = korvel::Context::WithCancel(korvel::Context::Background());
  Observed seen;
  // Waits until both workers are inside a task, so the cancellation strikes with indexes 0 and 1
  // running. The init-capture gives the lambda its own copy of the cancel handle.
  std::thread canceller([&, cancel = cancel] {
    seen.WaitForInFlight(2);
    cancel();
  });
  auto done = ForEachIndexConcurrently(parent, 6, 2,
                                       [&](const korvel::Context& context, std::size_t index) -> korvel::Result<void> {
                                         seen.Enter(index);
                                         bool slept = context.SleepFor(60s);
                                         seen.Leave();
                                         // A task may also stop without failing: the pool still reports the end.
                                         (void)slept;
                                         return {};
                                       });
  // Must come before the assertions: ASSERT_FALSE may return from the test, and destroying a
  // std::thread that is still joinable terminates the process.
  canceller.join();
  ASSERT_FALSE(done);
  // Both tasks returned success, so this error can come only from the pool noticing that the
  // parent context has ended.
  EXPECT_EQ(done.error().Message(), korvel::Error::Canceled().Message());
  EXPECT_EQ(seen.started, (std::multiset<std::size_t>{0, 1}));
  EXPECT_EQ(seen.finished, 2);
}

TEST(PoolTest, AnExceptionInATaskIsItsFailure) {
  auto done = ForEachIndexConcurrently(korvel::Context::Background(), 4, 2,
                                       [](const korvel::Context&, std::size_t index) -> korvel::Result<void> {
                                         // Must not escape the worker thread, where it would end
                                         // the process. The pool turns it into an error whose
                                         // message is the text of what().
                                         if (index == 1) throw std::runtime_error("out of memory");
                                         return {};
                                       });
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().Message(), "out of memory");
}

}  // namespace
}  // namespace korvelx
