/*
 * Sorts run statuses, turns the run-kind table into plain rows, and supplies the timing and error
 * steps of the polling loop in runs.hpp. The rows are built at compile time, and the lookups by
 * name or ID and the cancel check read that one array. In a wait, PollForRun settles its intervals
 * with applyWaitDefaults, then sleeps after each record that is not final and lengthens the
 * interval with nextInterval; classifyWaitErr settles the error when the wait's context ends.
 */
#include "internal/korvelx/runs.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "internal/cmdtree/duration.hpp"
#include "internal/korvelx/run_calls.hpp"
#include "internal/korvelx/run_kinds.hpp"
#include "sdk/text.hpp"

namespace korvelx {
namespace {

using std::chrono::nanoseconds;
using namespace std::chrono_literals;

// Fixed at start-up; read only afterwards.
const std::array<WaitProfileSpec, 2> waitProfiles = {{{"short", 1s, 10s}, {"long", 2s, 30s}}};

}  // namespace

// A status in none of the three lists counts as not final, so PollForRun keeps polling on a name
// it does not know.
bool IsTerminal(std::string_view status) {
  return korvel::Contains(SuccessStatuses, status) || korvel::Contains(FailureStatuses, status) ||
         korvel::Contains(ReviewStatuses, status);
}

bool IsTerminalFailure(std::string_view status) { return korvel::Contains(FailureStatuses, status); }

std::vector<std::string> RunStatuses() {
  std::vector<std::string> statuses = PendingStatuses;
  for (const auto* list : {&SuccessStatuses, &FailureStatuses, &ReviewStatuses}) {
    statuses.insert(statuses.end(), list->begin(), list->end());
  }
  return statuses;
}

namespace {

template <class... Kinds>
constexpr std::array<RunKindRow, sizeof...(Kinds)> rowsOf(std::tuple<Kinds...>) {
  // The values are positional and must follow the field order of RunKindRow; the parse row, whose
  // view is "markdown", gets TableView false and MarkdownView true.
  return {RunKindRow{Kinds::Kind, Kinds::Prefix, Cancellable<Kinds>, Listable<Kinds>, Kinds::View,
                     Kinds::View == "table", Kinds::View == "markdown", Kinds::FileArtifacts}...};
}

constexpr auto kRunKindRows = rowsOf(RunKinds{});

}  // namespace

std::span<const RunKindRow> RunKindRows() { return kRunKindRows; }

const RunKindRow* FindRunKind(std::string_view kind) {
  for (const RunKindRow& row : kRunKindRows) {
    if (row.Kind == kind) return &row;
  }
  return nullptr;
}

// The first matching row wins, so a prefix that begins another one would have to stand after it in
// RunKinds.
const RunKindRow* RunKindOfID(std::string_view id) {
  for (const RunKindRow& row : kRunKindRows) {
    if (id.starts_with(row.Prefix)) return &row;
  }
  return nullptr;
}

std::optional<RunKind> RunKindFromID(std::string_view id) {
  const RunKindRow* row = RunKindOfID(id);
  if (row == nullptr) return std::nullopt;
  return RunKind(row->Kind);
}

std::optional<std::string> BatchKindFromID(std::string_view id) {
  if (id.starts_with("bpr_")) return "processor";
  if (id.starts_with("bpar_")) return "parse";
  if (id.starts_with("batch_")) return "workflow";
  return std::nullopt;
}

korvel::Result<void> CanCancel(std::string_view id) {
  const RunKindRow* row = RunKindOfID(id);
  if (row == nullptr) return korvel::Fail("unknown run id prefix");
  if (!row->Cancellable) return korvel::Fail(fmt::format("{} runs cannot be cancelled", row->Kind));
  return {};
}

std::pair<nanoseconds, nanoseconds> WaitProfileOptions(std::string_view profile) {
  for (const WaitProfileSpec& spec : waitProfiles) {
    if (spec.Profile == profile) return {spec.Interval, spec.MaxInterval};
  }
  return {waitProfiles[0].Interval, waitProfiles[0].MaxInterval};
}

std::vector<WaitProfileSpec> WaitProfileSpecs() { return {waitProfiles.begin(), waitProfiles.end()}; }

std::pair<nanoseconds, nanoseconds> applyWaitDefaults(nanoseconds interval, nanoseconds max_interval) {
  // Each value is defaulted alone: 20s with a maximum of 0 gives 20s and 10s, and nextInterval
  // then stays at 20s.
  if (interval <= nanoseconds::zero()) interval = waitProfiles[0].Interval;
  if (max_interval <= nanoseconds::zero()) max_interval = waitProfiles[0].MaxInterval;
  return {interval, max_interval};
}

nanoseconds nextInterval(nanoseconds current, nanoseconds max_interval) {
  if (current >= max_interval) return current;
  // Multiplying before dividing keeps the quarter in integer arithmetic: with a maximum of 10s, 1s
  // becomes 1.25s, and 9s gives 11.25s, cut to 10s.
  return std::min(max_interval, current * 5 / 4);
}

korvel::Error NewWaitTimeoutError(nanoseconds timeout) {
  auto detail = std::make_shared<WaitTimeoutError>();
  detail->Timeout = timeout;
  return korvel::Error::WithDetail(
      fmt::format("wait timed out after {} without reaching a terminal state", cmdtree::FormatDuration(timeout)),
      std::move(detail), korvel::Error::DeadlineExceeded());
}

std::optional<korvel::Error> classifyWaitErr(const std::optional<korvel::Error>& error, const korvel::Context& caller,
                                             nanoseconds timeout) {
  if (!error) return std::nullopt;
  // `caller` must be the context from before the timeout was added: once it has ended too, the
  // deadline may be its own, so the error passes through unchanged.
  if (error->Is(korvel::ErrorKind::DeadlineExceeded) && !caller.Done() && timeout > nanoseconds::zero()) {
    return NewWaitTimeoutError(timeout);
  }
  return error;
}

bool contextSleep(const korvel::Context& context, nanoseconds duration) {
  return context.SleepFor(std::chrono::duration_cast<korvel::Context::Clock::duration>(duration));
}

}  // namespace korvelx
