/*
 * Declares the data that the classify-run calls of sdk/classifyruns/client.cpp send and receive,
 * as lists of field rows handed to macros. A typical row gives the C++ member, its wire name, a
 * presence tag and its type. KORVEL_TOPIC is defined after the includes because
 * sdk/classify_split_config.hpp defines and then undefines the same macro, and the records must
 * stand before the closing undef. The ClassifyRun and BatchRun that some calls return are in
 * sdk/runs.hpp.
 */
#pragma once
// The request and response records of the classify-run endpoints.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sdk/classify_split_config.hpp"
#include "sdk/enums.hpp"
#include "sdk/file_refs.hpp"
#include "sdk/files.hpp"
#include "sdk/internal/record.hpp"
#include "sdk/request_fields.hpp"
#include "sdk/time.hpp"
#include "sdk/usage.hpp"

// A records topic of KORVEL_RECORD_TOPICS (sdk/CMakeLists.txt): its field tables are compiled once.
#define KORVEL_TOPIC classify_runs

namespace korvel {

// One row of a list page: the run without its outputs and configuration.
KORVEL_RECORD(ClassifyRunSummary, (object, "classify_run"), (ID, "id", required, std::string),
              (Classifier, "classifier", optional, std::optional<ClassifierSummary>),
              (ClassifierVersion, "classifierVersion", optional, std::optional<ClassifierVersionSummary>),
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
KORVEL_RECORD(ClassifyRunsListResponse, (object, "list"),
              (Data, "data", required, std::optional<std::vector<std::optional<ClassifyRunSummary>>>),
              (NextPageToken, "nextPageToken", optional, std::optional<std::string>));

// Names only the deleted run: Client::Delete answers with this record, not with a ClassifyRun.
KORVEL_RECORD(ClassifyRunsDeleteResponse, (none), (ID, "id", required, std::string));

// A saved classifier: "latest", "draft" or a version number such as "1.0", and a
// configuration laid over the version's own for this run.
KORVEL_RECORD(ClassifyRunsCreateRequestClassifier, (none), (ID, "id", required, std::string),
              (Version, "version", optional, std::optional<std::string>),
              (OverrideConfig, "overrideConfig", optional, std::optional<ClassifyOverrideConfig>));
// Repeats the three fields of ClassifyRunsCreateRequestClassifier as a separate type, so a field
// added to one does not reach the other.
KORVEL_RECORD(ClassifyRunsCreateBatchRequestClassifier, (none), (ID, "id", required, std::string),
              (Version, "version", optional, std::optional<std::string>),
              (OverrideConfig, "overrideConfig", optional, std::optional<ClassifyOverrideConfig>));

// The alternatives come from one shared macro, so a change there alters both this union and the
// batch item's.
KORVEL_UNION(ClassifyRunsCreateRequestFile, KORVEL_FILE_FROM_URL_ID_OR_TEXT);
KORVEL_UNION(ClassifyRunsCreateBatchRequestInputsItemFile, KORVEL_FILE_FROM_URL_ID_OR_TEXT);

// One document of a batch. It has no priority of its own: Priority is given once, on
// ClassifyRunsCreateBatchRequest. File is a std::optional although tagged required, so the
// compiler accepts an item that never sets it.
KORVEL_RECORD(ClassifyRunsCreateBatchRequestInputsItem, (none),
              (File, "file", required, std::optional<ClassifyRunsCreateBatchRequestInputsItemFile>),
              (Metadata, "metadata", optional_keep_empty, std::optional<ValueMap>));

// No filter row is tagged required, so the short List overloads can send a default-constructed
// request. SortBy and SortDir spell their types with korvel:: because each member has the name of
// its enum and would otherwise hide it. To read on, NextPageToken takes the token of the previous
// ClassifyRunsListResponse.
KORVEL_REQUEST(ClassifyRunsListRequest, KORVEL_WORKSPACE_ID_FIELD,
               (Status, query("status"), optional, std::optional<ProcessorRunStatus>),
               (ClassifierID, query("classifierId"), optional, std::optional<std::string>),
               (BatchID, query("batchId"), optional, std::optional<std::string>),
               (SourceID, query("sourceId"), optional, std::optional<std::string>),
               (Source, query("source"), optional, std::optional<RunSource>),
               (FileNameContains, query("fileNameContains"), optional, std::optional<std::string>),
               (SortBy, query("sortBy"), optional, std::optional<korvel::SortBy>),
               (SortDir, query("sortDir"), optional, std::optional<korvel::SortDir>),
               (NextPageToken, query("nextPageToken"), optional, std::optional<std::string>),
               (MaxPageSize, query("maxPageSize"), optional, std::optional<std::int64_t>));

// Exactly one of Classifier and Config is for the service to check.
KORVEL_REQUEST(ClassifyRunsCreateRequest,
               (Classifier, "classifier", optional, std::optional<ClassifyRunsCreateRequestClassifier>),
               (Config, "config", optional, std::optional<ClassifyConfig>),
               (File, "file", required, std::optional<ClassifyRunsCreateRequestFile>),
               // 0 to 100, a lower value running first.
               (Priority, "priority", optional, std::optional<std::int64_t>),
               (Metadata, "metadata", optional_keep_empty, std::optional<ValueMap>));

// Unlike ClassifyRunsCreateRequest it has no Config row, so a batch refers to a saved classifier
// and can adjust it through that reference's OverrideConfig. One Classifier serves all Inputs.
KORVEL_REQUEST(ClassifyRunsCreateBatchRequest,
               (Classifier, "classifier", required, std::optional<ClassifyRunsCreateBatchRequestClassifier>),
               (Inputs, "inputs", required, std::optional<std::vector<ClassifyRunsCreateBatchRequestInputsItem>>),
               (Priority, "priority", optional, std::optional<std::int64_t>));

// The run's id is no field here: the client methods take it as a separate argument for the path.
// The same holds for the delete and cancel requests below.
KORVEL_REQUEST(ClassifyRunsRetrieveRequest, KORVEL_WORKSPACE_ID_FIELD);
KORVEL_REQUEST(ClassifyRunsDeleteRequest, KORVEL_WORKSPACE_ID_FIELD);
KORVEL_REQUEST(ClassifyRunsCancelRequest, KORVEL_WORKSPACE_ID_FIELD);

}  // namespace korvel

#undef KORVEL_TOPIC
