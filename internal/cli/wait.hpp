#pragma once
// The errors of waiting commands: a run that ended FAILED and a wait that failed.

#include <optional>
#include <string>

#include "sdk/error.hpp"

namespace cli {

// "run %s failed: reason: message", each part only when present and non-empty.
korvel::Error runFailureError(const std::string& run_id, const std::optional<std::string>& failure_reason,
                              const std::optional<std::string>& failure_message);
// The wait of a run-starting command: a timeout names --timeout, --wait=false
// and `runs watch`; any other error becomes "wait: ...".
std::optional<korvel::Error> formatActionWaitError(const std::optional<korvel::Error>& error,
                                                   const std::string& run_id);
// The wait of `runs watch`.
std::optional<korvel::Error> formatWatchWaitError(const std::optional<korvel::Error>& error, const std::string& run_id);
// The wait of `batches watch`.
std::optional<korvel::Error> formatBatchWatchWaitError(const std::optional<korvel::Error>& error,
                                                       const std::string& batch_id);

}  // namespace cli
