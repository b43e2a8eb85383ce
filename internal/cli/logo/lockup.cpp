/*
 * Builds the logo in braille cells for a requested column width and renders it as text. The mark
 * is drawn geometrically into a dotGrid, while the word is sampled down from a decoded picture;
 * both become LogoRows, which composeLockup centres vertically in one grid. buildLogoLockup runs
 * that chain and cuts the grid into column regions, the mark first. logoAnim::render then copies
 * each region to its current Pos on a wider canvas and passes the result to shimmerText for
 * colouring. Regions leave buildLogoLockup with Pos at 0, so positions must be set before render
 * shows the parts side by side.
 */
#include "internal/cli/logo/lockup.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "internal/tui/text.hpp"

namespace cli {
namespace {

// A braille cell is four dots tall, so dot heights are padded to whole cells: 61 becomes 64, and
// 64 stays 64.
int roundUpTo4(int value) { return (value + 3) / 4 * 4; }

// Negative counts are raised to 0 first, because converting them to size_t would ask for an
// enormous vector.
LogoRows blankRows(int rows, int columns) {
  return LogoRows(static_cast<std::size_t>(std::max(0, rows)),
                  std::vector<logoCell>(static_cast<std::size_t>(std::max(0, columns))));
}

}  // namespace

// The ring loops scan a bounding box that can reach past the grid. Without the range test, an x
// beyond the right edge would light a dot in the next row.
void dotGrid::set(int x, int y) {
  if (x >= 0 && x < w && y >= 0 && y < h) dots[static_cast<std::size_t>(y * w + x)] = true;
}

// Tests each dot of the bounding box against an outer and an inner shape. It only ever sets dots,
// so the hole of one ring never erases a ring drawn earlier.
void dotGrid::fillBluntDiamondRing(double cx, double cy, double rx, double ry, double irx, double iry, double cornerH) {
  for (int y = static_cast<int>(std::floor(cy - ry)); y <= static_cast<int>(std::ceil(cy + ry)); ++y) {
    for (int x = static_cast<int>(std::floor(cx - rx)); x <= static_cast<int>(std::ceil(cx + rx)); ++x) {
      double dy = std::abs(y - cy);
      double dx = std::abs(x - cx);
      if (dy > ry) continue;
      // The outline keeps its full width within cornerH of the centre row, which blunts the side
      // corners, then narrows linearly to nothing at ry. With rx 16, ry 9 and cornerH 1.5, a row
      // 5.25 away has half width 3.75 * 16 / 7.5 = 8.
      double half_width = dy <= cornerH ? rx : (ry - dy) * rx / (ry - cornerH);
      if (dx > half_width) continue;
      // Dots strictly inside the inner diamond stay blank and form the hole.
      if (dx / irx + dy / iry < 1) continue;
      set(x, y);
    }
  }
}

// Scales the proportions of a mark 20 columns wide, where s is 1: a canvas of 40 by 64 dots, radii
// 16 and 9, gap 6. The floor of 6 columns keeps the radii, which are later divisors, above zero.
markDims markDimsFor(int n) {
  n = std::max(n, 6);
  markDims d;
  d.canvasW = 2 * n;
  double s = d.canvasW / 40.0;
  d.canvasH = roundUpTo4(nearest(64 * s));
  d.centerX = d.canvasW / 2.0;
  d.centerY = d.canvasH / 2.0;
  d.rx = 16 * s;
  d.ry = 9 * s;
  d.cornerH = 1.5 * s;
  d.tightGap = 6 * s;
  return d;
}

// Clears the grid first, so one grid can be redrawn with different gaps. The gap is the distance
// between the two ring centres, not the space between their edges.
void drawMark(dotGrid& g, const markDims& d, double gap) {
  g.clear();
  for (double cy : {d.centerY + gap / 2, d.centerY - gap / 2}) {
    g.fillBluntDiamondRing(d.centerX, cy, d.rx, d.ry, 0.75 * d.rx, 0.67 * d.ry, d.cornerH);
  }
}

LogoRows dotGridToCells(const dotGrid* g) {
  if (g == nullptr) return {};
  // Bit of each dot by row and column, in Unicode braille order: the bottom row holds the two
  // highest bits because dots 7 and 8 were added below the six-dot cell. Top left plus bottom
  // right gives 0x81, hence U+2881.
  static constexpr int kBits[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
  int rows = (g->h + 3) / 4;
  int columns = (g->w + 1) / 2;
  LogoRows out = blankRows(rows, columns);
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < columns; ++j) {
      int bits = 0;
      for (int dy = 0; dy < 4; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
          int x = 2 * j + dx;
          int y = 4 * i + dy;
          if (x < g->w && y < g->h && g->at(x, y)) bits |= kBits[dy][dx];
        }
      }
      // Cells without dots keep the default space and stay unlit, which later steps rely on to
      // tell ink from background.
      if (bits != 0)
        out[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = {tui::EncodeRune(0x2800 + bits), true};
    }
  }
  return out;
}

