#pragma once
// Styled text as cells: the SGR state ("pen") that colours a character, one
// terminal cell per character, and the way back from cells to styled text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tui {

struct Color {
  enum class Kind : std::uint8_t { None, Basic, Indexed, RGB };
  Kind kind = Kind::None;
  std::uint8_t index = 0;  // Basic: 0-15; Indexed: 0-255
  std::uint8_t r = 0, g = 0, b = 0;

  static Color RGB(std::uint8_t red, std::uint8_t green, std::uint8_t blue) { return {Kind::RGB, 0, red, green, blue}; }
  // "#RRGGBB" (either case); nothing for any other text.
  static std::optional<Color> FromHex(std::string_view hex);
  bool operator==(const Color&) const = default;
};

// Text attributes and colours, as SGR sets them.
struct Pen {
  enum Attr : std::uint16_t {
    Bold = 1,
    Faint = 2,
    Italic = 4,
    Underline = 8,
    Blink = 16,
    Reverse = 32,
    Strike = 64,
  };
  std::uint16_t attrs = 0;
  Color fg;
  Color bg;

  bool IsDefault() const { return attrs == 0 && fg.kind == Color::Kind::None && bg.kind == Color::Kind::None; }
  bool operator==(const Pen&) const = default;
  // Applies the parameters of one SGR sequence ("1;38;2;255;0;0"); unknown ones are ignored.
  void ApplySGR(std::string_view params);
  // The SGR sequence that sets this pen from the default; empty for the default pen.
  std::string Sequence() const;
};

struct Cell {
  std::string text = " ";  // one character with its combining marks
  Pen pen;
  // Columns: 1, 2 for a wide character, 0 for the cell that its right half covers.
  std::uint8_t width = 1;

  bool IsBlank() const;  // nothing but white space
};

// The cells of one line of styled text. `pen` is the state before the line
// and holds the state after it. Escape sequences other than SGR and control
// characters are dropped; combining marks join the cell before them.
std::vector<Cell> ParseCells(std::string_view line, Pen& pen);
std::vector<Cell> ParseCells(std::string_view line);

// Styled text of the cells, with one SGR sequence wherever the pen changes and
// a reset at the end when the pen is not the default.
std::string RenderCells(const std::vector<Cell>& cells);

// The first `width` columns of a line of styled text (a wide character that
// does not fit is left out).
std::string Truncate(std::string_view line, int width);

// Splits at line feeds; an empty text gives no lines.
std::vector<std::string_view> SplitLines(std::string_view text);

}  // namespace tui
