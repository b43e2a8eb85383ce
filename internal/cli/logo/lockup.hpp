#pragma once
// The logo lockup: the mark (two stacked rings) beside the product word, drawn
// with braille characters (2 × 4 dots a cell) for a given width in columns,
// with one animated region per part, the shimmer colours and the static frame.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "internal/cli/logo/wordmark.hpp"
#include "internal/tui/spring.hpp"
#include "internal/tui/style.hpp"

namespace cli {

// Nearest integer, halves away from zero.
inline int nearest(double value) { return static_cast<int>(std::round(value)); }

struct dotGrid {
  int w = 0;
  int h = 0;
  std::vector<bool> dots;  // row-major, w·h

  dotGrid() = default;
  dotGrid(int width, int height)
      : w(width), h(height), dots(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {}
  bool at(int x, int y) const { return dots[static_cast<std::size_t>(y * w + x)]; }
  // Dots outside the grid are ignored.
  void set(int x, int y);
  void clear() { std::fill(dots.begin(), dots.end(), false); }
  void fillBluntDiamondRing(double cx, double cy, double rx, double ry, double irx, double iry, double cornerH);
};

struct logoCell {
  std::string glyph = " ";  // one braille character, or a blank
  bool lit = false;
};
using LogoRows = std::vector<std::vector<logoCell>>;

struct letterRange {
  int X0 = 0;
  int X1 = 0;
};

// One element of the word's layout: a letter or the gap between two.
struct elem {
  bool isLetter = false;
  int srcX0 = 0;
  int srcW = 0;
};

struct markDims {
  int canvasW = 0;
  int canvasH = 0;
  double centerX = 0, centerY = 0;
  double rx = 0, ry = 0;
  double cornerH = 0;
  double tightGap = 0;
};

struct logoRegion {
  int StartCol = 0;
  int EndCol = 0;
  double InkMid = 0;
  std::int32_t Char = 0;  // the letter shown; 0 for the mark
  double Target = 0;
  double Pos = 0;
  double Vel = 0;
  tui::Spring Spring;
  int Delay = 0;
  int DelayFrame = 0;
};

struct logoLockup {
  LogoRows grid;
  std::vector<logoRegion> regions;  // the mark first, then the letters left to right
};

struct WordmarkLetters {
  LogoRows rows;
  std::vector<letterRange> letters;
};

// The inputs of one frame of the logo at rest.
struct logoAnim {
  const LogoRows& grid;
  int logoWidth = 0;
  int screenWidth = 0;
  int minRows = 0;
  const std::vector<tui::Style>& styles;
  bool colorOn = false;

  std::string render(int frame, const std::vector<logoRegion>& regions) const;
};

// The six letters that the letter regions show, in order.
inline constexpr char kRegionLetters[] = "korvel";

markDims markDimsFor(int n);
void drawMark(dotGrid& g, const markDims& d, double gap);
LogoRows dotGridToCells(const dotGrid* g);
LogoRows trimBlankRows(const LogoRows& rows);
// The word `C` columns wide from the embedded picture; empty without a usable picture.
WordmarkLetters rasterizeWordmarkLetters(int C);
WordmarkLetters rasterizeWordmarkLetters(const korvel::Result<WordmarkImage>& image, int C);
LogoRows composeLockup(const LogoRows& mark, const LogoRows& word, int W, int wordStart);
logoLockup buildLogoLockup(int W);
logoLockup buildLogoLockup(int W, const korvel::Result<WordmarkImage>& image);
std::vector<tui::Style> buildLogoStyles();
std::string lerpHex(double t, int ar, int ag, int ab, int br, int bg, int bb);

// The rows as text with the shimmer band of frame `frame` on their lit cells:
// the band sweeps across the logo, which starts at column `offset` of the rows.
std::string shimmerText(const LogoRows& rows, int offset, int logoWidth, int frame,
                        const std::vector<tui::Style>& styles, bool colorOn);

}  // namespace cli
