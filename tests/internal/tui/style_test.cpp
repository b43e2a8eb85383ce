/*
 * Compares styled text with the exact bytes expected, escape sequences included. Style::Render
 * wraps and pads the content, then adds padding and border; Wrap and JoinVertical do line breaking
 * and alignment on their own. Widths count visible columns, so escape sequences take no room.
 */
#include "internal/tui/style.hpp"

#include <gtest/gtest.h>

#include "internal/tui/text.hpp"

namespace tui {
namespace {

TEST(StyleTest, RendersEveryLineWithItsAttributes) {
  struct Case {
    std::string name;
    Style style;
    std::string in;
    std::string out;
  };
  // Attributes are opened and reset on each line, so a line can be placed beside other text
  // without its style leaking. Width both wraps and pads: at 5, "ab cd ef" breaks after "ab cd",
  // loses the blank at the break and fills "ef" with three blanks. Padding takes rows first, then
  // columns.
  const Case cases[] = {
      {"no style", Style(), "a\nb", "a\nb"},
      {"bold", Style().Bold(), "ab", "\x1b[1mab\x1b[0m"},
      {"each line on its own", Style().Faint(), "a\nb", "\x1b[2ma\x1b[0m\n\x1b[2mb\x1b[0m"},
      {"foreground, bold, underline", Style().Foreground("#3B82F6").Bold().Underline(), "x",
       "\x1b[1;4;38;2;59;130;246mx\x1b[0m"},
      {"an invalid colour is no colour", Style().Foreground("blue"), "x", "x"},
      {"width pads", Style().Width(4), "ab", "ab  "},
      {"width wraps at a blank", Style().Width(5), "ab cd ef", "ab cd\nef   "},
      {"width breaks a long word", Style().Width(3), "abcdefg", "abc\ndef\ng  "},
      {"height adds lines", Style().Width(2).Height(3), "a", "a \n  \n  "},
      {"padding", Style().Padding(1, 2), "ab\nc", "      \n  ab  \n  c   \n      "},
      {"rounded border", Style().BorderStyle(RoundedBorder()), "ab\nc", "╭──╮\n│ab│\n│c │\n╰──╯"},
      {"square border in colour", Style().BorderStyle(NormalBorder()).BorderForeground("#3B82F6"), "a",
       "\x1b[38;2;59;130;246m┌─┐\x1b[0m\n\x1b[38;2;59;130;246m│\x1b[0ma\x1b[38;2;59;130;246m│\x1b[0m\n"
       "\x1b[38;2;59;130;246m└─┘\x1b[0m"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.style.Render(c.in), c.out) << c.name;
}

TEST(StyleTest, BorderedCardIsContentPlusEightColumnsWide) {
  auto card = Style().BorderStyle(RoundedBorder()).Padding(1, 3).Render(Style().Width(44).Render("body"));
  auto size = MeasureText(card);
  // 44 columns of text, 3 of padding on either side and 1 of border on either side make 52. One
  // line of text gains two padding rows and two border rows, hence 5.
  EXPECT_EQ(size.width, 52);
  EXPECT_EQ(size.height, 5);
}

TEST(WrapTest, StyledTextKeepsItsStyleAcrossBreaks) {
  // The break falls inside the bold text, so the first row has to close the style and the second
  // to open it again.
  auto rows = Wrap("\x1b[1mabc def\x1b[0m", 4);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], "\x1b[1mabc\x1b[0m");
  EXPECT_EQ(rows[1], "\x1b[1mdef\x1b[0m");
  auto wide = Wrap("\u4e16\u754c", 1);  // a column too narrow for one character still moves on
  ASSERT_EQ(wide.size(), 2u);
}

TEST(JoinVerticalTest, LinesPlacedWithinTheWidest) {
  // The position is the share of the free columns that goes to the left, rounded down: "a" has 3
  // free, so 1 goes left and 2 go right.
  EXPECT_EQ(JoinVertical(0.5, {"abcd", "ab", "a"}), "abcd\n ab \n a  ");
  EXPECT_EQ(JoinVertical(0, {"abc", "a"}), "abc\na  ");
  EXPECT_EQ(JoinVertical(1, {"abc", "\x1b[1ma\x1b[0m"}), "abc\n  \x1b[1ma\x1b[0m");
  EXPECT_EQ(JoinVertical(0.5, {"ab", "", "ab"}), "ab\n  \nab");
}

}  // namespace
}  // namespace tui
