#include "internal/cli/render.hpp"

namespace cli {

korvel::Result<void> prepareOutput(App& app) {
  if (!app.Format.empty()) KORVEL_TRY(output::ParseFormat(app.Format));
  app.CompiledJQ = nullptr;
  if (app.JQ.empty()) return {};
  KORVEL_TRY(app.CompiledJQ, output::JQFilter::Compile(app.JQ));
  return {};
}

output::Target outputTarget(const App& app, const korvel::Context& context) {
  return output::Target{app.IO, app.Format, app.JQ, context, app.CompiledJQ};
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

void addListFlags(cmdtree::Command& command, ListOptions& list, const output::PagingHelp& help) {
  output::AddPagingFlags(command.Flags(), list.Paging, help);
  list.Invocation = &command;
}

korvel::Result<void> runList(const korvel::Context& context, const App& app, const ListOptions& list,
                             const output::ListSpec& spec, const output::PageFetcher& fetch) {
  return output::RunList(*list.Invocation, outputTarget(app, context), list.Paging, spec, fetch);
}

}  // namespace cli