// Removes blank rows at the top and bottom only; those between lit rows stay. A grid with no lit
// cell becomes empty.
LogoRows trimBlankRows(const LogoRows& rows) {
  auto lit = [](const std::vector<logoCell>& row) {
    return std::any_of(row.begin(), row.end(), [](const logoCell& cell) { return cell.lit; });
  };
  auto first = std::find_if(rows.begin(), rows.end(), lit);
  if (first == rows.end()) return {};
  auto last = std::find_if(rows.rbegin(), rows.rend(), lit).base();
  return LogoRows(first, last);
}

WordmarkLetters rasterizeWordmarkLetters(int C) { return rasterizeWordmarkLetters(decodeWordmark(), C); }

// Finds the ink and splits it into letters by blank columns, then gives each letter a share of the
// C columns and averages source pixels into dots. Letter ranges count from the word's own left
// edge.
WordmarkLetters rasterizeWordmarkLetters(const korvel::Result<WordmarkImage>& decoded, int C) {
  if (C <= 0 || !decoded || decoded->width <= 0 || decoded->height <= 0) return {};
  const WordmarkImage& image = *decoded;
  int width = image.width;
  int height = image.height;
  // Luminance over white, Rec. 709 weights; ink is darker than half.
  std::vector<int> luminance(static_cast<std::size_t>(width * height));
  std::vector<int> ink_per_column(static_cast<std::size_t>(width));
  int left = width, right = -1, top = height, bottom = -1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      auto p = image.At(x, y);
      // Puts white behind the pixel; the formula expects channels already multiplied by alpha, on
      // a scale to 65535. Transparent (channel 0, alpha 0) gives 1, and opaque black (channel 0,
      // alpha 65535) gives 0.
      auto over_white = [&](std::uint32_t c) { return (static_cast<double>(c) - p.a + 65535) / 65535; };
      int L = static_cast<int>(255 * (0.2126 * over_white(p.r) + 0.7152 * over_white(p.g) + 0.0722 * over_white(p.b)));
      luminance[static_cast<std::size_t>(y * width + x)] = L;
      if (L < 128) {
        ++ink_per_column[static_cast<std::size_t>(x)];
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  if (right < 0) return {};

  // Letters: runs of ink columns that fewer than three blank columns interrupt.
  std::vector<elem> letters;
  int open_at = -1, last_ink = -1, blanks = 0;
  for (int x = left; x <= right; ++x) {
    if (ink_per_column[static_cast<std::size_t>(x)] > 0) {
      blanks = 0;
      if (open_at < 0) open_at = x;
      last_ink = x;
    } else if (open_at >= 0 && ++blanks == 3) {
      // The width ends at the last ink column, so the blanks that closed the run are left out. Ink
      // in columns 10 to 14 followed by three blanks gives start 10, width 5; with only two blanks
      // the letter would continue.
      letters.push_back({true, open_at, last_ink - open_at + 1});
      open_at = -1;
    }
  }
  if (open_at >= 0) letters.push_back({true, open_at, last_ink - open_at + 1});
  if (letters.empty()) return {};

  // Gaps become elements of their own, so the widths add up to the whole ink width and spacing
  // scales with the letters.
  std::vector<elem> elements;
  for (std::size_t i = 0; i < letters.size(); ++i) {
    if (i > 0) {
      int gap = letters[i].srcX0 - (letters[i - 1].srcX0 + letters[i - 1].srcW);
      if (gap > 0) elements.push_back({false, 0, gap});
    }
    elements.push_back(letters[i]);
  }
  int total = 0;
  for (const elem& e : elements) total += e.srcW;

  int ink_height = bottom - top + 1;
  // A cell is two dots wide, so 2C / total is dots per source pixel, and using it vertically keeps
  // the proportions. For C 40, total 400 and ink height 100 this gives 20 dots, or 5 cell rows.
  int dot_rows = std::max(4, nearest(2.0 * C / total * ink_height));
  int cell_rows = (dot_rows + 3) / 4;

  WordmarkLetters out;
  out.rows = blankRows(cell_rows, C);
  int running = 0;
  int previous_end = 0;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const elem& e = elements[i];
    running += e.srcW;
    // Each edge is rounded from the running sum, so rounding errors do not pile up, and the last
    // edge is exactly C. Widths 33, 4 and 63 over 10 columns end at 3, 4 and 10.
    int end = i + 1 == elements.size() ? C : nearest(static_cast<double>(C) * running / total);
    end = std::clamp(end, previous_end, C);
    int J = end - previous_end;
    if (e.isLetter && J > 0) {
      dotGrid grid(2 * J, roundUpTo4(dot_rows));
      for (int y = 0; y < dot_rows; ++y) {
        int y0 = top + static_cast<int>(static_cast<double>(y) * ink_height / dot_rows);
        int y1 = std::min(top + static_cast<int>(static_cast<double>(y + 1) * ink_height / dot_rows), bottom + 1);
        // When the picture has fewer pixels than there are dots, a source span can be empty; it is
        // widened to one pixel so the dot still has a sample.
        if (y1 <= y0) y1 = y0 + 1;
        for (int x = 0; x < 2 * J; ++x) {
          int x0 = e.srcX0 + static_cast<int>(static_cast<double>(x) * e.srcW / (2 * J));
          int x1 =
              std::min(e.srcX0 + static_cast<int>(static_cast<double>(x + 1) * e.srcW / (2 * J)), e.srcX0 + e.srcW);
          if (x1 <= x0) x1 = x0 + 1;
          long sum = 0;
          int count = 0;
          for (int sy = y0; sy < y1 && sy < height; ++sy) {
            for (int sx = x0; sx < x1 && sx < width; ++sx) {
              sum += luminance[static_cast<std::size_t>(sy * width + sx)];
              ++count;
            }
          }
          // The integer average at or below 127 matches the ink test of L < 128 above.
          if (count > 0 && sum / count <= 127) grid.set(x, y);
        }
      }
      LogoRows cells = dotGridToCells(&grid);
      for (int r = 0; r < cell_rows && r < static_cast<int>(cells.size()); ++r) {
        for (int j = 0; j < J; ++j) {
          out.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(previous_end + j)] =
              cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(j)];
        }
      }
    }
    // A letter squeezed to zero columns still gets its empty range, so the index of later letters
    // keeps matching kRegionLetters.
    if (e.isLetter) out.letters.push_back({previous_end, previous_end + J});
    previous_end = end;
  }
  out.rows = trimBlankRows(out.rows);
  return out;
}

