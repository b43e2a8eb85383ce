// The human views of runs and batches, and the view of each kind of run that
// the commands picking a run up by its ID show.

#include "internal/cli/views.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "internal/cli/contract.hpp"
#include "internal/cli/palette.hpp"
#include "internal/cli/render.hpp"
#include "internal/iostreams/iostreams.hpp"
#include "internal/korvelx/files.hpp"
#include "internal/markdown/markdown.hpp"
#include "internal/output/output.hpp"
#include "sdk/outputs.hpp"
#include "sdk/parse_output.hpp"
#include "sdk/parse_runs.hpp"
#include "sdk/runs.hpp"
#include "sdk/workflow_runs.hpp"

namespace cli {
namespace {

using korvel::Result;

// Prints runs and batches for a person, or passes them to renderWithDefault with "json" as the
// fallback when a script wants the record. The presentRun overloads choose the view from the type
// of the run, and wantsRecord makes the choice between view and record in most of them; split also
// handles the table format itself, and parse handles markdown. Text from the service goes through
// shownOn, told whether the stream is a terminal, before a view prints it. Views end by returning
// the state of the output stream, so a failed write reaches the caller.
bool isMarkdownMode(const App& app) {
  // Parsed before the emptiness test, but the result counts only for a format the user gave. An
  // unset format and one that does not parse both answer false.
  auto format = output::ParseFormat(app.Format);
  return !app.Format.empty() && format && *format == output::Format::Markdown;
}

void maybeWarnEmptyEditOutput(const App& app, const korvel::EditRun& run) {
  // Only a run reported as PROCESSED and without a file ID earns the warning; a failed or
  // unfinished run has no file for ordinary reasons.
  if (run.GetStatus().String() != "PROCESSED" || !korvelx::EditedFileID(run).empty()) return;
  palette colors(app.IO.ColorEnabled());
  // Cleaned for standard error, not standard output, because the two can differ: with output piped
  // to a file, the warning may still land on a terminal.
  std::string id = shownOn(app.IO.IsStderrTTY(), run.GetID());
  *app.IO.ErrOut << fmt::format(
      "{} edit run {} reported PROCESSED but produced no filled PDF (output.editedFile is missing).\n",
      colors.Yellow("warning:"), id);
  *app.IO.ErrOut << fmt::format("  {}\n", colors.Dimf("This usually means the server detected no fields to fill — "
                                                      "double-check your --schema or --instructions. Inspect the "
                                                      "full run with: korvel runs get {} -o json",
                                                      id));
}

Result<void> renderWorkflowTTY(const App& app, const korvel::WorkflowRun& run) {
  // Asks about the terminal once and keeps the answer in the closure, so every field below is
  // treated alike.
  auto shown = [terminal = app.IO.IsStdoutTTY()](std::string_view text) { return shownOn(terminal, text); };
  std::ostream& out = *app.IO.Out;
  palette colors = paletteFor(app.IO);
  const std::string status = run.GetStatus().String();
  const auto& step_runs = run.GetStepRuns();
  // A missing list counts as zero steps. The early return for zero below is therefore also what
  // guards the dereference of step_runs in the loop.
  const std::size_t steps = step_runs ? step_runs->size() : 0;
  out << fmt::format("{} {} ({}, {} step{})\n", statusIcon(app.IO.ColorEnabled(), status), shown(run.GetID()),
                     shown(status), steps, pluralize(static_cast<std::int64_t>(steps)));
  if (!run.GetDashboardURL().empty()) {
    out << fmt::format("  {}\n", colors.Dimf("Dashboard: {}", shown(run.GetDashboardURL())));
  }
  if (status == "NEEDS_REVIEW") out << "  Awaiting human review at the dashboard URL above.\n";
  // Stops after the heading so that a run without steps does not print a table of headings alone.
  if (steps == 0) return output::checkStream(out);
  out << "\n";
  std::vector<output::TableRow> rows;
  for (std::size_t index = 0; index < steps; ++index) {
    korvelx::StepRunInfo info = korvelx::stepRunInfo((*step_runs)[index]);
    // Steps are numbered from 1 for the reader, so index 0 prints as step 1.
    rows.push_back({std::to_string(index + 1), shown(info.Name), shown(info.Type), shown(info.Status)});
  }
  return output::RenderTable(out, {"step", "name", "type", "status"}, rows);
}

// Scripts that filter or pick a mode get the record; the view is for people.
bool wantsRecord(const App& app) { return !app.Format.empty() || !app.JQ.empty(); }

}  // namespace

// ---- extract, classify, split --------------------------------------------------------

std::string pageRange(std::int64_t start, std::int64_t end) {
  // One page prints as a single number: 3 and 3 give "3", while 3 and 5 give "3-5". The bounds are
  // printed as received, with no check of their order.
  if (start == end) return fmt::format("{}", start);
  return fmt::format("{}-{}", start, end);
}

std::string confidencePercent(double confidence) {
  // Half up, then the fraction cut off; computed in floating point so that
  // no value the service sends can overflow an integer, and held to the
  // finite range, where a value near the largest double would print "inf".
  constexpr double kLargest = std::numeric_limits<double>::max();
  // A confidence of 0.875 becomes 87.5, then 88 after the added half, and prints "88"; 0.994
  // becomes 99.9 and is cut to "99". The clamp has to wrap the multiplication, since that is the
  // step that can overflow to infinity.
  double percent = std::trunc(std::clamp(confidence * 100 + 0.5, -kLargest, kLargest));
  // A small negative value such as -0.006 becomes about -0.1 and is cut to negative zero. That
  // compares equal to 0, so the assignment replaces it with a plain zero.
  if (percent == 0) percent = 0;  // no "-0"
  return fmt::format("{:.0f}", percent);
}

korvel::Result<void> renderClassifyResult(const App& app, const korvel::ClassifyRun& run,
                                          const korvel::Context& context) {
  const auto& result = run.GetOutput();
  // A run with no output yet is shown as its record, which still tells its status. Past this line
  // result holds a value, and the code below dereferences it on that basis.
  if (wantsRecord(app) || !result) return renderWithDefault(app, run, "json", context);
  bool terminal = app.IO.IsStdoutTTY();
  palette colors = paletteFor(app.IO);
  std::ostream& out = *app.IO.Out;
  out << fmt::format("{} {} {}\n", colors.Green("✓"), shownOn(terminal, result->GetType()),
                     colors.Dimf("({}% confidence)", confidencePercent(result->GetConfidence())));
  if (const auto& insights = result->GetInsights()) {
    for (const korvel::Insight& insight : *insights) {
      // Insights of other types are skipped, as are empty ones, which would leave a heading with
      // nothing under it. Each one that remains gets its own heading.
      if (insight.Type() != "reasoning" || insight.GetContent().empty()) continue;
      out << "\nReasoning:\n" << shownOn(terminal, insight.GetContent()) << '\n';
    }
  }
  return output::checkStream(out);
}

korvel::Result<void> renderSplitResult(const App& app, const korvel::SplitRun& run, const korvel::Context& context) {
  // An explicit table format leads to the same segment table as no format at all. A format that
  // does not parse leaves this false and goes on to renderWithDefault with the rest.
  bool table = false;
  if (!app.Format.empty()) {
    auto format = output::ParseFormat(app.Format);
    table = format && *format == output::Format::Table;
  }
  if (!table && wantsRecord(app)) return renderWithDefault(app, run, "json", context);
  const auto& result = run.GetOutput();
  std::ostream& out = *app.IO.Out;
  // No output, no list and an empty list all read the same to the user. The tests must stay in
  // this order, because each one makes the next dereference valid.
  if (!result || !result->GetSplits() || result->GetSplits()->empty()) {
    out << "No segments returned.\n";
    return output::checkStream(out);
  }
  bool terminal = app.IO.IsStdoutTTY();
  std::vector<output::TableRow> rows;
  for (const korvel::SplitOutputSplitsItem& split : *result->GetSplits()) {
    rows.push_back({pageRange(split.GetStartPage(), split.GetEndPage()), shownOn(terminal, split.GetType()),
                    shownOn(terminal, split.GetIdentifier())});
  }
  return output::RenderTable(out, {"pages", "type", "identifier"}, rows);
}

// ---- parse --------------------------------------------------------------------------

std::string concatChunks(const korvel::ParseRun& run) {
  // A Markdown rule with blank lines around it; without the blank line above, the dashes would
  // turn the last line of the previous chunk into a heading.
  static constexpr std::string_view kSeparator = "\n\n---\n\n";
  const auto& output = run.GetOutput();
  if (!output || !output->GetChunks()) return {};
  const auto& chunks = *output->GetChunks();
  std::size_t size = 0;
  // Adds a separator for each chunk although one fewer is written, so the reserve is 7 bytes over.
  // For three chunks it counts three separators and the loop writes two.
  for (const korvel::Chunk& chunk : chunks) size += chunk.GetContent().size() + kSeparator.size();
  std::string text;
  text.reserve(size);
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    // Placed before each chunk but the first, so a single chunk comes out unchanged and the text
    // does not end in a rule.
    if (i > 0) text += kSeparator;
    text += chunks[i].GetContent();
  }
  return text;
}

