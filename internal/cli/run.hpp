#pragma once
// `korvel run`: one run of a saved workflow on one document.

#include "internal/cli/app.hpp"
#include "internal/cli/doc.hpp"

namespace cli {

CommandDoc newRunDoc(App& app);

}  // namespace cli
