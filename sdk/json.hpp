#pragma once
// The JSON form of the SDK's values for code outside the SDK: records,
// unions, lists, maps and generic values written as text, text read into
// them, and a record turned into the plain value its JSON form writes.

#include <concepts>
#include <string>
#include <string_view>

#include "sdk/error.hpp"
#include "sdk/internal/codec.hpp"
#include "sdk/value.hpp"

namespace korvel {

// Whether HTML characters are escaped and how far each level is indented.
using JSONWriteOptions = internal::WriteOptions;

// A value that the library's JSON rules can write.
template <class T>
concept JSONEncodable = requires(internal::JSONWriter& writer, const T& value) {
  { internal::Codec<T>::Encode(writer, value) } -> std::convertible_to<bool>;
};

template <JSONEncodable T>
Result<std::string> ToJSON(const T& value, JSONWriteOptions options = {}) {
  return internal::MarshalJSON(value, options);
}

// Reads exactly one JSON value; on failure `out` keeps its value, except a
// tagged union, which holds the discriminant as read and no member.
template <class T>
Result<void> FromJSON(std::string_view text, T& out) {
  return internal::UnmarshalJSON(text, out);
}

// The value as exactly what its JSON form writes, read back with integers
// exact (doubles only where the text has a fraction or an exponent).
template <JSONEncodable T>
Result<Value> ToValue(const T& value) {
  KORVEL_TRY(auto built,
             internal::PlainValueOf([&value](internal::JSONWriter& w) { return internal::Codec<T>::Encode(w, value); }));
  if (built) return *std::move(built);
  KORVEL_TRY(std::string text, ToJSON(value, JSONWriteOptions{.escape_html = false}));
  Value plain;
  KORVEL_TRY(FromJSON(text, plain));
  return plain;
}

}  // namespace korvel
