#pragma once
// The credits that a run or a workflow run was charged, in full and as a run
// list row carries them.

#include <optional>
#include <string>
#include <vector>

#include "sdk/internal/record.hpp"

// A records topic of KORVEL_RECORD_TOPICS (sdk/CMakeLists.txt): its field tables are compiled once.
#define KORVEL_TOPIC usage

namespace korvel {

KORVEL_ENUM(RunUsageBreakdownEntryObject);

// `object` is an ordinary field here: any kind of charged item is kept.
KORVEL_RECORD(RunUsageBreakdownEntry, (none), (Object, "object", required, RunUsageBreakdownEntryObject),
              (ID, "id", required, std::string), (Credits, "credits", required, double));

KORVEL_RECORD(RunUsage, (none), (Credits, "credits", required, double),
              (TotalCredits, "totalCredits", optional, std::optional<double>),
              (Breakdown, "breakdown", optional, std::vector<RunUsageBreakdownEntry>));

// The credits of a run list row.
KORVEL_RECORD(RunUsageSummary, (none), (Credits, "credits", required, double),
              (TotalCredits, "totalCredits", optional, std::optional<double>));

}  // namespace korvel

#undef KORVEL_TOPIC
