#pragma once
// `korvel edit` with `edit schema generate` and `edit templates get`.

#include "internal/cli/app.hpp"
#include "internal/cli/doc.hpp"

namespace cli {

CommandDoc newEditDoc(App& app);

}  // namespace cli
