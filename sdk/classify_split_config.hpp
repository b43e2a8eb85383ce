#pragma once
// Classify and split configurations: the complete forms that stand by
// themselves and the override forms that a run request attaches to its
// reference of a saved classifier or splitter, which the service merges onto
// that processor's saved configuration for the one run.

#include <optional>
#include <string>
#include <vector>

#include "sdk/internal/record.hpp"
#include "sdk/parse_config.hpp"

// A records topic of KORVEL_RECORD_TOPICS (sdk/CMakeLists.txt): its field tables are compiled once.
#define KORVEL_TOPIC classify_split_config

namespace korvel {

KORVEL_ENUM(ClassifyBaseProcessor);
KORVEL_ENUM(SplitBaseProcessor);
KORVEL_ENUM(ClassifyAdvancedOptionsContext);
KORVEL_ENUM(SplitAdvancedOptionsSplitMethod);

// One category; outputs and workflows refer to it by id, never by type.
KORVEL_RECORD(Classification, (none), (ID, "id", required, std::string), (Type, "type", required, std::string),
              (Description, "description", required, std::string));

KORVEL_RECORD(ClassifyAdvancedOptions, (none),
              (Context, "context", optional, std::optional<ClassifyAdvancedOptionsContext>),
              (AdvancedMultimodalEnabled, "advancedMultimodalEnabled", optional, std::optional<bool>),
              (MemoryEnabled, "memoryEnabled", optional, std::optional<bool>),
              (PageRanges, "pageRanges", optional_keep_empty, std::optional<std::vector<PageRangesItem>>));

// classifications is written as null when never set, as [] when set empty.
KORVEL_RECORD(ClassifyConfig, (none), (BaseProcessor, "baseProcessor", optional, std::optional<ClassifyBaseProcessor>),
              (BaseVersion, "baseVersion", optional, std::optional<std::string>),
              (Classifications, "classifications", required, std::optional<std::vector<Classification>>),
              (ClassificationRules, "classificationRules", optional, std::optional<std::string>),
              (AdvancedOptions, "advancedOptions", optional, std::optional<ClassifyAdvancedOptions>),
              (ParseConfig, "parseConfig", optional, std::optional<korvel::ParseConfig>));

KORVEL_RECORD(ClassifyOverrideConfig, (none),
              (BaseProcessor, "baseProcessor", optional, std::optional<ClassifyBaseProcessor>),
              (BaseVersion, "baseVersion", optional, std::optional<std::string>),
              (Classifications, "classifications", optional_keep_empty, std::optional<std::vector<Classification>>),
              (ClassificationRules, "classificationRules", optional, std::optional<std::string>),
              (AdvancedOptions, "advancedOptions", optional, std::optional<ClassifyAdvancedOptions>),
              (ParseConfig, "parseConfig", optional, std::optional<korvel::ParseConfig>));

// One document type; segments of a split output name it by id.
KORVEL_RECORD(SplitClassification, (none), (ID, "id", required, std::string), (Type, "type", required, std::string),
              (Description, "description", required, std::string),
              (IdentifierKey, "identifierKey", optional, std::optional<std::string>));

KORVEL_RECORD(SplitAdvancedOptions, (none),
              (SplitIdentifierRules, "splitIdentifierRules", optional, std::optional<std::string>),
              (SplitMethod, "splitMethod", optional, std::optional<SplitAdvancedOptionsSplitMethod>),
              (SplitExcelDocumentsBySheetEnabled, "splitExcelDocumentsBySheetEnabled", optional, std::optional<bool>),
              (PageRanges, "pageRanges", optional_keep_empty, std::optional<std::vector<PageRangesItem>>),
              (PageOverlapEnabled, "pageOverlapEnabled", optional, std::optional<bool>));

KORVEL_RECORD(SplitConfig, (none), (BaseProcessor, "baseProcessor", optional, std::optional<SplitBaseProcessor>),
              (BaseVersion, "baseVersion", optional, std::optional<std::string>),
              (SplitClassifications, "splitClassifications", required, std::optional<std::vector<SplitClassification>>),
              (SplitRules, "splitRules", optional, std::optional<std::string>),
              (AdvancedOptions, "advancedOptions", optional, std::optional<SplitAdvancedOptions>),
              (ParseConfig, "parseConfig", optional, std::optional<korvel::ParseConfig>));

KORVEL_RECORD(SplitOverrideConfig, (none),
              (BaseProcessor, "baseProcessor", optional, std::optional<SplitBaseProcessor>),
              (BaseVersion, "baseVersion", optional, std::optional<std::string>),
              (SplitClassifications, "splitClassifications", optional_keep_empty,
               std::optional<std::vector<SplitClassification>>),
              (SplitRules, "splitRules", optional, std::optional<std::string>),
              (AdvancedOptions, "advancedOptions", optional, std::optional<SplitAdvancedOptions>),
              (ParseConfig, "parseConfig", optional, std::optional<korvel::ParseConfig>));

}  // namespace korvel

#undef KORVEL_TOPIC
