/*
 * Turns a stream of values into JSON text, or passes the same calls to an event receiver. In text
 * mode, value methods call BeforeValue for the comma, line break and indent, append to out_, then
 * end in Written, which hands out_ to the sink once a chunk is full. first_, after_key_ and depth_
 * carry the layout between calls, so begin and end calls must pair up and each key must be
 * followed by its value. String output rests on SkipPlain, which jumps over bytes that can be
 * copied as they are, and on AppendQuoted, which escapes the rest. Once an error is recorded, the
 * public write methods return false on entry.
 */
#include "sdk/internal/json_writer.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include <simdjson.h>

namespace korvel::internal {
namespace {

// 0: copied as is; 1: needs attention (escape, HTML character or non-ASCII).
constexpr std::array<std::uint8_t, 256> MakeSpecialTable(bool html) {
  // Starts as all zeros, so 0x7F and the ASCII characters not marked below are copied as they are.
  std::array<std::uint8_t, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = 1;
  table['"'] = 1;
  table['\\'] = 1;
  if (html) table['<'] = table['>'] = table['&'] = 1;
  for (int c = 0x80; c < 0x100; ++c) table[c] = 1;
  return table;
}
constexpr auto kSpecialHTML = MakeSpecialTable(true);
constexpr auto kSpecialPlain = MakeSpecialTable(false);

constexpr char kHex[] = "0123456789abcdef";

void AppendUnicodeEscape(std::string& out, unsigned code) {
  char buf[6] = {
      '\\', 'u', kHex[(code >> 12) & 0xF], kHex[(code >> 8) & 0xF], kHex[(code >> 4) & 0xF], kHex[code & 0xF]};
  out.append(buf, 6);
}

// Eight bytes at a time: whether any byte needs attention. A byte of a UTF-8
// text already known to be valid needs none unless it may start U+2028 or
// U+2029 (0xE2), or, when controls are escaped, a C1 control (0xC2);
// otherwise every byte from 0x80 on does.
constexpr std::uint64_t Repeat(unsigned char c) { return 0x0101010101010101ULL * c; }
constexpr std::uint64_t kHigh = Repeat(0x80);

// Sets the top bit of each zero byte: subtracting 1 borrows into that bit, and ~x drops bytes that
// had it set already. The borrow can run on into the next higher byte and flag a 0x01 there, so
// only the lowest flag is reliable. With the quote as the pattern, '"' followed by '#' flags both,
// as '#' XOR '"' is 1.
inline std::uint64_t ZeroBytes(std::uint64_t x) { return (x - Repeat(1)) & ~x & kHigh; }

inline std::uint64_t SpecialBytes(std::uint64_t w, bool html, bool valid, bool controls) {
  // XOR with a repeated character makes the matching bytes zero, which turns "equals c" into the
  // zero test. The first term finds bytes below 0x20 by the borrow into the top bit, with ~w
  // leaving out those from 0x80 on.
  std::uint64_t m = ((w - Repeat(0x20)) & ~w & kHigh) | ZeroBytes(w ^ Repeat('"')) | ZeroBytes(w ^ Repeat('\\'));
  if (html) m |= ZeroBytes(w ^ Repeat('<')) | ZeroBytes(w ^ Repeat('>')) | ZeroBytes(w ^ Repeat('&'));
  m |= valid ? ZeroBytes(w ^ Repeat(0xE2)) | (controls ? ZeroBytes(w ^ Repeat(0xC2)) : 0) : (w & kHigh);
  return m;
}

// The first position from i on that needs attention, or n.
[[gnu::always_inline]] inline std::size_t SkipPlain(const unsigned char* s, std::size_t i, std::size_t n, bool html,
                                                    bool valid, bool controls,
                                                    const std::array<std::uint8_t, 256>& special) {
  // Whole words first, then the last seven bytes or fewer through the table. The table marks every
  // byte from 0x80 on, so the byte loop narrows that down again for valid text and both loops stop
  // at the same bytes.
  while (i + 8 <= n) {
    std::uint64_t w;
    // memcpy allows a load at any alignment. The position is taken from the lowest set bit, which
    // relies on s[i] landing in the lowest byte (little-endian). A flag is bit 7 of its byte: for
    // the byte at offset 2 the count of trailing zeros is 23, and 23 / 8 gives 2.
    std::memcpy(&w, s + i, 8);
    // The lowest flagged byte is exact; bytes above it may be flagged falsely.
    if (std::uint64_t m = SpecialBytes(w, html, valid, controls))
      return i + static_cast<std::size_t>(__builtin_ctzll(m) / 8);
    i += 8;
  }
  while (i < n && !(special[s[i]] && (!valid || s[i] < 0x80 || s[i] == 0xE2 || (controls && s[i] == 0xC2)))) ++i;
  return i;
}

// The code point of a C1 or bidirectional control at s (a valid sequence of
// `len` bytes), or 0.
unsigned TerminalControl(const unsigned char* s, std::size_t len) {
  // For lead byte 0xC2 the code point equals the second byte: 0xC2 0x9B is U+009B. The sequence is
  // valid, so s[1] is at least 0x80.
  if (len == 2 && s[0] == 0xC2 && s[1] <= 0x9F) return s[1];
  if (len == 3 && s[0] == 0xE2) {
    // The last byte carries the low six bits: E2 80 AE gives 0x2000 + 0x2E = U+202E, and on the
    // next line E2 81 A6 gives 0x2040 + 0x26 = U+2066.
    if (s[1] == 0x80 && s[2] >= 0xAA && s[2] <= 0xAE) return 0x2000u + (s[2] & 0x3Fu);
    if (s[1] == 0x81 && s[2] >= 0xA6 && s[2] <= 0xA9) return 0x2040u + (s[2] & 0x3Fu);
  }
  return 0;
}

}  // namespace

// Reads s[0] without looking at n, so n must be at least 1. Each later byte is read only after n
// is known to cover it.
std::size_t ValidSequenceLength(const unsigned char* s, std::size_t n) {
  unsigned char c = s[0];
  if (c < 0x80) return 1;
  // Continuation bytes (0x80 to 0xBF) start nothing, and 0xC0 and 0xC1 could only start overlong
  // forms of ASCII.
  if (c < 0xC2) return 0;
  if (c < 0xE0) return n >= 2 && (s[1] & 0xC0) == 0x80 ? 2 : 0;
  if (c < 0xF0) {
    if (n < 3 || (s[1] & 0xC0) != 0x80 || (s[2] & 0xC0) != 0x80) return 0;
    // Below 0xA0 the sequence would be an overlong form of something under U+0800; after 0xED, a
    // second byte above 0x9F would encode a surrogate.
    if (c == 0xE0 && s[1] < 0xA0) return 0;
    if (c == 0xED && s[1] > 0x9F) return 0;
    return 3;
  }
  if (c < 0xF5) {
    if (n < 4 || (s[1] & 0xC0) != 0x80 || (s[2] & 0xC0) != 0x80 || (s[3] & 0xC0) != 0x80) return 0;
    // The same idea for four bytes: after 0xF0 a second byte below 0x90 is overlong (under
    // U+10000), and after 0xF4 one above 0x8F passes U+10FFFF.
    if (c == 0xF0 && s[1] < 0x90) return 0;
    if (c == 0xF4 && s[1] > 0x8F) return 0;
    return 4;
  }
  return 0;
}

// Skips the ASCII prefix and leaves the rest to simdjson. Cutting there is sound because an ASCII
// byte is a whole sequence, so the remainder starts on a sequence boundary.
bool ValidUTF8(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s + i, 8);
    // Only tells that a byte from 0x80 on is somewhere in this word; the byte loop below finds
    // which one.
    if (w & kHigh) break;
  }
  while (i < text.size() && s[i] < 0x80) ++i;
  if (i == text.size()) return true;
  return simdjson::validate_utf8(text.data() + i, text.size() - i);
}

