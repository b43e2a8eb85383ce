/*
 * Steps the logo animation by hand, without a terminal or a clock, and checks positions, phases
 * and drawn text after chosen frames. Setting a width builds the grid and its regions (the mark
 * first, then six letters) and starts the fly-in; each `advanceLogo` call is one frame. Snapping
 * to idle skips the fly-in, and from rest a click, a key or a direct call starts the chomp or the
 * scan, both of which end in another fly-in. The random source is passed in by reference and
 * declared before the model, so it outlives the model and makes runs repeatable.
 */
#include "internal/cli/logo/anim.hpp"

#include <cmath>
#include <deque>
#include <random>

#include <gtest/gtest.h>

#include "internal/tui/text.hpp"

namespace cli {
namespace {

// Draws from fixed lists (each repeats from its start when used up).
class scriptedRandom final : public LogoRandom {
 public:
  // Neither list may be empty, as the draws take the index modulo the list's size. Floats and
  // integers advance separately, so a draw of one kind never shifts the other.
  scriptedRandom(std::vector<double> floats, std::vector<int> ints)
      : floats_(std::move(floats)), ints_(std::move(ints)) {}
  double Float64() override { return floats_[next_float_++ % floats_.size()]; }
  // The last modulo keeps a scripted number below the bound, as a real source would.
  int Intn(int bound) override { return ints_[next_int_++ % ints_.size()] % bound; }

 private:
  std::vector<double> floats_;
  std::vector<int> ints_;
  std::size_t next_float_ = 0, next_int_ = 0;
};

// A fixed seed repeats the same run, but the standard does not fix the output of its
// distributions, so tests using this source check limits and timing rather than drawn values.
class seededRandom final : public LogoRandom {
 public:
  explicit seededRandom(unsigned seed) : engine_(seed) {}
  double Float64() override { return std::uniform_real_distribution<double>(0, 1)(engine_); }
  // The distribution includes both ends, hence `bound - 1`.
  int Intn(int bound) override { return std::uniform_int_distribution<int>(0, bound - 1)(engine_); }

