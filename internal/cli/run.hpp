#pragma once
// `korvel run`: one run of a saved workflow on one document, and the wait and
// the view of a workflow run that the runs commands share.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "internal/cli/app.hpp"
#include "internal/cli/doc.hpp"
#include "sdk/client/client.hpp"
#include "sdk/value.hpp"
#include "sdk/workflow_runs.hpp"

namespace cli {

CommandDoc newRunDoc(App& app);

// The --secret entries: key=value, split at the first "="; a later key
// replaces an earlier one; no map without entries. A malformed entry is named
// by its position only: it may hold the secret. The values join
// App::SecretsInUse, so that neither the Error block nor the debug log shows
// one that the service echoes.
korvel::Result<std::optional<korvel::ValueMap>> parseSecrets(App& app, const std::vector<std::string>& entries);

// Polls the workflow run until its status is final (PollForRun); `on_update`
// sees every fetched record.
korvel::Result<korvel::WorkflowRun> waitForWorkflowRun(
    const korvel::Context& context, const korvel::client::Client& client, const std::string& run_id,
    std::chrono::nanoseconds interval, std::chrono::nanoseconds max_interval, std::chrono::nanoseconds timeout,
    const std::function<void(const korvel::WorkflowRun&)>& on_update = {});

// The run through --output and --jq when either is given, else the human view
// with its step table (in a pipe too).
korvel::Result<void> renderWorkflowResult(const App& app, const korvel::WorkflowRun& run,
                                          const korvel::Context& context = korvel::Context::Background());

}  // namespace cli
