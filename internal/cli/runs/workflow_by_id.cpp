// `korvel runs get|watch|cancel|delete` on workflow runs.

#include "internal/cli/runs/by_id_calls.hpp"
#include "internal/korvelx/workflow_run_kind.hpp"

namespace cli {

constinit const RunByIDCalls kWorkflowRunByID = runByIDCallsOf<korvelx::WorkflowRunKind>();

}  // namespace cli
