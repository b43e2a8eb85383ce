#pragma once
// The records in which the service reports document runs, with their metrics
// (their usage is in sdk/usage.hpp, the enumerations around runs in
// sdk/enums.hpp). An extract run is declared with the extract-run requests,
// in sdk/extract_runs.hpp, a parse run with the parse-run requests, in
// sdk/parse_runs.hpp, and a batch in sdk/batch_runs.hpp; this header includes
// the three. A record is a snapshot of what the service last sent; only the
// service moves a status.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sdk/batch_runs.hpp"
#include "sdk/classify_split_config.hpp"
#include "sdk/edit_config.hpp"
#include "sdk/enums.hpp"
#include "sdk/extract_runs.hpp"
#include "sdk/files.hpp"
#include "sdk/internal/record.hpp"
#include "sdk/outputs.hpp"
#include "sdk/parse_config.hpp"
#include "sdk/parse_output.hpp"
#include "sdk/parse_runs.hpp"
#include "sdk/time.hpp"
#include "sdk/usage.hpp"

// A records topic of KORVEL_RECORD_TOPICS (sdk/CMakeLists.txt): its field tables are compiled once.
#define KORVEL_TOPIC runs

namespace korvel {

KORVEL_RECORD(EditRunMetrics, (none), (ProcessingTimeMs, "processingTimeMs", required, double),
              (PageCount, "pageCount", required, std::int64_t), (FieldCount, "fieldCount", required, std::int64_t),
              (FieldsDetectedCount, "fieldsDetectedCount", required, std::int64_t),
              (FieldsAnnotatedCount, "fieldsAnnotatedCount", required, std::int64_t),
              (FieldDetectionTimeMs, "fieldDetectionTimeMs", required, double),
              (FieldAnnotationTimeMs, "fieldAnnotationTimeMs", required, double),
              (FieldFillingTimeMs, "fieldFillingTimeMs", required, double));

// The filled PDF: a stored file, and a download link that expires 15 minutes
// after the run completes.
KORVEL_RECORD(EditRunOutputEditedFile, (none), (ID, "id", required, std::string),
              (PresignedURL, "presignedUrl", required, std::string));

KORVEL_RECORD(EditRunOutput, (none), (EditedFile, "editedFile", required, std::optional<EditRunOutputEditedFile>),
              // Keyed by schema property name or by detected field name.
              (FilledValues, "filledValues", optional, ValueMap));

// Run IDs begin with "exr_", "clr_", "splr_", "pr_" and "edr_" by kind.
KORVEL_RECORD(ClassifyRun, (object, "classify_run"), (ID, "id", required, std::string),
              (Status, "status", required, ProcessorRunStatus),
              (Output, "output", optional, std::optional<ClassifyOutput>),
              (Classifier, "classifier", optional, std::optional<ClassifierSummary>),
              (ClassifierVersion, "classifierVersion", optional, std::optional<ClassifierVersionSummary>),
              (InitialOutput, "initialOutput", optional, std::optional<ClassifyOutput>),
              (ReviewedOutput, "reviewedOutput", optional, std::optional<ClassifyOutput>),
              (FailureReason, "failureReason", optional, std::optional<std::string>),
              (FailureMessage, "failureMessage", optional, std::optional<std::string>),
              (Metadata, "metadata", optional_keep_empty, std::optional<ValueMap>),
              (Reviewed, "reviewed", required, bool), (Edited, "edited", required, bool),
              (Config, "config", required, std::optional<ClassifyConfig>),
              (File, "file", required, std::optional<FileSummary>),
              (ParseRunID, "parseRunId", optional, std::optional<std::string>),
              (DashboardURL, "dashboardUrl", required, std::string),
              (Usage, "usage", optional, std::optional<RunUsage>), (CreatedAt, "createdAt", required, Time),
              (UpdatedAt, "updatedAt", required, Time));

KORVEL_RECORD(SplitRun, (object, "split_run"), (ID, "id", required, std::string),
              (Status, "status", required, ProcessorRunStatus),
              (Output, "output", optional, std::optional<SplitOutput>),
              (Splitter, "splitter", optional, std::optional<SplitterSummary>),
              (SplitterVersion, "splitterVersion", optional, std::optional<SplitterVersionSummary>),
              (InitialOutput, "initialOutput", optional, std::optional<SplitOutput>),
              (ReviewedOutput, "reviewedOutput", optional, std::optional<SplitOutput>),
              (FailureReason, "failureReason", optional, std::optional<std::string>),
              (FailureMessage, "failureMessage", optional, std::optional<std::string>),
              (Metadata, "metadata", optional_keep_empty, std::optional<ValueMap>),
              (Reviewed, "reviewed", required, bool), (Edited, "edited", required, bool),
              (Config, "config", required, std::optional<SplitConfig>),
              (File, "file", required, std::optional<FileSummary>),
              (ParseRunID, "parseRunId", optional, std::optional<std::string>),
              (DashboardURL, "dashboardUrl", required, std::string),
              (Usage, "usage", optional, std::optional<RunUsage>), (CreatedAt, "createdAt", required, Time),
              (UpdatedAt, "updatedAt", required, Time));

KORVEL_RECORD(EditRun, (object, "edit_run"), (ID, "id", required, std::string),
              (File, "file", required, std::optional<FileSummary>), (Status, "status", required, EditRunStatus),
              (FailureReason, "failureReason", optional, std::optional<std::string>),
              (FailureMessage, "failureMessage", optional, std::optional<std::string>),
              (Config, "config", required, std::optional<EditConfig>),
              (Output, "output", optional, std::optional<EditRunOutput>),
              (Metrics, "metrics", optional, std::optional<EditRunMetrics>),
              (Usage, "usage", optional, std::optional<RunUsage>));

}  // namespace korvel

#undef KORVEL_TOPIC
