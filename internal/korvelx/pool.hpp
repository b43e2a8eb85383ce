#pragma once
// A bounded pool of worker threads over a list of tasks, for transfers that
// may run side by side (the uploads of a batch).

#include <cstddef>
#include <functional>

#include "sdk/context.hpp"
#include "sdk/error.hpp"

namespace korvelx {

using IndexTask = std::function<korvel::Result<void>(const korvel::Context&, std::size_t index)>;

// Runs `task` once for every index below `count` on min(count, workers)
// threads taking the indices in order from one queue, and returns when every
// thread has ended, whichever way the call ends. The first failure is the
// result: it cancels the context given to the tasks, so tasks under way are
// interrupted and no further index is started. When `context` ends, the
// pool stops the same way and reports that context's error. Each index is
// taken by exactly one thread, so tasks may write disjoint slots of a shared
// list without a lock.
korvel::Result<void> ForEachIndexConcurrently(const korvel::Context& context, std::size_t count, std::size_t workers,
                                              const IndexTask& task);

}  // namespace korvelx
