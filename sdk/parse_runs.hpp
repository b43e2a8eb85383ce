#pragma once
// The request and response records of the parse-run endpoints. Parse runs
// cannot be cancelled, and their list has no sort keys.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sdk/enums.hpp"
#include "sdk/file_refs.hpp"
#include "sdk/files.hpp"
#include "sdk/internal/record.hpp"
#include "sdk/parse_config.hpp"
#include "sdk/parse_output.hpp"
#include "sdk/request_fields.hpp"
#include "sdk/usage.hpp"

// A records topic of KORVEL_RECORD_TOPICS (sdk/CMakeLists.txt): its field tables are compiled once.
#define KORVEL_TOPIC parse_runs

namespace korvel {

// Parse runs have no cancelled state; any string is kept.
KORVEL_ENUM(ParseRunsListRequestStatus);
KORVEL_ENUM(ParseRunSource);
// The shape of the output payload of a fetched run.
KORVEL_ENUM(ParseRunsRetrieveRequestResponseType, "json", "url");

KORVEL_RECORD(ParseRunMetrics, (none), (ProcessingTimeMs, "processingTimeMs", required, double),
              // A float, unlike the page count of an edit run.
              (PageCount, "pageCount", required, double));

// No date-time field: a `createdAt` that the service sends stays among the extra
// properties, where the run list reads a run's age.
KORVEL_RECORD(ParseRun, (object, "parse_run"), (ID, "id", required, std::string),
              // Parse batch IDs begin with "bpar_".
              (BatchID, "batchId", optional, std::optional<std::string>),
              (File, "file", required, std::optional<FileSummary>), (Status, "status", required, ParseRunStatusEnum),
              (FailureReason, "failureReason", optional, std::optional<std::string>),
              (FailureMessage, "failureMessage", optional, std::optional<std::string>),
              (Output, "output", optional, std::optional<ParseRunOutput>),
              // Given in place of `output` when the run is retrieved as a URL.
              (OutputURL, "outputUrl", optional, std::optional<std::string>),
              (Metrics, "metrics", optional, std::optional<ParseRunMetrics>),
              (Config, "config", required, std::optional<ParseConfig>),
              (Usage, "usage", optional, std::optional<RunUsage>));

// A single parse run takes no inline text.
KORVEL_UNION(ParseRunsCreateRequestFile, KORVEL_FILE_FROM_URL_OR_ID);
KORVEL_UNION(ParseRunsCreateBatchRequestInputsItemFile, KORVEL_FILE_FROM_URL_ID_OR_TEXT);

KORVEL_RECORD(ParseRunsCreateBatchRequestInputsItem, (none),
              (File, "file", required, std::optional<ParseRunsCreateBatchRequestInputsItemFile>),
              (Metadata, "metadata", optional_keep_empty, std::optional<ValueMap>));

KORVEL_REQUEST(ParseRunsCreateRequest, (File, "file", required, std::optional<ParseRunsCreateRequestFile>),
               (Config, "config", optional, std::optional<ParseConfig>),
               (Metadata, "metadata", optional_keep_empty, std::optional<ValueMap>));

KORVEL_REQUEST(ParseRunsCreateBatchRequest,
               (Inputs, "inputs", required, std::optional<std::vector<ParseRunsCreateBatchRequestInputsItem>>),
               (Config, "config", optional, std::optional<ParseConfig>),
               (Priority, "priority", optional, std::optional<std::int64_t>));

KORVEL_REQUEST(ParseRunsListRequest, KORVEL_WORKSPACE_ID_FIELD,
               (Status, query("status"), optional, std::optional<ParseRunsListRequestStatus>),
               (BatchID, query("batchId"), optional, std::optional<std::string>),
               (Source, query("source"), optional, std::optional<ParseRunSource>),
               (SourceID, query("sourceId"), optional, std::optional<std::string>),
               (FileNameContains, query("fileNameContains"), optional, std::optional<std::string>),
               (NextPageToken, query("nextPageToken"), optional, std::optional<std::string>),
               (MaxPageSize, query("maxPageSize"), optional, std::optional<std::int64_t>));

KORVEL_REQUEST(ParseRunsRetrieveRequest, KORVEL_WORKSPACE_ID_FIELD,
               (ResponseType, query("responseType"), optional, std::optional<ParseRunsRetrieveRequestResponseType>));

KORVEL_REQUEST(ParseRunsDeleteRequest, KORVEL_WORKSPACE_ID_FIELD);

// Whole runs with their output, not summaries.
// A null row stays null and an absent data stays absent, as the service sent them.
KORVEL_RECORD(ParseRunsListResponse, (object, "list"),
              (Data, "data", required, std::optional<std::vector<std::optional<ParseRun>>>),
              (NextPageToken, "nextPageToken", optional, std::optional<std::string>));

KORVEL_RECORD(ParseRunsDeleteResponse, (none), (ID, "id", required, std::string));

}  // namespace korvel

#undef KORVEL_TOPIC
