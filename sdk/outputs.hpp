#pragma once
// What extract, classify and split runs produce (the outputs that a caller
// provides itself are in sdk/provided_outputs.hpp).
// Values are carried as the service sends them: no confidence, score or page
// is checked against its range.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sdk/extract_parts.hpp"
#include "sdk/internal/record.hpp"
#include "sdk/output_notes.hpp"
#include "sdk/value.hpp"

// A records topic of KORVEL_RECORD_TOPICS (sdk/CMakeLists.txt): its field tables are compiled once.
#define KORVEL_TOPIC outputs

namespace korvel {

KORVEL_ENUM(ExtractionFieldResultType);

// One point of a citation's outline, in the page's point space from the
// top-left corner.
KORVEL_RECORD(Polygon, (none), (X, "x", required, double), (Y, "y", required, double));

KORVEL_RECORD(CitationPage, (none), (Number, "number", required, double),
              (Width, "width", optional, std::optional<double>), (Height, "height", optional, std::optional<double>));

KORVEL_RECORD(Citation, (none), (Page, "page", optional, std::optional<CitationPage>),
              (ReferenceText, "referenceText", optional, std::optional<std::string>),
              (Polygon, "polygon", optional, std::vector<korvel::Polygon>));

KORVEL_RECORD(ExtractOutputMetadataValue, (none), (OcrConfidence, "ocrConfidence", optional, std::optional<double>),
              (LogprobsConfidence, "logprobsConfidence", optional, std::optional<double>),
              (ReviewAgentScore, "reviewAgentScore", optional, std::optional<std::int64_t>),
              (Citations, "citations", optional, std::vector<Citation>),
              (Insights, "insights", optional, std::vector<Insight>));

// Metadata keys are field paths taken verbatim ("line_items[0].description").
KORVEL_RECORD(ExtractOutputJSON, (none), (Value, "value", required, std::optional<ValueMap>),
              (Metadata, "metadata", required, std::optional<std::map<std::string, ExtractOutputMetadataValue>>));

// The result for one field of the older configuration form.
KORVEL_RECORD(ExtractionFieldResult, (none), (ID, "id", required, std::string),
              (Type, "type", required, ExtractionFieldResultType), (Value, "value", required, korvel::Value),
              (Confidence, "confidence", optional, std::optional<double>),
              (Schema, "schema", optional, std::vector<ExtractionField>),
              (Insights, "insights", optional, std::vector<Insight>),
              (References, "references", required, std::optional<std::vector<ExtractionFieldResultReference>>),
              (Enum, "enum", optional, std::vector<EnumOption>));

// An extract run's result: the current form, or one field result per key for
// the older configuration form (a field result tells itself by its id and
// type; an object of field results is that form, one named "value" among
// them). An object that tells neither reads as the first form that takes it
// (an empty object as an empty current form), so a run is never lost for its
// output.
KORVEL_OUTPUT_UNION(ExtractOutput, (ExtractOutputJSON, keys("value"), ExtractOutputJSON),
                    (ExtractOutputLegacy, each_value_keys("id", "type"), std::map<std::string, ExtractionFieldResult>));

// One edited value of an extract run.
KORVEL_RECORD(ExtractOutputEdits, (none), (OriginalValue, "originalValue", optional, korvel::Value),
              (EditedValue, "editedValue", optional, korvel::Value),
              (Notes, "notes", optional, std::optional<std::string>), (Page, "page", optional, std::optional<double>),
              (FieldType, "fieldType", optional, std::optional<std::string>));

// id is the chosen classification's id, by which workflows route the result.
KORVEL_RECORD(ClassifyOutput, (none), (ID, "id", required, std::string), (Type, "type", required, std::string),
              (Confidence, "confidence", required, double),
              (Insights, "insights", required, std::optional<std::vector<Insight>>));

// One segment; an empty fileId means the run stored no file for it.
KORVEL_RECORD(SplitOutputSplitsItem, (none), (Type, "type", required, std::string),
              (Observation, "observation", required, std::string), (Identifier, "identifier", required, std::string),
              (StartPage, "startPage", required, std::int64_t), (EndPage, "endPage", required, std::int64_t),
              (Name, "name", optional, std::optional<std::string>),
              (ClassificationID, "classificationId", required, std::string), (ID, "id", required, std::string),
              (FileID, "fileId", required, std::string));

KORVEL_RECORD(SplitOutput, (none), (Splits, "splits", required, std::optional<std::vector<SplitOutputSplitsItem>>),
              (IsExternal, "isExternal", optional, std::optional<bool>));

}  // namespace korvel

#undef KORVEL_TOPIC
