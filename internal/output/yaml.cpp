// The YAML writer of the output module. A text is written plain only when no
// YAML reader (1.1 or 1.2) could take it for anything but that text: what
// looks like a number, a boolean, null, a date or starts with an indicator is
// double-quoted, and multi-line text is a literal block when that keeps it
// exact.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "internal/output/output.hpp"
#include "sdk/json.hpp"
#include "sdk/json_value.hpp"

namespace output {

using korvel::Value;

namespace {

// Decodes one UTF-8 character; false for a malformed sequence.
bool NextCodePoint(std::string_view text, std::size_t& i, char32_t& cp) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || i + length > text.size()) return false;
  char32_t value = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return false;
    value = (value << 6) | (byte(i + k) & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kMin[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  i += length;
  cp = value;
  return true;
}

bool BidiControl(char32_t cp) { return (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069); }

// Characters a YAML stream may hold as they are, outside escapes. The
// line-breaking ones of YAML 1.1 (NEL, LS, PS) and the byte-order mark are
// left out, so they are always escaped; so are the bidirectional controls,
// which would show the text reordered.
bool Printable(char32_t cp) {
  if (cp == '\t' || cp == '\n') return true;
  if (cp >= 0x20 && cp <= 0x7E) return true;
  if (cp >= 0xA0 && cp <= 0xD7FF) return cp != 0x2028 && cp != 0x2029 && !BidiControl(cp);
  if (cp >= 0xE000 && cp <= 0xFFFD) return cp != 0xFEFF;
  return cp >= 0x10000 && cp <= 0x10FFFF;
}

bool EqualsFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Texts that some reader resolves to a boolean, null, a number, infinity, NaN,
// a date, a merge key or a value key.
bool LooksLikeOtherType(std::string_view text) {
  static constexpr std::string_view kWords[] = {"true", "false", "yes", "no", "on",   "off",   "y",     "n",
                                                "null", "~",     "<<",  "=",  ".inf", "+.inf", "-.inf", ".nan"};
  for (std::string_view word : kWords) {
    if (EqualsFold(text, word)) return true;
  }
  // Numbers, dates, times and sexagesimals all start with a digit, a sign or a
  // dot before a digit.
  if (IsDigit(text[0])) return true;
  if (text.size() > 1 && (text[0] == '-' || text[0] == '+' || text[0] == '.')) {
    if (IsDigit(text[1]) || text[1] == '.') return true;
  }
  return false;
}

bool PlainSafe(std::string_view text) {
  if (text.empty() || LooksLikeOtherType(text)) return false;
  static constexpr std::string_view kIndicators = "-?:,[]{}#&*!|>'\"%@`~ \t";
  if (kIndicators.find(text[0]) != std::string_view::npos) return false;
  char last = text.back();
  if (last == ' ' || last == ':') return false;
  if (text.find(": ") != std::string_view::npos || text.find(" #") != std::string_view::npos) return false;
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    if (!NextCodePoint(text, i, cp) || !Printable(cp) || cp == '\t' || cp == '\n') return false;
  }
  return true;
}

// A literal block keeps the text exactly when it starts with a printable
// non-blank line, ends with at most one line break and no line ends in blanks.
bool LiteralSafe(std::string_view text) {
  if (text.find('\n') == std::string_view::npos) return false;
  if (text[0] == ' ' || text[0] == '\t' || text[0] == '\n') return false;
  std::string_view body = text.ends_with('\n') ? text.substr(0, text.size() - 1) : text;
  if (body.empty() || body.ends_with('\n')) return false;
  for (std::size_t i = 0; i < body.size();) {
    char32_t cp = 0;
    if (!NextCodePoint(body, i, cp) || !Printable(cp)) return false;
    if (cp == '\n' && i >= 2 && (body[i - 2] == ' ' || body[i - 2] == '\t')) return false;
  }
  return body.back() != ' ' && body.back() != '\t';
}

void AppendDoubleQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    if (!NextCodePoint(text, i, cp)) {
      out += "\\uFFFD";
      ++i;
      continue;
    }
    switch (cp) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\t': out += "\\t"; continue;
      case '\r': out += "\\r"; continue;
      default: break;
    }
    if (!Printable(cp)) {
      out += cp <= 0xFFFF ? fmt::format("\\u{:04X}", static_cast<std::uint32_t>(cp))
                          : fmt::format("\\U{:08X}", static_cast<std::uint32_t>(cp));
      continue;
    }
    // Copy the character's bytes as they are.
    std::size_t length = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    out.append(text.substr(i - length, length));
  }
  out += '"';
}

