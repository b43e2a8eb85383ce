#pragma once
// The files family: `korvel files ...` and `korvel download`.

#include "internal/cli/app.hpp"
#include "internal/cli/doc.hpp"

namespace cli {

CommandDoc newFilesDoc(App& app);
CommandDoc newDownloadDoc(App& app);

}  // namespace cli
