/*
 * Paints styled text onto a row-major grid of cells and turns the grid back into styled text. Draw
 * parses lines into cells and passes the visible ones to Put, which keeps a wide character paired
 * with a zero-width cell on its right. Compose draws its layers in order, so later ones cover
 * earlier ones.
 */
#include "internal/tui/canvas.hpp"

#include <algorithm>

namespace tui {

Canvas::Canvas(int width, int height)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      cells_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_)) {}

void Canvas::BreakWide(int x, int y) {
  Cell& cell = Mutable(x, y);
  if (cell.width == 0 && x > 0) {
    Mutable(x - 1, y) = Cell{" ", Mutable(x - 1, y).pen, 1};
  } else if (cell.width == 2 && x + 1 < width_) {
    Mutable(x + 1, y) = Cell{" ", cell.pen, 1};
  }
}

void Canvas::Put(int x, int y, const Cell& cell) {
  if (y < 0 || y >= height_ || x < 0 || x >= width_ || cell.width == 0) return;
  if (cell.width == 2 && x + 1 >= width_) {
    BreakWide(x, y);
    Mutable(x, y) = Cell{" ", cell.pen, 1};
    return;
  }
  BreakWide(x, y);
  // A wide write covers two columns, so the second may also split a pair: writing at 3 over a pair
  // at 4 and 5 blanks 5.
  if (cell.width == 2) BreakWide(x + 1, y);
  Mutable(x, y) = cell;
  if (cell.width == 2) Mutable(x + 1, y) = Cell{"", cell.pen, 0};
}

void Canvas::Draw(int x, int y, std::string_view text, bool transparent) {
  Pen pen;
  int row = y;
  for (std::string_view line : SplitLines(text)) {
    // Lines above the grid are parsed too, because the pen they leave behind styles the rows that
    // follow.
    auto cells = ParseCells(line, pen);
    if (row >= height_) break;
    if (row >= 0) {
      int column = x;
      for (const Cell& cell : cells) {
        if (cell.width == 0) continue;
        if (!(transparent && cell.IsBlank())) {
          // A wide character whose left half is off the grid shows nothing.
          if (column >= 0) Put(column, row, cell);
          else if (cell.width == 2 && column == -1) Put(0, row, Cell{" ", cell.pen, 1});
        }
        column += cell.width;
        if (column >= width_) break;
      }
    }
    ++row;
  }
}

std::string Canvas::Render() const {
  std::string out;
  std::vector<Cell> row;
  for (int y = 0; y < height_; ++y) {
    auto begin = cells_.begin() + static_cast<std::ptrdiff_t>(y * width_);
    row.assign(begin, begin + width_);
    if (y > 0) out += '\n';
    out += RenderCells(row);
  }
  return out;
}

std::string Compose(int width, int height, const std::vector<Layer>& layers) {
  Canvas canvas(width, height);
  for (const Layer& layer : layers) canvas.Draw(layer.x, layer.y, layer.text, layer.transparent);
  return canvas.Render();
}

}  // namespace tui
