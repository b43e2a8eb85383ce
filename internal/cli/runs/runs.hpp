#pragma once
// The runs family: `korvel runs get|watch|list|cancel|delete|update`, which
// act on a run of any kind by its ID (the kind follows from the prefix).

#include "internal/cli/app.hpp"
#include "internal/cli/doc.hpp"

namespace cli {

CommandDoc newRunsDoc(App& app);
CommandDoc newRunsListDoc(App& app);

}  // namespace cli
