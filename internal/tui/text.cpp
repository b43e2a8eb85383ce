/*
 * Splits UTF-8 text into runes and adds up the terminal columns they take. StringWidth walks the
 * text from the front: EscapeLength gets the first try and its bytes are skipped at no width,
 * otherwise DecodeRune gives the next rune and RuneWidth its columns. MeasureText does the same
 * for the pieces between line feeds. The functions keep no state between calls.
 */
#include "internal/tui/text.hpp"

#include <algorithm>

#include <utf8proc.h>

namespace tui {

Rune DecodeRune(std::string_view text) {
  if (text.empty()) return {};
  auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return {lead, 1, true};
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_int32_t code = 0;
  // A view need not end in NUL, so the length is passed along, cut to 4 bytes, the longest a UTF-8
  // character can be.
  auto length = utf8proc_iterate(bytes, static_cast<utf8proc_ssize_t>(std::min<std::size_t>(text.size(), 4)), &code);
  // A size of 1 for a bad byte lets loops that remove rune.size bytes move on.
  if (length <= 0 || code < 0) return {U'\uFFFD', 1, false};
  return {static_cast<char32_t>(code), static_cast<std::size_t>(length), true};
}

bool IsIncompleteRune(std::string_view text) {
  if (text.empty()) return false;
  auto lead = static_cast<unsigned char>(text[0]);
  // Bytes C0, C1 and F5 upward start no valid character, so they need 0. E2 82 has two of its
  // three bytes and counts as incomplete; E2 41 does not, since 41 is no continuation byte.
  std::size_t need = lead >= 0xc2 && lead <= 0xdf   ? 2
                     : lead >= 0xe0 && lead <= 0xef ? 3
                     : lead >= 0xf0 && lead <= 0xf4 ? 4
                                                    : 0;
  if (need == 0 || text.size() >= need) return false;
  for (std::size_t i = 1; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80) return false;
  }
  return true;
}

std::string EncodeRune(char32_t code) {
  utf8proc_uint8_t buffer[4];
  auto length = utf8proc_encode_char(static_cast<utf8proc_int32_t>(code), buffer);
  if (length <= 0) return "\xef\xbf\xbd";
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

int RuneWidth(char32_t code) {
  if (code < 0x20 || (code >= 0x7f && code < 0xa0)) return 0;
  if (code < 0x7f) return 1;
  auto category = utf8proc_category(static_cast<utf8proc_int32_t>(code));
  if (category == UTF8PROC_CATEGORY_MN || category == UTF8PROC_CATEGORY_ME || category == UTF8PROC_CATEGORY_CF) {
    return 0;
  }
  return std::clamp(utf8proc_charwidth(static_cast<utf8proc_int32_t>(code)), 0, 2);
}

std::size_t EscapeLength(std::string_view text) {
  if (text.size() < 2 || text[0] != '\x1b') return 0;
  if (text[1] == '[') {
    // Parameters and intermediates, then one final byte.
    for (std::size_t i = 2; i < text.size(); ++i) {
      auto byte = static_cast<unsigned char>(text[i]);
      if (byte >= 0x40 && byte <= 0x7e) return i + 1;
      // A byte that cannot belong to the sequence ends it and stays in the text: ESC [ 3 LF gives
      // 3.
      if (byte < 0x20 || byte > 0x3f) return i;
    }
    return text.size();
  }
  if (text[1] == ']') {
    // Ends at BEL or at ESC backslash.
    for (std::size_t i = 2; i < text.size(); ++i) {
      if (text[i] == '\a') return i + 1;
      if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '\\') return i + 2;
    }
    return text.size();
  }
  return 2;
}

int StringWidth(std::string_view text) {
  int width = 0;
  while (!text.empty()) {
    if (auto escape = EscapeLength(text)) {
      text.remove_prefix(escape);
      continue;
    }
    Rune rune = DecodeRune(text);
    width += RuneWidth(rune.code);
    text.remove_prefix(rune.size);
  }
  return width;
}

TextSize MeasureText(std::string_view text) {
  TextSize size;
  if (text.empty()) return size;
  std::size_t start = 0;
  while (true) {
    auto end = text.find('\n', start);
    // On the last line end is npos; substr cuts the oversized count to the rest. "ab\n" measures 2
    // by 2, the second line being empty.
    size.width = std::max(size.width, StringWidth(text.substr(start, end - start)));
    ++size.height;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return size;
}

}  // namespace tui
