#pragma once
// What a run of the older processor API produces: an extraction output (the
// values as one object beside their metadata, or one field result per key), a
// classifier output or a splitter output, and the edits made to an output.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sdk/extract_parts.hpp"
#include "sdk/internal/record.hpp"
#include "sdk/legacy_config.hpp"
#include "sdk/output_notes.hpp"
#include "sdk/value.hpp"

// A records topic of KORVEL_RECORD_TOPICS (sdk/CMakeLists.txt): its field tables are compiled once.
#define KORVEL_TOPIC legacy_outputs
// Members are written in declaration order, date-times among them.
#define KORVEL_MEMBER_ORDER declared

namespace korvel {

KORVEL_ENUM(LegacyExtractionFieldResultType);

KORVEL_RECORD(LegacyClassifierOutput, (none), (ID, "id", required, std::string), (Type, "type", required, std::string),
              (Confidence, "confidence", required, double),
              (Insights, "insights", required, std::optional<std::vector<Insight>>));

KORVEL_RECORD(LegacySplitterOutputSplitsItem, (none), (Type, "type", required, std::string),
              (Observation, "observation", required, std::string), (Identifier, "identifier", required, std::string),
              (StartPage, "startPage", required, std::int64_t), (EndPage, "endPage", required, std::int64_t),
              (Name, "name", optional, std::optional<std::string>),
              (ClassificationID, "classificationId", required, std::string), (ID, "id", required, std::string),
              (FileID, "fileId", required, std::string));

KORVEL_RECORD(LegacySplitterOutput, (none),
              (Splits, "splits", required, std::optional<std::vector<LegacySplitterOutputSplitsItem>>),
              (IsExternal, "isExternal", optional, std::optional<bool>));

KORVEL_RECORD(LegacyJSONOutputMetadataValueCitationsItemPolygonItem, (none), (X, "x", required, double),
              (Y, "y", required, double));

KORVEL_RECORD(LegacyJSONOutputMetadataValueCitationsItem, (none), (Page, "page", optional, std::optional<double>),
              (ReferenceText, "referenceText", optional, std::optional<std::string>),
              (Polygon, "polygon", optional, std::vector<LegacyJSONOutputMetadataValueCitationsItemPolygonItem>),
              (PageWidth, "pageWidth", optional, std::optional<double>),
              (PageHeight, "pageHeight", optional, std::optional<double>));

KORVEL_RECORD(LegacyJSONOutputMetadataValue, (none), (OcrConfidence, "ocrConfidence", optional, std::optional<double>),
              (LogprobsConfidence, "logprobsConfidence", optional, std::optional<double>),
              (ReviewAgentScore, "reviewAgentScore", optional, std::optional<std::int64_t>),
              (Citations, "citations", optional, std::vector<LegacyJSONOutputMetadataValueCitationsItem>),
              (Insights, "insights", optional, std::vector<Insight>));

KORVEL_RECORD(LegacyJSONOutput, (none), (Value, "value", required, std::optional<ValueMap>),
              (Metadata, "metadata", required, std::optional<std::map<std::string, LegacyJSONOutputMetadataValue>>));

KORVEL_RECORD(LegacyExtractionFieldResult, (none), (ID, "id", required, std::string),
              (Type, "type", required, LegacyExtractionFieldResultType), (Value, "value", required, korvel::Value),
              (Confidence, "confidence", optional, std::optional<double>),
              (Schema, "schema", optional, std::vector<LegacyExtractionField>),
              (Insights, "insights", optional, std::vector<Insight>),
              (References, "references", required, std::optional<std::vector<ExtractionFieldResultReference>>),
              (Enum, "enum", optional, std::vector<EnumOption>));

// Every member reads almost any object, so each is taken by the keys that
// tell it: a classifier or fields-array output is never read as an empty JSON
// output. A field result tells itself by its id and type (its value may be
// missing), and an object of field results is a fields-array output even
// where one is named "value". An object that tells no member still reads, as the first member
// that takes it (an empty object as an empty JSON output), so a run is never
// lost for its output.
KORVEL_OUTPUT_UNION(LegacyExtractionOutput, (LegacyJSONOutput, keys("value"), LegacyJSONOutput),
                    (LegacyFieldsArrayOutput, each_value_keys("id", "type"),
                     std::map<std::string, LegacyExtractionFieldResult>));

KORVEL_OUTPUT_UNION(LegacyProcessorOutput, (LegacyExtractionOutput, member_keys, LegacyExtractionOutput),
                    (LegacyClassifierOutput, keys("id", "type"), LegacyClassifierOutput),
                    (LegacySplitterOutput, keys("splits"), LegacySplitterOutput));

// One edit of a run's output, keyed in the run by the edited field.
KORVEL_RECORD(LegacyExtractionOutputEdits, (none), (OriginalValue, "originalValue", optional, korvel::Value),
              (EditedValue, "editedValue", optional, korvel::Value),
              (Notes, "notes", optional, std::optional<std::string>), (Page, "page", optional, std::optional<double>),
              (FieldType, "fieldType", optional, std::optional<std::string>));

}  // namespace korvel

#undef KORVEL_TOPIC
#undef KORVEL_MEMBER_ORDER
