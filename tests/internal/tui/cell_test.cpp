/*
 * Checks the path of styled text: escape sequences change a pen, parsing gives each cell the pen
 * in force, and rendering turns cells back into text with as few sequences as the pens need.
 * Truncation is checked on the same kind of text.
 */
#include "internal/tui/cell.hpp"

#include <gtest/gtest.h>

namespace tui {
namespace {

// Parameters apply from left to right: in "1;2;22" the last one clears both bold and faint, which
// leaves the default pen and an empty sequence.
TEST(PenTest, SGRParametersSetAndClearAttributes) {
  struct Case {
    std::string params;
    std::string sequence;  // of the pen after the parameters, from the default pen
  };
  const Case cases[] = {
      {"1", "\x1b[1m"},
      {"1;38;2;255;90;90", "\x1b[1;38;2;255;90;90m"},
      {"38;5;196", "\x1b[38;5;196m"},
      {"31;42", "\x1b[31;42m"},
      {"91;103", "\x1b[91;103m"},
      {"1;2;22", ""},
      {"4;7;24;27", ""},
      {"1;0", ""},
      {"", ""},        // an empty list resets
      {"38;2;1", ""},  // a cut-off colour is ignored
      {"2;3;9;48;2;0;0;255", "\x1b[2;3;9;48;2;0;0;255m"},
      {"38;2;10;20;30;39", ""},
  };
  for (const Case& c : cases) {
    Pen pen;
    pen.ApplySGR(c.params);
    EXPECT_EQ(pen.Sequence(), c.sequence) << c.params;
  }
}

// The leading # and exactly six hex digits are required; anything else gives an empty result.
TEST(ColorTest, FromHex) {
  EXPECT_EQ(Color::FromHex("#3B82F6"), Color::RGB(0x3b, 0x82, 0xf6));
  EXPECT_EQ(Color::FromHex("#3b82f6"), Color::RGB(0x3b, 0x82, 0xf6));
  EXPECT_FALSE(Color::FromHex("3B82F6").has_value());
  EXPECT_FALSE(Color::FromHex("#3B82F").has_value());
  EXPECT_FALSE(Color::FromHex("#3B82FG").has_value());
}

// The erase sequence and the control character make no cell, and the combining accent joins the e
// before it, hence four cells.
TEST(ParseCellsTest, CellsOfStyledText) {
  auto cells = ParseCells("a\x1b[1m\u4e16\x1b[0me\u0301\x1b[2K\x01");
  ASSERT_EQ(cells.size(), 4u);
  EXPECT_EQ(cells[0].text, "a");
  EXPECT_TRUE(cells[0].pen.IsDefault());
  EXPECT_EQ(cells[1].text, "\u4e16");
  EXPECT_EQ(cells[1].width, 2);
  EXPECT_EQ(cells[1].pen.attrs, Pen::Bold);
  EXPECT_EQ(cells[2].width, 0);  // the right half of the wide character
  EXPECT_EQ(cells[3].text, "e\u0301");
  EXPECT_TRUE(cells[3].pen.IsDefault());
}

// The pen is updated by the call, so the second line starts out bold.
TEST(ParseCellsTest, PenCarriesAcrossLines) {
  Pen pen;
  ParseCells("\x1b[1mab", pen);
  auto next = ParseCells("c", pen);
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0].pen.attrs, Pen::Bold);
}

// Red to green goes through a reset, and a pen that no cell uses leaves no trace.
TEST(RenderCellsTest, OneSequenceWherePenChanges) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"\x1b[1ma\x1b[1mb\x1b[0mc", "\x1b[1mab\x1b[0mc"},
      {"\x1b[1mab", "\x1b[1mab\x1b[0m"},
      {"\x1b[31ma\x1b[32mb", "\x1b[31ma\x1b[0m\x1b[32mb\x1b[0m"},
      {"\x1b[1m\x1b[0mx", "x"},
      {"\u4e16!", "\u4e16!"},
  };
  for (const Case& c : cases) EXPECT_EQ(RenderCells(ParseCells(c.in)), c.out) << c.in;
}

TEST(TruncateTest, FirstColumnsOfStyledText) {
  struct Case {
    std::string in;
    int width;
    std::string out;
  };
  const Case cases[] = {
      {"abcdef", 3, "abc"},       {"abc", 5, "abc"}, {"\x1b[1mabcdef\x1b[0m", 2, "\x1b[1mab\x1b[0m"},
      {"a\u4e16b", 2, "a"},  // the wide character does not fit in one column
      {"a\u4e16b", 3, "a\u4e16"}, {"abc", 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Truncate(c.in, c.width), c.out) << c.in << " " << c.width;
}

}  // namespace
}  // namespace tui
