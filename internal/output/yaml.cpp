// The YAML writer of the output module. A text is written plain only when no
// YAML reader (1.1 or 1.2) could take it for anything but that text: what
// looks like a number, a boolean, null, a date or starts with an indicator is
// double-quoted, and multi-line text is a literal block when that keeps it
// exact.

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "internal/output/output.hpp"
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

// A scalar (or empty collection) after "key: ", "- " or at the top; block
// content lines are indented by `indent`. Ends with the line break.
void AppendScalar(std::string& out, const Value& value, int indent) {
  switch (value.GetKind()) {
    case Value::Kind::Null: out += "null"; break;
    case Value::Kind::Bool: out += value.AsBool() ? "true" : "false"; break;
    case Value::Kind::Int: out += fmt::format("{}", value.AsInt()); break;
    case Value::Kind::Uint: out += fmt::format("{}", value.AsUint()); break;
    case Value::Kind::Double: AppendYAMLDouble(out, value.AsDouble()); break;
    case Value::Kind::Array: out += "[]"; break;
    case Value::Kind::Object: out += "{}"; break;
    case Value::Kind::String: {
      const std::string_view text = value.AsString();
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
      break;
    }
  }
  out += '\n';
}

bool IsBlockCollection(const Value& value) { return (value.IsObject() || value.IsArray()) && value.Size() > 0; }

// A non-empty mapping or sequence whose lines start at `indent`; the first
// line's indentation is already written when `first_placed`.
void AppendBlock(std::string& out, const Value& value, int indent, bool first_placed) {
  bool first = true;
  auto place = [&] {
    if (!(first && first_placed)) AppendIndent(out, indent);
    first = false;
  };
  const std::size_t size = value.Size();
  if (value.IsObject()) {
    // The members are held in ascending key order.
    for (std::size_t i = 0; i < size; ++i) {
      const Value member = korvel::MemberValue(value, i);
      place();
      const std::size_t key_at = out.size();
      AppendKey(out, korvel::MemberKey(value, i));
      // Bytes bound the characters from above.
      if (out.size() - key_at > kMaxImplicitKey) {
        out.insert(key_at, "? ");
        out += '\n';
        AppendIndent(out, indent);
      }
      out += ':';
      if (IsBlockCollection(member)) {
        out += '\n';
        AppendBlock(out, member, indent + 2, false);
      } else {
        out += ' ';
        AppendScalar(out, member, indent + 2);
      }
    }
    return;
  }
  for (std::size_t i = 0; i < size; ++i) {
    const Value element = value.At(i);
    place();
    out += "- ";
    if (IsBlockCollection(element)) {
      AppendBlock(out, element, indent + 2, true);
    } else {
      AppendScalar(out, element, indent + 2);
    }
  }
}

}  // namespace

std::string YAMLDocument(const korvel::Value& value) {
  std::string out;
  if (IsBlockCollection(value)) {
    AppendBlock(out, value, 0, false);
  } else {
    AppendScalar(out, value, 2);
  }
  return out;
}

}  // namespace output
