/*
 * Describes the data of the extract-run calls as macro tables, where a field entry gives the
 * member name, its key in the message, how absence is treated, and the C++ type. A required field
 * held in std::optional is written as null when unset; an optional one is left out;
 * optional_keep_empty also sends a value that is set but empty. KORVEL_TOPIC has to be defined
 * before the first record and undefined after the last, so that another topic header can set its
 * own. Extractor records and file unions stand before the requests that hold them, since those
 * need complete types.
 */
#pragma once
// An extract run, and the request and response records of the extract-run
// endpoints.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sdk/enums.hpp"
#include "sdk/extract_config.hpp"
#include "sdk/file_refs.hpp"
#include "sdk/files.hpp"
#include "sdk/internal/record.hpp"
#include "sdk/outputs.hpp"
#include "sdk/request_fields.hpp"
#include "sdk/time.hpp"
#include "sdk/usage.hpp"

// A records topic of KORVEL_RECORD_TOPICS (sdk/CMakeLists.txt): its field tables are compiled once.
#define KORVEL_TOPIC extract_runs

namespace korvel {

// A run of an extractor, or of a configuration of its own, over one document;
// its ID begins with "exr_".
KORVEL_RECORD(ExtractRun, (object, "extract_run"), (ID, "id", required, std::string),
              (Status, "status", required, ProcessorRunStatus),
              (Output, "output", optional, std::optional<ExtractOutput>),
              (InitialOutput, "initialOutput", optional, std::optional<ExtractOutput>),
              (ReviewedOutput, "reviewedOutput", optional, std::optional<ExtractOutput>),
              (FailureReason, "failureReason", optional, std::optional<std::string>),
              (FailureMessage, "failureMessage", optional, std::optional<std::string>),
              (Metadata, "metadata", optional_keep_empty, std::optional<ValueMap>),
              (Reviewed, "reviewed", required, bool), (Edited, "edited", required, bool),
              (Edits, "edits", optional, std::map<std::string, ExtractOutputEdits>),
              (Config, "config", required, std::optional<ExtractConfig>),
              (Extractor, "extractor", optional, std::optional<ExtractorSummary>),
              (ExtractorVersion, "extractorVersion", optional, std::optional<ExtractorVersionSummary>),
              (File, "file", required, std::optional<FileSummary>),
              (ParseRunID, "parseRunId", optional, std::optional<std::string>),
              (DashboardURL, "dashboardUrl", required, std::string),
              (Usage, "usage", optional, std::optional<RunUsage>), (CreatedAt, "createdAt", required, Time),
              (UpdatedAt, "updatedAt", required, Time));

// One row of a list page: the run without its outputs and configuration.
KORVEL_RECORD(ExtractRunSummary, (object, "extract_run"), (ID, "id", required, std::string),
              (Extractor, "extractor", optional, std::optional<ExtractorSummary>),
              (ExtractorVersion, "extractorVersion", optional, std::optional<ExtractorVersionSummary>),
              (Status, "status", required, ProcessorRunStatus),
              (FailureReason, "failureReason", optional, std::optional<std::string>),
              (FailureMessage, "failureMessage", optional, std::optional<std::string>),
              (Metadata, "metadata", optional_keep_empty, std::optional<ValueMap>),
              (Reviewed, "reviewed", required, bool), (Edited, "edited", required, bool),
              (File, "file", required, std::optional<FileSummary>),
              (ParseRunID, "parseRunId", optional, std::optional<std::string>),
              (DashboardURL, "dashboardUrl", required, std::string),
              (Usage, "usage", optional, std::optional<RunUsageSummary>), (CreatedAt, "createdAt", required, Time),
              (UpdatedAt, "updatedAt", required, Time));

// A null row stays null and an absent data stays absent, as the service sent them.
KORVEL_RECORD(ExtractRunsListResponse, (object, "list"),
              (Data, "data", required, std::optional<std::vector<std::optional<ExtractRunSummary>>>),
              (NextPageToken, "nextPageToken", optional, std::optional<std::string>));

// Holds nothing of the deleted run but its ID. The (none) means that, unlike the run and list
// records, it has no fixed "object" entry.
KORVEL_RECORD(ExtractRunsDeleteResponse, (none), (ID, "id", required, std::string));

// A saved extractor: "latest", "draft" or a version number such as "1.0", and a
// configuration laid over the version's own for this run.
KORVEL_RECORD(ExtractRunsCreateRequestExtractor, (none), (ID, "id", required, std::string),
              (Version, "version", optional, std::optional<std::string>),
              (OverrideConfig, "overrideConfig", optional, std::optional<ExtractOverrideConfigJSON>));
// Has the same fields as ExtractRunsCreateRequestExtractor but is declared separately, so a field
// added to one has to be added to the other by hand. The override stands here and not on the
// inputs, so one override covers the whole batch; documents that need different ones go in
// separate requests.
KORVEL_RECORD(ExtractRunsCreateBatchRequestExtractor, (none), (ID, "id", required, std::string),
              (Version, "version", optional, std::optional<std::string>),
              (OverrideConfig, "overrideConfig", optional, std::optional<ExtractOverrideConfigJSON>));

// This union and the next take their alternatives from one shared macro, so a change there reaches
// single and batch runs alike.
KORVEL_UNION(ExtractRunsCreateRequestFile, KORVEL_FILE_FROM_URL_ID_OR_TEXT);
KORVEL_UNION(ExtractRunsCreateBatchRequestInputsItemFile, KORVEL_FILE_FROM_URL_ID_OR_TEXT);

// One document of a batch. Metadata belongs to the item, so two inputs of the same batch can carry
// different values. Left unset, it sends no "metadata" key; set to an empty map, it sends an empty
// object.
KORVEL_RECORD(ExtractRunsCreateBatchRequestInputsItem, (none),
              (File, "file", required, std::optional<ExtractRunsCreateBatchRequestInputsItemFile>),
              (Metadata, "metadata", optional_keep_empty, std::optional<ValueMap>));

// The query(...) entries travel as query parameters, not as body keys, and unset ones are left
// out. To read on, a caller repeats the request with NextPageToken copied from the last
// ExtractRunsListResponse and the other filters unchanged. SortBy and SortDir are written with
// korvel:: because the members bear the names of their types, which would otherwise clash inside
// the record.
KORVEL_REQUEST(ExtractRunsListRequest, KORVEL_WORKSPACE_ID_FIELD,
               (Status, query("status"), optional, std::optional<ProcessorRunStatus>),
               (ExtractorID, query("extractorId"), optional, std::optional<std::string>),
               (BatchID, query("batchId"), optional, std::optional<std::string>),
               (SourceID, query("sourceId"), optional, std::optional<std::string>),
               (Source, query("source"), optional, std::optional<RunSource>),
               (FileNameContains, query("fileNameContains"), optional, std::optional<std::string>),
               (SortBy, query("sortBy"), optional, std::optional<korvel::SortBy>),
               (SortDir, query("sortDir"), optional, std::optional<korvel::SortDir>),
               (NextPageToken, query("nextPageToken"), optional, std::optional<std::string>),
               (MaxPageSize, query("maxPageSize"), optional, std::optional<std::int64_t>));

// Exactly one of Extractor and Config is for the service to check.
KORVEL_REQUEST(ExtractRunsCreateRequest,
               (Extractor, "extractor", optional, std::optional<ExtractRunsCreateRequestExtractor>),
               (Config, "config", optional, std::optional<ExtractConfigJSON>),
               (File, "file", required, std::optional<ExtractRunsCreateRequestFile>),
               // 0 to 100, a lower value running first.
               (Priority, "priority", optional, std::optional<std::int64_t>),
               (Metadata, "metadata", optional_keep_empty, std::optional<ValueMap>));

// Unlike ExtractRunsCreateRequest this has no Config, so a batch needs a saved extractor.
// Extractor and Priority apply to the request as a whole: three inputs make one request with three
// files under the same extractor and priority. Inputs left unset is written as null, which differs
// from a list that is set but empty.
KORVEL_REQUEST(ExtractRunsCreateBatchRequest,
               (Extractor, "extractor", required, std::optional<ExtractRunsCreateBatchRequestExtractor>),
               (Inputs, "inputs", required, std::optional<std::vector<ExtractRunsCreateBatchRequestInputsItem>>),
               (Priority, "priority", optional, std::optional<std::int64_t>));

// The run ID is not a field of this record or of the two below, so it has to be given to the call
// separately.
KORVEL_REQUEST(ExtractRunsRetrieveRequest, KORVEL_WORKSPACE_ID_FIELD);
// A separate type from the retrieve request despite the same content, so a field added to one does
// not appear in the other.
KORVEL_REQUEST(ExtractRunsDeleteRequest, KORVEL_WORKSPACE_ID_FIELD);
// Carries no reason or other detail of the cancellation, only the workspace field.
KORVEL_REQUEST(ExtractRunsCancelRequest, KORVEL_WORKSPACE_ID_FIELD);

}  // namespace korvel

#undef KORVEL_TOPIC
