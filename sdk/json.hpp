#pragma once
// The JSON form of the SDK's values for code outside the SDK: records,
// unions, lists, maps and generic values written as text, text read into
// them, and a record turned into the plain value its JSON form writes.

#include <concepts>
#include <optional>
#include <string>
#include <string_view>

#include "sdk/error.hpp"
#include "sdk/internal/codec.hpp"
#include "sdk/value.hpp"

namespace korvel {

// Whether HTML characters are escaped and how far each level is indented.
using JSONWriteOptions = internal::WriteOptions;
// Whether text that reading would alter (a lone surrogate escape, invalid
// UTF-8, both read as U+FFFD by default) is refused instead, and where.
using JSONReadOptions = internal::ReadOptions;

// Writes JSON text to a buffer or, in chunks, to a sink; or, built over
// JSONEvents, hands each value to them as it is written.
using JSONWriter = internal::JSONWriter;
// What a writer built over events calls for each value it writes.
using JSONEvents = internal::JSONEvents;
// Events that go nowhere: a writer over them checks that a value can be
// written without keeping any of it.
using NoJSONEvents = internal::NoEvents;
// A callable that writes one value to a writer; it refers to the callable it
// is made from, which must outlive it.
using JSONWriteFunction = internal::FunctionRef<bool(JSONWriter&)>;

// A value that the library's JSON rules can write.
template <class T>
concept JSONEncodable = requires(JSONWriter& writer, const T& value) {
  { internal::Codec<T>::Encode(writer, value) } -> std::convertible_to<bool>;
};

// Writes the value's JSON form to the writer; false, with the writer's error
// set, when the value cannot be written.
template <JSONEncodable T>
bool EncodeJSON(JSONWriter& writer, const T& value) {
  return internal::Codec<T>::Encode(writer, value);
}

// The plain value for what `write` writes, built from its values without text
// between; nothing when only its text read back gives the value exactly.
inline Result<std::optional<Value>> PlainValueOf(JSONWriteFunction write) { return internal::PlainValueOf(write); }

// JSON text written again under the options (indent, escapes).
inline std::string ReformatJSON(std::string_view json, JSONWriteOptions options) {
  return internal::ReformatJSON(json, options);
}

template <JSONEncodable T>
Result<std::string> ToJSON(const T& value, JSONWriteOptions options = {}) {
  return internal::MarshalJSON(value, options);
}

// Reads exactly one JSON value; on failure `out` keeps its value, except a
// tagged union, which holds the discriminant as read and no member. A syntax
// error names its line and column and what was expected there, and quotes
// nothing of the text.
template <class T>
Result<void> FromJSON(std::string_view text, T& out, const JSONReadOptions& options = {}) {
  return internal::UnmarshalJSON(text, out, options);
}
// The same, taking over the buffer of a text given as an rvalue, which what
// is read refers to instead of a copy.
template <class Text, class T>
  requires(std::same_as<Text, std::string>)
Result<void> FromJSON(Text&& text, T& out, const JSONReadOptions& options = {}) {
  return internal::UnmarshalJSONBody(std::move(text), out, options);
}

// The value as exactly what its JSON form writes, read back with integers
// exact (doubles only where the text has a fraction or an exponent).
template <JSONEncodable T>
Result<Value> ToValue(const T& value) {
  KORVEL_TRY(auto built, PlainValueOf([&value](JSONWriter& w) { return EncodeJSON(w, value); }));
  if (built) return *std::move(built);
  KORVEL_TRY(std::string text, ToJSON(value, JSONWriteOptions{.escape_html = false}));
  Value plain;
  KORVEL_TRY(FromJSON(text, plain));
  return plain;
}

}  // namespace korvel
