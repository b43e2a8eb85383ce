#include "internal/tui/renderer.hpp"

#include <fmt/format.h>

#include "internal/tui/cell.hpp"
#include "internal/tui/text.hpp"

namespace tui {

void Renderer::Invalidate() { invalid_ = true; }

std::string Renderer::Frame(std::string_view view, int width, int height) {
  std::vector<std::string> next;
  for (std::string_view line : SplitLines(view)) {
    if (height > 0 && static_cast<int>(next.size()) >= height) break;
    next.push_back(width > 0 && StringWidth(line) > width ? Truncate(line, width) : std::string(line));
  }
  std::string out;
  if (invalid_) {
    out += "\x1b[H\x1b[2J";
    lines_.clear();
    invalid_ = false;
  }
  std::size_t rows = std::max(next.size(), lines_.size());
  for (std::size_t i = 0; i < rows; ++i) {
    bool had = i < lines_.size();
    if (i < next.size()) {
      if (had && lines_[i] == next[i]) continue;
      // A line that is new on a blank screen needs no erasing.
      if (!had && next[i].empty()) continue;
      out += fmt::format("\x1b[{};1H", i + 1);
      out += next[i];
      // Erasing after a line that fills the row would take its last cell with it.
      if (had && (width <= 0 || StringWidth(next[i]) < width)) out += "\x1b[K";
    } else {
      out += fmt::format("\x1b[{};1H\x1b[2K", i + 1);
    }
  }
  lines_ = std::move(next);
  return out;
}

}  // namespace tui
