#pragma once
// The processor commands: `korvel extract`, `korvel classify` and `korvel
// split`, which send one document through a saved extractor, classifier or
// splitter (or an inline configuration), wait for the run and print it.

#include "internal/cli/app.hpp"
#include "internal/cli/doc.hpp"

namespace cli {

CommandDoc newExtractDoc(App& app);
CommandDoc newClassifyDoc(App& app);
CommandDoc newSplitDoc(App& app);

}  // namespace cli
