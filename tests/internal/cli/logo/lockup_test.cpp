/*
 * Checks how the logo, a mark with a word beside it, goes from geometry and a picture to terminal
 * cells and then to frames of text. The tests follow that path: dimensions for a width, a PNG
 * decoded and split into letters, dots packed into braille cells, both parts composed into a grid,
 * and frames rendered from the grid and a list of regions. buildLogoLockup joins the earlier
 * stages, and its result feeds the rendering tests. Region 0 is the mark and the later ones are
 * letters from left to right; atRest gives every region its position before a frame is rendered.
 */
#include "internal/cli/logo/lockup.hpp"

#include <thread>

#include <gtest/gtest.h>

#include "internal/tui/text.hpp"

namespace cli {
namespace {

// How many rows hold a lit cell in the columns [from, to).
int litRows(const LogoRows& grid, int from, int to) {
  int count = 0;
  for (const auto& row : grid) {
    // The second bound lets `to` lie beyond the row's end; `from` has no such guard and must not
    // be negative.
    for (int k = from; k < to && k < static_cast<int>(row.size()); ++k) {
      if (row[static_cast<std::size_t>(k)].lit) {
        ++count;
        // One lit cell settles the row, so a row with many lit cells still counts once.
        break;
      }
    }
  }
  return count;
}

// A picture of dark vertical bars: each entry is (first column, width); 1 row of margin above and below.
WordmarkImage bars(int width, int height, const std::vector<std::pair<int, int>>& columns) {
  WordmarkImage image;
  image.width = width;
  image.height = height;
  // Every byte starts at 255, giving an opaque white ground; an empty column list therefore makes
  // a picture with no ink at all.
  image.rgba.assign(static_cast<std::size_t>(width * height * 4), 255);
  for (auto [first, count] : columns) {
    for (int y = 1; y < height - 1; ++y) {
      for (int x = first; x < first + count; ++x) {
        auto* p = &image.rgba[static_cast<std::size_t>((y * width + x) * 4)];
        // Only the three colour bytes go to zero; the fourth, alpha, stays 255, so the bar is
        // opaque black.
        p[0] = p[1] = p[2] = 0;
      }
    }
  }
  return image;
}

TEST(MarkDimsTest, GeometryForAWidth) {
  // Two dots per column give the canvas width, 2 × 19 = 38. The other sizes grow with s = 38 / 40
  // = 0.95: rx is 16 s = 15.2, ry is 9 s = 8.55, cornerH is 1.5 s and tightGap is 6 s. The height
  // ends on a multiple of four because a braille cell is four dots high.
  markDims d = markDimsFor(19);
  EXPECT_EQ(d.canvasW, 38);
  EXPECT_EQ(d.canvasH, 64);  // 64 s = 60.8 gives 61, raised to 64
  EXPECT_DOUBLE_EQ(d.centerX, 19);
  EXPECT_DOUBLE_EQ(d.centerY, 32);
  EXPECT_DOUBLE_EQ(d.rx, 15.2);
  EXPECT_DOUBLE_EQ(d.ry, 8.55);
  EXPECT_DOUBLE_EQ(d.cornerH, 1.425);
  EXPECT_DOUBLE_EQ(d.tightGap, 5.7);
  // A width of 3 yields the geometry of width 6, so very narrow marks stop shrinking.
  markDims small = markDimsFor(3);
  markDims six = markDimsFor(6);
  EXPECT_EQ(small.canvasW, six.canvasW);
  EXPECT_EQ(small.canvasH, six.canvasH);
  EXPECT_DOUBLE_EQ(small.rx, six.rx);
}

TEST(BuildLogoLockupTest, LayoutForEachWidth) {
  struct Case {
    int W;
    int mark_cols;   // the mark region's width
    int mark_rows;   // rows of the mark at rest, after trimming
    int word_start;  // first column of the word; W when there is none
    int word_cols;
  };
  // In rows with a word, three blank columns follow the mark: at 72 the mark fills 0 to 18, the
  // word 22 to 62, and the rest of the row stays blank. Widths 28 and 29 sit on either side of the
  // limit where the word appears. A mark_rows of -1 skips the check of the row count.
  const Case cases[] = {
      {72, 19, 6, 22, 41}, {44, 11, 4, 14, 25}, {120, 33, 11, 36, 69},
      {29, 7, -1, 10, 16}, {28, 28, -1, 28, 0},  // the mark alone across the whole width
      {12, 12, -1, 12, 0},
  };
  for (const Case& c : cases) {
    logoLockup lockup = buildLogoLockup(c.W);
    ASSERT_FALSE(lockup.grid.empty()) << c.W;
    // Rows must have the full width even where the word ends earlier, since litRows and the
    // renderer's margins count on columns up to W.
    for (const auto& row : lockup.grid) ASSERT_EQ(static_cast<int>(row.size()), c.W) << c.W;
    ASSERT_GE(lockup.regions.size(), 1u);
    EXPECT_EQ(lockup.regions[0].StartCol, 0) << c.W;
    EXPECT_EQ(lockup.regions[0].EndCol, c.mark_cols) << c.W;
    EXPECT_EQ(lockup.regions[0].Char, 0);
    if (c.mark_rows > 0) {
      EXPECT_EQ(litRows(lockup.grid, 0, c.mark_cols), c.mark_rows) << c.W;
    }
    if (c.word_cols == 0) {
      EXPECT_EQ(lockup.regions.size(), 1u) << c.W;
      continue;
    }
    // One mark and six letters. This has to be an assertion that stops the test, because the lines
    // below index up to region 6.
    ASSERT_EQ(lockup.regions.size(), 7u) << c.W;
    EXPECT_EQ(lockup.regions[1].StartCol, c.word_start) << c.W;
    EXPECT_EQ(lockup.regions[6].EndCol, c.word_start + c.word_cols) << c.W;
    for (std::size_t j = 1; j < 7; ++j) {
      const logoRegion& region = lockup.regions[j];
      EXPECT_EQ(region.Char, std::string("korvel")[j - 1]) << c.W;
      EXPECT_LT(region.StartCol, region.EndCol) << c.W << " letter " << j;
      if (j > 1) {
        // Letter ranges are half-open and in order, so a letter may start exactly where the
        // previous one ends but may not overlap it.
        EXPECT_GE(region.StartCol, lockup.regions[j - 1].EndCol) << c.W;
      }
      EXPECT_GE(region.InkMid, region.StartCol);
      EXPECT_LT(region.InkMid, region.EndCol);
    }
    // Nothing lit between the mark and the word.
    EXPECT_EQ(litRows(lockup.grid, c.mark_cols, c.word_start), 0) << c.W;
  }
  // Below 12 counts as 12.
  EXPECT_EQ(buildLogoLockup(3).grid.size(), buildLogoLockup(12).grid.size());
  EXPECT_EQ(buildLogoLockup(3).grid[0].size(), 12u);
}

TEST(BuildLogoLockupTest, MarkCanvasesOfTheEffects) {
  // The mark's dot canvas at 44 and 120 columns.
  EXPECT_EQ(markDimsFor(11).canvasW, 22);
  // 64 × 22 / 40 = 35.2 is raised to 36, already a multiple of four; for 33 columns 105.6 becomes
  // 106 and then 108.
  EXPECT_EQ(markDimsFor(11).canvasH, 36);
  EXPECT_EQ(markDimsFor(33).canvasW, 66);
  EXPECT_EQ(markDimsFor(33).canvasH, 108);
}

TEST(BuildLogoLockupTest, PictureWithoutLettersGivesTheMarkAlone) {
  // A copy of the embedded bytes, so that the damaged variants can be cut and altered without
  // touching the original.
  std::vector<std::uint8_t> png(wordmarkPNG().begin(), wordmarkPNG().end());
  std::vector<std::uint8_t> truncated(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2));
  std::vector<std::uint8_t> garbage = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'};
  std::vector<std::uint8_t> flipped = png;
  flipped[png.size() / 2] ^= 0xff;  // a corrupt compressed stream
  logoLockup reference = buildLogoLockup(72);
  struct Case {
    std::string name;
    korvel::Result<WordmarkImage> image;
  };
  const Case cases[] = {
      {"truncated file", decodePNG(truncated)}, {"not a PNG", decodePNG(garbage)}, {"corrupt data", decodePNG(flipped)},
      {"no pixels", WordmarkImage{}},           {"no ink", bars(40, 10, {})},
  };
  for (const Case& c : cases) {
    // These two are valid results that hold a picture without letters, so they reach the fallback
    // by another way than a decoding error.
    if (c.name != "no pixels" && c.name != "no ink") {
      EXPECT_FALSE(c.image.has_value()) << c.name;
    }
    logoLockup lockup = buildLogoLockup(72, c.image);
    ASSERT_EQ(lockup.regions.size(), 1u) << c.name;
    // The mark keeps the 19 columns it has beside a word; it does not widen to the full 72 as it
    // does at widths too narrow for a word.
    EXPECT_EQ(lockup.regions[0].EndCol, 19) << c.name;
    // The mark is drawn as usual; the word's columns stay blank.
    EXPECT_EQ(litRows(lockup.grid, 0, 19), 6) << c.name;
    EXPECT_EQ(litRows(lockup.grid, 19, 72), 0) << c.name;
    ASSERT_EQ(lockup.grid[0].size(), 72u);
    EXPECT_EQ(lockup.grid.size(), 6u) << c.name;
  }
  EXPECT_TRUE(decodePNG(garbage).error().Message().starts_with("decode wordmark: "))
      << decodePNG(garbage).error().Message();
  // With the embedded picture the same width does show letters, so the single region above comes
  // from the bad picture and not from the width.
  EXPECT_GT(reference.regions.size(), 1u);
}

TEST(RasterizeWordmarkLettersTest, LetterFinder) {
  struct Case {
    std::string name;
    std::vector<std::pair<int, int>> bars;
    std::size_t letters;
  };
  // A bar {2, 4} covers columns 2 to 5. With the next at 9, columns 6, 7 and 8 are blank and the
  // letters part; with the next at 8 only two are blank and both bars form one letter.
  const Case cases[] = {
      {"three blank columns part two letters", {{2, 4}, {9, 4}}, 2},
      {"two blank columns do not", {{2, 4}, {8, 4}}, 1},
      {"seven letters", {{1, 3}, {7, 3}, {13, 3}, {19, 3}, {25, 3}, {31, 3}, {37, 3}}, 7},
      {"one column", {{5, 1}}, 1},
  };
  for (const Case& c : cases) {
    auto word = rasterizeWordmarkLetters(bars(44, 12, c.bars), 40);
    EXPECT_EQ(word.letters.size(), c.letters) << c.name;
    for (const auto& row : word.rows) EXPECT_EQ(row.size(), 40u) << c.name;
  }
  // Letters beyond the sixth show no character.
  WordmarkImage seven = bars(44, 12, cases[2].bars);
  logoLockup lockup = buildLogoLockup(72, seven);
  // The mark plus seven letters. The name has six characters, so the seventh letter still gets a
  // region but carries 0 as its character.
  ASSERT_EQ(lockup.regions.size(), 8u);
  EXPECT_EQ(lockup.regions[6].Char, 'l');
  EXPECT_EQ(lockup.regions[7].Char, 0);
  // A column count of zero or less gives an empty word instead of rows of no width.
  EXPECT_TRUE(rasterizeWordmarkLetters(seven, 0).rows.empty());
  EXPECT_TRUE(rasterizeWordmarkLetters(seven, -3).letters.empty());
}

TEST(WordmarkTest, EmbeddedPictureDecodesOpaqueWithSixLetters) {
  // Held by reference, because the address comparison below would fail on a copy.
  const auto& decoded = decodeWordmark();
  ASSERT_TRUE(decoded.has_value()) << decoded.error().Message();
  EXPECT_EQ(&decoded, &decodeWordmark());  // decoded once, the same result every time
  EXPECT_EQ(decoded->width, 454);
  EXPECT_EQ(decoded->height, 137);
  for (std::size_t i = 3; i < decoded->rgba.size(); i += 4) ASSERT_EQ(decoded->rgba[i], 255) << "pixel " << i / 4;
  // The ground in a corner.
  EXPECT_EQ(decoded->rgba[0], 249);
  EXPECT_EQ(decoded->rgba[1], 249);
  EXPECT_EQ(decoded->rgba[2], 248);
  // These are the word widths from the layout table, for logos of 29, 44, 72 and 120 columns; the
  // gaps between letters must be found at each of them.
  for (int C : {16, 25, 41, 69}) EXPECT_EQ(rasterizeWordmarkLetters(C).letters.size(), 6u) << C;
}

TEST(WordmarkTest, DecodedOnceAlsoWhenThreadsAskAtOnce) {
  std::vector<const korvel::Result<WordmarkImage>*> seen(8);
  std::vector<std::thread> threads;
  // Each thread writes only its own slot of a vector sized beforehand, so the writes need no lock;
  // `i` is captured by value because the loop goes on changing it.
  for (std::size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = &decodeWordmark(); });
  for (auto& thread : threads) thread.join();
  for (const auto* result : seen) EXPECT_EQ(result, seen[0]);
}

