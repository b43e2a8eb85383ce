#pragma once
// Configurations of the older processor API: a classifier sorts documents
// into categories, an extractor pulls named fields, a splitter cuts a file
// into typed documents. Each travels in a configuration union that names its
// kind in the member `type`. Every enumeration is free text of the service.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sdk/extract_parts.hpp"
#include "sdk/internal/record.hpp"
#include "sdk/parse_config.hpp"
#include "sdk/value.hpp"

// A records topic of KORVEL_RECORD_TOPICS (sdk/CMakeLists.txt): its field tables are compiled once.
#define KORVEL_TOPIC legacy_config
// Members are written in declaration order, date-times among them.
#define KORVEL_MEMBER_ORDER declared

namespace korvel {

KORVEL_ENUM(LegacyProcessorType);
KORVEL_ENUM(LegacyClassificationAdvancedOptionsContext);
KORVEL_ENUM(LegacyClassificationConfigBaseProcessor);
KORVEL_ENUM(LegacyExtractChunkingOptionsChunkingStrategy);
KORVEL_ENUM(LegacyExtractChunkingOptionsChunkSelectionStrategy);
KORVEL_ENUM(LegacyExtractionAdvancedOptionsArrayCitationStrategy);
KORVEL_ENUM(LegacyExtractionAdvancedOptionsExcelSheetSelectionStrategy);
KORVEL_ENUM(LegacyExtractionConfigBaseProcessor);
KORVEL_ENUM(LegacyExtractionFieldType);
KORVEL_ENUM(LegacySplitterAdvancedOptionsSplitMethod);
KORVEL_ENUM(LegacySplitterConfigBaseProcessor);

// One category of a classifier, or one document type of a splitter; a
// classifier's output names the chosen one by its id and type.
KORVEL_RECORD(LegacyClassification, (none), (ID, "id", required, std::string), (Type, "type", required, std::string),
              (Description, "description", required, std::string));

KORVEL_RECORD(LegacyClassificationAdvancedOptions, (none),
              (Context, "context", optional, std::optional<LegacyClassificationAdvancedOptionsContext>),
              (AdvancedMultimodalEnabled, "advancedMultimodalEnabled", optional, std::optional<bool>),
              (FixedPageLimit, "fixedPageLimit", optional, std::optional<std::int64_t>),
              (PageRanges, "pageRanges", optional_keep_empty, std::optional<std::vector<PageRangesItem>>));

KORVEL_RECORD(LegacyClassificationConfig, (none),
              (BaseProcessor, "baseProcessor", optional, std::optional<LegacyClassificationConfigBaseProcessor>),
              (BaseVersion, "baseVersion", optional, std::optional<std::string>),
              (Classifications, "classifications", required, std::optional<std::vector<LegacyClassification>>),
              (ClassificationRules, "classificationRules", optional, std::optional<std::string>),
              (AdvancedOptions, "advancedOptions", optional, std::optional<LegacyClassificationAdvancedOptions>),
              (Parser, "parser", optional, std::optional<ParseConfig>));

// One field to extract; nested fields follow under schema, to any depth.
KORVEL_RECORD(LegacyExtractionField, (none), (ID, "id", required, std::string), (Name, "name", required, std::string),
              (Type, "type", required, LegacyExtractionFieldType), (Description, "description", required, std::string),
              (Schema, "schema", optional, std::vector<LegacyExtractionField>),
              (Enum, "enum", optional, std::vector<korvel::Enum>));

KORVEL_RECORD(LegacyExtractionAdvancedOptionsReviewAgent, (none), (Enabled, "enabled", optional, std::optional<bool>));

KORVEL_RECORD(LegacyExtractChunkingOptions, (none),
              (ChunkingStrategy, "chunkingStrategy", optional,
               std::optional<LegacyExtractChunkingOptionsChunkingStrategy>),
              (PageChunkSize, "pageChunkSize", optional, std::optional<std::int64_t>),
              (ChunkSelectionStrategy, "chunkSelectionStrategy", optional,
               std::optional<LegacyExtractChunkingOptionsChunkSelectionStrategy>),
              (CustomSemanticChunkingRules, "customSemanticChunkingRules", optional, std::optional<std::string>));

KORVEL_RECORD(LegacyExtractionAdvancedOptions, (none),
              (DocumentKind, "documentKind", optional, std::optional<std::string>),
              (KeyDefinitions, "keyDefinitions", optional, std::optional<std::string>),
              (ModelReasoningInsightsEnabled, "modelReasoningInsightsEnabled", optional, std::optional<bool>),
              (AdvancedMultimodalEnabled, "advancedMultimodalEnabled", optional, std::optional<bool>),
              (CitationsEnabled, "citationsEnabled", optional, std::optional<bool>),
              (ArrayCitationStrategy, "arrayCitationStrategy", optional,
               std::optional<LegacyExtractionAdvancedOptionsArrayCitationStrategy>),
              (AdvancedFigureParsingEnabled, "advancedFigureParsingEnabled", optional, std::optional<bool>),
              (ReviewAgent, "reviewAgent", optional, std::optional<LegacyExtractionAdvancedOptionsReviewAgent>),
              (ArrayStrategy, "arrayStrategy", optional, std::optional<korvel::ArrayStrategy>),
              (ChunkingOptions, "chunkingOptions", optional, std::optional<LegacyExtractChunkingOptions>),
              (ExcelSheetRanges, "excelSheetRanges", optional, std::vector<ExcelSheetRange>),
              (ExcelSheetSelectionStrategy, "excelSheetSelectionStrategy", optional,
               std::optional<LegacyExtractionAdvancedOptionsExcelSheetSelectionStrategy>),
              (FixedPageLimit, "fixedPageLimit", optional, std::optional<std::int64_t>),
              (PageRanges, "pageRanges", optional_keep_empty, std::optional<std::vector<PageRangesItem>>));

// The record carries both a free schema object and a field list; the service
// alone relates them.
KORVEL_RECORD(LegacyExtractionConfig, (none),
              (BaseProcessor, "baseProcessor", optional, std::optional<LegacyExtractionConfigBaseProcessor>),
              (BaseVersion, "baseVersion", optional, std::optional<std::string>),
              (ExtractionRules, "extractionRules", optional, std::optional<std::string>),
              (Schema, "schema", optional_keep_empty, std::optional<ValueMap>),
              (Fields, "fields", optional, std::vector<LegacyExtractionField>),
              (AdvancedOptions, "advancedOptions", optional, std::optional<LegacyExtractionAdvancedOptions>),
              (Parser, "parser", optional, std::optional<ParseConfig>));

KORVEL_RECORD(LegacySplitterAdvancedOptions, (none),
              (SplitIdentifierRules, "splitIdentifierRules", optional, std::optional<std::string>),
              (SplitMethod, "splitMethod", optional, std::optional<LegacySplitterAdvancedOptionsSplitMethod>),
              (SplitExcelDocumentsBySheetEnabled, "splitExcelDocumentsBySheetEnabled", optional, std::optional<bool>),
              (FixedPageLimit, "fixedPageLimit", optional, std::optional<std::int64_t>),
              (PageRanges, "pageRanges", optional_keep_empty, std::optional<std::vector<PageRangesItem>>));

KORVEL_RECORD(LegacySplitterConfig, (none),
              (BaseProcessor, "baseProcessor", optional, std::optional<LegacySplitterConfigBaseProcessor>),
              (BaseVersion, "baseVersion", optional, std::optional<std::string>),
              (SplitClassifications, "splitClassifications", required,
               std::optional<std::vector<LegacyClassification>>),
              (SplitRules, "splitRules", optional, std::optional<std::string>),
              (AdvancedOptions, "advancedOptions", optional, std::optional<LegacySplitterAdvancedOptions>),
              (Parser, "parser", optional, std::optional<ParseConfig>));

// A configuration with its kind in `type`. The six places a configuration
// travels each have a union of their own; they differ only in their names.
#define KORVEL_LEGACY_CONFIG_UNION_(Name)                                                       \
  KORVEL_TAGGED_UNION(Name, (Type, "type"), (Classify, "CLASSIFY", LegacyClassificationConfig), \
                      (Extract, "EXTRACT", LegacyExtractionConfig), (Splitter, "SPLITTER", LegacySplitterConfig))

KORVEL_LEGACY_CONFIG_UNION_(ProcessorCreateRequestConfig);
KORVEL_LEGACY_CONFIG_UNION_(ProcessorUpdateRequestConfig);
KORVEL_LEGACY_CONFIG_UNION_(ProcessorVersionCreateRequestConfig);
KORVEL_LEGACY_CONFIG_UNION_(LegacyProcessorVersionConfig);
KORVEL_LEGACY_CONFIG_UNION_(ProcessorRunCreateRequestConfig);
KORVEL_LEGACY_CONFIG_UNION_(LegacyProcessorRunConfig);

#undef KORVEL_LEGACY_CONFIG_UNION_

}  // namespace korvel

#undef KORVEL_TOPIC
#undef KORVEL_MEMBER_ORDER
