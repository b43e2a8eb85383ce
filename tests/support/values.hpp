#pragma once
// Generic values in tests: made from and compared with the JSON library's
// values through their text, and dumped with the kind of every number.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "sdk/json.hpp"
#include "sdk/json_value.hpp"
#include "sdk/value.hpp"

namespace testsupport {

// The value that reading the JSON library's text of `json` gives.
inline korvel::Value ValueOf(const nlohmann::json& json) {
  korvel::Value value;
  auto read = korvel::FromJSON(json.dump(), value);
  EXPECT_TRUE(read.has_value()) << json.dump();
  return value;
}

// The JSON library's reading of the value's text.
inline nlohmann::json JsonOf(const korvel::Value& value) {
  auto text = korvel::ToJSON(value, korvel::JSONWriteOptions{.escape_html = false});
  EXPECT_TRUE(text.has_value()) << (text ? "" : text.error().Message());
  return text ? nlohmann::json::parse(*text) : nlohmann::json();
}

inline std::string Quoted(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The value as text that tells integers (i: signed, u: unsigned) from doubles (d:).
inline std::string KindDump(const korvel::Value& value) {
  using Kind = korvel::Value::Kind;
  switch (value.GetKind()) {
    case Kind::Null: return "null";
    case Kind::Bool: return value.AsBool() ? "true" : "false";
    case Kind::Int: return fmt::format("i:{}", value.AsInt());
    case Kind::Uint: return fmt::format("u:{}", value.AsUint());
    case Kind::Double: return fmt::format("d:{}", value.AsDouble());
    case Kind::String: return Quoted(value.AsString());
    case Kind::Array: {
      std::string out = "[";
      for (std::size_t i = 0; i < value.Size(); ++i) out += (i > 0 ? "," : "") + KindDump(value.At(i));
      return out + "]";
    }
    case Kind::Object: {
      std::string out = "{";
      for (std::size_t i = 0; i < value.Size(); ++i) {
        out += (i > 0 ? "," : "") + Quoted(korvel::MemberKey(value, i)) + ":" + KindDump(korvel::MemberValue(value, i));
      }
      return out + "}";
    }
  }
  return "?";
}

}  // namespace testsupport