TEST(DotGridToCellsTest, BraillePacking) {
  dotGrid grid(3, 5);
  LogoRows cells = dotGridToCells(&grid);
  // A cell holds 2 × 4 dots and partial cells round up: 3 dots across need two cells, 5 dots down
  // need two rows.
  ASSERT_EQ(cells.size(), 2u);
  ASSERT_EQ(cells[0].size(), 2u);
  // A cell without dots is a plain space, not the blank braille character U+2800.
  EXPECT_EQ(cells[0][0].glyph, " ");
  EXPECT_FALSE(cells[0][0].lit);
  // Dot (1, 3) is the lower right one of the first cell, with bit 0x80, hence U+2800 + 0x80 =
  // U+2880.
  grid.set(1, 3);
  cells = dotGridToCells(&grid);
  EXPECT_EQ(cells[0][0].glyph, "\u2880");
  EXPECT_TRUE(cells[0][0].lit);
  // Every dot of a cell alone, and the dot in the lower row of cells.
  struct Case {
    int x, y;
    std::string glyph;
  };
  // The bits run down the left column for the top three rows (1, 2, 4), then down the right (8,
  // 10, 20 in hex); the fourth row was added to braille later and takes 40 and 80. All eight
  // together make 0xff, the full cell below.
  const Case cases[] = {{0, 0, "\u2801"}, {0, 1, "\u2802"}, {0, 2, "\u2804"}, {1, 0, "\u2808"},
                        {1, 1, "\u2810"}, {1, 2, "\u2820"}, {0, 3, "\u2840"}, {1, 3, "\u2880"}};
  for (const Case& c : cases) {
    dotGrid one(2, 4);
    one.set(c.x, c.y);
    EXPECT_EQ(dotGridToCells(&one)[0][0].glyph, c.glyph) << c.x << "," << c.y;
  }
  dotGrid full(2, 4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 2; ++x) full.set(x, y);
  }
  EXPECT_EQ(dotGridToCells(&full)[0][0].glyph, "\u28ff");
  EXPECT_TRUE(dotGridToCells(nullptr).empty());
  // Dots outside the grid are ignored.
  grid.set(-1, 0);
  grid.set(3, 0);
  grid.set(0, 5);
  // The one dot left is (1, 3), set near the start of the test.
  EXPECT_EQ(std::count(grid.dots.begin(), grid.dots.end(), true), 1);
}

