/*
 * Declares the JSON and query shapes used to create, list, read, cancel and delete runs. The list
 * answers with summaries, while create, get and cancel answer with the full run, which carries the
 * output, edits and configuration. Output types come from legacy_outputs.hpp, which undefines
 * KORVEL_TOPIC and KORVEL_MEMBER_ORDER at its end, so this header must define its own pair after
 * the includes; a pair defined above them could be gone before the first record.
 */
#pragma once
// Runs of the older processor API: one processor over one document, given by
// reference or as raw text, with its output, the edits made to it and the
// configuration it ran with.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sdk/files.hpp"
#include "sdk/internal/record.hpp"
#include "sdk/legacy_config.hpp"
#include "sdk/legacy_outputs.hpp"
#include "sdk/request_fields.hpp"
#include "sdk/time.hpp"
#include "sdk/value.hpp"

// A records topic of KORVEL_RECORD_TOPICS (sdk/CMakeLists.txt): its field tables are compiled once.
#define KORVEL_TOPIC legacy_runs
// Members are written in declaration order, date-times among them.
#define KORVEL_MEMBER_ORDER declared

namespace korvel {

// Shared by the full run, the summary and the status filter of the list request, so a change to
// its values reaches all three.
KORVEL_ENUM(LegacyProcessorStatus);
// The full run, its summary and the list filter each take their type from a different enumeration
// (this one, LegacyProcessorRunSummaryType and LegacyProcessorType), so a new kind of run has to
// be considered for each.
KORVEL_ENUM(LegacyProcessorRunType);
KORVEL_ENUM(LegacyProcessorRunSummaryType);
KORVEL_ENUM(ProcessorRunListRequestSource);
// The processor list in legacy_processors.hpp has its own sorting enumerations; this pair sorts
// runs.
KORVEL_ENUM(LegacySortByEnum);
KORVEL_ENUM(LegacySortDirEnum);

// A double, so a fraction such as 0.5 fits. The run and its summary hold this record as an
// optional, which keeps "no usage given" apart from a usage of 0 credits.
KORVEL_RECORD(LegacyDocumentProcessorRunCredits, (none), (Credits, "credits", required, double));

// A processor whose results the run merged into its own.
KORVEL_RECORD(LegacyProcessorRunMergedProcessorsItem, (none), (ProcessorID, "processorId", required, std::string),
              (ProcessorVersionID, "processorVersionId", required, std::string),
              (ProcessorName, "processorName", required, std::string));

// The document of a create request, by reference; the service judges which
// of the three it needs.
KORVEL_RECORD(LegacyProcessorRunFileInput, (none), (FileName, "fileName", optional, std::optional<std::string>),
              (FileURL, "fileUrl", optional, std::optional<std::string>),
              (FileID, "fileId", optional, std::optional<std::string>));

// Output, InitialOutput and ReviewedOutput share one union, told apart by keys and not by Type: an
// object with "splits" reads as a splitter output, one with "id" and "type" as a classifier
// output. Several required members are still std::optional, so test Output, Edits, Config, Files
// and MergedProcessors before using them. Members are written in the order they stand here, so
// moving one changes the JSON written.
KORVEL_RECORD(LegacyProcessorRun, (none), (Object, "object", required, std::string), (ID, "id", required, std::string),
              (ProcessorID, "processorId", required, std::string),
              (ProcessorVersionID, "processorVersionId", required, std::string),
              (ProcessorName, "processorName", required, std::string),
              (Status, "status", required, LegacyProcessorStatus),
              (Output, "output", required, std::optional<LegacyProcessorOutput>),
              (FailureReason, "failureReason", optional, std::optional<std::string>),
              (FailureMessage, "failureMessage", optional, std::optional<std::string>),
              (Metadata, "metadata", optional_keep_empty, std::optional<ValueMap>),
              (Reviewed, "reviewed", required, bool), (Edited, "edited", required, bool),
              (Edits, "edits", required, std::optional<std::map<std::string, LegacyExtractionOutputEdits>>),
              (Type, "type", required, LegacyProcessorRunType),
              (Config, "config", required, std::optional<LegacyProcessorRunConfig>),
              (InitialOutput, "initialOutput", optional, std::optional<LegacyProcessorOutput>),
              (ReviewedOutput, "reviewedOutput", optional, std::optional<LegacyProcessorOutput>),
              (Files, "files", required, std::optional<std::vector<File>>),
              (MergedProcessors, "mergedProcessors", required,
               std::optional<std::vector<LegacyProcessorRunMergedProcessorsItem>>),
              (URL, "url", required, std::string),
              (Usage, "usage", optional, std::optional<LegacyDocumentProcessorRunCredits>));

// Has the creation and update times that the full run lacks, but no output, edits, files or
// configuration; take the ID to a get call for those. Type is optional here though required on the
// full run.
KORVEL_RECORD(LegacyProcessorRunSummary, (none), (ID, "id", required, std::string),
              (Status, "status", required, LegacyProcessorStatus), (ProcessorID, "processorId", required, std::string),
              (ProcessorName, "processorName", required, std::string),
              (ProcessorVersionID, "processorVersionId", required, std::string),
              (Type, "type", optional, std::optional<LegacyProcessorRunSummaryType>),
              (CreatedAt, "createdAt", required, Time), (UpdatedAt, "updatedAt", required, Time),
              (Usage, "usage", optional, std::optional<LegacyDocumentProcessorRunCredits>));

// The rows are in ProcessorRuns and not in Data, so this type does not meet the ListPage concept
// of sdk/paging.hpp and Paginate cannot walk it. A caller pages by copying NextPageToken into the
// next request itself.
KORVEL_RECORD(ProcessorRunListResponse, (none), (Success, "success", required, bool),
              (ProcessorRuns, "processorRuns", required, std::optional<std::vector<LegacyProcessorRunSummary>>),
              (NextPageToken, "nextPageToken", optional, std::optional<std::string>));

// Success and ProcessorRun are separate members and nothing in the type ties them together, so
// check that the run is present even when Success is true.
KORVEL_RECORD(ProcessorRunCreateResponse, (none), (Success, "success", required, bool),
              (ProcessorRun, "processorRun", required, std::optional<LegacyProcessorRun>));

KORVEL_RECORD(ProcessorRunGetResponse, (none), (Success, "success", required, bool),
              (ProcessorRun, "processorRun", required, std::optional<LegacyProcessorRun>));

// Same members as the create and get answers but a type of its own, so code meant for all three
// should take the LegacyProcessorRun inside.
KORVEL_RECORD(ProcessorRunCancelResponse, (none), (Success, "success", required, bool),
              (ProcessorRun, "processorRun", required, std::optional<LegacyProcessorRun>));

// A deletion answers with the ID of the deleted run and a message.
KORVEL_RECORD(ProcessorRunDeleteResponse, (none), (Success, "success", required, bool),
              (DocumentProcessorRunID, "documentProcessorRunId", required, std::string),
              (Message, "message", required, std::string));

// Each filter, sort and paging member below is a query parameter, unlike the plainly named members
// of the create request, and each is optional, so an unset one stays distinct from an empty string
// or a zero.
KORVEL_REQUEST(ProcessorRunListRequest, KORVEL_WORKSPACE_ID_FIELD,
               (Status, query("status"), optional, std::optional<LegacyProcessorStatus>),
               (ProcessorID, query("processorId"), optional, std::optional<std::string>),
               (ProcessorType, query("processorType"), optional, std::optional<LegacyProcessorType>),
               (SourceID, query("sourceId"), optional, std::optional<std::string>),
               (Source, query("source"), optional, std::optional<ProcessorRunListRequestSource>),
               (FileNameContains, query("fileNameContains"), optional, std::optional<std::string>),
               (SortBy, query("sortBy"), optional, std::optional<LegacySortByEnum>),
               (SortDir, query("sortDir"), optional, std::optional<LegacySortDirEnum>),
               (NextPageToken, query("nextPageToken"), optional, std::optional<std::string>),
               (MaxPageSize, query("maxPageSize"), optional, std::optional<std::int64_t>));

// Acts on the account's own workspace: the request has no workspace field.
KORVEL_REQUEST(ProcessorRunCreateRequest, (ProcessorID, "processorId", required, std::string),
               (Version, "version", optional, std::optional<std::string>),
               (File, "file", optional, std::optional<LegacyProcessorRunFileInput>),
               (RawText, "rawText", optional, std::optional<std::string>),
               (Sync, "sync", optional, std::optional<bool>),
               (Priority, "priority", optional, std::optional<std::int64_t>),
               (Metadata, "metadata", optional_keep_empty, std::optional<ValueMap>),
               (Config, "config", optional, std::optional<ProcessorRunCreateRequestConfig>));

// Names no run: the run's ID has to reach the call beside this request, as it does for delete and
// cancel.
KORVEL_REQUEST(ProcessorRunGetRequest, KORVEL_WORKSPACE_ID_FIELD);
// The answer to a deletion holds no run, so read whatever is still wanted from the run before
// deleting it.
KORVEL_REQUEST(ProcessorRunDeleteRequest, KORVEL_WORKSPACE_ID_FIELD);
KORVEL_REQUEST(ProcessorRunCancelRequest, KORVEL_WORKSPACE_ID_FIELD);

}  // namespace korvel

#undef KORVEL_TOPIC
#undef KORVEL_MEMBER_ORDER
