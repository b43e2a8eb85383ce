#pragma once
// The `batches` commands, which follow a processor or parse batch by its ID.

#include "internal/cli/app.hpp"
#include "internal/cli/doc.hpp"

namespace cli {

CommandDoc newBatchesDoc(App& app);

}  // namespace cli