TEST(TrimBlankRowsTest, FromFirstToLastLitRow) {
  logoCell lit{"\u2801", true};
  logoCell blank;
  // Rows 1 to 3 remain: the blank row between two lit ones is part of the picture and must
  // survive.
  LogoRows rows = {{blank}, {lit}, {blank}, {lit}, {blank}};
  EXPECT_EQ(trimBlankRows(rows).size(), 3u);
  EXPECT_TRUE(trimBlankRows({{blank}, {blank}}).empty());
  EXPECT_TRUE(trimBlankRows({}).empty());
}

TEST(ComposeLockupTest, PartsCentredVertically) {
  logoCell m{"\u2801", true};
  logoCell w{"\u2808", true};
  LogoRows mark = {{m}, {m}};
  LogoRows word = {{w, w}, {w, w}, {w, w}, {w, w}, {w, w}};
  // The grid takes the height of the taller part, 5 rows. The mark starts at row (5 − 2) / 2 = 1
  // and fills rows 1 and 2. The word starts at column 3 of 4, so its second column is cut off.
  LogoRows grid = composeLockup(mark, word, 4, 3);
  ASSERT_EQ(grid.size(), 5u);
  // An odd difference leaves the extra blank row below the shorter part.
  EXPECT_FALSE(grid[0][0].lit);
  EXPECT_TRUE(grid[1][0].lit);
  EXPECT_TRUE(grid[2][0].lit);
  EXPECT_FALSE(grid[3][0].lit);
  // The word stops at the lockup's width.
  EXPECT_TRUE(grid[0][3].lit);
  EXPECT_EQ(grid[0].size(), 4u);
  EXPECT_TRUE(composeLockup({}, {}, 4, 0).empty());
}