std::string RepairUTF8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = ValidSequenceLength(s + i, text.size() - i);
    if (len == 0) {
      out.append("\xEF\xBF\xBD");
      // Moves on by one byte only, so a cut-off sequence gives one U+FFFD per byte: E2 82 at the
      // end of the text becomes two.
      ++i;
    } else {
      out.append(text.data() + i, len);
      i += len;
    }
  }
  return out;
}

// Copies the text in runs: [start, i) is the part passed over but not yet written. It is flushed
// only when something has to be replaced, and start then moves past the replaced bytes.
void AppendQuoted(std::string& out, std::string_view text, bool escape_html, bool plain, bool escape_controls,
                  bool known_valid) {
  const auto& special = escape_html ? kSpecialHTML : kSpecialPlain;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  if (known_valid) {
    // Most texts need no escape at all: copied whole, quotes included.
    i = SkipPlain(s, 0, n, escape_html, true, escape_controls, special);
    if (i == n) {
      // One resize makes room for text and quotes, which are then written in place.
      const std::size_t at = out.size();
      out.resize(at + n + 2);
      char* p = out.data() + at;
      *p = '"';
      if (n > 0) std::memcpy(p + 1, text.data(), n);
      p[n + 1] = '"';
      return;
    }
  }
  out.reserve(out.size() + n + 2);
  out.push_back('"');
  // Stays 0 even when the scan above has moved i forward, so that the plain prefix is copied with
  // the first flush.
  std::size_t start = 0;
  // Set at the first byte from 0x80 on, once the rest of the text is checked.
  bool valid = known_valid;
  // Separate from valid, so that the rest of the text is validated at most once, even when the
  // answer is no.
  bool checked = known_valid;
  while (i < n) {
    // While valid is false this stops at every byte from 0x80 on. Once the text has proved valid
    // it passes over most multi-byte characters without stopping.
    i = SkipPlain(s, i, n, escape_html, valid, escape_controls, special);
    if (i >= n) break;
    unsigned char c = s[i];
    if (c >= 0x80) {
      if (!checked) {
        checked = true;
        // Checking from i is enough: the scan stops at the first byte from 0x80 on, so everything
        // before it is ASCII.
        valid = ValidUTF8(text.substr(i));
      }
      // In valid text the lead byte alone gives the length. Otherwise each sequence is checked,
      // and 0 marks a byte that starts none.
      std::size_t len = valid ? (c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4) : ValidSequenceLength(s + i, n - i);
      unsigned control = escape_controls && len != 0 ? TerminalControl(s + i, len) : 0;
      if (control != 0) {
        out.append(text.data() + start, i - start);
        AppendUnicodeEscape(out, control);
        i += len;
        start = i;
      } else if (len == 3 && c == 0xE2 && s[i + 1] == 0x80 && (s[i + 2] == 0xA8 || s[i + 2] == 0xA9)) {
        out.append(text.data() + start, i - start);
        AppendUnicodeEscape(out, s[i + 2] == 0xA8 ? 0x2028 : 0x2029);
        i += 3;
        start = i;
      } else if (len == 0) {
        out.append(text.data() + start, i - start);
        // Plain mode writes the three bytes of the character itself, the other mode the six
        // characters of its escape. Either stands for one bad byte.
        out.append(plain ? std::string_view("\xEF\xBF\xBD") : std::string_view("\\ufffd"));
        i += 1;
        start = i;
      } else {
        // An ordinary character joins the pending run; nothing is written yet.
        i += len;
      }
      continue;
    }
    out.append(text.data() + start, i - start);
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default: AppendUnicodeEscape(out, c); break;
    }
    ++i;
    start = i;
  }
  out.append(text.data() + start, n - start);
  out.push_back('"');
}

