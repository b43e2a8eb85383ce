/*
 * Prepares text for messages, quoted or shortened, and compares, trims and searches it by ASCII
 * rules. The functions share no state. Quote does the most: it walks the bytes once, handles ASCII
 * itself and leaves longer characters to utf8proc.
 */
#include "sdk/text.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace korvel {
namespace {

// The plain space is accepted first because its category, ZS, is refused below. Other spaces, such
// as U+00A0, are therefore escaped.
bool IsPrintable(utf8proc_int32_t rune) {
  if (rune == ' ') return true;
  switch (utf8proc_category(rune)) {
    case UTF8PROC_CATEGORY_CN:
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO:
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP: return false;
    default: return true;
  }
}

// The longest form in use, \U with eight digits, takes 10 characters and the terminator. A new
// format must stay within 15, since n is used as the length unchecked.
void AppendHex(std::string& out, const char* format, unsigned value) {
  char buffer[16];
  int n = std::snprintf(buffer, sizeof buffer, format, value);
  out.append(buffer, static_cast<size_t>(n));
}

}  // namespace

std::string Quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        default:
          if (c < 0x20 || c == 0x7f) {
            AppendHex(out, "\\x%02x", c);
          } else {
            out.push_back(static_cast<char>(c));
          }
      }
      ++i;
      continue;
    }
    utf8proc_int32_t rune = 0;
    auto n = utf8proc_iterate(bytes + i, static_cast<utf8proc_ssize_t>(text.size() - i), &rune);
    // Only one byte of invalid UTF-8 is escaped before decoding resumes, so the bytes C3 28 give
    // \xc3 and then a plain parenthesis.
    if (n <= 0) {
      AppendHex(out, "\\x%02x", c);
      ++i;
      continue;
    }
    if (IsPrintable(rune)) {
      out.append(text.substr(i, static_cast<size_t>(n)));
    } else if (rune < 0x10000) {
      AppendHex(out, "\\u%04x", static_cast<unsigned>(rune));
    } else {
      AppendHex(out, "\\U%08x", static_cast<unsigned>(rune));
    }
    i += static_cast<size_t>(n);
  }
  out.push_back('"');
  return out;
}

namespace {

constexpr std::string_view kSpace = " \t\n\v\f\r";

// Depends on no locale and leaves bytes from 0x80 up alone, so UTF-8 text stays intact.
char LowerASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string Excerpt(std::string_view text) {
  if (text.size() <= kExcerptBytes) return std::string(text);
  // text[cut] is the first byte left out, and it exists because the text is longer than the limit.
  // With a three-byte character at bytes 198 to 200, the cut moves back from 200 to 198.
  std::size_t cut = kExcerptBytes;
  // Back to the start of a character: never more than three continuation bytes.
  for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++back) --cut;
  std::string out(text.substr(0, cut));
  out += "… (";
  out += std::to_string(text.size());
  out += " bytes)";
  return out;
}

std::string_view TrimSpace(std::string_view text) {
  std::size_t start = text.find_first_not_of(kSpace);
  // Empty or all white space. Past this line the search from the end must find a byte.
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(kSpace) - start + 1);
}

std::string ToLower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = LowerASCII(c);
  return lowered;
}

// Given both ends, std::equal also compares lengths, so a prefix does not match.
bool EqualFold(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return LowerASCII(x) == LowerASCII(y); });
}

bool Contains(const std::vector<std::string>& list, std::string_view text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

}  // namespace korvel