TEST(LogoStylesTest, ShimmerRamp) {
  // Red is 110 + 0.5 × 135 = 177.5, and the fraction is dropped: 177 is B1.
  EXPECT_EQ(lerpHex(0.5, 110, 190, 255, 245, 250, 255), "#B1DCFF");
  EXPECT_EQ(lerpHex(0, 1, 2, 3, 4, 5, 6), "#010203");
  EXPECT_EQ(lerpHex(2, 0, 0, 0, 200, 200, 200), "#FFFFFF");  // limited to 255
  auto styles = buildLogoStyles();
  ASSERT_EQ(styles.size(), 24u);
  EXPECT_EQ(styles[0].TextPen().fg, tui::Color::FromHex("#6EBEFF"));
  // Style i lies at i / 23 of the ramp, so both ends are exact; for 12, red is 110 + 135 × 12 / 23
  // = 180.4, which gives B4.
  EXPECT_EQ(styles[12].TextPen().fg, tui::Color::FromHex("#B4DDFF"));
  EXPECT_EQ(styles[23].TextPen().fg, tui::Color::FromHex("#F5FAFF"));
  EXPECT_EQ(styles[0].TextPen().attrs, 0);
  EXPECT_EQ(styles[0].Render("x"), "\x1b[38;2;110;190;255mx\x1b[0m");
}

