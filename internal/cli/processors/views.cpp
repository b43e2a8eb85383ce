// The waits for extract, classify and split runs, and the human views of a
// classification and of split segments.

#include <cmath>
#include <ostream>
#include <vector>

#include <fmt/format.h>

#include "internal/cli/palette.hpp"
#include "internal/cli/processors/processor_run.hpp"
#include "internal/cli/processors/processors.hpp"
#include "internal/output/output.hpp"

namespace cli {

// The three waits differ only in their types: each pairs a run type with its own retrieve request
// and the matching service of the client, and the three must be changed together. Intervals,
// timeout and `update` are handed on untouched, and the poll's result, error or run, is returned
// as it is.
korvel::Result<korvel::ExtractRun> waitForExtractRun(const korvel::Context& context,
                                                     const korvel::client::Client& client, const std::string& run_id,
                                                     Nanoseconds interval, Nanoseconds max_interval,
                                                     Nanoseconds timeout,
                                                     const std::function<void(const korvel::ExtractRun&)>& update) {
  return korvelx::PollRetrievedRun<korvel::ExtractRun, korvel::ExtractRunsRetrieveRequest>(
      context, client.ExtractRuns, run_id, interval, max_interval, timeout, update);
}

korvel::Result<korvel::ClassifyRun> waitForClassifyRun(const korvel::Context& context,
                                                       const korvel::client::Client& client,
                                                       const std::string& run_id, Nanoseconds interval,
                                                       Nanoseconds max_interval, Nanoseconds timeout,
                                                       const std::function<void(const korvel::ClassifyRun&)>& update) {
  return korvelx::PollRetrievedRun<korvel::ClassifyRun, korvel::ClassifyRunsRetrieveRequest>(
      context, client.ClassifyRuns, run_id, interval, max_interval, timeout, update);
}

korvel::Result<korvel::SplitRun> waitForSplitRun(const korvel::Context& context, const korvel::client::Client& client,
                                                 const std::string& run_id, Nanoseconds interval,
                                                 Nanoseconds max_interval, Nanoseconds timeout,
                                                 const std::function<void(const korvel::SplitRun&)>& update) {
  return korvelx::PollRetrievedRun<korvel::SplitRun, korvel::SplitRunsRetrieveRequest>(
      context, client.SplitRuns, run_id, interval, max_interval, timeout, update);
}

// A segment of one page shows a single number: 3 and 3 give "3", while 3 and 7 give "3-7". Both
// ends are printed as received.
std::string pageRange(std::int64_t start, std::int64_t end) {
  if (start == end) return fmt::format("{}", start);
  return fmt::format("{}-{}", start, end);
}

// Turns a fraction into a whole percentage without the sign: 0.875 becomes 87.5, then 88 after
// adding 0.5, and prints "88"; 0.874 becomes about 87.9 after the addition and is cut to "87".
std::string confidencePercent(double confidence) {
  // Half up, then the fraction cut off; computed in floating point so that
  // no value the service sends can overflow an integer.
  double percent = std::trunc(confidence * 100 + 0.5);
  // A slightly negative value such as -0.01 gives -0.5 after the addition, which trunc cuts to
  // negative zero. That compares equal to 0, so the assignment replaces it with positive zero and
  // the text is "0".
  if (percent == 0) percent = 0;  // no "-0"
  return fmt::format("{:.0f}", percent);
}

// Writes one line with the type and the confidence, then the reasoning if there is some. This view
// is only for a run with output and a user who asked for no particular format.
korvel::Result<void> renderClassifyResult(const App& app, const korvel::ClassifyRun& run,
                                          const korvel::Context& context) {
  const auto& result = run.GetOutput();
  // A format, a jq filter or a run without output goes to the general renderer with JSON as the
  // default. The last condition also guards every use of `result` below.
  if (!app.Format.empty() || !app.JQ.empty() || !result) return renderWithDefault(app, run, "json", context);
  bool terminal = app.IO.IsStdoutTTY();
  palette colors = paletteFor(app.IO);
  std::ostream& out = *app.IO.Out;
  out << fmt::format("{} {} {}\n", colors.Green("✓"), forStream(terminal, result->GetType()),
                     colors.Dimf("({}% confidence)", confidencePercent(result->GetConfidence())));
  // Insights are optional. Those of another type or without content are passed over, and each
  // remaining one gets its own "Reasoning:" heading.
  if (const auto& insights = result->GetInsights()) {
    for (const korvel::Insight& insight : *insights) {
      if (insight.Type() != "reasoning" || insight.GetContent().empty()) continue;
      out << "\nReasoning:\n" << forStream(terminal, insight.GetContent()) << '\n';
    }
  }
  return output::checkStream(out);
}

// Draws the table when nothing else was asked for or when the format is explicitly table; an
// explicit table is drawn even if a jq filter is set as well.
korvel::Result<void> renderSplitResult(const App& app, const korvel::SplitRun& run, const korvel::Context& context) {
  bool table = false;
  if (!app.Format.empty()) {
    auto format = output::ParseFormat(app.Format);
    // A format that does not parse leaves `table` false, and since app.Format is not empty the run
    // then goes to renderWithDefault. The result has to be tested before it is dereferenced.
    table = format && *format == output::Format::Table;
  }
  if (!table && (!app.Format.empty() || !app.JQ.empty())) return renderWithDefault(app, run, "json", context);
  const auto& result = run.GetOutput();
  std::ostream& out = *app.IO.Out;
  // Missing output, a missing list and an empty list all end in the same message and count as
  // success. The order matters, as each test relies on the one before it.
  if (!result || !result->GetSplits() || result->GetSplits()->empty()) {
    out << "No segments returned.\n";
    return output::checkStream(out);
  }
  bool terminal = app.IO.IsStdoutTTY();
  std::vector<output::Row> rows;
  // The rows are collected before anything is written, and RenderTable receives them all at once.
  // Each follows the column order of the header: pages, type, identifier.
  for (const korvel::SplitOutputSplitsItem& split : *result->GetSplits()) {
    rows.push_back({pageRange(split.GetStartPage(), split.GetEndPage()), forStream(terminal, split.GetType()),
                    forStream(terminal, split.GetIdentifier())});
  }
  return output::RenderTable(out, {"pages", "type", "identifier"}, rows);
}

}  // namespace cli
