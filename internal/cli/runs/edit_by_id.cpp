// `korvel runs get|watch|cancel|delete` on edit runs.

#include "internal/cli/runs/by_id_calls.hpp"
#include "internal/korvelx/edit_run_kind.hpp"

namespace cli {

constinit const RunByIDCalls kEditRunByID = runByIDCallsOf<korvelx::EditRunKind>();

}  // namespace cli