// Puts every region at the column it occupies in the grid, so that a frame shows the logo unmoved.
// It works on a copy, leaving the lockup as built.
std::vector<logoRegion> atRest(const logoLockup& lockup) {
  auto regions = lockup.regions;
  for (auto& region : regions) region.Pos = region.StartCol;
  return regions;
}

// Joins the glyphs without colour, blanks included, to give the text expected of an uncoloured
// row.
std::string plainRow(const std::vector<logoCell>& row) {
  std::string out;
  for (const auto& cell : row) out += cell.glyph;
  return out;
}

TEST(LogoAnimRenderTest, RestingFrameIsTheLockupCentred) {
  logoLockup lockup = buildLogoLockup(72);
  std::vector<tui::Style> no_styles;
  logoAnim anim{lockup.grid, 72, 80, 0, no_styles, false};
  std::string expected;
  for (std::size_t r = 0; r < lockup.grid.size(); ++r) {
    if (r > 0) expected += '\n';
    // The canvas is 80 wide and the logo 72, which leaves (80 − 72) / 2 = 4 blanks on each side;
    // the right margin is written out too.
    expected += "    " + plainRow(lockup.grid[r]) + "    ";
  }
  EXPECT_EQ(anim.render(0, atRest(lockup)), expected);
  // Colour on without styles, and colour off with styles: no escape sequences.
  auto styles = buildLogoStyles();
  logoAnim off{lockup.grid, 72, 80, 0, styles, false};
  // At frame 37 the band's centre is at 0.5 × 37 − 18 = 0.5, over the logo, so a coloured frame
  // would differ here.
  EXPECT_EQ(off.render(37, atRest(lockup)), expected);
  logoAnim bare{lockup.grid, 72, 80, 0, no_styles, true};
  EXPECT_EQ(bare.render(37, atRest(lockup)), expected);
  LogoRows empty;
  logoAnim nothing{empty, 72, 80, 0, styles, true};
  EXPECT_EQ(nothing.render(0, {}), "");
}