// Needs a finite value, as the parsing below counts on an 'e' in the text. It splits the
// scientific form into digits and exponent and places the point itself: 1234.5 is 1.2345e+03, so
// the digits are 12345 with exponent 3, and the point goes after the fourth digit.
void AppendDouble(std::string& out, double value) {
  // The shortest digits that read back to the value, laid out in plain
  // decimal from 1e-6 to below 1e21 and with an exponent outside.
  char sci[40];
  auto result = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
  const char* p = sci;
  const char* end = result.ptr;
  char buf[48];
  char* o = buf;
  if (*p == '-') {
    *o++ = '-';
    ++p;
  }
  const char* e = std::find(p, end, 'e');
  // Significant digits without the point.
  char digits[24];
  // The shortest form of a double has at most 17 significant digits, which digits[24] holds.
  int n = 0;
  for (const char* d = p; d < e; ++d) {
    if (*d != '.') digits[n++] = *d;
  }
  int exponent = 0;
  // from_chars accepts a minus sign but no plus, so a '+' is stepped over.
  std::from_chars(e + (e[1] == '+' ? 2 : 1), end, exponent);
  const double magnitude = std::fabs(value);
  // Zero is kept out of the exponent form although it is below 1e-6. Its sign has been copied
  // already, so negative zero is written as -0.
  if (magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21)) {
    *o++ = digits[0];
    if (n > 1) {
      *o++ = '.';
      std::memcpy(o, digits + 1, static_cast<std::size_t>(n - 1));
      o += n - 1;
    }
    *o++ = 'e';
    *o++ = exponent < 0 ? '-' : '+';
    // Writing the number afresh drops the padding of the scientific form: 1e-07 becomes 1e-7.
    o = std::to_chars(o, buf + sizeof buf, exponent < 0 ? -exponent : exponent).ptr;
  } else if (magnitude == 0) {
    *o++ = '0';
  } else if (exponent >= n - 1) {
    // A whole number, filled up with zeros: 1500 has digits 15 and exponent 3, so 3 - 1 = 2 zeros
    // follow.
    std::memcpy(o, digits, static_cast<std::size_t>(n));
    o += n;
    for (int z = 0; z < exponent - (n - 1); ++z) *o++ = '0';
  } else if (exponent >= 0) {
    std::memcpy(o, digits, static_cast<std::size_t>(exponent + 1));
    o += exponent + 1;
    *o++ = '.';
    std::memcpy(o, digits + exponent + 1, static_cast<std::size_t>(n - exponent - 1));
    o += n - exponent - 1;
  } else {
    *o++ = '0';
    *o++ = '.';
    // The first digit stands at place -exponent after the point: 0.00015 has exponent -4, so three
    // zeros come before 15.
    for (int z = 0; z < -exponent - 1; ++z) *o++ = '0';
    std::memcpy(o, digits, static_cast<std::size_t>(n));
    o += n;
  }
  out.append(buf, static_cast<std::size_t>(o - buf));
}

