#pragma once
// Text styles: attributes and 24-bit colours, a fixed width with wrapping, a
// minimum height, padding and a border; and vertical joining of blocks.

#include <string>
#include <string_view>
#include <vector>

#include "internal/tui/cell.hpp"

namespace tui {

struct Border {
  std::string top, bottom, left, right;
  std::string top_left, top_right, bottom_left, bottom_right;
};
Border RoundedBorder();
Border NormalBorder();

// Styles are values: every setter returns a changed copy.
class Style {
 public:
  // Colours as "#RRGGBB"; another text leaves the colour unset.
  Style Foreground(std::string_view hex) const;
  Style Background(std::string_view hex) const;
  Style Bold(bool on = true) const { return WithAttr(Pen::Bold, on); }
  Style Faint(bool on = true) const { return WithAttr(Pen::Faint, on); }
  Style Italic(bool on = true) const { return WithAttr(Pen::Italic, on); }
  Style Underline(bool on = true) const { return WithAttr(Pen::Underline, on); }
  Style Reverse(bool on = true) const { return WithAttr(Pen::Reverse, on); }
  // Every line exactly this many columns: longer lines wrap (at a blank when
  // there is one), shorter ones are filled with blanks. 0: as wide as the text.
  Style Width(int columns) const;
  // At least this many lines (blank lines added below).
  Style Height(int lines) const;
  Style Padding(int vertical, int horizontal) const { return Padding(vertical, horizontal, vertical, horizontal); }
  Style Padding(int top, int right, int bottom, int left) const;
  Style BorderStyle(Border border) const;
  Style BorderForeground(std::string_view hex) const;

  const Pen& TextPen() const { return pen_; }

  // The text with the style applied, line by line; lines of a block (with a
  // width, padding or border) are filled to the widest.
  std::string Render(std::string_view text) const;

 private:
  Style WithAttr(Pen::Attr attr, bool on) const;

  Pen pen_;
  int width_ = 0;
  int height_ = 0;
  int pad_top_ = 0, pad_right_ = 0, pad_bottom_ = 0, pad_left_ = 0;
  bool has_border_ = false;
  Border border_;
  Pen border_pen_;
};

// Wraps one line of styled text to lines of at most `width` columns.
std::vector<std::string> Wrap(std::string_view line, int width);

// The blocks one below the other, every line placed within the widest: at
// `position` 0 on the left, 0.5 centred (an odd remainder goes right), 1 on the right.
std::string JoinVertical(double position, const std::vector<std::string>& blocks);

}  // namespace tui