TEST(LogoAnimRenderTest, ShimmerBand) {
  logoLockup lockup = buildLogoLockup(72);
  auto styles = buildLogoStyles();
  logoAnim anim{lockup.grid, 72, 72, 0, styles, true};
  auto regions = atRest(lockup);
  // At frame 0 the band's centre is b columns left of the logo: every lit cell takes style 0.
  std::string frame0 = anim.render(0, regions);
  std::string style0 = "\x1b[38;2;110;190;255m";
  std::size_t lit = 0;
  for (const auto& row : lockup.grid)
    lit += static_cast<std::size_t>(std::count_if(row.begin(), row.end(), [](const logoCell& c) { return c.lit; }));
  std::size_t count = 0;
  // Matching the number of lit cells means that each lit cell carries its own colour sequence;
  // neighbours of one style are not merged.
  for (std::size_t at = frame0.find(style0); at != std::string::npos; at = frame0.find(style0, at + 1)) ++count;
  EXPECT_EQ(count, lit);
  // The last style appears under the band's centre, which lies at column 0.5 f − b.
  int lit_column = static_cast<int>(lockup.regions[1].InkMid);
  // The middle of a letter can fall in a gap of its shape, where no cell would take the brightest
  // style, so the search moves right to a column with ink.
  while (std::none_of(lockup.grid.begin(), lockup.grid.end(),
                      [&](const auto& row) { return row[static_cast<std::size_t>(lit_column)].lit; })) {
    ++lit_column;
  }
  // Solving 0.5 f − 18 = column for f gives 2 × (column + 18); column 24, for instance, is reached
  // at frame 84.
  EXPECT_NE(anim.render(2 * (lit_column + 18), regions).find("\x1b[38;2;245;250;255m"), std::string::npos);
  // The sweep repeats every 2 × (72 + 2 × 18) = 216 frames.
  EXPECT_EQ(anim.render(5, regions), anim.render(5 + 216, regions));
  // Half a sweep later the centre has moved 54 columns, from −15.5 to 38.5, which lies within the
  // word.
  EXPECT_NE(anim.render(5, regions), anim.render(5 + 108, regions));
}

TEST(LogoAnimRenderTest, RegionsAreClippedToTheCanvas) {
  logoLockup lockup = buildLogoLockup(72);
  std::vector<tui::Style> no_styles;
  logoAnim anim{lockup.grid, 72, 72, 0, no_styles, false};
  auto regions = atRest(lockup);
  auto without_last = regions;
  without_last.pop_back();
  auto far = regions;
  far.back().Pos = 500;  // entirely outside
  EXPECT_EQ(anim.render(0, far), anim.render(0, without_last));
  auto partly = regions;
  // Columns 10 to 18 of the mark remain and land on columns 0 to 8.
  partly[0].Pos = -10;  // the mark's left part is cut off
  std::string text = anim.render(0, partly);
  // Clipping must not shorten a line: the cut-off part leaves blanks, and the width stays that of
  // the canvas.
  for (auto line : tui::SplitLines(text)) EXPECT_EQ(tui::StringWidth(line), 72);
  EXPECT_NE(text, anim.render(0, regions));
}

}  // namespace
}  // namespace cli
