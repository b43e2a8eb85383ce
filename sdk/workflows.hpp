#pragma once
// Workflows and their versions. A workflow has one editable draft of its step
// graph and any number of deployed versions, immutable snapshots of the draft
// that runs name by their name, "latest" or "draft".

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sdk/enums.hpp"
#include "sdk/files.hpp"
#include "sdk/internal/record.hpp"
#include "sdk/time.hpp"
#include "sdk/workflow_steps.hpp"

// A records topic of KORVEL_RECORD_TOPICS (sdk/CMakeLists.txt): its field tables are compiled once.
#define KORVEL_TOPIC workflows

namespace korvel {

// ---- Versions ------------------------------------------------------------------------

// The version "draft" is the editable working copy.
KORVEL_RECORD(WorkflowVersion, (object, "workflow_version"), (ID, "id", required, std::string),
              (Version, "version", required, std::string), (Name, "name", optional, std::optional<std::string>),
              (Steps, "steps", required, std::optional<std::vector<WorkflowStepDefinition>>),
              (CreatedAt, "createdAt", required, Time));

KORVEL_RECORD(WorkflowVersionsListResponse, (object, "list"),
              (Data, "data", required, std::optional<std::vector<std::optional<WorkflowVersionSummary>>>),
              (NextPageToken, "nextPageToken", optional, std::optional<std::string>));

KORVEL_REQUEST(WorkflowVersionsListRequest,
               (NextPageToken, query("nextPageToken"), optional, std::optional<std::string>),
               (MaxPageSize, query("maxPageSize"), optional, std::optional<std::int64_t>),
               (SortDir, query("sortDir"), optional, std::optional<korvel::SortDir>));

KORVEL_REQUEST(WorkflowVersionsCreateRequest, (Name, "name", optional, std::optional<std::string>),
               (Steps, "steps", optional, std::vector<WorkflowStepDefinition>));

// ---- Workflows -----------------------------------------------------------------------

KORVEL_RECORD(Workflow, (object, "workflow"), (ID, "id", required, std::string), (Name, "name", required, std::string),
              (CreatedAt, "createdAt", required, Time), (UpdatedAt, "updatedAt", required, Time),
              (DraftVersion, "draftVersion", required, std::optional<WorkflowVersion>));

KORVEL_RECORD(WorkflowsListResponse, (object, "list"),
              (Data, "data", required, std::optional<std::vector<std::optional<WorkflowSummary>>>),
              (NextPageToken, "nextPageToken", optional, std::optional<std::string>));

KORVEL_REQUEST(WorkflowsListRequest, (NextPageToken, query("nextPageToken"), optional, std::optional<std::string>),
               (MaxPageSize, query("maxPageSize"), optional, std::optional<std::int64_t>),
               (SortBy, query("sortBy"), optional, std::optional<korvel::SortBy>),
               (SortDir, query("sortDir"), optional, std::optional<korvel::SortDir>));

// Without steps the service creates a named draft with an empty graph.
KORVEL_REQUEST(WorkflowsCreateRequest, (Name, "name", required, std::string),
               (Steps, "steps", optional, std::vector<WorkflowStepDefinition>));

// Changes the draft only; deployed versions never change.
KORVEL_REQUEST(WorkflowsUpdateRequest, (Name, "name", optional, std::optional<std::string>),
               (Steps, "steps", optional, std::vector<WorkflowStepDefinition>));

}  // namespace korvel

#undef KORVEL_TOPIC
