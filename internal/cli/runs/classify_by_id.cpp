// `korvel runs get|watch|cancel|delete` on classify runs.

#include "internal/cli/runs/by_id_calls.hpp"
#include "internal/korvelx/classify_run_kind.hpp"

namespace cli {

constinit const RunByIDCalls kClassifyRunByID = runByIDCallsOf<korvelx::ClassifyRunKind>();

}  // namespace cli
