#pragma once
// The files commands and `download`: the helpers that tests reach.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "internal/cli/app.hpp"
#include "sdk/client/client.hpp"
#include "sdk/context.hpp"
#include "sdk/error.hpp"

namespace cli {

// A stored name reduced to one plain file name: its last element (slash and
// backslash both separate, trailing separators and a drive prefix ignored);
// "" when nothing usable is left or the name holds control characters.
std::string safeFileName(std::string_view stored);

// The name unchanged when unused, else "stem-N.ext" with the first free N from 2.
std::string uniqueName(const std::string& name, const std::set<std::string>& used);

std::vector<korvel::FileSummary> stepRunFiles(const korvel::StepRun& step_run);
// The distinct file IDs of the run's step runs, in first-seen order.
std::vector<std::string> collectWorkflowFiles(const korvel::WorkflowRun& run);
// The stored files behind an ID, chosen by its prefix.
korvel::Result<std::vector<std::string>> resolveDownloadTargets(const korvel::Context& context,
                                                                const korvel::client::Client& client,
                                                                const std::string& id);

// Downloads into a temporary file beside the target and moves it into place
// only when complete; the temporary file never outlives the call.
korvel::Result<void> writeFileFromKorvel(const korvel::Context& context, const App& app,
                                         const korvel::client::Client& client, const std::string& file_id,
                                         const std::string& target);

}  // namespace cli
