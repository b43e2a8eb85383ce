#include "internal/cli/render.hpp"

#include "internal/cli/palette.hpp"
#include "internal/iostreams/iostreams.hpp"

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

void printStatus(const App& app, std::string_view line) {
  *app.IO.ErrOut << shownOn(app.IO.IsStderrTTY(), line);
}

void addListFlags(cmdtree::Command& command, ListOptions& list, const output::PagingHelp& help) {
  output::AddPagingFlags(command.Flags(), list.Paging, help);
  list.Invocation = &command;
}

korvel::Result<void> runList(const korvel::Context& context, const App& app, const ListOptions& list,
                             const output::ListSpec& spec, const output::PageFetcher& fetch) {
  return output::RunList(*list.Invocation, outputTarget(app, context), list.Paging, spec, fetch);
}

std::string statusIcon(bool color_on, std::string_view status) {
  palette colors(color_on);
  if (status == "PROCESSED") return colors.Green("✓");
  if (status == "PENDING" || status == "PROCESSING") return colors.Cyan("⋯");
  if (status == "CANCELLED" || status == "CANCELLING") return colors.Dim("○");
  if (status == "NEEDS_REVIEW") return colors.Yellow("⏸");
  if (status == "FAILED" || status == "REJECTED") return colors.Red("✗");
  return "•";
}

std::string shownOn(bool terminal, std::string_view text) {
  return terminal ? iostreams::SanitizeForTerminal(text) : std::string(text);
}

std::string pluralize(std::int64_t count) { return count == 1 ? "" : "s"; }

}  // namespace cli
