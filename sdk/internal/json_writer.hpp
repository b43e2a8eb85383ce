#pragma once
// The one JSON writer of the library. Compact by default; strings escape the
// double quote, the backslash, control characters, <, > and & (unless turned
// off), U+2028 and U+2029, and write each byte of invalid UTF-8 as \ufffd.
// Floats take the shortest form that reads back to the same value, in exponent
// form below 1e-6 and from 1e21 on; a float that is not finite fails the write.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/error.hpp"

namespace korvel::internal {

struct WriteOptions {
  // <, > and & as \u003c, \u003e and \u0026; the command line's own output turns it off.
  bool escape_html = true;
  // Spaces per nesting level; 0 writes compact text.
  int indent = 0;
};

class JSONWriter {
 public:
  explicit JSONWriter(WriteOptions options = {}) : options_(options) {}

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  // The key of the next object member.
  void Key(std::string_view key);
  // A key known to need no escape (the declared keys of records).
  void PlainKey(std::string_view key);
  void String(std::string_view text);
  void Int(std::int64_t value);
  void Uint(std::uint64_t value);
  // Fails the writer on NaN and infinities.
  bool Double(double value);
  void Bool(bool value);
  void Null();
  // A complete JSON value given as text: written with its tokens unchanged,
  // only its layout and, inside strings, the HTML escapes made to fit this
  // writer. The text must be valid JSON (raw bytes kept from a decoded body).
  void RawValue(std::string_view json);

  // Records the first error of the write; returns false.
  bool Fail(Error error);
  const std::optional<Error>& error() const { return error_; }

  const std::string& text() const { return out_; }
  std::string Take() { return std::move(out_); }
  const WriteOptions& options() const { return options_; }
  // Room for a text of about this size, to write without regrowing.
  void Reserve(std::size_t bytes) { out_.reserve(bytes); }

 private:
  void BeforeValue() {
    if (after_key_) {
      after_key_ = false;
      return;
    }
    if (depth_ == 0) return;
    if (!first_) out_ += ',';
    first_ = false;
    if (options_.indent > 0) Newline(depth_);
  }
  void Newline(std::size_t depth);

  WriteOptions options_;
  std::string out_;
  std::size_t depth_ = 0;
  // The innermost open object or array holds no element yet.
  bool first_ = true;
  bool after_key_ = false;
  std::optional<Error> error_;
};

// Appends the quoted, escaped form of the text.
void AppendQuoted(std::string& out, std::string_view text, bool escape_html);
// Appends the shortest round-trip form of a finite double.
void AppendDouble(std::string& out, double value);

// The JSON text laid out again: two spaces per level (or compact when indent
// is 0), tokens unchanged except for the HTML escapes inside strings. The
// text must be valid JSON.
std::string ReformatJSON(std::string_view json, WriteOptions options);

}  // namespace korvel::internal
