#pragma once
// The JSON library's value behind korvel::Value, for .cpp files that walk
// generic values (the command line's output modes, the jq filter). Heavy:
// never include it from a header.

#include <nlohmann/json.hpp>

#include "sdk/value.hpp"

namespace korvel {

using Json = nlohmann::json;

// The value held inside a korvel::Value.
const Json& JsonOf(const Value& value);
Json& JsonOf(Value& value);
// A Value taking over (or copying) a library value.
Value ValueFromJson(Json&& json);
Value ValueFromJson(const Json& json);

}  // namespace korvel