// Parts are centred vertically, with an odd spare row going below: 3 rows within 6 start at row 1.
// Blank cells are copied too, so the word overwrites the mark where they overlap. Only the right
// edge is checked, so wordStart must not be negative.
LogoRows composeLockup(const LogoRows& mark, const LogoRows& word, int W, int wordStart) {
  int rows = static_cast<int>(std::max(mark.size(), word.size()));
  if (rows == 0) return {};
  LogoRows grid = blankRows(rows, W);
  auto place = [&](const LogoRows& part, int first_column) {
    int top = (rows - static_cast<int>(part.size())) / 2;
    for (std::size_t r = 0; r < part.size(); ++r) {
      auto& row = grid[static_cast<std::size_t>(top) + r];
      for (std::size_t j = 0; j < part[r].size(); ++j) {
        int column = first_column + static_cast<int>(j);
        if (column >= W) break;
        row[static_cast<std::size_t>(column)] = part[r][j];
      }
    }
  };
  place(mark, 0);
  place(word, wordStart);
  return grid;
}

logoLockup buildLogoLockup(int W) { return buildLogoLockup(W, decodeWordmark()); }

logoLockup buildLogoLockup(int W, const korvel::Result<WordmarkImage>& image) {
  W = std::max(W, 12);
  int gap = W - 3 >= 12 ? 3 : 0;
  int avail = W - gap;
  int mark_cols = nearest(0.279 * avail);
  int word_cols = nearest(0.82 * (avail - mark_cols));
  // Below 16 columns the word is dropped and the mark is sized for the full width. That happens up
  // to W 28, where the word would get 15.
  bool mark_alone = word_cols < 16;
  markDims dims = markDimsFor(mark_alone ? W : mark_cols);

  dotGrid mark_grid(dims.canvasW + dims.canvasW % 2, roundUpTo4(dims.canvasH));
  drawMark(mark_grid, dims, dims.tightGap);
  LogoRows mark = trimBlankRows(dotGridToCells(&mark_grid));

  WordmarkLetters word;
  int word_start = W;
  if (!mark_alone) {
    word = rasterizeWordmarkLetters(image, word_cols);
    word_start = mark_cols + gap;
  }

  logoLockup lockup;
  lockup.grid = composeLockup(mark, word.rows, W, word_start);
  std::size_t mark_width = 0;
  for (const auto& row : mark) mark_width = std::max(mark_width, row.size());
  if (mark_width > 0) {
    logoRegion mark_region;
    mark_region.EndCol = static_cast<int>(mark_width);
    lockup.regions.push_back(mark_region);
  }
  for (std::size_t j = 0; j < word.letters.size(); ++j) {
    logoRegion region;
    region.StartCol = word.letters[j].X0 + word_start;
    region.EndCol = word.letters[j].X1 + word_start;
    region.Char = j < 6 ? kRegionLetters[j] : 0;
    lockup.regions.push_back(region);
  }
  for (logoRegion& region : lockup.regions) {
    int low = -1, high = -1;
    for (const auto& row : lockup.grid) {
      int end = std::min(region.EndCol, static_cast<int>(row.size()));
      for (int k = region.StartCol; k < end; ++k) {
        if (!row[static_cast<std::size_t>(k)].lit) continue;
        if (low < 0 || k < low) low = k;
        high = std::max(high, k);
      }
    }
    // The midpoint of the lit columns, not of the range: ink in 24 to 29 gives 26.5. A region
    // without ink falls back to its range.
    region.InkMid = low < 0 ? (region.StartCol + region.EndCol) / 2.0 : (low + high) / 2.0;
  }
  return lockup;
}

