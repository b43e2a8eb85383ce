#pragma once
// The processor commands: `korvel extract`, `korvel classify` and `korvel
// split`, which send one document through a saved extractor, classifier or
// splitter (or an inline configuration), wait for the run and print it. The
// waits and the two result views also serve the commands that pick up a run
// by its ID; the configuration field lists also serve the processor resource
// commands' request-body help.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "internal/cli/app.hpp"
#include "internal/cli/doc.hpp"
#include "sdk/context.hpp"
#include "sdk/error.hpp"
#include "sdk/runs.hpp"

namespace cli {

CommandDoc newExtractDoc(App& app);
CommandDoc newClassifyDoc(App& app);
CommandDoc newSplitDoc(App& app);

// One entry per configuration key of an inline --config, as the help prints them.
extern const std::string extractConfigFields;
extern const std::string classifyConfigFields;
extern const std::string splitConfigFields;
// The head line, a blank line and the list.
std::string actionConfigDoc(std::string_view list);

// Polls the run with the short profile's growth until its status is final,
// the timeout (0 or less: none) passes or the context ends; `update` sees
// every fetched record.
using Nanoseconds = std::chrono::nanoseconds;
korvel::Result<korvel::ExtractRun> waitForExtractRun(const korvel::Context& context,
                                                     const korvel::client::Client& client, const std::string& run_id,
                                                     Nanoseconds interval, Nanoseconds max_interval,
                                                     Nanoseconds timeout,
                                                     const std::function<void(const korvel::ExtractRun&)>& update);
korvel::Result<korvel::ClassifyRun> waitForClassifyRun(const korvel::Context& context,
                                                       const korvel::client::Client& client,
                                                       const std::string& run_id, Nanoseconds interval,
                                                       Nanoseconds max_interval, Nanoseconds timeout,
                                                       const std::function<void(const korvel::ClassifyRun&)>& update);
korvel::Result<korvel::SplitRun> waitForSplitRun(const korvel::Context& context, const korvel::client::Client& client,
                                                 const std::string& run_id, Nanoseconds interval,
                                                 Nanoseconds max_interval, Nanoseconds timeout,
                                                 const std::function<void(const korvel::SplitRun&)>& update);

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

}  // namespace cli
