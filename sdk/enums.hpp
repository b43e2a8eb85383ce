#pragma once
// The enumerations that the records of many topics name: the statuses and
// sources of runs, the sort keys of lists and how publishing moves a version's
// label. Kept apart from the run records, so that a topic that names only
// these does not parse every run configuration and output.

#include "sdk/internal/record.hpp"

namespace korvel {

// Statuses: "PENDING", "PROCESSING", then "PROCESSED", "FAILED" or "CANCELLED"
// (parse and edit runs cannot be cancelled). Any string is kept.
KORVEL_ENUM(ProcessorRunStatus);
KORVEL_ENUM(ParseRunStatusEnum);
KORVEL_ENUM(EditRunStatus);
KORVEL_ENUM(BatchRunStatus);
// Where a run came from: "API", "STUDIO", "WORKFLOW_RUN", "ADMIN", ...
KORVEL_ENUM(RunSource);
KORVEL_ENUM(SortBy, "createdAt", "updatedAt");
KORVEL_ENUM(SortDir, "asc", "desc");
// How publishing a processor version moves its label: the commands send
// "major" or "minor"; the library passes any text.
KORVEL_ENUM(ReleaseType);

}  // namespace korvel
