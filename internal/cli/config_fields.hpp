#pragma once
// The members of an inline --config for each processor kind, as the help of
// the processor commands and of the processor resource commands prints them.

#include <string>
#include <string_view>

namespace cli {

// One entry per configuration key of an inline --config, as the help prints them.
extern const std::string extractConfigFields;
extern const std::string classifyConfigFields;
extern const std::string splitConfigFields;
// The head line, a blank line and the list.
std::string actionConfigDoc(std::string_view list);

}  // namespace cli
