#pragma once
// A batch of runs as the service reports it: the answer of every batch
// create call and of the batch resource.

#include <cstdint>
#include <string>

#include "sdk/enums.hpp"
#include "sdk/internal/record.hpp"
#include "sdk/time.hpp"

// A records topic of KORVEL_RECORD_TOPICS (sdk/CMakeLists.txt): its field tables are compiled once.
#define KORVEL_TOPIC batch_runs

namespace korvel {

// Batch IDs begin with "bpr_" (extract, classify, split) or "bpar_" (parse).
KORVEL_RECORD(BatchRun, (object, "batch_run"), (ID, "id", required, std::string),
              (Status, "status", required, BatchRunStatus), (RunCount, "runCount", required, std::int64_t),
              (CreatedAt, "createdAt", required, Time));

}  // namespace korvel

#undef KORVEL_TOPIC
