#pragma once
// The resource groups `extractors`, `classifiers`, `splitters` and `workflows`.

#include <vector>

#include "internal/cli/app.hpp"
#include "internal/cli/doc.hpp"

namespace cli {

// The four groups, in the root's order, each built by its kind's accessor.
std::vector<CommandDoc> newResourceDocs(App& app);

}  // namespace cli
