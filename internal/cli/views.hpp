#pragma once
// The human views of runs and batches, shared by the commands that start them
// and those that pick them up by ID (`runs get`, `runs watch`, `batches
// watch`). A view prints the record instead when --output or --jq asks for
// it; the runner has checked beforehand that the mode is one the view has.

#include <cstdint>
#include <string>

#include "internal/cli/app.hpp"
#include "sdk/context.hpp"
#include "sdk/error.hpp"

// The records, in sdk/runs.hpp, sdk/parse_runs.hpp and sdk/workflow_runs.hpp, which a caller has
// already: it holds the run it prints.
namespace korvel {
struct BatchRun;
struct ClassifyRun;
struct EditRun;
struct ExtractRun;
struct ParseRun;
struct SplitRun;
struct WorkflowRun;
struct WorkflowRunsCreateBatchResponse;
}  // namespace korvel

namespace cli {

// The view of a kind's run, as its starting command prints a finished run:
// extract runs as records, the classification, the segment table, the
// markdown of a parse (the record when the run holds a link instead of
// chunks), the workflow's step table, the edit summary.
korvel::Result<void> presentRun(const App& app, const korvel::ExtractRun& run,
                                const korvel::Context& context = korvel::Context::Background());
korvel::Result<void> presentRun(const App& app, const korvel::ClassifyRun& run,
                                const korvel::Context& context = korvel::Context::Background());
korvel::Result<void> presentRun(const App& app, const korvel::SplitRun& run,
                                const korvel::Context& context = korvel::Context::Background());
korvel::Result<void> presentRun(const App& app, const korvel::ParseRun& run,
                                const korvel::Context& context = korvel::Context::Background());
korvel::Result<void> presentRun(const App& app, const korvel::WorkflowRun& run,
                                const korvel::Context& context = korvel::Context::Background());
korvel::Result<void> presentRun(const App& app, const korvel::EditRun& run,
                                const korvel::Context& context = korvel::Context::Background());

// The classification ("✓ invoice (93% confidence)" and its reasoning), or the
// run in --output / --jq when either is given or the run has no output.
korvel::Result<void> renderClassifyResult(const App& app, const korvel::ClassifyRun& run,
                                          const korvel::Context& context = korvel::Context::Background());
// The segment table (PAGES, TYPE, IDENTIFIER), or the run in --output / --jq.
korvel::Result<void> renderSplitResult(const App& app, const korvel::SplitRun& run,
                                       const korvel::Context& context = korvel::Context::Background());
// "3" when start equals end, else "1-4".
std::string pageRange(std::int64_t start, std::int64_t end);
// A confidence between 0 and 1 as a whole percentage, rounded half up
// (0.925 gives "93").
std::string confidencePercent(double confidence);

// A finished parse run: the markdown view when the target is "markdown" and no
// other mode or filter is asked for, else the run as a record.
korvel::Result<void> renderParseResult(const App& app, const korvel::ParseRun& run, const std::string& target,
                                       const korvel::Context& context = korvel::Context::Background());
// The joined chunks, styled on a colour terminal and raw otherwise.
korvel::Result<void> renderMarkdown(const App& app, const korvel::ParseRun& run);
// The contents of the run's chunks in order, a "---" line between blank lines
// between each two; empty without output.
std::string concatChunks(const korvel::ParseRun& run);

// The warning for a PROCESSED run without a filled PDF (on standard error, in
// every mode), then the run through --output and --jq when either is given,
// else the summary lines.
korvel::Result<void> renderEditResult(const App& app, const korvel::EditRun& run,
                                      const korvel::Context& context = korvel::Context::Background());

// The run through --output and --jq when either is given, else the human view
// with its step table (in a pipe too).
korvel::Result<void> renderWorkflowResult(const App& app, const korvel::WorkflowRun& run,
                                          const korvel::Context& context = korvel::Context::Background());

// A submitted or finished batch: with --output or --jq the record (JSON by
// default), else the status line with the commands that follow it.
korvel::Result<void> renderBatchSubmitted(const App& app, const korvel::BatchRun& batch,
                                          const korvel::Context& context = korvel::Context::Background());
korvel::Result<void> renderWorkflowBatchSubmitted(const App& app, const korvel::WorkflowRunsCreateBatchResponse& batch,
                                                  std::size_t inputs,
                                                  const korvel::Context& context = korvel::Context::Background());

}  // namespace cli