Result<void> renderMarkdown(const App& app, const korvel::ParseRun& run) {
  std::string text = concatChunks(run);
  // Nothing to show counts as success and writes nothing, not even a newline. presentRun catches
  // the run that holds only a link before it gets here.
  if (text.empty()) return {};
  std::ostream& out = *app.IO.Out;
  // Styling needs both a terminal and colour. The other two branches cover a terminal without
  // colour and anything that is not a terminal.
  if (app.IO.IsStdoutTTY() && app.IO.ColorEnabled()) {
    markdown::Options style{.Width = app.IO.stdoutColumns,
                            .Style = markdown::BackgroundFromColorFGBG(app.LookupEnv("COLORFGBG"))};
    auto rendered = markdown::Render(text, style);
    // Rendering finishes before anything is written, so a failure leaves no partial document on
    // the output.
    if (!rendered) return korvel::Fail(korvel::Error::Prefix("render markdown", rendered.error()));
    out << *rendered;
  } else if (app.IO.IsStdoutTTY()) {
    // Without colour a terminal still gets no control of the document.
    std::string clean = iostreams::SanitizeForTerminal(text);
    out << clean;
    if (!clean.ends_with('\n')) out << '\n';
  } else {
    // The document's own bytes: a pipe gets exactly what the service sent.
    out << text;
    // A newline is added only when the text lacks one, so the output ends with a complete line and
    // a document that already has one gains no blank line.
    if (!text.ends_with('\n')) out << '\n';
  }
  return output::checkStream(out);
}

