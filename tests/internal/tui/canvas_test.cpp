/*
 * Checks how layers of text are laid over each other on a screen of fixed size, first through
 * Compose and then on a Canvas drawn to directly. Compose draws the layers in list order, later
 * ones on top, and its result is compared as one string with rows joined by newlines. A wide
 * character takes two cells, so several cases cut or overwrite half of one and expect a blank for
 * the other half.
 */
#include "internal/tui/canvas.hpp"

#include <gtest/gtest.h>

namespace tui {
namespace {

TEST(ComposeTest, LayersInOrder) {
  struct Case {
    std::string name;
    int width, height;
    std::vector<Layer> layers;
    std::string out;
  };
  // The numbers of a layer are its column and row. At -1, -1 the first row and column fall away,
  // leaving "ef " and "hi ".
  const Case cases[] = {
      {"blank screen", 3, 2, {}, "   \n   "},
      {"opaque layer covers", 4, 1, {{"abcd", 0, 0, false}, {"x y", 0, 0, false}}, "x yd"},
      {"transparent layer shows through its blanks", 4, 1, {{"abcd", 0, 0, false}, {"x y", 0, 0, true}}, "xbyd"},
      {"negative offsets clip at the top and left", 3, 2, {{"abc\ndef\nghi", -1, -1, false}}, "ef \nhi "},
      {"clipped at the right and bottom", 3, 2, {{"abcdef\n123456\nzzz", 2, 1, false}}, "   \n  a"},
      {"entirely off the screen", 2, 1, {{"ab", 5, 0, false}, {"cd", 0, 3, false}, {"ef", -2, 0, false}}, "  "},
      {"wide character cut by the right edge becomes a blank", 3, 1, {{"ab\u4e16", 0, 0, false}}, "ab "},
      {"wide character with its left half off the screen", 3, 1, {{"\u4e16bc", -1, 0, false}}, " bc"},
      {"overwriting half a wide character blanks the other half",
       4,
       1,
       {{"\u4e16\u754c", 0, 0, false}, {"x", 1, 0, false}},
       " x\u754c"},
      {"a wide character over two narrow ones", 4, 1, {{"abcd", 0, 0, false}, {"\u4e16", 1, 0, false}}, "a\u4e16d"},
      {"styles stay with their cells",
       3,
       1,
       {{"\x1b[1mab\x1b[0m", 0, 0, false}, {"\x1b[31mz\x1b[0m", 2, 0, true}},
       "\x1b[1mab\x1b[0m\x1b[31mz\x1b[0m"},
      {"a styled blank on a transparent layer shows through",
       2,
       1,
       {{"ab", 0, 0, false}, {"\x1b[44m \x1b[0m", 0, 0, true}},
       "ab"},
      {"one-cell layer with colour and reset",
       3,
       1,
       {{"...", 0, 0, false}, {"\x1b[1;38;2;255;90;90m\u2726\x1b[0m", 1, 0, true}},
       ".\x1b[1;38;2;255;90;90m\u2726\x1b[0m."},
  };
  for (const Case& c : cases) EXPECT_EQ(Compose(c.width, c.height, c.layers), c.out) << c.name;
}

// The wide character fills columns 1 and 2, the second with width 0. Putting z there blanks column
// 1.
TEST(CanvasTest, CellsKeepTheirWidths) {
  Canvas canvas(4, 1);
  canvas.Draw(0, 0, "a\u4e16b");
  EXPECT_EQ(canvas.At(1, 0).width, 2);
  EXPECT_EQ(canvas.At(2, 0).width, 0);
  EXPECT_EQ(canvas.At(3, 0).text, "b");
  canvas.Put(2, 0, Cell{"z"});
  EXPECT_EQ(canvas.Render(), "a zb");
}

}  // namespace
}  // namespace tui
