#pragma once
// The evaluations family: `korvel evaluations ...` (alias `evals`).

#include "internal/cli/app.hpp"
#include "internal/cli/doc.hpp"

namespace cli {

CommandDoc newEvaluationsDoc(App& app);

}  // namespace cli
