#pragma once
// The config family: `korvel config`.

#include <string>

#include "internal/cli/app.hpp"
#include "internal/cli/doc.hpp"

namespace cli {

CommandDoc newConfigDoc(App& app);

// "(not set)", the first four bytes and "…" for a key longer than 8 bytes, else one "•" per byte.
std::string maskKey(const std::string& key);

}  // namespace cli
