#pragma once
// Workflow runs: one execution of a workflow version on one document, with the
// runs of its steps, and the requests of the workflow-run resource. Workflow
// run IDs begin with "workflow_run_".

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sdk/enums.hpp"
#include "sdk/file_refs.hpp"
#include "sdk/files.hpp"
#include "sdk/internal/record.hpp"
#include "sdk/provided_outputs.hpp"
#include "sdk/request_fields.hpp"
#include "sdk/time.hpp"
#include "sdk/usage.hpp"
#include "sdk/value.hpp"

// The unit that compiles this topic's tables reads the step runs through
// StepRun's, and so needs their records whole; elsewhere StepRun names them
// only, and a file that reads a step run includes sdk/step_runs.hpp.
#ifdef KORVEL_DEFINES_workflow_runs
#include "sdk/step_runs.hpp"
#endif

// A records topic of KORVEL_RECORD_TOPICS (sdk/CMakeLists.txt): its field tables are compiled once.
#define KORVEL_TOPIC workflow_runs

namespace korvel {

// Free strings of the service. The command line knows PENDING, PROCESSING,
// CANCELLING, PROCESSED, FAILED, CANCELLED, REJECTED and NEEDS_REVIEW.
KORVEL_ENUM(WorkflowRunStatus);

struct ParseStepRun;
struct ExtractStepRun;
struct ClassifyStepRun;
struct SplitStepRun;
struct MergeExtractStepRun;
struct ConditionalExtractStepRun;
struct RuleValidationStepRun;
struct ExternalDataValidationStepRun;

// The run of one step of a workflow run: a tagged union on "stepType" over
// the eight step kinds that report a run (sdk/step_runs.hpp). A step run of
// any other kind (a human review, say) is kept as read and written back
// unchanged.
KORVEL_OPEN_TAGGED_UNION(StepRun, (StepType, "stepType"), (Parse, "PARSE", ParseStepRun),
                         (Extract, "EXTRACT", ExtractStepRun), (Classify, "CLASSIFY", ClassifyStepRun),
                         (Split, "SPLIT", SplitStepRun), (MergeExtract, "MERGE_EXTRACT", MergeExtractStepRun),
                         (ConditionalExtract, "CONDITIONAL_EXTRACT", ConditionalExtractStepRun),
                         (RuleValidation, "RULE_VALIDATION", RuleValidationStepRun),
                         (ExternalDataValidation, "EXTERNAL_DATA_VALIDATION", ExternalDataValidationStepRun));

// A run of the status NEEDS_REVIEW is reviewed and approved at its dashboard URL.
KORVEL_RECORD(WorkflowRun, (object, "workflow_run"), (ID, "id", required, std::string),
              (Workflow, "workflow", required, std::optional<WorkflowSummary>),
              (WorkflowVersion, "workflowVersion", required, std::optional<WorkflowVersionSummary>),
              (DashboardURL, "dashboardUrl", required, std::string), (Status, "status", required, WorkflowRunStatus),
              (Metadata, "metadata", required, std::optional<ValueMap>),
              (BatchID, "batchId", optional, std::optional<std::string>),
              (Files, "files", required, std::optional<std::vector<FileSummary>>),
              (FailureReason, "failureReason", optional, std::optional<std::string>),
              (FailureMessage, "failureMessage", optional, std::optional<std::string>),
              (InitialRunAt, "initialRunAt", optional, std::optional<Time>),
              (ReviewedByUser, "reviewedByUser", optional, std::optional<std::string>),
              (Reviewed, "reviewed", required, bool),
              (RejectionNote, "rejectionNote", optional, std::optional<std::string>),
              (ReviewedAt, "reviewedAt", optional, std::optional<Time>),
              (StartTime, "startTime", optional, std::optional<Time>),
              (EndTime, "endTime", optional, std::optional<Time>),
              // A null entry stays an empty entry and is written back as null.
              (StepRuns, "stepRuns", required, std::optional<std::vector<std::optional<StepRun>>>),
              (Usage, "usage", optional, std::optional<RunUsage>));

KORVEL_RECORD(WorkflowRunSummary, (object, "workflow_run"), (ID, "id", required, std::string),
              (Status, "status", required, WorkflowRunStatus),
              (Workflow, "workflow", required, std::optional<WorkflowSummary>),
              (WorkflowVersion, "workflowVersion", required, std::optional<WorkflowVersionSummary>),
              (DashboardURL, "dashboardUrl", required, std::string),
              (ReviewedByUser, "reviewedByUser", optional, std::optional<std::string>),
              (ReviewedAt, "reviewedAt", optional, std::optional<Time>),
              (InitialRunAt, "initialRunAt", optional, std::optional<Time>),
              (StartTime, "startTime", optional, std::optional<Time>),
              (EndTime, "endTime", optional, std::optional<Time>),
              (BatchID, "batchId", optional, std::optional<std::string>),
              (RejectionNote, "rejectionNote", optional, std::optional<std::string>),
              (CreatedAt, "createdAt", required, Time), (UpdatedAt, "updatedAt", required, Time),
              (Usage, "usage", optional, std::optional<RunUsageSummary>));

// Version: "latest", "draft" or a deployed version's name; absent, the service chooses.
KORVEL_RECORD(WorkflowReference, (none), (ID, "id", required, std::string),
              (Version, "version", optional, std::optional<std::string>));

KORVEL_UNION(WorkflowRunsCreateRequestFile, KORVEL_FILE_FROM_URL_ID_OR_TEXT);

// An output computed beforehand; the steps it matches are skipped.
KORVEL_RECORD(WorkflowRunsCreateRequestOutputsItem, (none), (ProcessorID, "processorId", required, std::string),
              (Output, "output", required, std::optional<ProvidedProcessorOutput>));

KORVEL_UNION(WorkflowRunsCreateBatchRequestInputsItemFile, KORVEL_FILE_FROM_URL_ID_OR_TEXT);

// One document of a batch; each becomes one workflow run.
KORVEL_RECORD(WorkflowRunsCreateBatchRequestInputsItem, (none),
              (File, "file", required, std::optional<WorkflowRunsCreateBatchRequestInputsItemFile>),
              (Metadata, "metadata", optional_keep_empty, std::optional<ValueMap>),
              (Secrets, "secrets", optional_keep_empty, std::optional<ValueMap>));

// It names no run: the runs of the batch are listed by its ID.
KORVEL_RECORD(WorkflowRunsCreateBatchResponse, (none), (BatchID, "batchId", required, std::string));

KORVEL_RECORD(WorkflowRunsListResponse, (object, "list"),
              (Data, "data", required, std::optional<std::vector<std::optional<WorkflowRunSummary>>>),
              (NextPageToken, "nextPageToken", optional, std::optional<std::string>));

KORVEL_RECORD(WorkflowRunsDeleteResponse, (none), (ID, "id", required, std::string));

// ---- Requests -------------------------------------------------------------------------
// Create and batch create carry no workspace of their own: only the client's or
// the call's headers take one to them.

// Priority: 0 to 100, lower first. Secrets: named values for the run's step actions.
KORVEL_REQUEST(WorkflowRunsCreateRequest, (Workflow, "workflow", required, std::optional<WorkflowReference>),
               (File, "file", required, std::optional<WorkflowRunsCreateRequestFile>),
               (Outputs, "outputs", optional, std::vector<WorkflowRunsCreateRequestOutputsItem>),
               (Priority, "priority", optional, std::optional<std::int64_t>),
               (Metadata, "metadata", optional_keep_empty, std::optional<ValueMap>),
               (Secrets, "secrets", optional_keep_empty, std::optional<ValueMap>));

KORVEL_REQUEST(WorkflowRunsCreateBatchRequest, (Workflow, "workflow", required, std::optional<WorkflowReference>),
               (Inputs, "inputs", required, std::optional<std::vector<WorkflowRunsCreateBatchRequestInputsItem>>));

KORVEL_REQUEST(WorkflowRunsListRequest, KORVEL_WORKSPACE_ID_FIELD,
               (Status, query("status"), optional, std::optional<WorkflowRunStatus>),
               (WorkflowID, query("workflowId"), optional, std::optional<std::string>),
               (BatchID, query("batchId"), optional, std::optional<std::string>),
               (FileNameContains, query("fileNameContains"), optional, std::optional<std::string>),
               (SortBy, query("sortBy"), optional, std::optional<korvel::SortBy>),
               (SortDir, query("sortDir"), optional, std::optional<korvel::SortDir>),
               (NextPageToken, query("nextPageToken"), optional, std::optional<std::string>),
               (MaxPageSize, query("maxPageSize"), optional, std::optional<std::int64_t>));

#define KORVEL_WORKSPACE_ONLY_REQUEST_(Record) KORVEL_REQUEST(Record, KORVEL_WORKSPACE_ID_FIELD)
KORVEL_WORKSPACE_ONLY_REQUEST_(WorkflowRunsRetrieveRequest);
KORVEL_WORKSPACE_ONLY_REQUEST_(WorkflowRunsCancelRequest);
KORVEL_WORKSPACE_ONLY_REQUEST_(WorkflowRunsDeleteRequest);
#undef KORVEL_WORKSPACE_ONLY_REQUEST_

// The only run kind with an update: a display name and metadata. An empty
// metadata object is left out here, unlike in the create request.
KORVEL_REQUEST(WorkflowRunsUpdateRequest, KORVEL_WORKSPACE_ID_FIELD,
               (Name, "name", optional, std::optional<std::string>), (Metadata, "metadata", optional, ValueMap));

}  // namespace korvel

#undef KORVEL_TOPIC
