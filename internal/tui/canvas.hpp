#pragma once
// A grid of cells onto which styled text is drawn in layers; a layer may lie
// partly off the grid (negative offsets, clipping) and may be transparent.

#include <string>
#include <string_view>
#include <vector>

#include "internal/tui/cell.hpp"

namespace tui {

class Canvas {
 public:
  Canvas(int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }
  const Cell& At(int x, int y) const { return cells_[static_cast<std::size_t>(y * width_ + x)]; }

  // Draws the lines of the styled text with its first cell at column x, row y.
  // Cells off the grid are dropped; a transparent layer leaves the cells under
  // its blank ones as they are. A wide character that would be cut in half by
  // the right edge becomes a blank.
  void Draw(int x, int y, std::string_view text, bool transparent = false);
  // One cell (with a width of 2 when wide) at column x, row y.
  void Put(int x, int y, const Cell& cell);

  // The rows as styled text joined by line feeds.
  std::string Render() const;

 private:
  Cell& Mutable(int x, int y) { return cells_[static_cast<std::size_t>(y * width_ + x)]; }
  // Blanks the other half of a wide character that a write at (x, y) breaks.
  void BreakWide(int x, int y);

  int width_;
  int height_;
  std::vector<Cell> cells_;
};

struct Layer {
  std::string text;
  int x = 0;
  int y = 0;
  bool transparent = false;
};

// A width × height screen of blank cells with the layers drawn in order.
std::string Compose(int width, int height, const std::vector<Layer>& layers);

}  // namespace tui
