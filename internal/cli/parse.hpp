#pragma once
// `korvel parse`: one document through a parse run, printed as markdown.

#include "internal/cli/app.hpp"
#include "internal/cli/doc.hpp"

namespace cli {

CommandDoc newParseDoc(App& app);

}  // namespace cli
