#pragma once
// Characters and their display width: UTF-8 decoding, the columns a character
// takes on a terminal, and the width of styled text (escape sequences take none).

#include <cstddef>
#include <string>
#include <string_view>

namespace tui {

struct Rune {
  char32_t code = 0;
  std::size_t size = 0;  // bytes taken from the text; 0 only for an empty text
  bool valid = false;    // false for a byte that starts no UTF-8 character
};

// The character at the start of the text. An invalid or cut-off sequence
// gives one byte with `valid` unset and code U+FFFD.
Rune DecodeRune(std::string_view text);
// Whether the text starts with the beginning of a character that more bytes
// could still complete.
bool IsIncompleteRune(std::string_view text);
std::string EncodeRune(char32_t code);

// Columns the character takes: 2 for wide characters, 0 for combining marks,
// zero-width characters and controls, 1 otherwise.
int RuneWidth(char32_t code);

// The length of the escape sequence at the start of the text (CSI, OSC,
// or ESC and one character); 0 when the text starts with no escape sequence.
std::size_t EscapeLength(std::string_view text);

// Columns of one line of text, escape sequences skipped.
int StringWidth(std::string_view text);

struct TextSize {
  int width = 0;   // of the widest line
  int height = 0;  // lines; an empty text has none
};
TextSize MeasureText(std::string_view text);

}  // namespace tui