void JSONWriter::Newline(std::size_t depth) {
  out_.push_back('\n');
  out_.append(depth * static_cast<std::size_t>(options_.indent), ' ');
}

bool JSONWriter::BeginObject() {
  if (!ok()) return false;
  if (events_) {
    Enter();
    events_->BeginObject();
    return true;
  }
  // Has to come before Enter: the comma and the indent belong to the surrounding container, whose
  // depth_ and first_ are still in place here.
  BeforeValue();
  out_ += '{';
  Enter();
  // One flag serves all levels. Opening a container sets it, and closing one clears it, since the
  // container just closed is itself an element of its parent.
  first_ = true;
  return true;
}

bool JSONWriter::EndObject() {
  if (!ok()) return false;
  // Lowered before Newline, so that the closing brace lines up with the line that opened the
  // object. It must match an earlier BeginObject.
  --depth_;
  if (events_) {
    events_->EndObject();
    return true;
  }
  // An empty object stays on one line as {}.
  if (!first_ && options_.indent > 0) Newline(depth_);
  out_ += '}';
  first_ = false;
  return Written();
}

bool JSONWriter::BeginArray() {
  if (!ok()) return false;
  if (events_) {
    Enter();
    events_->BeginArray();
    return true;
  }
  BeforeValue();
  out_ += '[';
  Enter();
  first_ = true;
  return true;
}

