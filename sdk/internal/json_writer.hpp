#pragma once
// The one JSON writer of the library. Compact by default; strings escape the
// double quote, the backslash, control characters, <, > and & (unless turned
// off), U+2028 and U+2029, and write each byte of invalid UTF-8 as \ufffd.
// Floats take the shortest form that reads back to the same value, in exponent
// form below 1e-6 and from 1e21 on; a float that is not finite fails the write.
//
// The writer can also hand its text to a sink in chunks as it grows, or pass
// each value to an event receiver instead of writing text (the builders of
// plain values).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/error.hpp"
#include "sdk/internal/std_function.hpp"

namespace korvel {
class Value;
}  // namespace korvel

namespace korvel::internal {

// Nesting deeper than this is refused by the reader (and so by the text
// round trip of plain values).
inline constexpr int kMaxDepth = 5000;

struct WriteOptions {
  // <, > and & as \u003c, \u003e and \u0026; the command line's own output turns it off.
  bool escape_html = true;
  // Spaces per nesting level; 0 writes compact text.
  int indent = 0;
  // Writes what reading the text back as plain values and writing those would
  // give: object members in ascending byte order of their keys (records ask
  // the writer, see SortsMembers), each byte of invalid UTF-8 as the character
  // U+FFFD, and raw JSON kept from a body read again (the codec does it). Keys
  // that are no valid UTF-8 and nesting beyond kMaxDepth are where the round
  // trip gives something else: the writer notes them (NeedsRoundTrip).
  bool plain = false;
  // The C1 controls (U+0080 to U+009F) and the bidirectional controls (U+202A
  // to U+202E, U+2066 to U+2069) as \u escapes too: text bound for a terminal,
  // which would obey or reorder by them. The text reads back the same.
  bool escape_controls = false;
};

// Receives the values of a writer that builds something other than text. The
// writer keeps the layout and the checks; strings and keys come as they are
// (in plain mode as valid UTF-8).
class JSONEvents {
 public:
  virtual ~JSONEvents() = default;
  virtual void BeginObject() = 0;
  virtual void EndObject() = 0;
  virtual void BeginArray() = 0;
  virtual void EndArray() = 0;
  virtual void Key(std::string_view key) = 0;
  virtual void String(std::string_view text) = 0;
  virtual void Int(std::int64_t value) = 0;
  virtual void Uint(std::uint64_t value) = 0;
  virtual void Double(double value) = 0;
  virtual void Bool(bool value) = 0;
  virtual void Null() = 0;
  // A complete JSON value kept as received (valid JSON, possibly invalid
  // UTF-8), taken as reading that text gives it.
  virtual void RawValue(std::string_view json) = 0;
  // Whether the receiver keeps nothing, so that a writer over it only checks.
  virtual bool KeepsNothing() const { return false; }
  // Whether the receiver takes a whole generic value read from a body
  // (TakeValue) in place of its parts.
  virtual bool TakesValues() const { return false; }
  virtual void TakeValue(const korvel::Value&) {}
};

// Receives nothing: a writer over it only checks that the value can be written.
class NoEvents final : public JSONEvents {
 public:
  void BeginObject() override {}
  void EndObject() override {}
  void BeginArray() override {}
  void EndArray() override {}
  void Key(std::string_view) override {}
  void String(std::string_view) override {}
  void Int(std::int64_t) override {}
  void Uint(std::uint64_t) override {}
  void Double(double) override {}
  void Bool(bool) override {}
  void Null() override {}
  void RawValue(std::string_view) override {}
  bool KeepsNothing() const override { return true; }
};

// Takes one chunk of written text; false stops the write.
using TextSink = std::function<bool(std::string_view chunk)>;

class JSONWriter {
 public:
  explicit JSONWriter(WriteOptions options = {}) : options_(options) {}
  // A writer that passes each value to `events` instead of writing text; it
  // writes plain values (WriteOptions::plain).
  JSONWriter(WriteOptions options, JSONEvents& events) : options_(options), events_(&events) { options_.plain = true; }

  // Each returns false once the write has failed: an error, or a sink that
  // stopped it. Nothing more is written after that.
  bool BeginObject();
  bool EndObject();
  bool BeginArray();
  bool EndArray();
  // The key of the next object member.
  bool Key(std::string_view key);
  // A key known to need no escape (the declared keys of records).
  bool PlainKey(std::string_view key);
  bool String(std::string_view text);
  // A key or string known to be valid UTF-8 (the generic values read from a
  // body are): the same as Key and String, without checking it again.
  bool ValidKey(std::string_view key);
  bool ValidString(std::string_view text);
  // A key or string held in place in a text: `rest` runs from its first
  // byte to the end of the text, the string ends at the first double quote
  // and holds no backslash, and it is valid UTF-8.
  bool KeyInPlace(std::string_view rest);
  bool StringInPlace(std::string_view rest);
  bool Int(std::int64_t value);
  bool Uint(std::uint64_t value);
  // A 64-bit integer already in the form Int or Uint write it: its decimal
  // digits, after a minus sign for a negative one.
  bool IntegerText(std::string_view digits);
  // For a writer of text: a double already in the form Double writes it.
  bool NumberText(std::string_view text);
  // Fails the writer on NaN and infinities.
  bool Double(double value);
  bool Bool(bool value);
  bool Null();
  // A complete JSON value given as text: written with its tokens unchanged,
  // only its layout and, inside strings, the HTML escapes made to fit this
  // writer. The text must be valid JSON (raw bytes kept from a decoded body).
  // A plain text writer takes the value read back instead (the codec gives
  // it); a writer of events passes the text on.
  bool RawValue(std::string_view json);

