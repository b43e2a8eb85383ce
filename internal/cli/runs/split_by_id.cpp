// `korvel runs get|watch|cancel|delete` on split runs.

#include "internal/cli/runs/by_id_calls.hpp"
#include "internal/korvelx/split_run_kind.hpp"

namespace cli {

constinit const RunByIDCalls kSplitRunByID = runByIDCallsOf<korvelx::SplitRunKind>();

}  // namespace cli