bool JSONWriter::EndArray() {
  if (!ok()) return false;
  --depth_;
  if (events_) {
    events_->EndArray();
    return true;
  }
  // As in EndObject, depth_ is already the parent's, and an empty array stays [].
  if (!first_ && options_.indent > 0) Newline(depth_);
  out_ += ']';
  first_ = false;
  return Written();
}

bool JSONWriter::PlainKey(std::string_view key) {
  if (!ok()) return false;
  if (events_) {
    events_->Key(key);
    return true;
  }
  BeforeValue();
  const std::size_t at = out_.size();
  // Two quotes and the colon, plus a space when indenting.
  const std::size_t extra = options_.indent > 0 ? 4 : 3;
  out_.resize(at + key.size() + extra);
  char* p = out_.data() + at;
  *p++ = '"';
  std::memcpy(p, key.data(), key.size());
  p += key.size();
  *p++ = '"';
  *p++ = ':';
  if (options_.indent > 0) *p = ' ';
  // Makes the next BeforeValue write neither comma nor line break. Keys do not call Written; they
  // leave with a later value.
  after_key_ = true;
  return true;
}

bool JSONWriter::Key(std::string_view key) { return WriteKey(key, false); }
bool JSONWriter::ValidKey(std::string_view key) { return WriteKey(key, true); }

bool JSONWriter::WriteKey(std::string_view key, bool valid) {
  if (!ok()) return false;
  // Keys that read back as other keys (each bad byte as U+FFFD) may sort or
  // merge differently as plain values.
  if (options_.plain && !valid && !ValidUTF8(key)) round_trip_ = true;
  if (events_) {
    events_->Key(key);
    return true;
  }
  BeforeValue();
  AppendKey(key, valid);
  return true;
}

void JSONWriter::AppendKey(std::string_view key, bool valid) {
  AppendQuoted(out_, key, options_.escape_html, options_.plain, options_.escape_controls, valid);
  if (options_.indent > 0) {
    out_.append(": ", 2);
  } else {
    out_.push_back(':');
  }
  after_key_ = true;
}

// Sets content to the string up to its closing quote in either case, so that on false the caller
// can write it another way without searching again.
bool JSONWriter::AppendPlainInPlace(std::string_view rest, std::string_view& content, bool key) {
  const auto& special = options_.escape_html ? kSpecialHTML : kSpecialPlain;
  const auto* s = reinterpret_cast<const unsigned char*>(rest.data());
  // The closing quote is the first byte needing attention, unless one inside does.
  std::size_t end = SkipPlain(s, 0, rest.size(), options_.escape_html, true, options_.escape_controls, special);
  // For ab<c" with HTML escaping the scan stops at '<' (position 2), so this is false and the
  // search below finds the quote at 4. Without HTML escaping the scan itself stops at 4.
  const bool plain = end < rest.size() && s[end] == '"';
  if (!plain) {
    const void* quote = std::memchr(rest.data() + end, '"', rest.size() - end);
    end = quote == nullptr ? rest.size() : static_cast<std::size_t>(static_cast<const char*>(quote) - rest.data());
  }
  content = rest.substr(0, end);
  // A string longer than a chunk goes out piece by piece.
  if (!plain || options_.indent > 0 || end > chunk_) return false;
  const std::size_t at = out_.size();
  out_.resize(at + end + (key ? 3 : 2));
  char* p = out_.data() + at;
  *p = '"';
  std::memcpy(p + 1, rest.data(), end);
  p[end + 1] = '"';
  if (key) p[end + 2] = ':';
  return true;
}

