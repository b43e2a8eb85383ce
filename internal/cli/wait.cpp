#include "internal/cli/wait.hpp"

#include <fmt/format.h>

#include "internal/cmdtree/duration.hpp"
#include "internal/korvelx/runs.hpp"

namespace cli {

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
  // A new error, not one wrapping the deadline: the Error block would take a
  // deadline for a slow HTTP request and hide the --timeout advice.
  if (const auto* timeout = error->As<korvelx::WaitTimeoutError>()) {
    // Said in full here: the deadline beneath it must not read as a request timeout.
    return korvel::Error(
        fmt::format("run {} did not finish within --timeout {}; rerun with a larger --timeout, or detach with "
                    "--wait=false and poll using 'korvel runs watch {}'",
                    run_id, cmdtree::FormatDuration(timeout->Timeout), run_id));
  }
  return korvel::Error::Prefix("wait", *error);
}

std::optional<korvel::Error> formatWatchWaitError(const std::optional<korvel::Error>& error,
                                                  const std::string& run_id) {
  if (!error) return std::nullopt;
  if (const auto* timeout = error->As<korvelx::WaitTimeoutError>()) {
    return korvel::Error(
        fmt::format("run {} still not in a terminal state after --timeout {}; rerun 'korvel runs watch {} --timeout "
                    "<larger>'",
                    run_id, cmdtree::FormatDuration(timeout->Timeout), run_id));
  }
  return korvel::Error::Prefix("wait", *error);
}

}  // namespace cli
