/*
 * Carries a command's results and failures to the user: records go to standard output through an
 * output::Target built from the App, status lines go to standard error, and errors gain the step
 * that failed. For something just created, printCreated runs the caller's print function, checks
 * the stream, and wraps a failure with the command from Created that fetches the thing again.
 */
#include "internal/cli/render.hpp"

#include <memory>

#include <fmt/format.h>

#include "internal/cli/palette.hpp"
#include "internal/iostreams/iostreams.hpp"
#include "internal/korvelx/files.hpp"

namespace cli {

output::Target outputTarget(const App& app, const korvel::Context& context) {
  return output::Target{app.IO, app.Format, app.JQ, context, app.CompiledJQ};
}

korvel::Result<void> renderWithDefault(const App& app, const output::Payload& payload, std::string_view default_format,
                                       const korvel::Context& context) {
  return output::renderWithDefault(outputTarget(app, context), payload, default_format);
}

Created createdRun(const std::string& run_id) { return {"run " + run_id, "korvel runs get " + run_id, ""}; }

korvel::Error fetchAgainError(std::string_view step, const Created& created, const korvel::Error& cause) {
  // The leading space belongs to the note, so an empty Note leaves nothing after the closing
  // quote, while a Note of "draft" appends " (draft)".
  std::string note = created.Note.empty() ? "" : " (" + created.Note + ")";
  return korvel::Error::Wrap(
      fmt::format("{} {}: {}; fetch it again with '{}'{}", step, created.What, cause.Message(), created.Fetch, note),
      cause);
}

std::string runsListLook(std::string_view kind, std::string_view using_id) {
  std::string look = fmt::format("korvel runs list --type {}", kind);
  // The ID is quoted because the whole string is a command meant to be run in a shell.
  if (!using_id.empty()) look += " --using " + output::shellQuote(using_id);
  return look;
}

korvel::Error createFailed(std::string_view step, std::string what, std::string look, const korvel::Error& cause) {
  auto detail = std::make_shared<MayExist>();
  detail->What = std::move(what);
  detail->Look = std::move(look);
  // Without a step the message is the cause's own text, with no stray ": " in front.
  std::string message = step.empty() ? cause.Message() : fmt::format("{}: {}", step, cause.Message());
  return korvel::Error::WithDetail(std::move(message), std::move(detail), cause);
}

korvel::Result<void> printCreated(const App& app, const Created& created,
                                  const std::function<korvel::Result<void>()>& print) {
  auto printed = print();
  // Checked only after print succeeded, so an earlier print error is kept. A null Out skips the
  // check.
  if (printed && app.IO.Out != nullptr) printed = output::checkStream(*app.IO.Out);
  if (!printed) return korvel::Fail(fetchAgainError("print", created, printed.error()));
  return {};
}

void printStatus(const App& app, std::string_view line) { *app.IO.ErrOut << shownOn(app.IO.IsStderrTTY(), line); }

korvel::Result<void> streamToStdout(const korvel::Context& context, const App& app,
                                    const korvel::client::Client& client, const std::string& file_id) {
  // Out is dereferenced here without a null test, so callers must have set it.
  KORVEL_TRY(korvelx::DownloadFile(context, client, file_id, output::chunkWriter(*app.IO.Out)));
  return output::checkStream(*app.IO.Out);
}

void printWrote(const App& app, const korvelx::Placed& placed) {
  printStatus(app, fmt::format("Wrote {} bytes to {}\n", placed.Bytes, placed.Path));
}

void addListFlags(cmdtree::Command& command, ListOptions& list, const output::PagingHelp& help) {
  output::AddPagingFlags(command.Flags(), list.Paging, help);
  // Only the address is kept: the command must outlive the options, and runList dereferences it.
  list.Invocation = &command;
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

// Zero and negative counts take the "s" too.
std::string pluralize(std::int64_t count) { return count == 1 ? "" : "s"; }

}  // namespace cli
