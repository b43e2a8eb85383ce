#include "internal/korvelx/pool.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

// The program may define this to set up each worker thread as it starts (the
// korvel binary's allocator settings do); without it nothing is done.
extern "C" void korvel_worker_thread_starts() __attribute__((weak));

namespace korvelx {

korvel::Result<void> ForEachIndexConcurrently(const korvel::Context& context, std::size_t count, std::size_t workers,
                                              const IndexTask& task) {
  // Plain references rather than a structured binding: clang 14 refuses a
  // lambda's capture of a binding.
  auto cancellable = korvel::Context::WithCancel(context);
  const korvel::Context& derived = cancellable.first;
  const std::function<void()>& cancel = cancellable.second;
  std::atomic<std::size_t> next_index{0};
  std::once_flag first_failure;
  std::optional<korvel::Error> failure;
  auto fail = [&](korvel::Error error) {
    // Only the first failure is kept, and the others are cancelled once.
    std::call_once(first_failure, [&] {
      failure = std::move(error);
      cancel();
    });
  };
  auto work = [&] {
    if (korvel_worker_thread_starts) korvel_worker_thread_starts();
    for (;;) {
      std::size_t index = next_index.fetch_add(1);
      if (index >= count || derived.Done()) return;
      try {
        if (auto done = task(derived, index); !done) {
          fail(done.error());
          return;
        }
      } catch (const std::exception& error) {
        // An exception must not leave the thread: it would end the process.
        fail(korvel::Error(error.what()));
        return;
      }
    }
  };
  {
    std::vector<std::jthread> threads;
    std::size_t thread_count = std::min(count, std::max<std::size_t>(workers, 1));
    threads.reserve(thread_count);
    try {
      for (std::size_t i = 0; i < thread_count; ++i) threads.emplace_back(work);
    } catch (const std::system_error& error) {
      // The threads already started stop before their next task and are
      // joined as the list goes.
      fail(korvel::Error(std::string("start worker: ") + error.what()));
    }
  }
  cancel();
  if (failure) return korvel::Fail(*failure);
  if (auto ended = context.Err()) return korvel::Fail(*ended);
  return {};
}

}  // namespace korvelx
