/*
 * Turns the ways a wait can end badly into the errors a command returns: a run that finished as
 * failed, and a wait that broke off by itself. The two wait formatters pass an absent error
 * through as absent, so a caller can hand over its outcome untested. They look for a timeout
 * detail first and replace its message with advice that quotes the expired limit; other errors
 * keep their text behind a "wait" prefix.
 */
#include "internal/cli/wait.hpp"

#include <memory>

#include <fmt/format.h>

#include "internal/cmdtree/duration.hpp"
#include "internal/korvelx/runs.hpp"

namespace cli {
namespace {

// The message of a wait that ran out of --timeout, keeping the detail but not
// the deadline it wraps: the "Error:" block would otherwise report a deadline
// as a per-request timeout and hide the advice.
korvel::Error timeoutError(std::string message, const korvelx::WaitTimeoutError& timeout) {
  // The detail is copied into an object of its own, since the reference points into the caller's
  // error.
  return korvel::Error::WithDetail(std::move(message), std::make_shared<korvelx::WaitTimeoutError>(timeout));
}

}  // namespace

korvel::Error runFailureError(const std::string& run_id, const std::optional<std::string>& failure_reason,
                              const std::optional<std::string>& failure_message) {
  std::string parts;
  // Reason comes before message: "A" and "B" give "A: B", while an empty reason with "B" gives
  // just "B".
  for (const auto& part : {failure_reason, failure_message}) {
    if (!part || part->empty()) continue;
    if (!parts.empty()) parts += ": ";
    parts += *part;
  }
  if (parts.empty()) return korvel::Error(fmt::format("run {} failed", run_id));
  return korvel::Error(fmt::format("run {} failed: {}", run_id, parts));
}

std::optional<korvel::Error> formatActionWaitError(const std::optional<korvel::Error>& error,
                                                   const std::string& run_id) {
  if (!error) return std::nullopt;
  if (const auto* timeout = error->As<korvelx::WaitTimeoutError>()) {
    return timeoutError(fmt::format("run {} did not finish within --timeout {}; rerun with a larger --timeout, or "
                                    "detach with --wait=false and poll using 'korvel runs watch {}'",
                                    run_id, cmdtree::FormatDuration(timeout->Timeout), run_id),
                        *timeout);
  }
  return korvel::Error::Prefix("wait", *error);
}

std::optional<korvel::Error> formatWatchWaitError(const std::optional<korvel::Error>& error,
                                                  const std::string& run_id) {
  if (!error) return std::nullopt;
  // This command did not start the run, so the advice is to watch again for longer, not to detach.
  if (const auto* timeout = error->As<korvelx::WaitTimeoutError>()) {
    return timeoutError(fmt::format("run {} still not in a terminal state after --timeout {}; rerun 'korvel runs "
                                    "watch {} --timeout <larger>'",
                                    run_id, cmdtree::FormatDuration(timeout->Timeout), run_id),
                        *timeout);
  }
  return korvel::Error::Prefix("wait", *error);
}

}  // namespace cli