Result<void> renderParseResult(const App& app, const korvel::ParseRun& run, const std::string& target,
                               const korvel::Context& context) {
  // The filter is dealt with first because it needs structured data: with markdown it is refused,
  // and otherwise the record is filtered whatever the target is.
  if (!app.JQ.empty()) {
    if (isMarkdownMode(app)) return korvel::Fail(jqWithMarkdownRefusal());
    return renderWithDefault(app, run, "json", context);
  }
  // The markdown view needs the markdown target as well as a fitting format. With another target,
  // even an explicit markdown format goes on to renderWithDefault.
  if ((app.Format.empty() || isMarkdownMode(app)) && target == "markdown") return renderMarkdown(app, run);
  return renderWithDefault(app, run, "json", context);
}

// ---- edit ---------------------------------------------------------------------------

Result<void> renderEditResult(const App& app, const korvel::EditRun& run, const korvel::Context& context) {
  // Runs before the choice between record and view, so a script asking for JSON is warned too. The
  // warning goes to standard error and leaves the record on standard output intact.
  maybeWarnEmptyEditOutput(app, run);
  if (wantsRecord(app)) return renderWithDefault(app, run, "json", context);
  std::ostream& out = *app.IO.Out;
  const bool terminal = app.IO.IsStdoutTTY();
  const std::string status = run.GetStatus().String();
  out << fmt::format("{} {} ({})\n", statusIcon(app.IO.ColorEnabled(), status), shownOn(terminal, run.GetID()),
                     shownOn(terminal, status));
  const auto& message = run.GetFailureMessage();
  // Only a FAILED run with a message ends here, with the reason in place of the file lines.
  // Without a message it falls through to the file check.
  if (status == "FAILED" && message && !message->empty()) {
    out << fmt::format("  {}\n", shownOn(terminal, *message));
    return output::checkStream(out);
  }
  // The emptiness test comes before the ID is cleaned for display. When there is no file, the
  // status line stands alone on standard output.
  if (std::string file_id = korvelx::EditedFileID(run); !file_id.empty()) {
    file_id = shownOn(terminal, file_id);
    out << fmt::format("  Filled PDF: {}\n", file_id);
    out << fmt::format("  {}\n",
                       paletteFor(app.IO).Dimf("Download:   korvel files download {} -O filled.pdf", file_id));
  }
  return output::checkStream(out);
}

// ---- workflow -----------------------------------------------------------------------