bool JSONWriter::KeyInPlace(std::string_view rest) {
  if (!ok()) return false;
  std::string_view content;
  if (events_ == nullptr) {
    // Called once, ahead of both ways of writing. The fallback therefore uses AppendKey and not
    // WriteKey, which would write a second comma.
    BeforeValue();
    if (AppendPlainInPlace(rest, content, true)) {
      after_key_ = true;
      return true;
    }
    // Written the ordinary way; the comma before it is written already.
    AppendKey(content, true);
    return true;
  }
  const void* quote = std::memchr(rest.data(), '"', rest.size());
  content = rest.substr(0, static_cast<std::size_t>(static_cast<const char*>(quote) - rest.data()));
  return WriteKey(content, true);
}

bool JSONWriter::StringInPlace(std::string_view rest) {
  if (!ok()) return false;
  std::string_view content;
  if (events_ == nullptr) {
    BeforeValue();
    if (AppendPlainInPlace(rest, content, false)) return Written();
    // The comma is out already, so this goes to LongString directly and not through WriteString.
    if (content.size() > chunk_) return LongString(content, true);
    AppendQuoted(out_, content, options_.escape_html, options_.plain, options_.escape_controls, true);
    return Written();
  }
  const void* quote = std::memchr(rest.data(), '"', rest.size());
  content = rest.substr(0, static_cast<std::size_t>(static_cast<const char*>(quote) - rest.data()));
  return WriteString(content, true);
}

bool JSONWriter::String(std::string_view text) { return WriteString(text, false); }
bool JSONWriter::ValidString(std::string_view text) { return WriteString(text, true); }

bool JSONWriter::WriteString(std::string_view text, bool valid) {
  if (!ok()) return false;
  if (events_) {
    if (!valid && !ValidUTF8(text)) {
      // Kept in a member so that the view passed on stays valid during the call. The next repair
      // overwrites it.
      scratch_ = RepairUTF8(text);
      text = scratch_;
    }
    events_->String(text);
    return true;
  }
  BeforeValue();
  // Without a sink chunk_ is the largest size_t, so the text is quoted in one go.
  if (text.size() > chunk_) return LongString(text, valid);
  AppendQuoted(out_, text, options_.escape_html, options_.plain, options_.escape_controls, valid);
  return Written();
}

// A string longer than a chunk, quoted piece by piece with the text handed on
// between pieces. Pieces end before a byte that starts a UTF-8 sequence, so
// each piece escapes exactly as the whole string would.
bool JSONWriter::LongString(std::string_view text, bool valid) {
  out_ += '"';
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = std::min(text.size(), at + chunk_);
    // Steps back over continuation bytes: with a chunk of 16 and a three-byte character at 15 to
    // 17, end goes from 16 to 15 and the character moves to the next piece. The bound at + 1 keeps
    // each piece non-empty, so the loop advances even on invalid text.
    for (int back = 0; back < 4 && end < text.size() && end > at + 1 && (s[end] & 0xC0) == 0x80; ++back) --end;
    const std::size_t before = out_.size();
    AppendQuoted(out_, text.substr(at, end - at), options_.escape_html, options_.plain, options_.escape_controls,
                 valid);
    // Keep the piece without its own quotes.
    out_.erase(before, 1);
    out_.pop_back();
    at = end;
    // Flushes after each piece, full or not, which keeps out_ from growing to the size of the
    // string.
    if (!FlushChunk()) return false;
  }
  out_ += '"';
  return Written();
}

bool JSONWriter::Int(std::int64_t value) {
  if (!ok()) return false;
  if (events_) {
    events_->Int(value);
    return true;
  }
  BeforeValue();
  // Room for the longest results: 20 characters, both for the lowest int64 with its sign and for
  // the highest uint64 in Uint.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out_.append(buf, static_cast<std::size_t>(r.ptr - buf));
  return Written();
}