// The shortest form that reads back to the same double, with an exponent of
// at least two digits when the decimal exponent is below -4 or at least 6.
void AppendYAMLDouble(std::string& out, double value) {
  if (value != value) {
    out += ".nan";
    return;
  }
  if (value == std::numeric_limits<double>::infinity() || value == -std::numeric_limits<double>::infinity()) {
    out += value > 0 ? ".inf" : "-.inf";
    return;
  }
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));
  bool negative = scientific.front() == '-';
  if (negative) scientific.remove_prefix(1);
  std::size_t e = scientific.find('e');
  std::string digits;
  for (char c : scientific.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  std::from_chars(scientific.data() + e + 1 + (scientific[e + 1] == '+' ? 1 : 0), scientific.data() + scientific.size(),
                  exponent);
  if (negative) out += '-';
  if (exponent < -4 || exponent >= 6) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += fmt::format("e{}{:02d}", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
  } else if (exponent < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
  } else {
    auto whole = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= whole) {
      out += digits;
      out.append(whole - digits.size(), '0');
    } else {
      out.append(digits, 0, whole);
      out += '.';
      out.append(digits, whole);
    }
  }
}

void AppendIndent(std::string& out, int indent) { out.append(static_cast<std::size_t>(indent), ' '); }

// YAML readers take an implicit key ("key: value") of at most this many
// characters; a longer one is written in the explicit form ("? key").
constexpr std::size_t kMaxImplicitKey = 1024;

// The key as written, plain or double-quoted.
void AppendKey(std::string& out, std::string_view key) {
  if (PlainSafe(key)) {
    out += key;
  } else {
    AppendDoubleQuoted(out, key);
  }
}

// A text after "key: ", "- " or at the top; block content lines are
// indented by `indent`. Ends with the line break.
void AppendString(std::string& out, std::string_view text, int indent) {
  if (PlainSafe(text)) {
    out += text;
  } else if (LiteralSafe(text)) {
    out += text.ends_with('\n') ? "|" : "|-";
    std::string_view rest = text;
    if (rest.ends_with('\n')) rest.remove_suffix(1);
    while (true) {
      std::size_t newline = rest.find('\n');
      std::string_view line = rest.substr(0, newline);
      out += '\n';
      if (!line.empty()) {
        AppendIndent(out, indent);
        out.append(line);
      }
      if (newline == std::string_view::npos) break;
      rest.remove_prefix(newline + 1);
    }
  } else {
    AppendDoubleQuoted(out, text);
  }
  out += '\n';
}

// Writes YAML as a writer's values come, block mappings and sequences nested
// by two spaces, empty ones in flow form ([] and {}); an object's members
// come in ascending key order, each key once. The text goes to the sink in
// pieces as it grows, never held whole.
class YAMLEvents final : public korvel::JSONEvents {
 public:
  // With a sink: at least `piece` bytes at a time, and what is left at Finish.
  explicit YAMLEvents(std::function<void(std::string_view)> sink = {}, std::size_t piece = 0)
      : sink_(std::move(sink)), piece_(piece) {}