Result<void> renderWorkflowResult(const App& app, const korvel::WorkflowRun& run, const korvel::Context& context) {
  if (wantsRecord(app)) return renderWithDefault(app, run, "json", context);
  return renderWorkflowTTY(app, run);
}

// ---- batches ------------------------------------------------------------------------

Result<void> renderBatchSubmitted(const App& app, const korvel::BatchRun& batch, const korvel::Context& context) {
  if (wantsRecord(app)) return renderWithDefault(app, batch, "json", context);
  auto shown = [terminal = app.IO.IsStdoutTTY()](std::string_view text) { return shownOn(terminal, text); };
  palette colors = paletteFor(app.IO);
  const std::string status = batch.GetStatus().String();
  const std::string id = shown(batch.GetID());
  std::ostream& out = *app.IO.Out;
  // The count is the one the service reports for the batch, unlike the workflow batch view below,
  // which is handed its number by the caller.
  out << fmt::format("{} {} ({}, {} run{})\n", statusIcon(app.IO.ColorEnabled(), status), id, shown(status),
                     batch.GetRunCount(), pluralize(batch.GetRunCount()));
  out << fmt::format("  {}\n", colors.Dimf("Watch:   korvel batches watch {}", id));
  out << fmt::format("  {}\n", colors.Dimf("Results: korvel runs list --type <type> --batch {}", id));
  return output::checkStream(out);
}

Result<void> renderWorkflowBatchSubmitted(const App& app, const korvel::WorkflowRunsCreateBatchResponse& batch,
                                          std::size_t inputs, const korvel::Context& context) {
  if (wantsRecord(app)) return renderWithDefault(app, batch, "json", context);
  palette colors = paletteFor(app.IO);
  const std::string id = shownOn(app.IO.IsStdoutTTY(), batch.GetBatchID());
  // The number of inputs comes from the caller, and the response supplies only the batch ID. The
  // cast gives pluralize the signed type it is also passed elsewhere.
  const auto count = static_cast<std::int64_t>(inputs);
  std::ostream& out = *app.IO.Out;
  // No status is read from this response, so the icon is fixed instead of coming from statusIcon.
  out << fmt::format("{} {} ({} run{} submitted)\n", colors.Cyan("⋯"), id, count, pluralize(count));
  out << fmt::format("  {}\n", colors.Dimf("Track:   korvel runs list --type workflow --batch {} --all", id));
  out << fmt::format("  {}\n", colors.Dim("Note:    workflow batches do not support 'korvel batches watch'; use the "
                                          "list command above"));
  return output::checkStream(out);
}

// ---- The view of each kind -----------------------------------------------------------

Result<void> presentRun(const App& app, const korvel::ExtractRun& run, const korvel::Context& context) {
  // Extract runs have no view of their own: the record is printed whether or not a format was
  // given.
  return renderWithDefault(app, run, "json", context);
}

Result<void> presentRun(const App& app, const korvel::ClassifyRun& run, const korvel::Context& context) {
  return renderClassifyResult(app, run, context);
}

Result<void> presentRun(const App& app, const korvel::SplitRun& run, const korvel::Context& context) {
  return renderSplitResult(app, run, context);
}

Result<void> presentRun(const App& app, const korvel::ParseRun& run, const korvel::Context& context) {
  // A run fetched with --response-type url holds a link instead of chunks:
  // the markdown view would print nothing, so the record shows the link.
  const auto& result = run.GetOutput();
  // Tests the output, then the list, then its length, so a missing output or list is not
  // dereferenced and an empty list counts as no chunks.
  bool has_chunks = result && result->GetChunks() && !result->GetChunks()->empty();
  // Applies only when the user chose neither a format nor a filter; otherwise renderParseResult
  // decides. A run holding both a link and chunks still gets the markdown view.
  if (!wantsRecord(app) && run.GetOutputURL() && !has_chunks) {
    return renderWithDefault(app, run, "json", context);
  }
  // Passes "markdown" as the target because a run fetched by ID comes without one; this is what
  // makes markdown the default view here.
  return renderParseResult(app, run, "markdown", context);
}

Result<void> presentRun(const App& app, const korvel::WorkflowRun& run, const korvel::Context& context) {
  return renderWorkflowResult(app, run, context);
}

Result<void> presentRun(const App& app, const korvel::EditRun& run, const korvel::Context& context) {
  return renderEditResult(app, run, context);
}

}  // namespace cli