bool JSONWriter::Uint(std::uint64_t value) {
  if (!ok()) return false;
  if (events_) {
    events_->Uint(value);
    return true;
  }
  BeforeValue();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out_.append(buf, static_cast<std::size_t>(r.ptr - buf));
  return Written();
}

bool JSONWriter::IntegerText(std::string_view digits) {
  if (!ok()) return false;
  if (events_) {
    const char* end = digits.data() + digits.size();
    // The sign picks the event: "-5" arrives as Int(-5), "5" as Uint(5), so the upper half of the
    // uint64 range fits.
    if (!digits.empty() && digits[0] == '-') {
      std::int64_t i = 0;
      std::from_chars(digits.data(), end, i);
      events_->Int(i);
    } else {
      std::uint64_t u = 0;
      std::from_chars(digits.data(), end, u);
      events_->Uint(u);
    }
    return true;
  }
  BeforeValue();
  out_.append(digits);
  return Written();
}

bool JSONWriter::NumberText(std::string_view text) {
  if (!ok()) return false;
  BeforeValue();
  out_.append(text);
  return Written();
}

bool JSONWriter::Double(double value) {
  if (!ok()) return false;
  // Tested ahead of the events branch, so that a writer that only checks refuses NaN and
  // infinities as well.
  if (!std::isfinite(value)) {
    return Fail(Error(std::string("json: unsupported value: ") + (std::isnan(value) ? "NaN"
                                                                  : value > 0       ? "+Inf"
                                                                                    : "-Inf")));
  }
  if (events_) {
    events_->Double(value);
    return true;
  }
  BeforeValue();
  AppendDouble(out_, value);
  return Written();
}

bool JSONWriter::Bool(bool value) {
  if (!ok()) return false;
  if (events_) {
    events_->Bool(value);
    return true;
  }
  BeforeValue();
  out_.append(value ? "true" : "false");
  return Written();
}

bool JSONWriter::Null() {
  if (!ok()) return false;
  if (events_) {
    events_->Null();
    return true;
  }
  BeforeValue();
  out_.append("null");
  return Written();
}

bool JSONWriter::Fail(Error error) {
  // The first error wins. ok() reads error_, so setting it is also what stops later writes.
  if (!error_) error_ = std::move(error);
  return false;
}

void JSONWriter::SetSink(TextSink sink, std::size_t chunk) {
  sink_ = std::move(sink);
  // The lower bound matters to LongString: with a chunk of 0 its pieces would be empty and its
  // loop would never advance.
  chunk_ = std::max<std::size_t>(chunk, 16);
}

bool JSONWriter::FlushChunk() {
  if (!sink_ || out_.empty()) return ok();
  if (!sink_(out_)) {
    // Tells a sink that refused text apart from other errors.
    stopped_ = true;
    return Fail(Error("json: the output stopped taking text"));
  }
  // The sink was given a view of out_, which ends here. With a sink, text() and Take() therefore
  // hold only what has not been sent yet.
  out_.clear();
  return ok();
}

