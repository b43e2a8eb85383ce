/*
 * Animates a terminal logo: regions fly in on springs, and a click or key starts one of two
 * effects, in which a mark swallows the letters or sweeps across them. setWidth has to run first,
 * because it builds the grid and regions that the rest works on. From then on onTick is the clock:
 * it counts frames and calls advanceLogo, which moves springs and particles and then runs
 * chompStep or scanStep according to the phase. renderLogo draws the current state, and
 * screenLayers places it above a card with the loose glyphs as separate layers. Both effects share
 * one mark, its gap and its scratch canvas, set up again at each start.
 */
#include "internal/cli/logo/anim.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <random>

#include <fmt/format.h>

#include "internal/tui/text.hpp"

namespace cli {
namespace {

constexpr int kFrameWrap = 1'048'576;
// 16 ms is 62.5 ticks a second, close to the 60 steps a second the springs are built for. Changing
// it changes the speed of every movement, since those are counted in ticks.
constexpr auto kMovingTick = std::chrono::milliseconds(16);
constexpr auto kIdleTick = std::chrono::milliseconds(66);

// One engine serves the whole process through processRandom, so each draw takes the lock. Float64
// lies in [0, 1), and Intn returns 0 for a bound that is not positive, where the distribution
// would have no valid range.
class SystemRandom final : public LogoRandom {
 public:
  double Float64() override {
    std::lock_guard lock(mu_);
    return std::uniform_real_distribution<double>(0, 1)(engine_);
  }
  int Intn(int bound) override {
    if (bound <= 0) return 0;
    std::lock_guard lock(mu_);
    return std::uniform_int_distribution<int>(0, bound - 1)(engine_);
  }