 private:
  std::mt19937 engine_;
};

// Setting the width starts the fly-in, so the snap to idle has to come after it. The height is
// needed by the tests that place the logo on a screen.
LogoModel restingModel(LogoRandom& random, int width = 80, int height = 40) {
  LogoModel model(random);
  model.height = height;
  model.setWidth(width);
  model.snapRegionsToIdle();
  return model;
}

TEST(SetWidthTest, LogoWidthForTheScreen) {
  struct Case {
    int width;
    int stored;
    int cols;
    int key_field;
  };
  // A width of zero or less is stored as 96. The logo takes the stored width less 8, held between
  // 44 and 120: 80 gives 72, 50 would give 42 and is raised to 44, 200 is cut to 120. The key
  // field is 6 narrower than the logo and at most 60, so 52 columns give 46 and 72 give 60.
  const Case cases[] = {
      {80, 80, 72, 60}, {0, 96, 88, 60},  {-5, 96, 88, 60}, {50, 50, 44, 38}, {200, 200, 120, 60},
      {30, 30, 44, 38}, {74, 74, 66, 60}, {75, 75, 67, 60}, {60, 60, 52, 46},
  };
  for (const Case& c : cases) {
    seededRandom random(1);
    LogoModel model(random);
    model.setWidth(c.width);
    EXPECT_EQ(model.width, c.stored) << c.width;
    EXPECT_EQ(model.cols, c.cols) << c.width;
    EXPECT_EQ(model.keyFieldWidth(), c.key_field) << c.width;
    EXPECT_EQ(static_cast<int>(model.grid[0].size()), c.cols) << c.width;
    EXPECT_EQ(model.phase, phaseFlyIn) << c.width;
  }
}

TEST(FlyInTest, RegionsStartBeyondTheRightEdgeOneAfterAnother) {
  seededRandom random(1);
  LogoModel model(random);
  model.setWidth(80);
  ASSERT_EQ(model.regions.size(), 7u);
  for (std::size_t i = 0; i < model.regions.size(); ++i) {
    const logoRegion& region = model.regions[i];
    // Logo column 80 is screen column 84 with the logo's offset of 4.
    EXPECT_DOUBLE_EQ(region.Pos, 80);
    EXPECT_DOUBLE_EQ(region.Vel, -2);
    EXPECT_EQ(region.Delay, 5 * static_cast<int>(i));
    EXPECT_DOUBLE_EQ(region.Target, region.StartCol);
  }
  // The mark leaves at once, letter i after 5i frames.
  model.advanceLogo();
  EXPECT_LT(model.regions[0].Pos, 80);
  EXPECT_DOUBLE_EQ(model.regions[1].Pos, 80);
  // Frame 1 has already run above. The last letter has a delay of 5 × 6 = 30 and first moves on
  // frame 31, where the loop ends.
  for (int frame = 2; frame <= 31; ++frame) {
    model.advanceLogo();
    for (int i = 1; i < 7; ++i) {
      if (frame <= 5 * i) {
        EXPECT_DOUBLE_EQ(model.regions[static_cast<std::size_t>(i)].Pos, 80) << frame << " " << i;
      } else {
        EXPECT_LT(model.regions[static_cast<std::size_t>(i)].Pos, 80) << frame << " " << i;
      }
    }
  }
  // The fly-in settles and the logo rests.
  int frames = 31;
  // The frame limit turns a spring that never settles into a failed check instead of an endless
  // loop.
  while (model.phase == phaseFlyIn && frames < 2000) {
    model.advanceLogo();
    ++frames;
  }
  EXPECT_EQ(model.phase, phaseIdle);
  // Targets are whole columns here, so a rest within 0.4 still rounds to the right one.
  for (const logoRegion& region : model.regions) EXPECT_LE(std::abs(region.Pos - region.Target), 0.4);
}

TEST(FlyInTest, StepsFollowTheFlyInSpring) {
  seededRandom random(1);
  LogoModel model(random);
  model.setWidth(80);
  // Region 0 has no delay, so a spring started from the same position and speed must stay in step
  // with it from the first frame. The spring's constants have to match the model's exactly, as the
  // comparison allows for rounding in the last digits and no more.
  double pos = 80, vel = -2;
  tui::Spring spring = tui::NewSpring(0.016666666, 8, 0.65);
  for (int i = 0; i < 10; ++i) {
    model.advanceLogo();
    spring.Update(pos, vel, model.regions[0].StartCol);
  }
  EXPECT_DOUBLE_EQ(model.regions[0].Pos, pos);
  EXPECT_DOUBLE_EQ(model.regions[0].Vel, vel);
}

TEST(SetWidthTest, ResizeThatKeepsTheLogoWidthChangesNothing) {
  seededRandom random(1);
  // Widths 150 and 160 are both cut to 120 logo columns, which makes the later resize one that
  // leaves the logo as it is.
  LogoModel model = restingModel(random, 150);
  ASSERT_EQ(model.cols, 120);
  model.startChomp();
  for (int i = 0; i < 30; ++i) model.advanceLogo();
  auto regions_before = model.regions.size();
  model.setWidth(160);
  EXPECT_EQ(model.cols, 120);
  EXPECT_EQ(model.width, 160);
  EXPECT_EQ(model.phase, phaseChomp);
  // Opening takes 22 of the 30 frames, which leaves the feed at its frame 8.
  EXPECT_EQ(model.chompPF, 8);  // the feed goes on
  EXPECT_EQ(model.regions.size(), regions_before);
  // A resize that changes the logo width stops the effect; the regions rest.
  model.setWidth(100);
  EXPECT_EQ(model.cols, 92);
  EXPECT_EQ(model.phase, phaseIdle);
  for (const logoRegion& region : model.regions) EXPECT_DOUBLE_EQ(region.Pos, region.StartCol);
}

TEST(TickTest, FrameCounterAndTickIntervals) {
  seededRandom random(1);
  LogoModel model = restingModel(random);
  // At rest a tick comes every 66 ms and adds 4 to the counter, close to the pace of the running
  // phases with 1 every 16 ms.
  tui::Cmd next = model.onTick();
  EXPECT_EQ(model.frame, 4);
  EXPECT_EQ(next.kind(), tui::Cmd::Kind::Timer);
  EXPECT_EQ(next.delay(), std::chrono::milliseconds(66));
  EXPECT_TRUE(std::any_cast<logoTickMsg>(&static_cast<const tui::Msg&>(next.RunNow(korvel::Context::Background()))));
  // The resting step of 4 goes from here past 1,048,576 and the counter starts over at 0 instead
  // of keeping the excess.
  model.frame = 1'048'574;
  model.onTick();
  EXPECT_EQ(model.frame, 0);  // 1,048,578 is above the limit
  model.startChomp();
  // While an effect runs the step is 1, so this tick lands exactly on the limit and is kept; the
  // next one exceeds it and resets the counter.
  model.frame = 1'048'575;
  next = model.onTick();
  EXPECT_EQ(model.frame, 1'048'576);  // not above it
  EXPECT_EQ(next.delay(), std::chrono::milliseconds(16));
  model.onTick();
  EXPECT_EQ(model.frame, 0);
  // In the fly-in, ticks come every 16 ms.
  LogoModel flying(random);
  flying.setWidth(80);
  EXPECT_EQ(flying.onTick().delay(), std::chrono::milliseconds(16));
  EXPECT_EQ(logoTickCmd(std::chrono::milliseconds(16)).delay(), std::chrono::milliseconds(16));
}

TEST(ChompTest, EightyFramesPerLetterThenTheLogoFliesInAgain) {
  seededRandom random(7);
  LogoModel model = restingModel(random);
  model.startChomp();
  ASSERT_EQ(model.phase, phaseChomp);
  // The first letter goes at the end of the shake, 22 + 20 + 10 + 14 = 66 frames in. Each later
  // one follows 80 frames after the one before, so the sixth goes at 66 + 5 × 80 = 466.
  std::vector<int> eaten_at;
  int particles_at = -1;
  int frame = 0;
  int max_shake_x = 0, max_shake_y = 0;
  while (model.phase == phaseChomp && frame < 1000) {
    // Sizes are taken before the step so that a change can be pinned to the very frame that made
    // it.
    auto regions = model.regions.size();
    auto particles = model.chompParticles.size();
    model.advanceLogo();
    ++frame;
    if (model.regions.size() < regions) eaten_at.push_back(frame);
    if (particles_at < 0 && model.chompParticles.size() > particles) {
      particles_at = frame;
      EXPECT_EQ(model.chompParticles.size(), 22u);
    }
    max_shake_x = std::max(max_shake_x, std::abs(model.chompShakeX));
    max_shake_y = std::max(max_shake_y, std::abs(model.chompShakeY));
    // The jolt has died out by the tenth frame of the shake, although the sub-phase lasts 14.
    if (model.phase == phaseChomp && model.chompSubPhase == chompShake && model.chompPF >= 10) {
      EXPECT_EQ(model.chompShakeX, 0);
      EXPECT_EQ(model.chompShakeY, 0);
    }
  }
  // Open 22, feed 20, slam 10, shake 14 (the letter goes), settle 14.
  EXPECT_EQ(eaten_at, (std::vector<int>{66, 146, 226, 306, 386, 466}));
  // The first burst comes when the slam ends: 22 + 20 + 10 = 52.
  EXPECT_EQ(particles_at, 52);
  // Six letters at 80 frames each; the last one still gets its 14 settling frames after frame 466.
  EXPECT_EQ(frame, 480);
  EXPECT_LE(max_shake_x, 3);
  EXPECT_LE(max_shake_y, 1);
  // After the sixth letter the whole logo, the mark too, flies in again and the particles vanish.
  EXPECT_EQ(model.phase, phaseFlyIn);
  EXPECT_EQ(model.regions.size(), 7u);
  EXPECT_TRUE(model.chompParticles.empty());
  EXPECT_DOUBLE_EQ(model.regions[0].Pos, 80);
  EXPECT_EQ(model.regions[6].Delay, 30);
}

TEST(ChompTest, WithoutALetterLeftTheLettersFlyIn) {
  seededRandom random(7);
  LogoModel model = restingModel(random);
  model.startChomp();
  // Leaves the mark alone, so the chomp finds nothing to feed on.
  model.regions.resize(1);
  // Leftover particles and a shake offset are planted to show that leaving the effect clears both.
  model.chompParticles = spawnChompParticles(3, 1, 1, random);
  model.chompShakeX = 2;
  model.advanceLogo();
  EXPECT_EQ(model.phase, phaseFlyIn);
  EXPECT_EQ(model.regions.size(), 7u);
  // The mark is still in place and stays there, unlike after a full chomp, where it flies in with
  // the letters.
  EXPECT_DOUBLE_EQ(model.regions[0].Pos, model.regions[0].StartCol);
  EXPECT_TRUE(model.chompParticles.empty());
  EXPECT_EQ(model.chompShakeX, 0);
}

TEST(ChompTest, GapOpensFeedsAndSlamsShut) {
  seededRandom random(3);
  LogoModel model = restingModel(random);
  model.startChomp();
  double tight = model.chompMarkDims.tightGap;
  EXPECT_DOUBLE_EQ(model.chompGap, tight);
  EXPECT_DOUBLE_EQ(model.chompGapWide, 6.3 * tight);
  // A second spring with the same constants runs beside the model for the 22 opening frames, and
  // the two gaps must agree at the end.
  double gap = tight, vel = 0;
  tui::Spring spring = tui::NewSpring(0.016666666, 8, 0.55);
  for (int i = 0; i < 22; ++i) {
    model.advanceLogo();
    spring.Update(gap, vel, 6.3 * tight);
  }
  EXPECT_DOUBLE_EQ(model.chompGap, gap);
  EXPECT_EQ(model.chompSubPhase, chompFeed);
  // The next letter's ink centre is sent onto the mark's centre.
  const logoRegion& letter = model.regions[1];
  // The distance is rounded to whole columns, so the target is a whole column like the letter's
  // start.
  EXPECT_DOUBLE_EQ(letter.Target, letter.StartCol + std::round(model.markCenterCol() - letter.InkMid));
  for (int i = 0; i < 20; ++i) model.advanceLogo();
  EXPECT_EQ(model.chompSubPhase, chompSlam);
  double slam_start = model.chompSlamStart;
  model.advanceLogo();
  // The gap closes by the cube of the elapsed share: after one of ten frames that is 0.1³ = 0.001
  // of the way, and on the tenth the full distance.
  EXPECT_DOUBLE_EQ(model.chompGap, slam_start + (tight - slam_start) * 0.001);
  for (int i = 0; i < 9; ++i) model.advanceLogo();
  EXPECT_EQ(model.chompSubPhase, chompShake);
  EXPECT_DOUBLE_EQ(model.chompGap, tight);  // shut on the tenth frame
  EXPECT_DOUBLE_EQ(model.chompShakeI, 2.6);
  // The rest slide left by one letter slot when the letter is eaten.
  double target_before = model.regions[2].Target;
  // Both values are read before the letter is eaten. Its removal moves every later region down one
  // index, so the old region 2 is checked as region 1 below.
  int shift = model.regions[2].StartCol - model.regions[1].StartCol;
  for (int i = 0; i < 14; ++i) model.advanceLogo();
  EXPECT_EQ(model.regions.size(), 6u);
  EXPECT_DOUBLE_EQ(model.regions[1].Target, target_before - shift);
  EXPECT_EQ(model.chompSubPhase, chompSettle);
}

// The scan runs until the phase changes, with a frame limit against an endless loop. During the
// run the test notes the largest number of flying glyphs and inspects one drawn frame of the
// mark's way back.
TEST(ScanTest, SweepThrowsOffEveryLetterThenTheLettersFlyIn) {
  seededRandom random(5);
  LogoModel model = restingModel(random);
  model.startScan();
  ASSERT_EQ(model.phase, phaseScan);
  EXPECT_DOUBLE_EQ(model.scanMarkX, model.regions[0].InkMid);
  std::size_t most_glyphs = 0;
  bool saw_return = false;
  int frame = 0;
  while (model.phase == phaseScan && frame < 2000) {
    model.advanceLogo();
    ++frame;
    most_glyphs = std::max(most_glyphs, model.scanGlyphs.size());
    if (model.phase == phaseScan && model.scanSubPhase == scanReturn && !saw_return) {
      saw_return = true;
      // No letter is drawn while the mark slides back: every lit cell belongs to the mark.
      std::vector<tui::Style> none;
      model.styles = none;
      std::string text = model.renderScan();
      // The mark covers half as many screen cells as its canvas is wide.
      int M = model.chompMarkDims.canvasW / 2;
      // Turns the mark's centre from a logo column into a screen column by adding the logo's
      // offset, (80 − 72) / 2 = 4, then steps back half the mark's width to reach its left edge.
      int left = static_cast<int>(std::round(model.scanMarkX)) + (80 - 72) / 2 - M / 2;
      for (auto line : tui::SplitLines(text)) {
        auto cells = tui::ParseCells(line);
        for (int x = 0; x < static_cast<int>(cells.size()); ++x) {
          if (cells[static_cast<std::size_t>(x)].text != " ") {
            EXPECT_GE(x, left);
            EXPECT_LT(x, left + M);
          }
        }
      }
    }
  }
  EXPECT_TRUE(saw_return);
  // All six letters are in flight at the same time at some point, so no glyph may expire before
  // the last one is thrown off.
  EXPECT_EQ(most_glyphs, 6u);
  EXPECT_EQ(model.phase, phaseFlyIn);
  EXPECT_TRUE(model.scanGlyphs.empty());
  // The mark stays; the letters fly in, the first at once.
  EXPECT_DOUBLE_EQ(model.regions[0].Pos, model.regions[0].StartCol);
  EXPECT_DOUBLE_EQ(model.regions[1].Pos, 80);
  // As the mark does not fly, the delays count from the first letter: 5 × (i − 1), which gives the
  // last one 25 instead of the 30 of a full fly-in.
  EXPECT_EQ(model.regions[1].Delay, 0);
  EXPECT_EQ(model.regions[6].Delay, 25);
}

TEST(SpawnTest, ParticlesAndGlyphsFromTheRandomSource) {
  // Each particle draws two floats, then two integers for glyph and colour, then a third float for
  // its life. Changing that order in the code would shift every value checked below.
  scriptedRandom random({0.5, 0.0, 1.0 / 3, 0.25, 0.75, 0.5}, {2, 4, 28, 8});
  auto particles = spawnChompParticles(2, 10.5, 3, random);
  ASSERT_EQ(particles.size(), 2u);
  // r1 = 0.5: straight up; r2 = 0: speed 0.7; glyph 2, colour 4; r3 = 1/3: life 140.
  EXPECT_DOUBLE_EQ(particles[0].X, 10.5);
  EXPECT_DOUBLE_EQ(particles[0].Y, 3);
  // The cosine of −π/2 is not exactly zero in floating point, hence the tolerance.
  EXPECT_NEAR(particles[0].VX, 0, 1e-12);
  // The vertical speed is scaled by 0.65; the minus sign means upwards, as rows count down the
  // screen.
  EXPECT_DOUBLE_EQ(particles[0].VY, -0.65 * 0.7);
  EXPECT_EQ(particles[0].Ch, 0x2605);
  EXPECT_EQ(particles[0].Color, "\x1b[1;38;2;90;220;255m");
  EXPECT_DOUBLE_EQ(particles[0].Life, 140);
  // r1 = 0.25: a = −π/2 − 3π/8; r2 = 0.75; glyph 28, colour 8; r3 = 0.5.
  double angle = -M_PI / 2 + 1.5 * M_PI * (0.25 - 0.5);
  // Speeds start at 0.7 and grow by 1.9 times the draw, here to 2.125.
  double speed = 0.7 + 1.9 * 0.75;
  EXPECT_DOUBLE_EQ(particles[1].VX, speed * std::cos(angle));
  EXPECT_DOUBLE_EQ(particles[1].VY, 0.65 * speed * std::sin(angle));
  EXPECT_EQ(particles[1].Ch, 0x203B);
  EXPECT_EQ(particles[1].Color, "\x1b[1;38;2;255;255;255m");
  EXPECT_DOUBLE_EQ(particles[1].Life, 150);

  // Three floats per glyph, so the second spawn further down starts again at the head of the list.
  scriptedRandom glyph_random({0.5, 0.25, 1.0}, {0});
  logoRegion region;
  region.InkMid = 30.5;
  region.Char = 'k';
  scanGlyph glyph = spawnScanGlyph(region, 2.5, glyph_random);
  EXPECT_DOUBLE_EQ(glyph.X, 30.5);
  EXPECT_DOUBLE_EQ(glyph.Y, 2.5);
  EXPECT_DOUBLE_EQ(glyph.VX, -1.1);
  // A draw of 0.25 gives −0.04, a slight drift upwards; a draw of 0.5 would give none.
  EXPECT_DOUBLE_EQ(glyph.VY, 0.16 * 0.25 - 0.08);
  EXPECT_DOUBLE_EQ(glyph.Life, 120);
  EXPECT_EQ(glyph.Ch, 'k');
  EXPECT_EQ(glyph.Color, "\x1b[1;38;2;124;252;180m");
  region.Char = 0;
  // A region without a character of its own is thrown off as a star.
  EXPECT_EQ(spawnScanGlyph(region, 0, glyph_random).Ch, '*');
  // With these sizes the scripted draws 28 and 8 above pick the last entry of each table.
  EXPECT_EQ(chompGlyphs.size(), 29u);
  EXPECT_EQ(chompColors.size(), 9u);
  EXPECT_EQ(chompColors[0], "\x1b[1;38;2;255;90;90m");
}

// A step first moves the particle by its old velocity, to 1 + 2 = 3 and 2 + 1.75 = 3.75, and then
// slows it sideways and adds 0.1 to its fall, up to 1.8. A life of 2 leaves it alive after one
// step and removes it on the second. All of this goes on while the logo itself is at rest.
TEST(ParticleTest, MoveFallSlowAndAge) {
  seededRandom random(1);
  LogoModel model = restingModel(random);
  chompParticle p;
  p.X = 1;
  p.Y = 2;
  p.VX = 2;
  p.VY = 1.75;
  p.Life = 2;
  model.chompParticles = {p};
  model.advanceLogo();
  ASSERT_EQ(model.chompParticles.size(), 1u);
  EXPECT_DOUBLE_EQ(model.chompParticles[0].X, 3);
  EXPECT_DOUBLE_EQ(model.chompParticles[0].Y, 3.75);
  EXPECT_DOUBLE_EQ(model.chompParticles[0].VX, 2 * 0.985);
  EXPECT_DOUBLE_EQ(model.chompParticles[0].VY, 1.8);  // 1.85 limited
  model.advanceLogo();
  EXPECT_TRUE(model.chompParticles.empty());
}

TEST(ClickTest, ClicksOnTheLogoAlternateEffects) {
  seededRandom random(1);
  LogoModel model = restingModel(random, 80, 40);
  const int card = 16;
  int rows = static_cast<int>(model.grid.size());
  auto band = model.logoClickBand(card);
  ASSERT_TRUE(band);
  // Logo, one blank row and card are centred as one stack, with the spare rows halved and rounded
  // down. The card starts below the upper half, the logo and the blank row.
  int card_top = rows + (40 - rows - card - 1) / 2 + 1;
  EXPECT_EQ(band->top, card_top - rows - 1);
  EXPECT_EQ(band->bottom, card_top - 1);
  // A click on the card does nothing.
  EXPECT_FALSE(model.onClick(band->bottom + 1, card));
  // One row of margin above the band still counts; this is the second and does not.
  EXPECT_FALSE(model.onClick(band->top - 2, card));
  EXPECT_EQ(model.phase, phaseIdle);
  // The row just above the logo counts and starts the chomp.
  EXPECT_TRUE(model.onClick(band->top - 1, card));
  EXPECT_EQ(model.phase, phaseChomp);
  // The field tells which effect the next click starts, 0 for the chomp and 1 for the scan, and
  // changes only when an effect really begins.
  EXPECT_EQ(model.clickFx, 1);
  // A click while the effect runs changes nothing.
  EXPECT_FALSE(model.onClick(band->top, card));
  EXPECT_EQ(model.clickFx, 1);
  EXPECT_EQ(model.phase, phaseChomp);
  // Ends the effect without touching the click order.
  model.snapRegionsToIdle();
  // The blank row below the logo counts; the next effect is the scan.
  EXPECT_TRUE(model.onClick(band->bottom, card));
  EXPECT_EQ(model.phase, phaseScan);
  EXPECT_EQ(model.clickFx, 0);
}

// The arguments are screen height, logo rows and card rows. At 40 rows 17 are spare, so the card
// starts at 6 + 8 + 1 = 15. At 20 the stack does not fit and the card sits on the bottom edge, 20
// − 16 = 4. At 10 even the card is too tall and the result is held at 0.
TEST(ClickTest, CardAtTheBottomWhenTheScreenIsShort) {
  EXPECT_EQ(stackLayout(40, 6, 16), 6 + (40 - 6 - 16 - 1) / 2 + 1);
  EXPECT_EQ(stackLayout(20, 6, 16), 4);
  EXPECT_EQ(stackLayout(10, 6, 16), 0);
}

TEST(EffectKeyTest, BangChompsAtScans) {
  seededRandom random(1);
  LogoModel model = restingModel(random);
  EXPECT_FALSE(model.onEffectKey("a"));
  EXPECT_TRUE(model.onEffectKey("!"));
  EXPECT_EQ(model.phase, phaseChomp);
  // Keys leave the click order alone, so the next click would still start with the chomp.
  EXPECT_EQ(model.clickFx, 0);
  EXPECT_FALSE(model.onEffectKey("@"));  // an effect runs
  model.snapRegionsToIdle();
  EXPECT_TRUE(model.onEffectKey("@"));
  EXPECT_EQ(model.phase, phaseScan);
}

TEST(EffectsTest, NothingStartsWithoutLettersOrGrid) {
  seededRandom random(1);
  LogoModel model = restingModel(random);
  // When the word's image fails to load, the lockup holds the mark alone. The model keeps its own
  // copy of the grid, which has to be replaced too, and the snap then rebuilds the regions from
  // the new lockup.
  model.lockup = buildLogoLockup(72, korvel::Result<WordmarkImage>(korvel::Fail("broken")));
  model.grid = model.lockup.grid;
  model.snapRegionsToIdle();
  ASSERT_EQ(model.regions.size(), 1u);
  // The key is reported as handled even though no effect can start without letters.
  EXPECT_TRUE(model.onEffectKey("!"));
  EXPECT_EQ(model.phase, phaseIdle);
  model.startScan();
  EXPECT_EQ(model.phase, phaseIdle);
  EXPECT_TRUE(model.onClick(model.logoClickBand(10)->top, 10));
  EXPECT_EQ(model.phase, phaseIdle);
  // The click was accepted but started nothing, so the order has not moved on.
  EXPECT_EQ(model.clickFx, 0);

  LogoModel fresh(random);
  EXPECT_EQ(fresh.renderLogo(), "\x1b[1mK O R V E L\x1b[0m");  // before the first size message
  EXPECT_FALSE(fresh.logoClickBand(10));
  // Without regions there is nothing to settle, and the phase must not pass to idle before a size
  // is known.
  fresh.advanceLogo();
  EXPECT_EQ(fresh.phase, phaseFlyIn);
}

TEST(EffectsTest, ASCIIModeShowsThePlainWord) {
  seededRandom random(1);
  LogoModel model(random);
  // Has to be set before the width, which otherwise builds the grid and starts the fly-in.
  model.ascii = true;
  model.height = 40;
  model.setWidth(80);
  // The logo width is still worked out although no grid is drawn.
  EXPECT_EQ(model.cols, 72);
  EXPECT_EQ(model.phase, phaseIdle);
  EXPECT_TRUE(model.grid.empty());
  EXPECT_EQ(model.renderLogo(), "\x1b[1mK O R V E L\x1b[0m");
  EXPECT_FALSE(model.logoClickBand(10));
  model.startChomp();
  EXPECT_EQ(model.phase, phaseIdle);
}

TEST(ScreenLayersTest, EffectFramesKeepTheLettersOnTheirRows) {
  seededRandom random(2);
  LogoModel model = restingModel(random, 80, 40);
  model.styles = buildLogoStyles();
  model.colorOn = true;
  const int card_top = 24;
  auto resting = model.screenLayers(card_top);
  ASSERT_EQ(resting.size(), 1u);
  int rows = static_cast<int>(model.grid.size());
  EXPECT_EQ(resting[0].y, card_top - rows - 1);
  EXPECT_EQ(resting[0].x, 0);  // the frame is as wide as the screen, the logo centred inside it
  EXPECT_EQ(tui::MeasureText(resting[0].text).width, 80);
  EXPECT_TRUE(resting[0].transparent);
  model.startChomp();
  std::string chomp = model.renderChomp();
  int chomp_rows = tui::MeasureText(chomp).height;
  EXPECT_EQ(chomp_rows, 16);  // the effect mark at a logo width of 72
  EXPECT_EQ(tui::MeasureText(chomp).width, 80);
  auto layers = model.screenLayers(card_top);
  // The effect's frame is taller than the logo, so its layer starts half the extra rows higher.
  // That puts the letters on the same rows as at rest, and the logo does not jump when an effect
  // begins.
  EXPECT_EQ(layers[0].y + (chomp_rows - rows) / 2, card_top - rows - 1);
  // Particles are drawn as one-cell layers while the chomp runs.
  for (int i = 0; i < 53; ++i) model.advanceLogo();
  // The first burst comes on frame 52, so 53 frames are enough to have particles in the air.
  ASSERT_FALSE(model.chompParticles.empty());
  layers = model.screenLayers(card_top);
  EXPECT_GT(layers.size(), 1u);
  // Layer 0 is the logo itself; the particles follow it.
  for (std::size_t i = 1; i < layers.size(); ++i) {
    EXPECT_TRUE(layers[i].text.ends_with("\x1b[0m"));
    EXPECT_EQ(tui::StringWidth(layers[i].text), 1);
    EXPECT_GE(layers[i].x, 0);
    EXPECT_LT(layers[i].x, 80);
  }
  // Particles off the screen are skipped but stay alive.
  for (auto& p : model.chompParticles) p.Y = -100;
  EXPECT_EQ(model.screenLayers(card_top).size(), 1u);
  EXPECT_FALSE(model.chompParticles.empty());
}

}  // namespace
}  // namespace cli
