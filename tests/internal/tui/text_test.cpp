/*
 * Checks how many terminal columns text occupies and how UTF-8 is taken apart. RuneWidth rates
 * single characters, StringWidth adds them up while skipping escape sequences, and MeasureText
 * applies that to lines. The decoder tests separate input that merely needs more bytes from input
 * that is broken.
 */
#include "internal/tui/text.hpp"

#include <gtest/gtest.h>

namespace tui {
namespace {

TEST(RuneWidthTest, ColumnsOfCharacters) {
  struct Case {
    char32_t code;
    int width;
  };
  const Case cases[] = {
      {U'a', 1},          {U' ', 1},      {U'\u00e9', 1},  // é
      {U'\u4e16', 2},                                      // a CJK ideograph
      {U'\U0001F600', 2},                                  // an emoji
      {U'\u0301', 0},                                      // a combining acute accent
      {U'\u200b', 0},                                      // zero-width space
      {U'\x1b', 0},       {U'\n', 0},     {U'\x7f', 0},   {U'\u0085', 0}, {U'\u2800', 1}, {U'\u28ff', 1},  // braille
      {U'\u2726', 1},     {U'\u2022', 1}, {U'\u2500', 1},
  };
  // The cast makes the code print as a hex number; a char32_t has no such stream output.
  for (const Case& c : cases) EXPECT_EQ(RuneWidth(c.code), c.width) << std::hex << static_cast<int>(c.code);
}

TEST(StringWidthTest, EscapeSequencesTakeNoColumns) {
  struct Case {
    std::string text;
    int width;
  };
  // Operating system commands may end with BEL, as the link does, or with ESC and a backslash, as
  // the title does; only the text after the terminator counts.
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"\x1b[1;38;2;255;90;90mab\x1b[0m", 2},
      {"\x1b]8;;https://example.test\x07link\x1b]8;;\x07", 4},
      {"\x1b]0;title\x1b\\x", 1},
      {"\u4e16\u754c!", 5},
      {"e\u0301", 1},
      {"\xff"
       "a",
       2},  // a stray byte counts as the replacement character
  };
  for (const Case& c : cases) EXPECT_EQ(StringWidth(c.text), c.width) << c.text;
}

TEST(MeasureTextTest, WidestLineAndLineCount) {
  EXPECT_EQ(MeasureText("").height, 0);
  auto size = MeasureText("ab\n\x1b[1mabcd\x1b[0m\n");
  EXPECT_EQ(size.width, 4);
  // The final line break opens an empty third line, which counts towards the height.
  EXPECT_EQ(size.height, 3);
}

TEST(DecodeRuneTest, IncompleteAndInvalidSequences) {
  EXPECT_TRUE(IsIncompleteRune("\xe2\x94"));
  EXPECT_FALSE(IsIncompleteRune("\xe2\x94\x80"));
  // 0xE2 announces three bytes, but "a" cannot continue it, so waiting would not help. The literal
  // is split because "\xe2a" would be read as one hex escape.
  EXPECT_FALSE(
      IsIncompleteRune("\xe2"
                       "a"));
  EXPECT_FALSE(IsIncompleteRune("a"));
  // An overlong form of NUL, which UTF-8 forbids. Size 1 lets a caller step over the bad byte and
  // try again at the next one.
  Rune bad = DecodeRune("\xc0\x80");
  EXPECT_FALSE(bad.valid);
  EXPECT_EQ(bad.size, 1u);
  Rune good = DecodeRune("\xe2\x94\x80x");
  EXPECT_TRUE(good.valid);
  EXPECT_EQ(good.code, U'\u2500');
  EXPECT_EQ(good.size, 3u);
  EXPECT_EQ(EncodeRune(U'\u28ff'), "\u28ff");
}

}  // namespace
}  // namespace tui
