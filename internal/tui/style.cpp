/*
 * Turns text into styled, boxed blocks of terminal lines. The setters only record settings in a
 * copy; Render then splits and wraps the text, adds lines up to the height, fills and paints each
 * line, and puts padding and lastly the border around the result. Each stage relies on the widths
 * left by the one before, so their order matters. JoinVertical stacks finished blocks and measures
 * their lines afresh.
 */
#include "internal/tui/style.hpp"

#include <algorithm>
#include <cmath>

#include "internal/tui/text.hpp"

namespace tui {
namespace {

// A negative count gives an empty string, so callers can pass a difference of widths unchecked.
std::string Blanks(int count) { return std::string(static_cast<std::size_t>(std::max(0, count)), ' '); }

// Ends with a full reset, so the pen doesn't run on into padding, border or the next line. Empty
// text gets no escape codes at all.
std::string Paint(const Pen& pen, std::string_view text) {
  if (pen.IsDefault() || text.empty()) return std::string(text);
  return pen.Sequence() + std::string(text) + "\x1b[0m";
}

std::string Repeat(std::string_view piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

}  // namespace

Border RoundedBorder() { return {"─", "─", "│", "│", "╭", "╮", "╰", "╯"}; }
Border NormalBorder() { return {"─", "─", "│", "│", "┌", "┐", "└", "┘"}; }

Style Style::Foreground(std::string_view hex) const {
  Style copy = *this;
  // A text that FromHex rejects also clears a colour set earlier.
  copy.pen_.fg = Color::FromHex(hex).value_or(Color{});
  return copy;
}

Style Style::Background(std::string_view hex) const {
  Style copy = *this;
  copy.pen_.bg = Color::FromHex(hex).value_or(Color{});
  return copy;
}

Style Style::WithAttr(Pen::Attr attr, bool on) const {
  Style copy = *this;
  copy.pen_.attrs = static_cast<std::uint16_t>(on ? copy.pen_.attrs | attr : copy.pen_.attrs & ~attr);
  return copy;
}

Style Style::Width(int columns) const {
  Style copy = *this;
  copy.width_ = std::max(0, columns);
  return copy;
}

Style Style::Height(int lines) const {
  Style copy = *this;
  copy.height_ = std::max(0, lines);
  return copy;
}

Style Style::Padding(int top, int right, int bottom, int left) const {
  Style copy = *this;
  copy.pad_top_ = std::max(0, top);
  copy.pad_right_ = std::max(0, right);
  copy.pad_bottom_ = std::max(0, bottom);
  copy.pad_left_ = std::max(0, left);
  return copy;
}

Style Style::BorderStyle(Border border) const {
  Style copy = *this;
  copy.has_border_ = true;
  copy.border_ = std::move(border);
  return copy;
}

Style Style::BorderForeground(std::string_view hex) const {
  Style copy = *this;
  copy.border_pen_.fg = Color::FromHex(hex).value_or(Color{});
  return copy;
}

// Fills a row cell by cell, then picks where to cut it and where the next row starts; blanks at
// the break can be dropped. With width 7, "hello world" fits up to the "w", so the cut goes back
// to the blank and gives "hello" and "world". A word longer than the row is split at the width.
std::vector<std::string> Wrap(std::string_view line, int width) {
  auto cells = ParseCells(line);
  std::vector<std::string> rows;
  if (width <= 0) {
    rows.push_back(RenderCells(cells));
    return rows;
  }
  std::size_t start = 0;
  while (true) {
    int used = 0;
    std::size_t end = start;
    std::size_t last_blank = std::string::npos;
    while (end < cells.size()) {
      int w = cells[end].width;
      // Cells of width 0 stay with the character before them. The first cell is taken even if it
      // is wider than the row, since otherwise the loop would never move forward.
      if (w > 0 && used + w > width && end > start) break;
      if (cells[end].text == " ") last_blank = end;
      used += w;
      ++end;
    }
    if (end >= cells.size()) {
      rows.push_back(RenderCells({cells.begin() + static_cast<std::ptrdiff_t>(start), cells.end()}));
      break;
    }
    // Break after the last blank when the next character starts no new word.
    std::size_t cut = end;
    std::size_t next = end;
    // A blank at the very start of the row is no use as a break, as it would leave an empty row.
    if (cells[end].text != " " && last_blank != std::string::npos && last_blank > start) {
      cut = last_blank;
      next = last_blank + 1;
    } else {
      while (next < cells.size() && cells[next].text == " ") ++next;
    }
    rows.push_back(RenderCells(
        {cells.begin() + static_cast<std::ptrdiff_t>(start), cells.begin() + static_cast<std::ptrdiff_t>(cut)}));
    start = next;
    // Reached when only blanks followed the cut; they add no row of their own.
    if (start >= cells.size()) break;
  }
  return rows;
}

std::string Style::Render(std::string_view text) const {
  std::vector<std::string> lines;
  for (std::string_view line : SplitLines(text)) {
    if (width_ > 0) {
      for (auto& row : Wrap(line, width_)) lines.push_back(std::move(row));
    } else {
      lines.emplace_back(line);
    }
  }
  // Empty text still yields one line, so that padding and border have something to surround.
  if (lines.empty()) lines.emplace_back();
  while (static_cast<int>(lines.size()) < height_) lines.emplace_back();

  // Only a block has its lines filled to a common width; plain text keeps its uneven line ends.
  bool block = width_ > 0 || has_border_ || pad_top_ + pad_right_ + pad_bottom_ + pad_left_ > 0;
  int inner = width_;
  if (block && inner == 0) {
    for (const auto& line : lines) inner = std::max(inner, StringWidth(line));
  }
  for (auto& line : lines) {
    std::string filled = block ? line + Blanks(inner - StringWidth(line)) : line;
    line = Blanks(pad_left_) + Paint(pen_, filled) + Blanks(pad_right_);
  }
  // The width setting covers neither padding nor border: width 10 with 2 columns of padding on
  // each side gives 14 here, and a border makes it 16.
  int full = inner + pad_left_ + pad_right_;
  lines.insert(lines.begin(), static_cast<std::size_t>(pad_top_), Blanks(full));
  lines.insert(lines.end(), static_cast<std::size_t>(pad_bottom_), Blanks(full));
  if (has_border_) {
    // The sides go on before the top and bottom rows are inserted, or those rows would get sides
    // too.
    for (auto& line : lines) line = Paint(border_pen_, border_.left) + line + Paint(border_pen_, border_.right);
    lines.insert(lines.begin(), Paint(border_pen_, border_.top_left + Repeat(border_.top, full) + border_.top_right));
    lines.push_back(Paint(border_pen_, border_.bottom_left + Repeat(border_.bottom, full) + border_.bottom_right));
  }
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  return out;
}

std::string JoinVertical(double position, const std::vector<std::string>& blocks) {
  std::vector<std::string_view> lines;
  for (const auto& block : blocks) {
    auto split = SplitLines(block);
    // A block without lines still takes up one row.
    if (split.empty()) split.emplace_back();
    lines.insert(lines.end(), split.begin(), split.end());
  }
  int widest = 0;
  for (auto line : lines) widest = std::max(widest, StringWidth(line));
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    int room = widest - StringWidth(lines[i]);
    // Rounding down sends the odd column to the right: 5 spare columns at 0.5 give 2 on the left
    // and 3 on the right.
    int left = static_cast<int>(std::floor(room * std::clamp(position, 0.0, 1.0)));
    if (i > 0) out += '\n';
    out += Blanks(left) + std::string(lines[i]) + Blanks(room - left);
  }
  return out;
}

}  // namespace tui