  void BeginObject() override { Open(true); }
  void BeginArray() override { Open(false); }
  void EndObject() override { Close(); }
  void EndArray() override { Close(); }
  void Key(std::string_view key) override {
    Level& level = levels_.back();
    Place(level);
    const std::size_t key_at = out_.size();
    AppendKey(out_, key);
    // Bytes bound the characters from above.
    if (out_.size() - key_at > kMaxImplicitKey) {
      out_.insert(key_at, "? ");
      out_ += '\n';
      AppendIndent(out_, level.indent);
    }
    out_ += ':';
  }
  void String(std::string_view text) override {
    AppendString(out_, text, ScalarIndent());
    Written();
  }
  void Int(std::int64_t value) override { Integer(value); }
  void Uint(std::uint64_t value) override { Integer(value); }
  void Double(double value) override {
    // What the plain value holds: the text the JSON writer makes of the
    // double, read back. Written without fraction or exponent, it is an
    // integer when it fits 64 bits.
    korvel::JSONWriter number;
    number.Double(value);
    const std::string& text = number.text();
    const char* end = text.data() + text.size();
    if (text != "-0" && text.find_first_of(".eE") == std::string::npos) {
      if (text[0] == '-') {
        std::int64_t i = 0;
        if (auto [p, ec] = std::from_chars(text.data(), end, i); ec == std::errc() && p == end) return Int(i);
      } else {
        std::uint64_t u = 0;
        if (auto [p, ec] = std::from_chars(text.data(), end, u); ec == std::errc() && p == end) return Uint(u);
      }
    }
    std::string yaml;
    AppendYAMLDouble(yaml, value);
    Scalar(yaml);
  }
  void Bool(bool value) override { Scalar(value ? "true" : "false"); }
  void Null() override { Scalar("null"); }
  void RawValue(std::string_view json) override {
    Value read;
    if (korvel::FromJSON(json, read)) {
      Put(read);
    } else {
      Null();
    }
  }
  bool TakesValues() const override { return true; }
  void TakeValue(const Value& value) override { Put(value); }

  // A generic value, walked with a stack of its own.
  void Put(const Value& value) {
    struct Open {
      Value container;
      std::size_t next = 0;
    };
    std::vector<Open> open;
    auto enter = [&](const Value& v) {
      switch (v.GetKind()) {
        case Value::Kind::Null: return Null();
        case Value::Kind::Bool: return Bool(v.AsBool());
        case Value::Kind::Int: return Int(v.AsInt());
        case Value::Kind::Uint: return Uint(v.AsUint());
        case Value::Kind::Double: {
          std::string text;
          AppendYAMLDouble(text, v.AsDouble());
          return Scalar(text);
        }
        case Value::Kind::String: return String(v.AsString());
        case Value::Kind::Array: BeginArray(); break;
        case Value::Kind::Object: BeginObject(); break;
      }
      open.push_back({v, 0});
    };
    enter(value);
    while (!open.empty()) {
      Open& top = open.back();
      if (top.next == top.container.Size()) {
        Close();
        open.pop_back();
        continue;
      }
      const std::size_t i = top.next++;
      if (top.container.IsArray()) {
        enter(top.container.At(i));
      } else {
        Key(korvel::MemberKey(top.container, i));
        enter(korvel::MemberValue(top.container, i));
      }
    }
  }

  // The text not yet given to the sink (all of it without a sink).
  std::string& text() { return out_; }
  void Finish() {
    if (sink_ && !out_.empty()) sink_(out_);
    if (sink_) out_.clear();
  }

 private:
  // Where a value stands: the whole document, a member's value after "key:",
  // or an element after "- ".
  enum class At : std::uint8_t { Top, Member, Element };
  struct Level {
    bool object;
    At at;
    // The indentation of the block's lines.
    int indent;
    bool started = false;
  };

