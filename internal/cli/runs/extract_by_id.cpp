// `korvel runs get|watch|cancel|delete` on extract runs.

#include "internal/cli/runs/by_id_calls.hpp"
#include "internal/korvelx/extract_run_kind.hpp"

namespace cli {

constinit const RunByIDCalls kExtractRunByID = runByIDCallsOf<korvelx::ExtractRunKind>();

}  // namespace cli