bool JSONWriter::Flush() { return ok() && FlushChunk(); }

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Appends a string token (quotes included) unchanged but for the escapes that
// this writer adds: <, >, & when HTML escaping is on, U+2028/U+2029, and the
// C1 and bidirectional controls when those are escaped.
void AppendStringToken(std::string& out, std::string_view token, const WriteOptions& options) {
  const auto* s = reinterpret_cast<const unsigned char*>(token.data());
  std::size_t start = 0;
  for (std::size_t i = 0; i < token.size(); ++i) {
    unsigned char c = s[i];
    if (c == '\\') {
      ++i;  // the escaped character stays as it is
      continue;
    }
    const char* escape = nullptr;
    std::size_t width = 1;
    if (options.escape_html && c == '<') escape = "\\u003c";
    if (options.escape_html && c == '>') escape = "\\u003e";
    if (options.escape_html && c == '&') escape = "\\u0026";
    if (c == 0xE2 && i + 2 < token.size() && s[i + 1] == 0x80) {
      unsigned char last = s[i + 2];
      if (last == 0xA8) escape = "\\u2028";
      if (last == 0xA9) escape = "\\u2029";
      width = 3;
    }
    unsigned control = 0;
    if (options.escape_controls && !escape && c >= 0xC2) {
      // Gives 0 for invalid bytes; TerminalControl then returns 0 too, and width goes unused.
      std::size_t len = ValidSequenceLength(s + i, token.size() - i);
      control = TerminalControl(s + i, len);
      width = len;
    }
    if (control != 0) {
      out.append(token.substr(start, i - start));
      AppendUnicodeEscape(out, control);
    } else if (escape) {
      out.append(token.substr(start, i - start));
      out.append(escape);
    } else {
      // The byte stays in the pending run, so invalid UTF-8 is copied unchanged here, unlike in
      // AppendQuoted.
      continue;
    }
    // The loop adds the last step itself: U+2028 at 5 with width 3 sets i to 7 and start to 8, and
    // the scan goes on at 8.
    i += width - 1;
    start = i + 1;
  }
  out.append(token.substr(start));
}

}  // namespace

// Drops the whitespace and punctuation of the input and produces them anew through BeginObject,
// BeforeValue and the like, while strings and scalars are copied from the text.
bool JSONWriter::RawValue(std::string_view json) {
  if (!ok()) return false;
  if (events_) {
    events_->RawValue(json);
    return true;
  }
  // The text is valid JSON, so a flat scan that tracks strings is enough.
  std::size_t i = 0;
  const std::size_t n = json.size();
  // Whether the next string in the innermost object is a key.
  std::vector<bool> in_object;
  bool expect_key = false;
  while (i < n) {
    char c = json[i];
    if (IsSpace(c)) {
      ++i;
      continue;
    }
    switch (c) {
      case '{':
        BeginObject();
        in_object.push_back(true);
        expect_key = true;
        ++i;
        continue;
      case '[':
        BeginArray();
        in_object.push_back(false);
        expect_key = false;
        ++i;
        continue;
      case '}':
        EndObject();
        in_object.pop_back();
        expect_key = false;
        ++i;
        continue;
      case ']':
        EndArray();
        in_object.pop_back();
        expect_key = false;
        ++i;
        continue;
      case ',':
        // Back to the innermost open container: in {"a":["x","y"],"b":1} the comma inside the
        // array leaves "y" a value, while the one after ] makes "b" a key.
        expect_key = !in_object.empty() && in_object.back();
        ++i;
        continue;
      // Dropped, as the colon is written together with the key.
      case ':': ++i; continue;
      default: break;
    }
    std::size_t start = i;
    if (c == '"') {
      ++i;
      while (i < n && json[i] != '"') i += json[i] == '\\' ? 2 : 1;
      ++i;
      // Includes both quotes; the minimum keeps the length within the text.
      std::string_view token = json.substr(start, std::min(i, n) - start);
      if (expect_key) {
        BeforeValue();
        AppendStringToken(out_, token, options_);
        out_.push_back(':');
        if (options_.indent > 0) out_.push_back(' ');
        after_key_ = true;
        // Without this, the string after the colon in {"a":"b"} would be taken for a key too.
        expect_key = false;
      } else {
        BeforeValue();
        AppendStringToken(out_, token, options_);
      }
      continue;
    }
    while (i < n && !IsSpace(json[i]) && json[i] != ',' && json[i] != '}' && json[i] != ']' && json[i] != ':') ++i;
    // Numbers, true, false and null are copied character by character, so 1.0 or 1E5 keeps its
    // spelling.
    BeforeValue();
    out_.append(json.substr(start, i - start));
  }
  return Written();
}

// The writer has no sink, so the whole text is still in out_ when Take moves it out.
std::string ReformatJSON(std::string_view json, WriteOptions options) {
  JSONWriter writer(options);
  writer.RawValue(json);
  return writer.Take();
}

}  // namespace korvel::internal
