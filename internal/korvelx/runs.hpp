#pragma once
// Run statuses and kinds, the polling profiles and the polling loop that
// waits for a run to reach a final status.

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sdk/context.hpp"
#include "sdk/error.hpp"

namespace korvelx {

using RunStatus = std::string;
using RunKind = std::string;
using WaitProfile = std::string;

inline const std::vector<std::string> SuccessStatuses = {"PROCESSED"};
inline const std::vector<std::string> FailureStatuses = {"FAILED", "CANCELLED", "REJECTED"};
inline const std::vector<std::string> ReviewStatuses = {"NEEDS_REVIEW"};
// The statuses of a run on its way, which the service names.
inline const std::vector<std::string> PendingStatuses = {"PENDING", "PROCESSING", "CANCELLING"};
// Every status above, those on the way first: what a run of some kind can be
// in, and so what a status filter may name (the service judges each kind's).
std::vector<std::string> RunStatuses();

// Exact, case-sensitive comparisons.
bool IsTerminal(std::string_view status);
bool IsTerminalFailure(std::string_view status);

// What every command needs to know of a kind of run without its records: one
// row of the run-kind table (run_kinds.hpp) each.
struct RunKindRow {
  std::string_view Kind;    // "extract"
  std::string_view Prefix;  // "exr_"
  bool Cancellable = false;
  bool Listable = false;
  // What the command line prints of a finished run of the kind without
  // --output or --jq, on a terminal and in a pipe alike: "json" (the record),
  // "pretty" (lines for people), "table" or "markdown". The last two are also
  // the kind's views beyond the record's modes (json, yaml, raw, id), which
  // -o table and -o markdown print.
  std::string_view View;
  bool TableView = false;
  bool MarkdownView = false;
  // Its runs leave stored files that `download` fetches.
  bool FileArtifacts = false;
};
// The six rows, in the order their prefixes are tested.
std::span<const RunKindRow> RunKindRows();
// The row of a kind by its name, or by the prefix of a run ID; null when none fits.
const RunKindRow* FindRunKind(std::string_view kind);
const RunKindRow* RunKindOfID(std::string_view id);

// The kind by ID prefix ("exr_" extract, "pr_" parse, ...), nothing when unknown.
std::optional<RunKind> RunKindFromID(std::string_view id);
// "processor", "parse" or "workflow", nothing when unknown.
std::optional<std::string> BatchKindFromID(std::string_view id);
korvel::Result<void> CanCancel(std::string_view id);

struct WaitProfileSpec {
  WaitProfile Profile;
  std::chrono::nanoseconds Interval;
  std::chrono::nanoseconds MaxInterval;
};
// The profile's first and largest interval; those of "short" for an unknown name.
std::pair<std::chrono::nanoseconds, std::chrono::nanoseconds> WaitProfileOptions(std::string_view profile);
std::vector<WaitProfileSpec> WaitProfileSpecs();
// A value of 0 or less becomes that of "short".
std::pair<std::chrono::nanoseconds, std::chrono::nanoseconds> applyWaitDefaults(std::chrono::nanoseconds interval,
                                                                                std::chrono::nanoseconds max_interval);
// The wait after `current`: a quarter longer, at most the maximum; unchanged at or above it.
std::chrono::nanoseconds nextInterval(std::chrono::nanoseconds current, std::chrono::nanoseconds max_interval);

// The detail of a wait that reached its overall timeout. Its error wraps the
// deadline-exceeded error, so a test for a context deadline also matches it.
struct WaitTimeoutError final : korvel::ErrorDetail {
  std::chrono::nanoseconds Timeout{};
};
korvel::Error NewWaitTimeoutError(std::chrono::nanoseconds timeout);
// The error a wait reports: a deadline of the wait's own timeout becomes a
// WaitTimeoutError; anything else, a cancellation of the caller included, is unchanged.
std::optional<korvel::Error> classifyWaitErr(const std::optional<korvel::Error>& error, const korvel::Context& caller,
                                             std::chrono::nanoseconds timeout);

// Blocks for the duration or until the context ends; false when it ended.
using Sleeper = std::function<bool(const korvel::Context&, std::chrono::nanoseconds)>;
bool contextSleep(const korvel::Context& context, std::chrono::nanoseconds duration);

// Fetches at once, then after waits that grow from `interval` to
// `max_interval`, until the status is final. A timeout above 0 bounds the
// whole wait. `on_update` sees every fetched record.
template <class Run>
korvel::Result<Run> PollForRun(const korvel::Context& context,
                               const std::function<korvel::Result<Run>(const korvel::Context&)>& fetch,
                               const std::function<RunStatus(const Run&)>& status_of, std::chrono::nanoseconds interval,
                               std::chrono::nanoseconds max_interval, std::chrono::nanoseconds timeout,
                               const std::function<void(const Run&)>& on_update = {},
                               const Sleeper& sleep = contextSleep) {
  auto [first, largest] = applyWaitDefaults(interval, max_interval);
  korvel::Context wait_context = context;
  std::function<void()> release = [] {};
  if (timeout > std::chrono::nanoseconds::zero()) {
    std::tie(wait_context, release) =
        korvel::Context::WithTimeout(context, std::chrono::duration_cast<korvel::Context::Clock::duration>(timeout));
  }
  struct Release {
    std::function<void()>& release;
    ~Release() { release(); }
  } guard{release};
  std::chrono::nanoseconds current = first;
  for (;;) {
    korvel::Result<Run> run = fetch(wait_context);
    // A fetch that failed while the wait still runs failed on its own (a
    // per-request HTTP timeout among others): it is no timeout of the wait.
    if (!run && !wait_context.Done()) return korvel::Fail(run.error());
    if (!run) return korvel::Fail(*classifyWaitErr(run.error(), context, timeout));
    if (on_update) on_update(*run);
    if (IsTerminal(status_of(*run))) return run;
    if (!sleep(wait_context, current)) {
      std::optional<korvel::Error> ended = wait_context.Err();
      return korvel::Fail(*classifyWaitErr(ended ? ended : korvel::Error::Canceled(), context, timeout));
    }
    current = nextInterval(current, largest);
  }
}

// PollForRun on one run that the endpoint's Retrieve fetches by its ID.
template <class Run, class RetrieveRequest, class Endpoint>
korvel::Result<Run> PollRetrievedRun(const korvel::Context& context, const Endpoint& runs, const std::string& run_id,
                                     std::chrono::nanoseconds interval, std::chrono::nanoseconds max_interval,
                                     std::chrono::nanoseconds timeout,
                                     const std::function<void(const Run&)>& on_update) {
  return PollForRun<Run>(
      context,
      [&](const korvel::Context& fetch_context) { return runs.Retrieve(fetch_context, run_id, RetrieveRequest{}); },
      [](const Run& run) { return run.GetStatus().String(); }, interval, max_interval, timeout, on_update);
}

}  // namespace korvelx
