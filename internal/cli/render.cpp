#include "internal/cli/render.hpp"

#include <fmt/format.h>

#include "sdk/text.hpp"

namespace cli {

korvel::Result<void> prepareOutput(App& app) {
  if (!app.Format.empty()) KORVEL_TRY(output::ParseFormat(app.Format));
  app.CompiledJQ = nullptr;
  if (app.JQ.empty()) return {};
  KORVEL_TRY(app.CompiledJQ, output::JQFilter::Compile(app.JQ));
  return {};
}

korvel::Result<void> prepareRecordOutput(App& app) {
  KORVEL_TRY(prepareOutput(app));
  if (app.Format.empty()) return {};
  KORVEL_TRY(output::Format format, output::ParseFormat(app.Format));
  if (format == output::Format::Table) return korvel::Fail("table format requires RenderTable, not Render");
  if (format == output::Format::Markdown) {
    return korvel::Fail(fmt::format("unsupported format {}", korvel::Quote(output::FormatName(format))));
  }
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
