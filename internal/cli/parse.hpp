#pragma once
// `korvel parse`, and what `parse batch`, `runs get` and `runs watch` reuse of
// it: the options record, the configuration built from its flags, the wait and
// the markdown view of a parse run.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "internal/cli/app.hpp"
#include "internal/cli/doc.hpp"
#include "sdk/client/client.hpp"
#include "sdk/context.hpp"
#include "sdk/error.hpp"
#include "sdk/value.hpp"

namespace cli {

struct parseOptions {
  std::string Input;
  std::string Target = "markdown";
  std::string Engine;
  std::string EngineVersion;
  std::string ChunkStrategy;
  std::int64_t ChunkMinChars = 0;
  std::int64_t ChunkMaxChars = 0;
  std::string BlockOptions;     // a JSON source, read by buildParseConfig
  std::string AdvancedOptions;  // a JSON source, read by buildParseConfig
  std::string Password;
  bool Wait = true;
  cmdtree::Duration Timeout = std::chrono::minutes(30);
  std::optional<korvel::ValueMap> Metadata;
};

CommandDoc newParseDoc(App& app);

korvel::Result<void> runParse(const korvel::Context& context, App& app, const parseOptions& options);

// The configuration of the target, engine, chunking and option flags; the
// first bad value is the error. Reads the option sources (files or standard
// input) but sends nothing.
korvel::Result<korvel::ParseConfig> buildParseConfig(const parseOptions& options, std::istream* in = nullptr);

// Empty, "page", "document" or "section"; anything else is an error.
korvel::Result<void> validateParseChunkStrategy(const std::string& value);

// Polls the run until its status is final; `on_update` sees every fetched run.
korvel::Result<korvel::ParseRun> waitForParseRun(const korvel::Context& context, const korvel::client::Client& client,
                                                 const std::string& run_id, std::chrono::nanoseconds interval,
                                                 std::chrono::nanoseconds max_interval, std::chrono::nanoseconds timeout,
                                                 const std::function<void(const korvel::ParseRun&)>& on_update = {});

// A finished run: the markdown view when the target is "markdown" and no other
// mode or filter is asked for, else the run as a record.
korvel::Result<void> renderParseResult(const App& app, const korvel::ParseRun& run, const std::string& target,
                                       const korvel::Context& context = korvel::Context::Background());

// The joined chunks, styled on a colour terminal and raw otherwise.
korvel::Result<void> renderMarkdown(const App& app, const korvel::ParseRun& run);

// The contents of the run's chunks in order, a "---" line between blank lines
// between each two; empty without output.
std::string concatChunks(const korvel::ParseRun& run);

}  // namespace cli