  // Where the next value goes, and the indentation of its block or of the
  // continuation lines of its text.
  At NextAt() const {
    if (levels_.empty()) return At::Top;
    return levels_.back().object ? At::Member : At::Element;
  }
  int ScalarIndent() {
    const At at = NextAt();
    if (at == At::Top) return 2;
    const int indent = levels_.back().indent + 2;
    if (at == At::Member) {
      out_ += ' ';
    } else {
      Place(levels_.back());
      out_ += "- ";
    }
    return indent;
  }
  // An integer's decimal digits, without a trip through the heap.
  template <class I>
  void Integer(I value) {
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    Scalar(std::string_view(digits, static_cast<std::size_t>(written.ptr - digits)));
  }
  void Scalar(std::string_view text) {
    ScalarIndent();
    out_ += text;
    out_ += '\n';
    Written();
  }
  // The indentation of a block's next member or element; a block that
  // begins a member's value starts on the line after the key.
  void Place(Level& level) {
    const bool first = !level.started;
    if (first && level.at == At::Member) out_ += '\n';
    level.started = true;
    if (!(first && level.at == At::Element)) AppendIndent(out_, level.indent);
  }
  void Open(bool object) {
    const At at = NextAt();
    int indent = 0;
    if (at != At::Top) {
      indent = levels_.back().indent + 2;
      if (at == At::Element) {
        Place(levels_.back());
        out_ += "- ";
      }
    }
    levels_.push_back(Level{object, at, indent});
  }
  void Close() {
    const Level level = levels_.back();
    levels_.pop_back();
    if (!level.started) {
      if (level.at == At::Member) out_ += ' ';
      out_ += level.object ? "{}\n" : "[]\n";
    }
    Written();
  }
  // After a whole line: a full piece goes to the sink.
  void Written() {
    if (sink_ && out_.size() >= piece_) {
      sink_(out_);
      out_.clear();
    }
  }

  std::function<void(std::string_view)> sink_;
  std::size_t piece_;
  std::string out_;
  std::vector<Level> levels_;
};

// Notes what only the plain value of a record would give YAML exactly: members
// out of ascending key order or under one key twice, and raw JSON that does
// not read. The generic values read from a body are in order already.
class YAMLCheck final : public korvel::JSONEvents {
 public:
  void BeginObject() override { keys_.push_back({std::string(), false}); }
  void EndObject() override { keys_.pop_back(); }
  void BeginArray() override {}
  void EndArray() override {}
  void Key(std::string_view key) override {
    auto& [last, keyed] = keys_.back();
    if (keyed && !(std::string_view(last) < key)) plain_only_ = true;
    last.assign(key);
    keyed = true;
  }
  void String(std::string_view) override {}
  void Int(std::int64_t) override {}
  void Uint(std::uint64_t) override {}
  void Double(double) override {}
  void Bool(bool) override {}
  void Null() override {}
  void RawValue(std::string_view json) override {
    Value read;
    if (!korvel::FromJSON(json, read)) plain_only_ = true;
  }
  bool TakesValues() const override { return true; }
  void TakeValue(const Value&) override {}
  bool plain_only() const { return plain_only_; }

 private:
  std::vector<std::pair<std::string, bool>> keys_;
  bool plain_only_ = false;
};

// YAML goes to the stream in pieces of this size.
constexpr std::size_t kYAMLPiece = std::size_t{64} << 10;

}  // namespace

std::string YAMLDocument(const korvel::Value& value) {
  YAMLEvents yaml;
  yaml.Put(value);
  return std::move(yaml.text());
}

korvel::Result<void> writeYAML(std::ostream& out, const std::vector<Value>& values) {
  auto sink = [&out](std::string_view piece) { out.write(piece.data(), static_cast<std::streamsize>(piece.size())); };
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!out) break;
    if (i > 0) out << "---\n";
    YAMLEvents yaml(sink, kYAMLPiece);
    yaml.Put(values[i]);
    yaml.Finish();
  }
  return checkStream(out);
}

korvel::Result<bool> writeEncodedYAML(std::ostream& out, korvel::JSONWriteFunction write) {
  // The same check as -o json makes before its first byte, so that no error
  // follows it.
  YAMLCheck check;
  korvel::JSONWriter checking(korvel::JSONWriteOptions{.escape_html = false}, check);
  if (!write(checking) || checking.NeedsRoundTrip() || check.plain_only()) return false;
  YAMLEvents yaml(
      [&out](std::string_view piece) { out.write(piece.data(), static_cast<std::streamsize>(piece.size())); },
      kYAMLPiece);
  korvel::JSONWriter writer(korvel::JSONWriteOptions{.escape_html = false}, yaml);
  // What was checked writes again.
  if (!write(writer)) return korvel::Fail(korvel::Error::Prefix("normalize payload", *writer.error()));
  yaml.Finish();
  KORVEL_TRY(checkStream(out));
  return true;
}

}  // namespace output
