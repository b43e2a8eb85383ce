#pragma once
// The options of `korvel parse`, which `parse batch` shares, and the parse
// configuration built from their flags.

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "internal/cmdtree/duration.hpp"
#include "internal/cmdtree/flags.hpp"
#include "sdk/context.hpp"
#include "sdk/error.hpp"
#include "sdk/parse_config.hpp"
#include "sdk/value.hpp"

namespace cli {

// The options of `korvel parse`, whose configuration flags `parse batch` shares.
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

// The target, engine, chunking and option flags of `parse` and `parse batch`;
// the flags with fixed values complete to the values their parsers take.
void addParseConfigFlags(cmdtree::FlagSet& flags, parseOptions& options);

// The parse configuration of the target, engine, chunking and option flags;
// the first bad value is the error. Reads the option sources (files or
// standard input) but sends nothing.
korvel::Result<korvel::ParseConfig> buildParseConfig(const korvel::Context& context, const parseOptions& options,
                                                     std::istream* in = nullptr);
// What --chunk-strategy takes, in the order its refusal names them: a
// chunking type, or "none", which leaves chunking to the service.
const std::vector<std::string>& chunkStrategyValues();
// Empty, "page", "document" or "section"; anything else is an error.
korvel::Result<void> validateParseChunkStrategy(const std::string& value);

}  // namespace cli
