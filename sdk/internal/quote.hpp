#pragma once
// The %q form of a string in every message: double quotes, backslash escapes
// for quotes, backslashes, control characters and invalid UTF-8; printable
// characters, non-ASCII ones included, stay as they are.

#include <string>
#include <string_view>

namespace korvel::internal {

std::string Quote(std::string_view text);

}  // namespace korvel::internal