  // Hands the text to `sink` whenever at least `chunk` bytes are written (a
  // long string in pieces of about that size), and what is left at Flush. A
  // sink that returns false stops the write (stopped()).
  void SetSink(TextSink sink, std::size_t chunk = std::size_t{64} << 10);
  bool Flush();

  // Records the first error of the write; returns false.
  bool Fail(Error error);
  bool ok() const { return !error_.has_value(); }
  const std::optional<Error>& error() const { return error_; }
  bool stopped() const { return stopped_; }
  // Plain writers: the value holds a key that is no valid UTF-8 or nests
  // deeper than kMaxDepth, so only writing it as text and reading that back
  // gives its plain value exactly.
  bool NeedsRoundTrip() const { return round_trip_; }
  // Records write their members in key order (jq keeps the order it is given).
  bool SortsMembers() const { return options_.plain; }
  bool WritesText() const { return events_ == nullptr; }
  // The writer only checks that the value can be written (NoEvents).
  bool ChecksOnly() const { return events_ != nullptr && events_->KeepsNothing(); }
  // For a checking writer: a value nesting `levels` deep written here, which
  // cannot fail otherwise (a generic value read from a body).
  bool Nested(std::size_t levels) {
    if (options_.plain && depth_ + levels > static_cast<std::size_t>(kMaxDepth)) round_trip_ = true;
    return ok();
  }
  // Whether GiveValue may be used: the receiver takes whole values.
  bool TakesValues() const { return events_ != nullptr && events_->TakesValues(); }
  // Hands a generic value read from a body, nesting `levels` deep, to a
  // receiver that takes whole values.
  bool GiveValue(const korvel::Value& value, std::size_t levels) {
    if (!ok()) return false;
    events_->TakeValue(value);
    return Nested(levels);
  }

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
  void Enter() {
    if (++depth_ > static_cast<std::size_t>(kMaxDepth) && options_.plain) round_trip_ = true;
  }
  // After each value: the text to the sink once a chunk is full.
  bool Written() { return out_.size() < chunk_ || FlushChunk(); }
  bool FlushChunk();
  bool LongString(std::string_view text, bool valid);
  bool WriteKey(std::string_view key, bool valid);
  // The key quoted and its colon, after the comma before it.
  void AppendKey(std::string_view key, bool valid);
  bool WriteString(std::string_view text, bool valid);
  // The text of a string held in place, quoted (and for a key, the colon
  // after it) when it needs no escape; false otherwise, nothing written.
  bool AppendPlainInPlace(std::string_view rest, std::string_view& content, bool key);

  WriteOptions options_;
  JSONEvents* events_ = nullptr;
  std::string out_;
  std::size_t depth_ = 0;
  // The innermost open object or array holds no element yet.
  bool first_ = true;
  bool after_key_ = false;
  bool stopped_ = false;
  bool round_trip_ = false;
  std::optional<Error> error_;
  TextSink sink_;
  // No sink: never full.
  std::size_t chunk_ = static_cast<std::size_t>(-1);
  // A string repaired for a plain writer's events.
  std::string scratch_;
};

// Appends the quoted, escaped form of the text; with `plain`, each byte of
// invalid UTF-8 becomes the character U+FFFD instead of its escape. With
// `valid`, the text is known to be valid UTF-8.
void AppendQuoted(std::string& out, std::string_view text, bool escape_html, bool plain = false,
                  bool escape_controls = false, bool valid = false);
// Whether the text is valid UTF-8 (overlong forms and surrogates are not).
bool ValidUTF8(std::string_view text);
// The length of the valid UTF-8 sequence at the start of s, or 0 when the first
// byte starts none (overlong forms, surrogates and values above U+10FFFF are invalid).
std::size_t ValidSequenceLength(const unsigned char* s, std::size_t n);
// The text with each byte that starts no valid UTF-8 sequence replaced by U+FFFD.
std::string RepairUTF8(std::string_view text);
// Appends the shortest round-trip form of a finite double.
void AppendDouble(std::string& out, double value);

// The JSON text laid out again: two spaces per level (or compact when indent
// is 0), tokens unchanged except for the HTML escapes inside strings. The
// text must be valid JSON.
std::string ReformatJSON(std::string_view json, WriteOptions options);

}  // namespace korvel::internal
