/*
 * Holds the checks at the two ends of a processor run: the flag rules before a request is built,
 * and the final status once the result has been printed, each giving an empty success or an error
 * for the user.
 */
#include "internal/cli/processors/processor_run.hpp"

#include "internal/output/output.hpp"

namespace cli {

korvel::Result<void> checkProcessorFlags(std::string_view noun, const std::string& using_id, const std::string& config,
                                         const std::string& patch) {
  // Equal emptiness means both were given or neither was. --patch on its own therefore fails here
  // already, since both are empty.
  if (using_id.empty() == config.empty()) {
    return korvel::Fail(
        fmt::format("exactly one of --using or --config is required: --using <id> runs a saved {}; "
                    "--config <json> provides a standalone inline config",
                    noun));
  }
  // Exactly one of the two is set by now, so a non-empty config means that --patch has no saved
  // processor to merge onto.
  if (!config.empty() && !patch.empty()) {
    return korvel::Fail(
        "exactly one of --using or --config is required: --patch needs --using; for a standalone config use "
        "--config instead");
  }
  return {};
}

korvel::Result<void> finalStatusError(const std::string& run_id, std::string_view status,
                                      const std::optional<std::string>& failure_reason,
                                      const std::optional<std::string>& failure_message) {
  if (status == "FAILED") return korvel::Fail(runFailureError(run_id, failure_reason, failure_message));
  if (status == "CANCELLED") return korvel::Fail(fmt::format("run {} was cancelled", run_id));
  return {};
}

}  // namespace cli
