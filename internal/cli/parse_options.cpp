/*
 * Turns the parse flags into the configuration sent with a run. addParseConfigFlags binds each
 * flag to a member of parseOptions, and after the command line is parsed buildParseConfig reads
 * those members, checks them and fills in only the fields that were asked for. What is left unset
 * is for the service to decide. The list of chunk strategies feeds both the shell completions and
 * the refusal text, so the two cannot drift apart.
 */
#include "internal/cli/parse_options.hpp"

#include <fmt/format.h>

#include "internal/cli/json_sources.hpp"
#include "internal/output/list.hpp"
#include "sdk/text.hpp"

namespace cli {

using korvel::Result;

const std::vector<std::string>& chunkStrategyValues() {
  static const std::vector<std::string> values = {"page", "document", "section", "none"};
  return values;
}

// "none" is in the list but refused here, because it is no chunking type; buildParseConfig clears
// it before calling. A value such as "pages" fails with page|document|section|none as the choices.
Result<void> validateParseChunkStrategy(const std::string& value) {
  const std::vector<std::string>& values = chunkStrategyValues();
  if (value.empty() || (value != "none" && korvel::Contains(values, value))) return {};
  return korvel::Fail(
      fmt::format("unknown --chunk-strategy {} (want {})", korvel::Quote(value), fmt::join(values, "|")));
}

// The flags keep pointers into options, so that object has to stay alive and in place until
// parsing is done.
void addParseConfigFlags(cmdtree::FlagSet& flags, parseOptions& options) {
  flags.String(&options.Target, "target", 0, "markdown", "Parse target: markdown or spatial")
      .WithCompletions(output::enumValues<korvel::ParseConfigTarget>());
  flags.String(&options.Engine, "engine", 0, "", "Engine: parse_performance or parse_light (default: server default)")
      .WithCompletions(output::enumValues<korvel::ParseConfigEngine>());
  flags.String(&options.EngineVersion, "engine-version", 0, "", "Engine version (e.g. latest, 1.0.1, 2.0.0-beta)");
  flags
      .String(&options.ChunkStrategy, "chunk-strategy", 0, "",
              "Chunking strategy: page|document|section (none omits chunkingStrategy)")
      .WithCompletions(chunkStrategyValues());
  flags.Int64(&options.ChunkMinChars, "chunk-min-chars", 0, 0, "Minimum characters per chunk (server default if 0)");
  flags.Int64(&options.ChunkMaxChars, "chunk-max-chars", 0, 0, "Maximum characters per chunk (server default if 0)");
  flags.String(&options.BlockOptions, "block-options", 0, "",
               "blockOptions for fine-grained block detection (figures/tables/text/barcodes/keyValue/formulas). "
               "Source: inline JSON, path, file:// URI, or '-' for stdin.");
  flags.String(&options.AdvancedOptions, "advanced-options", 0, "",
               "advancedOptions for parse tuning (returnOcr, pageRanges, etc.). Source: inline JSON, path, file:// "
               "URI, or '-' for stdin.");
}

Result<korvel::ParseConfig> buildParseConfig(const korvel::Context& context, const parseOptions& options,
                                             std::istream* in) {
  korvel::ParseConfig config;
  KORVEL_TRY(auto target, output::parseEnumFlag("--target", options.Target, korvel::NewParseConfigTargetFromString));
  if (target) config.SetTarget(*target);
  KORVEL_TRY(auto engine, output::parseEnumFlag("--engine", options.Engine, korvel::NewParseConfigEngineFromString));
  if (engine) config.SetEngine(*engine);
  if (!options.EngineVersion.empty()) config.SetEngineVersion(options.EngineVersion);

  std::string strategy = options.ChunkStrategy;
  // Zero and negative sizes both count as not given.
  bool sized = options.ChunkMinChars > 0 || options.ChunkMaxChars > 0;
  // "none" becomes an empty strategy, so no chunking object is built below. Sizes would force one
  // to be built, which is why the combination is refused.
  if (strategy == "none") {
    if (sized) return korvel::Fail("--chunk-min-chars/--chunk-max-chars cannot be used with --chunk-strategy none");
    strategy.clear();
  }
  KORVEL_TRY(validateParseChunkStrategy(strategy));
  if (strategy == "section" && options.Target == "spatial") {
    return korvel::Fail("--chunk-strategy section is not supported with --target spatial");
  }
  // A size alone is enough: --chunk-max-chars 4000 without a strategy sends a chunking object that
  // holds only the maximum, and leaves the minimum out.
  if (!strategy.empty() || sized) {
    korvel::ParseConfigChunkingStrategy chunking;
    KORVEL_TRY(auto type, output::parseEnumFlag("--chunk-strategy", strategy,
                                                korvel::NewParseConfigChunkingStrategyTypeFromString));
    if (type) chunking.SetType(*type);
    if (sized) {
      korvel::ParseConfigChunkingStrategyOptions sizes;
      if (options.ChunkMinChars > 0) sizes.SetMinCharacters(options.ChunkMinChars);
      if (options.ChunkMaxChars > 0) sizes.SetMaxCharacters(options.ChunkMaxChars);
      chunking.SetOptions(sizes);
    }
    config.SetChunkingStrategy(chunking);
  }
  // The JSON sources are read last, so a bad flag value is reported before any file or standard
  // input is touched.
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
