#pragma once
// Batches of the older processor API: many runs of one processor version,
// fetched by their ID. Counts of files and pages are numbers, not integers.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sdk/internal/record.hpp"
#include "sdk/request_fields.hpp"
#include "sdk/time.hpp"

// A records topic of KORVEL_RECORD_TOPICS (sdk/CMakeLists.txt): its field tables are compiled once.
#define KORVEL_TOPIC legacy_batch_runs
// Members are written in declaration order, date-times among them.
#define KORVEL_MEMBER_ORDER declared

namespace korvel {

KORVEL_ENUM(LegacyBatchProcessorRunStatus);
KORVEL_ENUM(LegacyBatchProcessorRunSource);

KORVEL_RECORD(LegacyBatchProcessorRunMetrics, (none), (NumFiles, "numFiles", optional, std::optional<double>),
              (NumPages, "numPages", optional, std::optional<double>));

// Field names the batch compares loosely or leaves out.
KORVEL_RECORD(LegacyBatchProcessorRunOptions, (none),
              (FuzzyMatchFields, "fuzzyMatchFields", optional, std::vector<std::string>),
              (ExcludeFields, "excludeFields", optional, std::vector<std::string>));

KORVEL_RECORD(LegacyBatchProcessorRun, (none), (Object, "object", required, std::string),
              (ID, "id", required, std::string), (ProcessorID, "processorId", required, std::string),
              (ProcessorVersionID, "processorVersionId", required, std::string),
              (ProcessorName, "processorName", required, std::string),
              (Metrics, "metrics", required, std::optional<LegacyBatchProcessorRunMetrics>),
              (Status, "status", required, LegacyBatchProcessorRunStatus),
              (Source, "source", required, LegacyBatchProcessorRunSource),
              (SourceID, "sourceId", optional, std::optional<std::string>),
              (RunCount, "runCount", required, std::int64_t),
              (Options, "options", required, std::optional<LegacyBatchProcessorRunOptions>),
              (CreatedAt, "createdAt", required, Time), (UpdatedAt, "updatedAt", required, Time));

KORVEL_RECORD(BatchProcessorRunGetResponse, (none), (Success, "success", required, bool),
              (BatchProcessorRun, "batchProcessorRun", required, std::optional<LegacyBatchProcessorRun>));

KORVEL_REQUEST(BatchProcessorRunGetRequest, KORVEL_WORKSPACE_ID_FIELD);

}  // namespace korvel

#undef KORVEL_TOPIC
#undef KORVEL_MEMBER_ORDER