 private:
  std::mutex mu_;
  std::mt19937_64 engine_{std::random_device{}()};
};

// Bold with a 24-bit foreground colour. It does not reset itself; screenLayers appends the reset
// after the glyph.
std::string colorCode(int r, int g, int b) { return fmt::format("\x1b[1;38;2;{};{};{}m", r, g, b); }

}  // namespace

LogoRandom& processRandom() {
  static SystemRandom process_random;
  return process_random;
}

const std::vector<char32_t> chompGlyphs = {
    U'\u2726', U'\u2727', U'\u2605', U'\u273A', U'\u2737', U'\u2738', U'\u2739', U'\u2731', U'\u274B', U'\u2745',
    U'\u2746', U'\u2724', U'\u2729', U'\u272A', U'\u22C6', U'\u2042', U'\u25C6', U'\u25C7', U'\u25CA', U'\u25C9',
    U'\u25CD', U'\u25CE', U'\u25CF', U'\u25CB', U'\u2022', U'\u00B7', U'\u00B0', U'\u2217', U'\u203B',
};

const std::vector<std::string> chompColors = {
    colorCode(255, 90, 90),   colorCode(255, 160, 60),  colorCode(255, 220, 90),
    colorCode(120, 255, 130), colorCode(90, 220, 255),  colorCode(140, 160, 255),
    colorCode(220, 110, 255), colorCode(255, 160, 220), colorCode(255, 255, 255),
};

const std::string scanGlyphColor = colorCode(124, 252, 180);

tui::Spring flyInSpring() { return tui::NewSpring(tui::FPS(60), 8, 0.65); }
tui::Spring gapSpring() { return tui::NewSpring(tui::FPS(60), 8, 0.55); }
tui::Spring chompSpring() { return tui::NewSpring(tui::FPS(60), 9, 0.6); }

std::vector<chompParticle> spawnChompParticles(int n, double x, double y, LogoRandom& random) {
  std::vector<chompParticle> particles;
  for (int i = 0; i < n; ++i) {
    // Rows count downwards, so -pi/2 points up. The angle spreads 0.75 pi to either side, which
    // leaves out just the quarter circle pointing straight down.
    double angle = -std::numbers::pi / 2 + 1.5 * std::numbers::pi * (random.Float64() - 0.5);
    double speed = 0.7 + 1.9 * random.Float64();
    chompParticle particle;
    particle.Ch = static_cast<std::int32_t>(
        chompGlyphs[static_cast<std::size_t>(random.Intn(static_cast<int>(chompGlyphs.size())))]);
    particle.Color = chompColors[static_cast<std::size_t>(random.Intn(static_cast<int>(chompColors.size())))];
    // Counted in advanceLogo steps: 120 to 180 of them, about 1.9 to 2.9 seconds at the moving
    // tick.
    particle.Life = 120 + 60 * random.Float64();
    particle.X = x;
    particle.Y = y;
    particle.VX = speed * std::cos(angle);
    // A terminal row is taller than a column is wide, so the vertical share is reduced to keep the
    // burst from looking stretched.
    particle.VY = 0.65 * speed * std::sin(angle);
    particles.push_back(std::move(particle));
  }
  return particles;
}

scanGlyph spawnScanGlyph(const logoRegion& region, double y, LogoRandom& random) {
  // The three draws are made in a fixed order, so a LogoRandom with a scripted sequence gives a
  // repeatable glyph.
  double r1 = random.Float64();
  double r2 = random.Float64();
  double r3 = random.Float64();
  scanGlyph glyph;
  glyph.X = region.InkMid;
  glyph.Y = y;
  // Drifts left at 0.9 to 1.3 columns a step, against the direction of the sweep, with a vertical
  // drift of at most 0.08 either way.
  glyph.VX = -0.9 - 0.4 * r1;
  glyph.VY = 0.16 * r2 - 0.08;
  glyph.Ch = region.Char != 0 ? region.Char : U'*';
  glyph.Color = scanGlyphColor;
  glyph.Life = 90 + 30 * r3;
  return glyph;
}

tui::Cmd logoTickCmd(std::chrono::milliseconds duration) {
  return tui::Cmd::After(duration, [] { return tui::Msg(logoTickMsg{}); });
}

// Gives the top row of the card. With room for logo, gap and card, the spare rows are split around
// them: height 40, logo 8 and card 12 give 8 + 19 / 2 + 1 = 18, so the logo starts at row 9.
// Without that room the card sits at the bottom and the logo loses its upper rows; a card taller
// than the screen starts at 0.
int stackLayout(int height, int logoRows, int cardHeight) {
  int top = height >= logoRows + cardHeight + 1 ? logoRows + (height - logoRows - cardHeight - 1) / 2 + 1
                                                : height - cardHeight;
  return std::max(0, top);
}

void LogoModel::setWidth(int w) {
  if (w <= 0) w = 96;
  width = w;
  // Width 96 gives 88 columns. Below 52 the minimum of 44 holds, so the lockup can be wider than
  // the screen and the drawing code has to clip.
  int value = std::clamp(w - 8, 44, 120);
  if (ascii) {
    cols = value;
    phase = phaseIdle;
    return;
  }
  // Widths 130 and 140 both give 120 columns; only the centring changes then, and a running
  // animation goes on undisturbed.
  if (value == cols && !grid.empty()) return;
  bool had_grid = !grid.empty();
  cols = value;
  lockup = buildLogoLockup(cols);
  grid = lockup.grid;
  // Only the first grid flies in. A later resize ends any running effect, because its positions
  // belong to the old lockup's columns.
  if (had_grid) snapRegionsToIdle();
  else initFlyIn();
}

// Measured from the lockup's left edge, not the screen's. With width 120 and 112 columns the
// margin is 4 and the result 120, which is screen column 124, four past the right edge.
int LogoModel::flyInStart() const { return width > cols ? width - (width - cols) / 2 + 4 : cols + 4; }

// Copies the regions from the lockup again, which also brings back letters that a chomp erased.
// Pos, Vel and Delay are left for the caller to set, and the phase becomes phaseFlyIn.
void LogoModel::freshRegions() {
  regions = lockup.regions;
  for (logoRegion& region : regions) {
    region.Spring = flyInSpring();
    region.Target = region.StartCol;
    region.DelayFrame = 0;
  }
  phase = phaseFlyIn;
}

void LogoModel::initFlyIn() {
  freshRegions();
  double start = flyInStart();
  for (std::size_t i = 0; i < regions.size(); ++i) {
    regions[i].Pos = start;
    regions[i].Vel = -2;
    // Region i waits 5 * i steps before its spring moves, so the regions arrive one after another.
    regions[i].Delay = 5 * static_cast<int>(i);
  }
}

// Used when the mark is already in place: region 0 stays at home and the others fly in. The delay
// is one slot shorter than in initFlyIn, so the first letter starts at once and the second after 5
// steps.
void LogoModel::flyInLetters() {
  freshRegions();
  double start = flyInStart();
  for (std::size_t i = 0; i < regions.size(); ++i) {
    if (i == 0) {
      regions[i].Pos = regions[i].StartCol;
      regions[i].Vel = 0;
      regions[i].Delay = 0;
    } else {
      regions[i].Pos = start;
      regions[i].Vel = -2;
      regions[i].Delay = 5 * static_cast<int>(i) - 5;
    }
  }
}

void LogoModel::snapRegionsToIdle() {
  freshRegions();
  for (logoRegion& region : regions) {
    region.Target = region.Pos = region.StartCol;
    region.Vel = 0;
    region.Delay = region.DelayFrame = 0;
  }
  // Has to follow freshRegions, which sets phaseFlyIn.
  phase = phaseIdle;
}

int LogoModel::chompMarkCols() const {
  int avail = cols - 3 < 6 ? cols : cols - 3;
  // For 88 columns this is 0.279 * 85, about 23.7 before rounding. The inner max keeps the upper
  // bound from falling below 8, which std::clamp requires.
  return std::clamp(nearest(0.279 * avail), 8, std::max(8, cols));
}

void LogoModel::setupParametricMark() {
  chompMarkDims = markDimsFor(chompMarkCols());
  // The scratch size is rounded up to an even width and a height divisible by 4: 47 by 21 becomes
  // 48 by 24.
  chompMarkScratch.emplace(chompMarkDims.canvasW + chompMarkDims.canvasW % 2, (chompMarkDims.canvasH + 3) / 4 * 4);
  chompGap = chompMarkDims.tightGap;
  chompGapVel = 0;
  chompGapSpring = gapSpring();
  chompGapWide = 6.3 * chompMarkDims.tightGap;
}

void LogoModel::startChomp() {
  // Needs the mark and at least one letter. Otherwise the phase is left alone, which lets onClick
  // see that no effect began.
  if (regions.size() < 2 || grid.empty()) return;
  setupParametricMark();
  chompSlamStart = 0;
  chompParticles.clear();
  chompShakeX = chompShakeY = 0;
  chompShakeI = 0;
  for (logoRegion& region : regions) {
    region.Spring = chompSpring();
    // A delay left from the fly-in would hold a letter back when chompStep gives it a new target.
    region.Delay = region.DelayFrame = 0;
  }
  chompSubPhase = chompOpen;
  chompPF = 0;
  phase = phaseChomp;
}

void LogoModel::startScan() {
  if (regions.size() < 2 || grid.empty()) return;
  setupParametricMark();
  scanMarkX = regions[0].InkMid;
  scanLetterIdx = 1;
  scanGlyphs.clear();
  for (logoRegion& region : regions) {
    // renderScan takes letters straight from the grid at their home columns, so the regions are
    // put there as well.
    region.Pos = region.Target = region.StartCol;
    region.Vel = 0;
  }
  scanSubPhase = scanOpen;
  scanPF = 0;
  phase = phaseScan;
}

void LogoModel::advanceLogo() {
  if (grid.empty()) return;
  for (logoRegion& region : regions) {
    if (region.DelayFrame < region.Delay) {
      ++region.DelayFrame;
      continue;
    }
    // Springs run in every phase, idle included, so a region can still finish settling after the
    // fly-in has been declared over.
    region.Spring.Update(region.Pos, region.Vel, region.Target);
  }
  for (chompParticle& p : chompParticles) {
    p.X += p.VX;
    p.Y += p.VY;
    p.VY += 0.1;
    p.VX *= 0.985;
    p.VY = std::min(p.VY, 1.8);
    p.Life -= 1;
  }
  std::erase_if(chompParticles, [](const chompParticle& p) { return p.Life <= 0; });
  switch (phase) {
    case phaseFlyIn:
      // Tests position only, not speed. A region still waiting out its delay sits at its start
      // beyond the right edge, so it holds the phase open.
      if (std::all_of(regions.begin(), regions.end(),
                      [](const logoRegion& r) { return std::abs(r.Pos - r.Target) <= 0.4; })) {
        phase = phaseIdle;
      }
      break;
    case phaseIdle: break;
    case phaseChomp: chompStep(); break;
    case phaseScan: scanStep(); break;
  }
}

// One letter takes 80 steps, about 1.3 seconds at the moving tick: open 22, feed 20, slam 10,
// shake 14, settle 14. chompPF counts the steps of the current sub-phase and returns to 0 at each
// change. The cycle repeats on regions[1] until only the mark is left, and then everything flies
// in.
void LogoModel::chompStep() {
  // The settle after the last letter still runs with the mark alone; it ends
  // with the whole logo flying in again.
  if (regions.size() < 2 && chompSubPhase != chompSettle) {
    chompParticles.clear();
    chompShakeX = chompShakeY = 0;
    chompShakeI = 0;
    flyInLetters();
    return;
  }
  ++chompPF;
  const double tight = chompMarkDims.tightGap;
  switch (chompSubPhase) {
    case chompOpen:
    case chompFeed:
      chompGapSpring.Update(chompGap, chompGapVel, chompGapWide);
      if (chompSubPhase == chompOpen && chompPF == 22) {
        chompSubPhase = chompFeed;
        chompPF = 0;
        logoRegion& next = regions[1];
        // Shifts the letter by the distance from its ink's middle to the mark's centre. With
        // StartCol 30, InkMid 34 and a centre of 12, the target is 30 - 22 = 8.
        next.Target = next.StartCol + nearest(markCenterCol() - next.InkMid);
      } else if (chompSubPhase == chompFeed && chompPF == 20) {
        chompSubPhase = chompSlam;
        chompPF = 0;
        chompSlamStart = chompGap;
      }
      break;
    case chompSlam:
      // Cubic, so the mouth closes slowly and then snaps: after step 5 an eighth of the way is
      // done, after step 10 the gap is exactly tight.
      chompGap = chompSlamStart + (tight - chompSlamStart) * std::pow(chompPF / 10.0, 3);
      chompGapVel = 0;
      if (chompPF == 10) {
        auto burst = spawnChompParticles(22, markCenterCol() + 0.5, 0.5 * static_cast<double>(grid.size()), *random);
        chompParticles.insert(chompParticles.end(), burst.begin(), burst.end());
        chompShakeI = 2.6;
        chompSubPhase = chompShake;
        chompPF = 0;
      }
      break;
    case chompShake: {
      chompGap = tight;
      chompGapVel = 0;
      double r = random->Float64();
      double r2 = random->Float64();
      chompShakeX = nearest((2 * r - 1) * chompShakeI);
      chompShakeY = nearest((2 * r2 - 1) * chompShakeI * 0.5);
      // From 2.6 the strength falls below 0.25 on the tenth step, so the logo is still again
      // before the sub-phase ends at step 14.
      chompShakeI *= 0.78;
      if (chompShakeI < 0.25) {
        chompShakeI = 0;
        chompShakeX = chompShakeY = 0;
      }
      if (chompPF == 14) {
        // Read before the erase. The rest move left by this much, so the next letter takes the
        // swallowed one's place: starts at 30, 42 and 51 give a shift of 12 and targets of 30 and
        // 39. StartCol itself must not change, because renderChomp uses it to find the letter's
        // cells in the grid.
        int shift = regions.size() > 2 ? regions[2].StartCol - regions[1].StartCol : 0;
        regions.erase(regions.begin() + 1);
        for (std::size_t i = 1; i < regions.size(); ++i) regions[i].Target -= shift;
        chompSubPhase = chompSettle;
        chompPF = 0;
      }
      break;
    }
    case chompSettle:
      chompGapSpring.Update(chompGap, chompGapVel, tight);
      if (chompPF == 14) {
        chompPF = 0;
        if (regions.size() >= 2) {
          chompSubPhase = chompOpen;
        } else {
          chompParticles.clear();
          chompShakeX = chompShakeY = 0;
          chompShakeI = 0;
          // Only the mark remains, so the full set of regions is restored and the mark flies in
          // with the letters.
          initFlyIn();
        }
      }
      break;
  }
}

void LogoModel::scanStep() {
  for (scanGlyph& g : scanGlyphs) {
    g.X += g.VX;
    g.Y += g.VY;
    g.VX *= 0.99;
    g.Life -= 1;
  }
  std::erase_if(scanGlyphs, [](const scanGlyph& g) { return g.Life <= 0; });
  ++scanPF;
  switch (scanSubPhase) {
    case scanOpen:
      chompGapSpring.Update(chompGap, chompGapVel, chompGapWide);
      if (scanPF >= 18) {
        scanSubPhase = scanSweep;
        scanPF = 0;
      }
      break;
    case scanSweep:
      chompGap = chompGapWide;
      chompGapVel = 0;
      scanMarkX += 0.45;
      // A loop rather than a single test, so letters whose middles are passed in one step each
      // release a glyph. The index moves on with each, which keeps a letter from releasing a
      // second one.
      while (scanLetterIdx < static_cast<int>(regions.size()) &&
             scanMarkX >= regions[static_cast<std::size_t>(scanLetterIdx)].InkMid) {
        scanGlyphs.push_back(spawnScanGlyph(regions[static_cast<std::size_t>(scanLetterIdx)],
                                            0.5 * static_cast<double>(grid.size()), *random));
        ++scanLetterIdx;
      }
      if (scanMarkX >= regions.back().EndCol + 6) {
        scanSubPhase = scanReturn;
        scanPF = 0;
      }
      break;
    case scanReturn:
      chompGapSpring.Update(chompGap, chompGapVel, chompMarkDims.tightGap);
      scanMarkX -= 1.1;
      // The step of 1.1 columns can overshoot, so the mark is set exactly on its home before the
      // letters fly back in.
      if (regions[0].InkMid >= scanMarkX) {
        scanMarkX = regions[0].InkMid;
        scanGlyphs.clear();
        flyInLetters();
      }
      break;
  }
}

tui::Cmd LogoModel::onTick() {
  // An idle tick lasts 66 ms and counts 4 frames, 16.5 ms a frame, so the shimmer keeps nearly the
  // same pace as at the 16 ms tick.
  frame += phase == phaseIdle ? 4 : 1;
  if (frame > kFrameWrap) frame = 0;
  advanceLogo();
  // The phase is read again because advanceLogo may have changed it, and the next delay has to
  // suit the new one.
  return logoTickCmd(phase == phaseIdle ? kIdleTick : kMovingTick);
}

std::optional<LogoModel::Band> LogoModel::logoClickBand(int cardHeight) const {
  if (ascii || grid.empty() || width <= 0 || height <= 0) return std::nullopt;
  int rows = static_cast<int>(grid.size());
  int card_top = stackLayout(height, rows, cardHeight);
  return Band{card_top - rows - 1, card_top - 1};
}

bool LogoModel::onClick(int y, int cardHeight) {
  auto clickable = logoClickBand(cardHeight);
  // With 8 logo rows and the card at row 18 the band is 9 to 17, and clicks on rows 8 to 17 count:
  // the logo, the gap below it and one row above.
  if (!clickable || logoBusy() || y < clickable->top - 1 || y > clickable->bottom) return false;
  if (clickFx == 0) startChomp();
  else startScan();
  // The two effects take turns, and the turn passes only if one really started.
  if (logoBusy()) clickFx = 1 - clickFx;
  return true;
}

// Unlike a click, a key names its effect and leaves clickFx as it is. The key counts as handled
// even if the start declines for want of a grid.
bool LogoModel::onEffectKey(const std::string& key) {
  if (logoBusy() || (key != "!" && key != "@")) return false;
  if (key == "!") startChomp();
  else startScan();
  return true;
}

// Draws into the shared scratch canvas, which exists only after setupParametricMark; both callers
// check for it first.
void LogoModel::packEffectMark(LogoRows& mark) {
  drawMark(*chompMarkScratch, chompMarkDims, chompGap);
  mark = chompMarkDims.canvasH < 1 ? LogoRows{} : dotGridToCells(&*chompMarkScratch);
}

std::string LogoModel::shimmerCompose(const LogoRows& rows, int logoWidth, int canvasWidth) const {
  return shimmerText(rows, (canvasWidth - logoWidth) / 2, logoWidth, frame, styles, colorOn);
}

std::string LogoModel::renderChomp() {
  if (grid.empty() || cols == 0 || !chompMarkScratch) return {};
  LogoRows mark;
  packEffectMark(mark);
  // The mark can be taller than the grid, so the canvas takes the larger height and both are
  // centred in it. The shake can still push cells outside, hence the bounds checks.
  int rows = static_cast<int>(std::max(grid.size(), mark.size()));
  int columns = std::max(width, cols);
  LogoRows canvas(static_cast<std::size_t>(rows), std::vector<logoCell>(static_cast<std::size_t>(columns)));
  int offset = (columns - cols) / 2 + chompShakeX;
  int mark_top = (rows - static_cast<int>(mark.size())) / 2 + chompShakeY;
  int grid_top = (rows - static_cast<int>(grid.size())) / 2 + chompShakeY;
  auto inside = [&](int row, int column) { return row >= 0 && row < rows && column >= 0 && column < columns; };
  // The mouth's extent on every canvas row that the mark covers.
  std::vector<std::optional<std::pair<int, int>>> mouth(static_cast<std::size_t>(rows));
  for (std::size_t j = 0; j < mark.size(); ++j) {
    int row = mark_top + static_cast<int>(j);
    if (row < 0 || row >= rows) continue;
    int first = -1, last = -1;
    for (std::size_t l = 0; l < mark[j].size(); ++l) {
      if (!mark[j][l].lit) continue;
      if (first < 0) first = static_cast<int>(l);
      last = static_cast<int>(l);
    }
    if (first >= 0) mouth[static_cast<std::size_t>(row)] = std::make_pair(first + offset, last + offset);
  }
  // Starts at 1 because the freshly drawn mark stands in for region 0's cells in the grid.
  for (std::size_t i = 1; i < regions.size(); ++i) {
    const logoRegion& region = regions[i];
    int p = nearest(region.Pos);
    for (std::size_t r = 0; r < grid.size(); ++r) {
      int row = grid_top + static_cast<int>(r);
      int end = std::min(region.EndCol, static_cast<int>(grid[r].size()));
      for (int k = std::max(0, region.StartCol); k < end; ++k) {
        // k - StartCol is the column within the letter and p its current position, so the cells
        // come from the home place and land where the spring has carried them.
        int column = offset + p + (k - region.StartCol);
        const logoCell& cell = grid[r][static_cast<std::size_t>(k)];
        if (!inside(row, column) || !cell.lit) continue;
        const auto& hidden = mouth[static_cast<std::size_t>(row)];
        // Covers the span from the first to the last lit cell of the mark, including the unlit
        // ones between, so a letter in the open mouth does not show through.
        if (hidden && column >= hidden->first && column <= hidden->second) continue;
        canvas[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = cell;
      }
    }
  }
  for (std::size_t j = 0; j < mark.size(); ++j) {
    int row = mark_top + static_cast<int>(j);
    for (std::size_t l = 0; l < mark[j].size(); ++l) {
      int column = offset + static_cast<int>(l);
      if (mark[j][l].lit && inside(row, column))
        canvas[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = mark[j][l];
    }
  }
  return shimmerCompose(canvas, cols, columns);
}

std::string LogoModel::renderScan() {
  if (grid.empty() || cols == 0 || regions.size() < 2 || !chompMarkScratch) return {};
  LogoRows mark;
  packEffectMark(mark);
  std::size_t mark_width = 0;
  for (const auto& row : mark) mark_width = std::max(mark_width, row.size());
  int rows = static_cast<int>(std::max(grid.size(), mark.size()));
  int columns = std::max(width, cols);
  LogoRows canvas(static_cast<std::size_t>(rows), std::vector<logoCell>(static_cast<std::size_t>(columns)));
  int offset = (columns - cols) / 2;
  int grid_top = (rows - static_cast<int>(grid.size())) / 2;
  // During the sweep, letter cells left of the mark's centre are gone. On the way back the cut
  // lies at the lockup's full width, so the letters stay hidden until flyInLetters.
  int cut = scanSubPhase == scanReturn ? cols : nearest(scanMarkX);
  for (std::size_t r = 0; r < grid.size(); ++r) {
    int row = grid_top + static_cast<int>(r);
    for (int k = std::max(regions[1].StartCol, cut); k < static_cast<int>(grid[r].size()); ++k) {
      int column = offset + k;
      const logoCell& cell = grid[r][static_cast<std::size_t>(k)];
      if (cell.lit && column >= 0 && column < columns)
        canvas[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = cell;
    }
  }
  int mark_top = (rows - static_cast<int>(mark.size())) / 2;
  int mark_left = nearest(scanMarkX) + offset - static_cast<int>(mark_width) / 2;
  for (std::size_t j = 0; j < mark.size(); ++j) {
    int row = mark_top + static_cast<int>(j);
    for (std::size_t l = 0; l < mark[j].size(); ++l) {
      int column = mark_left + static_cast<int>(l);
      if (mark[j][l].lit && row >= 0 && row < rows && column >= 0 && column < columns) {
        canvas[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = mark[j][l];
      }
    }
  }
  return shimmerCompose(canvas, cols, columns);
}

std::string LogoModel::renderLogo() {
  // An effect that renders nothing falls through to the ordinary drawing, and that in turn to the
  // plain text. Without a grid, as in ascii mode, only the text is left.
  if (!grid.empty()) {
    if (phase == phaseChomp && chompMarkScratch) {
      if (auto text = renderChomp(); !text.empty()) return text;
    } else if (phase == phaseScan && chompMarkScratch) {
      if (auto text = renderScan(); !text.empty()) return text;
    }
    logoAnim anim{grid, cols, width, 0, styles, colorOn};
    if (auto text = anim.render(frame, regions); !text.empty()) return text;
  }
  return tui::Style().Bold().Render("K O R V E L");
}

std::vector<tui::Layer> LogoModel::screenLayers(int cardTop) {
  std::vector<tui::Layer> layers;
  std::string text = renderLogo();
  auto size = tui::MeasureText(text);
  int logo_rows = grid.empty() ? size.height : static_cast<int>(grid.size());
  int breaks = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  int x = size.width < width ? (width - size.width) / 2 : 0;
  // If the text has more rows than the grid, it moves up by half the excess to keep the letters in
  // place. Ten rows over a grid of 8 with the card at 18 start at row 8; eight rows would start at
  // 9.
  int y = cardTop - logo_rows - (breaks - logo_rows + 1) / 2 - 1;
  layers.push_back({text, x, y, true});
  if (grid.empty()) return layers;
  // Particle positions are relative to the lockup, so this origin has to match the offset the
  // renderers centre the grid with.
  int x0 = (width - cols) / 2;
  int y0 = cardTop - logo_rows - 1;
  auto place = [&](const chompParticle& p, int dx, int dy) {
    int column = x0 + nearest(p.X) + dx;
    int row = y0 + nearest(p.Y) + dy;
    if (column < 0 || column >= width || row < 0 || row >= height) return;
    layers.push_back({p.Color + tui::EncodeRune(static_cast<char32_t>(p.Ch)) + "\x1b[0m", column, row, true});
  };
  if (phase == phaseChomp) {
    for (const chompParticle& p : chompParticles) place(p, chompShakeX, chompShakeY);
  } else if (phase == phaseScan) {
    for (const scanGlyph& g : scanGlyphs) place(g, 0, 0);
  }
  return layers;
}

}  // namespace cli
