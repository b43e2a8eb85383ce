#pragma once
// Batch submission (`extract batch`, `classify batch`, `split batch`, `parse
// batch`, `run batch`) and the `batches` commands that follow a processor or
// parse batch. Each command includes the builder of its own `batch`
// subcommand from here; what the submissions share is in submit.hpp.

#include "internal/cli/app.hpp"
#include "internal/cli/doc.hpp"

namespace cli {

CommandDoc newExtractBatchDoc(App& app);
CommandDoc newClassifyBatchDoc(App& app);
CommandDoc newSplitBatchDoc(App& app);
CommandDoc newParseBatchDoc(App& app);
CommandDoc newWorkflowBatchDoc(App& app);
CommandDoc newBatchesDoc(App& app);

}  // namespace cli
