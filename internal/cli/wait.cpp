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
  return korvel::Error::WithDetail(std::move(message), std::make_shared<korvelx::WaitTimeoutError>(timeout));
}

// The wait of a watch command (`korvel <group> watch`) for one run or batch.
std::optional<korvel::Error> watchWaitError(const std::optional<korvel::Error>& error, std::string_view noun,
                                            std::string_view group, const std::string& id) {
  if (!error) return std::nullopt;
  if (const auto* timeout = error->As<korvelx::WaitTimeoutError>()) {
    return timeoutError(fmt::format("{} {} still not in a terminal state after --timeout {}; rerun 'korvel {} watch "
                                    "{} --timeout <larger>'",
                                    noun, id, cmdtree::FormatDuration(timeout->Timeout), group, id),
                        *timeout);
  }
  return korvel::Error::Prefix("wait", *error);
}

}  // namespace

korvel::Error runFailureError(const std::string& run_id, const std::optional<std::string>& failure_reason,
                              const std::optional<std::string>& failure_message) {
  std::string parts;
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
  return watchWaitError(error, "run", "runs", run_id);
}

std::optional<korvel::Error> formatBatchWatchWaitError(const std::optional<korvel::Error>& error,
                                                       const std::string& batch_id) {
  return watchWaitError(error, "batch", "batches", batch_id);
}

}  // namespace cli
