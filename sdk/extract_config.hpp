#pragma once
// The extract configuration: the current form with a JSON Schema document,
// the per-run patch of a saved extractor, the older form with a list of field
// definitions, and the union of the two forms that the service returns. The
// schema passes through whole; the service alone judges its rules.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sdk/extract_parts.hpp"
#include "sdk/internal/record.hpp"
#include "sdk/parse_config.hpp"
#include "sdk/value.hpp"

// A records topic of KORVEL_RECORD_TOPICS (sdk/CMakeLists.txt): its field tables are compiled once.
#define KORVEL_TOPIC extract_config

namespace korvel {

KORVEL_ENUM(ExtractBaseProcessor);
KORVEL_ENUM(ExtractConfigLegacyBaseProcessor);
KORVEL_ENUM(ExtractAdvancedOptionsCitationMode);
KORVEL_ENUM(ExtractAdvancedOptionsArrayCitationStrategy);
KORVEL_ENUM(ExtractChunkingOptionsChunkingStrategy);
KORVEL_ENUM(ExtractChunkingOptionsChunkSelectionStrategy);
KORVEL_ENUM(ExtractAdvancedOptionsExcelSheetSelectionStrategy);

KORVEL_RECORD(ExtractAdvancedOptionsReviewAgent, (none), (Enabled, "enabled", optional, std::optional<bool>));

KORVEL_RECORD(ExtractChunkingOptions, (none),
              (ChunkingStrategy, "chunkingStrategy", optional, std::optional<ExtractChunkingOptionsChunkingStrategy>),
              (PageChunkSize, "pageChunkSize", optional, std::optional<std::int64_t>),
              (ChunkSelectionStrategy, "chunkSelectionStrategy", optional,
               std::optional<ExtractChunkingOptionsChunkSelectionStrategy>),
              (CustomSemanticChunkingRules, "customSemanticChunkingRules", optional, std::optional<std::string>));

KORVEL_RECORD(ExtractAdvancedOptions, (none),
              (ModelReasoningInsightsEnabled, "modelReasoningInsightsEnabled", optional, std::optional<bool>),
              (AdvancedMultimodalEnabled, "advancedMultimodalEnabled", optional, std::optional<bool>),
              (CitationsEnabled, "citationsEnabled", optional, std::optional<bool>),
              (CitationMode, "citationMode", optional, std::optional<ExtractAdvancedOptionsCitationMode>),
              (ArrayCitationStrategy, "arrayCitationStrategy", optional,
               std::optional<ExtractAdvancedOptionsArrayCitationStrategy>),
              (ArrayStrategy, "arrayStrategy", optional, std::optional<korvel::ArrayStrategy>),
              (ChunkingOptions, "chunkingOptions", optional, std::optional<ExtractChunkingOptions>),
              (ExcelSheetRanges, "excelSheetRanges", optional, std::vector<ExcelSheetRange>),
              (ExcelSheetSelectionStrategy, "excelSheetSelectionStrategy", optional,
               std::optional<ExtractAdvancedOptionsExcelSheetSelectionStrategy>),
              (PageRanges, "pageRanges", optional_keep_empty, std::optional<std::vector<PageRangesItem>>),
              (ReviewAgent, "reviewAgent", optional, std::optional<ExtractAdvancedOptionsReviewAgent>),
              (CurrentDateEnabled, "currentDateEnabled", optional, std::optional<bool>));

// The configuration that callers send; schema is written as null when unset.
KORVEL_RECORD(ExtractConfigJSON, (none),
              (BaseProcessor, "baseProcessor", optional, std::optional<ExtractBaseProcessor>),
              (BaseVersion, "baseVersion", optional, std::optional<std::string>),
              (ExtractionRules, "extractionRules", optional, std::optional<std::string>),
              (Schema, "schema", required, std::optional<ValueMap>),
              (AdvancedOptions, "advancedOptions", optional, std::optional<ExtractAdvancedOptions>),
              (ParseConfig, "parseConfig", optional, std::optional<korvel::ParseConfig>));

// A per-run patch merged by the service onto a saved extractor's configuration:
// only what is set travels, an empty schema included.
KORVEL_RECORD(ExtractOverrideConfigJSON, (none),
              (BaseProcessor, "baseProcessor", optional, std::optional<ExtractBaseProcessor>),
              (BaseVersion, "baseVersion", optional, std::optional<std::string>),
              (ExtractionRules, "extractionRules", optional, std::optional<std::string>),
              (Schema, "schema", optional_keep_empty, std::optional<ValueMap>),
              (AdvancedOptions, "advancedOptions", optional, std::optional<ExtractAdvancedOptions>),
              (ParseConfig, "parseConfig", optional, std::optional<korvel::ParseConfig>));

KORVEL_RECORD(ExtractConfigLegacy, (none),
              (BaseProcessor, "baseProcessor", optional, std::optional<ExtractConfigLegacyBaseProcessor>),
              (BaseVersion, "baseVersion", optional, std::optional<std::string>),
              (ExtractionRules, "extractionRules", optional, std::optional<std::string>),
              (Fields, "fields", required, std::optional<std::vector<ExtractionField>>),
              (AdvancedOptions, "advancedOptions", optional, std::optional<ExtractAdvancedOptions>),
              (ParseConfig, "parseConfig", optional, std::optional<korvel::ParseConfig>));

// The configuration as the service reports it, in either form.
KORVEL_UNION(ExtractConfig, (ExtractConfigJSON, keys("schema"), ExtractConfigJSON),
             (ExtractConfigLegacy, keys("fields"), ExtractConfigLegacy));

}  // namespace korvel

#undef KORVEL_TOPIC
