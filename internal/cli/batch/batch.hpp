#pragma once
// Batch submission: the `batch` subcommands of extract, classify, split, parse
// and run. Each of those commands includes the builder of its own `batch`
// subcommand from here; what the submissions share is in submit.hpp, and the
// `batches` commands that follow a batch are in batches.hpp.

#include "internal/cli/app.hpp"
#include "internal/cli/doc.hpp"

namespace cli {

CommandDoc newExtractBatchDoc(App& app);
CommandDoc newClassifyBatchDoc(App& app);
CommandDoc newSplitBatchDoc(App& app);
CommandDoc newParseBatchDoc(App& app);
CommandDoc newWorkflowBatchDoc(App& app);

}  // namespace cli
