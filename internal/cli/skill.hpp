#pragma once
// `korvel skill` and `korvel skill install`: the agent skill document
// (skill_document.hpp) on standard output or on disk.

#include "internal/cli/app.hpp"
#include "internal/cli/doc.hpp"

namespace cli {

CommandDoc newSkillDoc(App& app);

}  // namespace cli
