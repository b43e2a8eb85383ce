#pragma once
// `korvel edit` with `edit schema generate` and `edit templates get`, and the
// wait and the view of an edit run that the runs commands share.

#include <chrono>
#include <functional>
#include <string>

#include "internal/cli/app.hpp"
#include "internal/cli/doc.hpp"
#include "sdk/client/client.hpp"
#include "sdk/runs.hpp"

namespace cli {

CommandDoc newEditDoc(App& app);

// Polls the edit run until its status is final (PollForRun); `on_update` sees
// every fetched record.
korvel::Result<korvel::EditRun> waitForEditRun(const korvel::Context& context, const korvel::client::Client& client,
                                               const std::string& run_id, std::chrono::nanoseconds interval,
                                               std::chrono::nanoseconds max_interval,
                                               std::chrono::nanoseconds timeout,
                                               const std::function<void(const korvel::EditRun&)>& on_update = {});

// The warning for a PROCESSED run without a filled PDF (on standard error, in
// every mode), then the run through --output and --jq when either is given,
// else the summary lines.
korvel::Result<void> renderEditResult(const App& app, const korvel::EditRun& run,
                                      const korvel::Context& context = korvel::Context::Background());

}  // namespace cli
