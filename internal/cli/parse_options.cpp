#include "internal/cli/parse_options.hpp"

#include <fmt/format.h>

#include "internal/cli/json_sources.hpp"
#include "sdk/text.hpp"

namespace cli {

using korvel::Result;

Result<void> validateParseChunkStrategy(const std::string& value) {
  if (value.empty() || value == "page" || value == "document" || value == "section") return {};
  return korvel::Fail(
      fmt::format("unknown --chunk-strategy {} (want page|document|section|none)", korvel::Quote(value)));
}

Result<korvel::ParseConfig> buildParseConfig(const korvel::Context& context, const parseOptions& options,
                                             std::istream* in) {
  korvel::ParseConfig config;
  if (!options.Target.empty()) {
    auto target = korvel::NewParseConfigTargetFromString(options.Target);
    if (!target) return korvel::Fail(korvel::Error::Prefix("--target", target.error()));
    config.SetTarget(*target);
  }
  if (!options.Engine.empty()) {
    auto engine = korvel::NewParseConfigEngineFromString(options.Engine);
    if (!engine) return korvel::Fail(korvel::Error::Prefix("--engine", engine.error()));
    config.SetEngine(*engine);
  }
  if (!options.EngineVersion.empty()) config.SetEngineVersion(options.EngineVersion);

  std::string strategy = options.ChunkStrategy;
  bool sized = options.ChunkMinChars > 0 || options.ChunkMaxChars > 0;
  if (strategy == "none") {
    if (sized) return korvel::Fail("--chunk-min-chars/--chunk-max-chars cannot be used with --chunk-strategy none");
    strategy.clear();
  }
  KORVEL_TRY(validateParseChunkStrategy(strategy));
  if (strategy == "section" && options.Target == "spatial") {
    return korvel::Fail("--chunk-strategy section is not supported with --target spatial");
  }
  if (!strategy.empty() || sized) {
    korvel::ParseConfigChunkingStrategy chunking;
    if (!strategy.empty()) {
      auto type = korvel::NewParseConfigChunkingStrategyTypeFromString(strategy);
      if (!type) return korvel::Fail(korvel::Error::Prefix("--chunk-strategy", type.error()));
      chunking.SetType(*type);
    }
    if (sized) {
      korvel::ParseConfigChunkingStrategyOptions sizes;
      if (options.ChunkMinChars > 0) sizes.SetMinCharacters(options.ChunkMinChars);
      if (options.ChunkMaxChars > 0) sizes.SetMaxCharacters(options.ChunkMaxChars);
      chunking.SetOptions(sizes);
    }
    config.SetChunkingStrategy(chunking);
  }
  if (!options.BlockOptions.empty()) {
    korvel::ParseConfigBlockOptions block_options;
    KORVEL_TRY(readJSONInto(context, options.BlockOptions, "--block-options", block_options, in));
    config.SetBlockOptions(block_options);
  }
  if (!options.AdvancedOptions.empty()) {
    korvel::ParseConfigAdvancedOptions advanced_options;
    KORVEL_TRY(readJSONInto(context, options.AdvancedOptions, "--advanced-options", advanced_options, in));
    config.SetAdvancedOptions(advanced_options);
  }
  return config;
}

}  // namespace cli
