/*
 * Builds a tree of settings records with ParseConfig at its root, which parse_runs.hpp embeds in
 * the requests that create a run or a batch and in the run that comes back. Leaves are declared
 * before the records that hold them, because std::optional needs a complete type for its value.
 * KORVEL_TOPIC names the group while the record macros expand and is undefined at the end, so that
 * the next header can set its own. The source file that defines KORVEL_DEFINES_parse_config before
 * the include is the one place where the field tables are compiled.
 */
#pragma once
// The parse configuration: what a parse produces, with which engine, how its
// content is chunked and how each kind of block is detected. Pure data: every
// member is optional and an absent one leaves the choice to the service.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sdk/internal/record.hpp"

// A records topic of KORVEL_RECORD_TOPICS (sdk/CMakeLists.txt): its field tables are compiled once.
#define KORVEL_TOPIC parse_config

namespace korvel {

// The strings are the values on the wire, so changing one changes the request, not just a label in
// the library.
KORVEL_ENUM(ParseConfigTarget, "spatial", "markdown");
KORVEL_ENUM(ParseConfigEngine, "parse_light", "parse_performance");
KORVEL_ENUM(ParseConfigChunkingStrategyType, "page", "section", "document");
// This enum and the three after it list no values: the accepted strings belong to the service, and
// a caller supplies them as text.
KORVEL_ENUM(ParseConfigBlockOptionsTablesTargetFormat);
KORVEL_ENUM(ParseConfigAdvancedOptionsExcelParsingMode);
KORVEL_ENUM(ParseConfigAdvancedOptionsEnrichmentFormat);
KORVEL_ENUM(ParseConfigAdvancedOptionsImageConversionQuality);

// One range of pages, counted from 1, both ends inclusive.
KORVEL_RECORD(PageRangesItem, (none), (Start, "start", required, std::int64_t), (End, "end", required, std::int64_t));

// Each bound is optional on its own. With MinCharacters at 500 and MaxCharacters unset, the
// options hold a lower bound alone; a bound set to 0 is still present and differs from an unset
// one.
KORVEL_RECORD(ParseConfigChunkingStrategyOptions, (none),
              (MinCharacters, "minCharacters", optional, std::optional<std::int64_t>),
              (MaxCharacters, "maxCharacters", optional, std::optional<std::int64_t>));

// Type and Options are independent, so character bounds can be given while the kind of chunking is
// left open.
KORVEL_RECORD(ParseConfigChunkingStrategy, (none),
              (Type, "type", optional, std::optional<ParseConfigChunkingStrategyType>),
              (Options, "options", optional, std::optional<ParseConfigChunkingStrategyOptions>));

// Each switch has three states: true, false and unset. Test has_value() before reading one, since
// an unset switch is not the same as false.
KORVEL_RECORD(ParseConfigBlockOptionsFigures, (none), (Enabled, "enabled", optional, std::optional<bool>),
              (FigureImageClippingEnabled, "figureImageClippingEnabled", optional, std::optional<bool>),
              (AdvancedChartExtractionEnabled, "advancedChartExtractionEnabled", optional, std::optional<bool>));

KORVEL_RECORD(ParseConfigBlockOptionsTablesAgentic, (none), (Enabled, "enabled", optional, std::optional<bool>),
              (CustomInstructions, "customInstructions", optional, std::optional<std::string>));

// Agentic is a nested record with its own Enabled, separate from the Enabled of the tables
// themselves; setting one leaves the other unset.
KORVEL_RECORD(ParseConfigBlockOptionsTables, (none), (Enabled, "enabled", optional, std::optional<bool>),
              (TargetFormat, "targetFormat", optional, std::optional<ParseConfigBlockOptionsTablesTargetFormat>),
              (TableHeaderContinuationEnabled, "tableHeaderContinuationEnabled", optional, std::optional<bool>),
              (CellBlocksEnabled, "cellBlocksEnabled", optional, std::optional<bool>),
              (Agentic, "agentic", optional, std::optional<ParseConfigBlockOptionsTablesAgentic>));

// Same two fields as the agentic record for tables, but a distinct type, so neither can be
// assigned to the other and a field added here does not appear there.
KORVEL_RECORD(ParseConfigBlockOptionsTextAgentic, (none), (Enabled, "enabled", optional, std::optional<bool>),
              (CustomInstructions, "customInstructions", optional, std::optional<std::string>));

// Text has no Enabled of its own; the one inside Agentic covers that nested record alone.
KORVEL_RECORD(ParseConfigBlockOptionsText, (none),
              (SignatureDetectionEnabled, "signatureDetectionEnabled", optional, std::optional<bool>),
              (Agentic, "agentic", optional, std::optional<ParseConfigBlockOptionsTextAgentic>));

KORVEL_RECORD(ParseConfigBlockOptionsKeyValue, (none),
              (BlankFieldFormattingEnabled, "blankFieldFormattingEnabled", optional, std::optional<bool>));

KORVEL_RECORD(ParseConfigBlockOptionsBarcodes, (none),
              (ImageClippingEnabled, "imageClippingEnabled", optional, std::optional<bool>),
              (ReadingEnabled, "readingEnabled", optional, std::optional<bool>));

KORVEL_RECORD(ParseConfigBlockOptionsFormulas, (none), (Enabled, "enabled", optional, std::optional<bool>));

// One optional record per kind of block, so options for one kind can be given without mentioning
// the others. Setting blockOptions.tables.agentic.enabled takes four engaged optionals:
// BlockOptions, Tables, Agentic and Enabled. Dereferencing any of them while it is empty is
// undefined behaviour.
KORVEL_RECORD(ParseConfigBlockOptions, (none),
              (Figures, "figures", optional, std::optional<ParseConfigBlockOptionsFigures>),
              (Tables, "tables", optional, std::optional<ParseConfigBlockOptionsTables>),
              (Text, "text", optional, std::optional<ParseConfigBlockOptionsText>),
              (KeyValue, "keyValue", optional, std::optional<ParseConfigBlockOptionsKeyValue>),
              (Barcodes, "barcodes", optional, std::optional<ParseConfigBlockOptionsBarcodes>),
              (Formulas, "formulas", optional, std::optional<ParseConfigBlockOptionsFormulas>));

// Words is a switch here, while the field of the same name in the OCR output of a run is a list of
// words.
KORVEL_RECORD(ParseConfigAdvancedOptionsReturnOcr, (none), (Words, "words", optional, std::optional<bool>));

// Change tracking is the only kind of formatting an entry can ask for, so the
// entry is its constant alone.
KORVEL_RECORD(ParseConfigAdvancedOptionsFormattingDetectionItem, (type, "change_tracking"));

// pageRanges keeps a present empty list apart from an absent one;
// formattingDetection is written only when it holds an entry.
KORVEL_RECORD(
    ParseConfigAdvancedOptions, (none), (PageRotationEnabled, "pageRotationEnabled", optional, std::optional<bool>),
    (PageRanges, "pageRanges", optional_keep_empty, std::optional<std::vector<PageRangesItem>>),
    (ExcelParsingMode, "excelParsingMode", optional, std::optional<ParseConfigAdvancedOptionsExcelParsingMode>),
    (ExcelSkipHiddenContent, "excelSkipHiddenContent", optional, std::optional<bool>),
    (ExcelUseRawCellValues, "excelUseRawCellValues", optional, std::optional<bool>),
    (ExcelSkipCalculation, "excelSkipCalculation", optional, std::optional<bool>),
    (VerticalGroupingThreshold, "verticalGroupingThreshold", optional, std::optional<double>),
    (ReturnOcr, "returnOcr", optional, std::optional<ParseConfigAdvancedOptionsReturnOcr>),
    (AlwaysConvertToPdf, "alwaysConvertToPdf", optional, std::optional<bool>),
    (EnrichmentFormat, "enrichmentFormat", optional, std::optional<ParseConfigAdvancedOptionsEnrichmentFormat>),
    (ImageConversionQuality, "imageConversionQuality", optional,
     std::optional<ParseConfigAdvancedOptionsImageConversionQuality>),
    (FormattingDetection, "formattingDetection", optional,
     std::vector<ParseConfigAdvancedOptionsFormattingDetectionItem>));

// The same type serves requests and responses, so a field added here shows up in both. A
// default-constructed ParseConfig has no member set, which still differs from an absent
// std::optional<ParseConfig> in the record that holds it.
KORVEL_RECORD(ParseConfig, (none), (Target, "target", optional, std::optional<ParseConfigTarget>),
              (ChunkingStrategy, "chunkingStrategy", optional, std::optional<ParseConfigChunkingStrategy>),
              (Engine, "engine", optional, std::optional<ParseConfigEngine>),
              (EngineVersion, "engineVersion", optional, std::optional<std::string>),
              (BlockOptions, "blockOptions", optional, std::optional<ParseConfigBlockOptions>),
              (AdvancedOptions, "advancedOptions", optional, std::optional<ParseConfigAdvancedOptions>));

}  // namespace korvel

#undef KORVEL_TOPIC
