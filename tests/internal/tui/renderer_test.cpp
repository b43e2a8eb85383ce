#include "internal/tui/renderer.hpp"

#include <gtest/gtest.h>

namespace tui {
namespace {

TEST(RendererTest, RewritesOnlyChangedLines) {
  struct Step {
    std::string view;
    int width, height;
    bool invalidate;
    std::string bytes;
  };
  const Step steps[] = {
      {"one\ntwo\nthree", 10, 5, false, "\x1b[1;1Hone\x1b[2;1Htwo\x1b[3;1Hthree"},
      {"one\ntwo\nthree", 10, 5, false, ""},
      {"one\nTWO!\nthree", 10, 5, false, "\x1b[2;1HTWO!\x1b[K"},
      {"one", 10, 5, false, "\x1b[2;1H\x1b[2K\x1b[3;1H\x1b[2K"},
      // A line that fills the row is not followed by an erase, which would take its last cell.
      {"0123456789", 10, 5, false, "\x1b[1;1H0123456789"},
      // Lines are cut to the screen's width and height.
      {"abcdefghijklmn\nb\nc", 4, 2, false, "\x1b[1;1Habcd\x1b[2;1Hb"},
      {"abcd\nb", 4, 2, true, "\x1b[H\x1b[2J\x1b[1;1Habcd\x1b[2;1Hb"},
      {"", 4, 2, false, "\x1b[1;1H\x1b[2K\x1b[2;1H\x1b[2K"},
  };
  Renderer renderer;
  int index = 0;
  for (const Step& step : steps) {
    if (step.invalidate) renderer.Invalidate();
    EXPECT_EQ(renderer.Frame(step.view, step.width, step.height), step.bytes) << "step " << index;
    ++index;
  }
}

}  // namespace
}  // namespace tui
