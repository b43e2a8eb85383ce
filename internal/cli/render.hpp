#pragma once
// The rendering entry points of the command tree: a command's result in the
// App's --output mode through its --jq filter, and list commands through the
// one paging loop.

#include <string_view>
#include <vector>

#include "internal/cli/app.hpp"
#include "internal/cmdtree/command.hpp"
#include "internal/output/list.hpp"
#include "internal/output/output.hpp"

namespace cli {

// The App's streams, --output and --jq; the context stops a long jq filter.
output::Target outputTarget(const App& app, const korvel::Context& context = korvel::Context::Background());

// One record (or other value) on standard output; every caller passes "json".
korvel::Result<void> renderWithDefault(const App& app, const output::Payload& payload, std::string_view default_format,
                                       const korvel::Context& context = korvel::Context::Background());

// A list command's result and the next-page hint; `rows` are cut to --max.
korvel::Result<void> renderListForCmd(const cmdtree::Command& command, const App& app,
                                      const std::vector<korvel::Value>& pages, const std::vector<std::string>& headers,
                                      const std::vector<output::Row>& rows, std::string_view empty_message);

// A list command's work once its request is built: the paging loop over
// `fetch`, then renderListForCmd.
korvel::Result<void> runList(const cmdtree::Command& command, const App& app, const output::PagingFlags& flags,
                             const output::ListSpec& spec, const output::PageFetcher& fetch);

}  // namespace cli
