#pragma once
// What the evaluations commands share: the builders of the items and runs
// groups and the paging help of their lists.

#include "internal/cli/app.hpp"
#include "internal/cli/doc.hpp"
#include "internal/output/list.hpp"

namespace cli {

CommandDoc newEvaluationItemsDoc(App& app);
CommandDoc newEvaluationRunsDoc(App& app);

// The paging flags' help of the evaluation lists, which the service sorts.
output::PagingHelp evaluationPagingHelp();

}  // namespace cli
