#include "internal/cli/render.hpp"

namespace cli {

output::Target outputTarget(const App& app, const korvel::Context& context) {
  return output::Target{app.IO, app.Format, app.JQ, context};
}

korvel::Result<void> renderWithDefault(const App& app, const output::Payload& payload, std::string_view default_format,
                                       const korvel::Context& context) {
  return output::renderWithDefault(outputTarget(app, context), payload, default_format);
}

korvel::Result<void> renderListForCmd(const cmdtree::Command& command, const App& app,
                                      const std::vector<korvel::Value>& pages, const std::vector<std::string>& headers,
                                      const std::vector<output::Row>& rows, std::string_view empty_message) {
  return output::renderListForCmd(command, outputTarget(app, command.Context()), pages, headers, rows, empty_message);
}

korvel::Result<void> runList(const cmdtree::Command& command, const App& app, const output::PagingFlags& flags,
                             const output::ListSpec& spec, const output::PageFetcher& fetch) {
  return output::RunList(command, outputTarget(app, command.Context()), flags, spec, fetch);
}

}  // namespace cli