std::string lerpHex(double t, int ar, int ag, int ab, int br, int bg, int bb) {
  // Fractions are cut off, not rounded: halfway from 110 to 245 is 177.5, which becomes 177, or
  // B1.
  auto channel = [t](int a, int b) { return std::clamp(static_cast<int>(a + (b - a) * t), 0, 255); };
  return fmt::format("#{:02X}{:02X}{:02X}", channel(ar, br), channel(ag, bg), channel(ab, bb));
}

std::vector<tui::Style> buildLogoStyles() {
  std::vector<tui::Style> styles;
  // Dividing by 23 makes the 24 steps include both end colours, from #6EBEFF to #F5FAFF.
  for (int i = 0; i < 24; ++i)
    styles.push_back(tui::Style().Foreground(lerpHex(i / 23.0, 110, 190, 255, 245, 250, 255)));
  return styles;
}

std::string shimmerText(const LogoRows& rows, int offset, int logoWidth, int frame,
                        const std::vector<tui::Style>& styles, bool colorOn) {
  double band = std::max(4.0, 0.25 * logoWidth);
  // The centre moves half a column per frame, from one band left of the logo to one band right of
  // it, so the wrap happens while the logo is unlit by the band. At width 80 the band is 20 and a
  // sweep takes 240 frames.
  double centre = std::fmod(0.5 * frame, logoWidth + 2 * band) - band;
  int last_style = static_cast<int>(styles.size()) - 1;
  // The shimmer styles set only a colour, so a lit cell is its style's opening
  // sequence, the glyph and the reset; each opening is made once per frame.
  std::vector<std::string> opening(styles.size());
  std::string out;
  for (const auto& row : rows) {
    for (std::size_t x = 0; x < row.size(); ++x) {
      const logoCell& cell = row[x];
      // The check for empty styles also protects the clamp below, whose upper bound would be -1.
      if (!cell.lit || !colorOn || styles.empty()) {
        out += cell.glyph;
        continue;
      }
      double weight = std::max(0.0, 1 - std::abs(static_cast<double>(x) - offset - centre) / band);
      // Ten columns from the centre of a 20-column band the weight is 0.5, which selects style 11
      // of 0 to 23.
      auto k = static_cast<std::size_t>(std::clamp(static_cast<int>(weight * last_style), 0, last_style));
      const tui::Pen& pen = styles[k].TextPen();
      if (pen.IsDefault()) {
        out += cell.glyph;
        continue;
      }
      if (opening[k].empty()) opening[k] = pen.Sequence();
      out += opening[k] + cell.glyph + "\x1b[0m";
    }
    out += '\n';
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Draws only columns that belong to a region, so an empty region list gives a blank canvas.
std::string logoAnim::render(int frame, const std::vector<logoRegion>& regions) const {
  if (grid.empty()) return {};
  int rows = std::max(static_cast<int>(grid.size()), minRows);
  int columns = std::max(screenWidth, logoWidth);
  LogoRows canvas = blankRows(rows, columns);
  int offset = (columns - logoWidth) / 2;
  int top = (rows - static_cast<int>(grid.size())) / 2;
  for (const logoRegion& region : regions) {
    int p = nearest(region.Pos);
    for (std::size_t r = 0; r < grid.size(); ++r) {
      const auto& row = grid[r];
      int end = std::min(region.EndCol, static_cast<int>(row.size()));
      for (int k = std::max(0, region.StartCol); k < end; ++k) {
        const logoCell& cell = row[static_cast<std::size_t>(k)];
        // Pos replaces StartCol as the region's left edge within the logo; a region rests where
        // the lockup placed it when the two are equal.
        int column = offset + p + (k - region.StartCol);
        // Unlit cells are skipped so overlapping parts do not blank each other, and columns off
        // the canvas are dropped so a part can be partly or wholly off screen.
        if (!cell.lit || column < 0 || column >= columns) continue;
        canvas[static_cast<std::size_t>(top) + r][static_cast<std::size_t>(column)] = cell;
      }
    }
  }
  return shimmerText(canvas, offset, logoWidth, frame, styles, colorOn);
}

}  // namespace cli
