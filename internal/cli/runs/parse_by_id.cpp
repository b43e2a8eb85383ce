// `korvel runs get|watch|cancel|delete` on parse runs.

#include "internal/cli/runs/by_id_calls.hpp"
#include "internal/korvelx/parse_run_kind.hpp"

namespace cli {

constinit const RunByIDCalls kParseRunByID = runByIDCallsOf<korvelx::ParseRunKind>();

}  // namespace cli
