#pragma once
// The logo's animation: the fly-in on damped springs, the shimmer at rest,
// and the chomp and scan effects with their particles and flying glyphs,
// driven by timed ticks; plus the click band and the screen placement of the
// logo above the setup card.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "internal/cli/logo/lockup.hpp"
#include "internal/tui/canvas.hpp"
#include "internal/tui/program.hpp"

namespace cli {

// The pseudo-random source of the effects: uniform draws in [0, 1) and uniform integers below a bound.
class LogoRandom {
 public:
  virtual ~LogoRandom() = default;
  virtual double Float64() = 0;
  virtual int Intn(int bound) = 0;
};
// The process-wide generator, seeded from the system once and safe from any thread.
LogoRandom& processRandom();

enum logoPhase { phaseFlyIn = 0, phaseIdle = 1, phaseChomp = 2, phaseScan = 3 };
enum chompSub { chompOpen = 0, chompFeed = 1, chompSlam = 2, chompShake = 3, chompSettle = 4 };
enum scanSub { scanOpen = 0, scanSweep = 1, scanReturn = 2 };

struct chompParticle {
  double X = 0, Y = 0;
  double VX = 0, VY = 0;
  std::int32_t Ch = 0;
  std::string Color;
  double Life = 0;
};
using scanGlyph = chompParticle;

struct logoTickMsg {};

extern const std::vector<char32_t> chompGlyphs;
extern const std::vector<std::string> chompColors;
extern const std::string scanGlyphColor;

tui::Spring flyInSpring();
tui::Spring gapSpring();
tui::Spring chompSpring();

std::vector<chompParticle> spawnChompParticles(int n, double x, double y, LogoRandom& random);
scanGlyph spawnScanGlyph(const logoRegion& region, double y, LogoRandom& random);
// A timed command that delivers one logoTickMsg after the duration.
tui::Cmd logoTickCmd(std::chrono::milliseconds duration);

// The card's top row with the logo above it: logo, one blank row and the card
// centred together, or the card on the bottom row when they do not fit; never below 0.
int stackLayout(int height, int logoRows, int cardHeight);

// The logo's share of the setup wizard's state and its operations.
struct LogoModel {
  explicit LogoModel(LogoRandom& random = processRandom()) : random(&random) {}

  LogoRandom* random;
  bool colorOn = false;
  bool ascii = false;
  std::vector<tui::Style> styles;
  int width = 0, height = 0;
  int cols = 0;
  logoLockup lockup;
  LogoRows grid;
  int frame = 0;
  std::vector<logoRegion> regions;
  logoPhase phase = phaseFlyIn;
  int clickFx = 0;
  chompSub chompSubPhase = chompOpen;
  int chompPF = 0;
  markDims chompMarkDims;
  std::optional<dotGrid> chompMarkScratch;
  double chompGap = 0, chompGapVel = 0;
  tui::Spring chompGapSpring;
  double chompGapWide = 0;
  double chompSlamStart = 0;
  std::vector<chompParticle> chompParticles;
  int chompShakeX = 0, chompShakeY = 0;
  double chompShakeI = 0;
  scanSub scanSubPhase = scanOpen;
  int scanPF = 0;
  double scanMarkX = 0;
  int scanLetterIdx = 0;
  std::vector<scanGlyph> scanGlyphs;

  void setWidth(int w);
  // The width of the API-key field that goes with the logo width.
  int keyFieldWidth() const { return cols < 67 ? cols - 6 : 60; }
  void initFlyIn();
  void flyInLetters();
  void snapRegionsToIdle();
  int chompMarkCols() const;
  void setupParametricMark();
  void startChomp();
  void startScan();
  void advanceLogo();
  bool logoBusy() const { return phase == phaseChomp || phase == phaseScan; }
  double markCenterCol() const { return regions.empty() ? 0 : regions[0].InkMid; }

  // A logo tick: the next frame, and the tick after it.
  tui::Cmd onTick();
  // A click at screen row `y` with a card of `cardHeight` rows below the logo:
  // starts the next effect when the row is on the logo; whether it did.
  bool onClick(int y, int cardHeight);
  // "!" starts the chomp and "@" the scan while no effect runs; whether the key was taken.
  bool onEffectKey(const std::string& key);

  struct Band {
    int top = 0, bottom = 0;
  };
  std::optional<Band> logoClickBand(int cardHeight) const;

  std::string renderLogo();
  std::string renderChomp();
  std::string renderScan();
  std::string shimmerCompose(const LogoRows& rows, int logoWidth, int canvasWidth) const;
  // The logo text at its place above a card whose top row is `cardTop`, then
  // the particles or glyphs of a running effect, one cell each.
  std::vector<tui::Layer> screenLayers(int cardTop);

 private:
  void freshRegions();
  int flyInStart() const;
  void chompStep();
  void scanStep();
  void packEffectMark(LogoRows& mark);
};

}  // namespace cli
