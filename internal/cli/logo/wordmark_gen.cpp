// Draws the wordmark picture: the six letters of the product word built from
// geometric strokes (round-capped lines and circular arcs of one pen width),
// anti-aliased by pixel coverage, dark on an off-white ground. Writes the PNG
// and a C++ source file that holds its bytes. The output depends only on this
// file, so every build embeds the same picture.
//
//   wordmark_gen OUT.png OUT.cpp

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include <spng.h>

namespace {

constexpr int kWidth = 454;
constexpr int kHeight = 137;
constexpr double kPen = 15;  // stroke width in pixels
constexpr double kHalf = kPen / 2;
// Vertical metrics: the top of the tall letters, the x-height line and the baseline.
constexpr double kAscender = 13;
constexpr double kXHeight = 52;
constexpr double kBaseline = 122;
constexpr std::uint8_t kGround[3] = {249, 249, 248};
constexpr std::uint8_t kInk[3] = {18, 18, 20};

struct Point {
  double x, y;
};

// A stroke's centre line: a segment, or an arc of a circle between two angles
// (radians, y pointing down, so −π/2 is the top of the circle).
struct Stroke {
  bool arc = false;
  Point a{}, b{};
  Point centre{};
  double radius = 0, from = 0, to = 0;
};

Stroke Line(Point a, Point b) { return Stroke{false, a, b}; }
Stroke Arc(Point centre, double radius, double from, double to) {
  return Stroke{true, {}, {}, centre, radius, from, to};
}

double DistanceToSegment(Point p, Point a, Point b) {
  double dx = b.x - a.x, dy = b.y - a.y;
  double length2 = dx * dx + dy * dy;
  double t = length2 == 0 ? 0 : std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

double DistanceToArc(Point p, const Stroke& s) {
  double angle = std::atan2(p.y - s.centre.y, p.x - s.centre.x);
  // Bring the angle into [from, from + 2π) to test whether it lies on the arc.
  double turn = 2 * std::numbers::pi;
  while (angle < s.from) angle += turn;
  while (angle >= s.from + turn) angle -= turn;
  if (angle <= s.to) return std::abs(std::hypot(p.x - s.centre.x, p.y - s.centre.y) - s.radius);
  Point start{s.centre.x + s.radius * std::cos(s.from), s.centre.y + s.radius * std::sin(s.from)};
  Point end{s.centre.x + s.radius * std::cos(s.to), s.centre.y + s.radius * std::sin(s.to)};
  return std::min(std::hypot(p.x - start.x, p.y - start.y), std::hypot(p.x - end.x, p.y - end.y));
}

double Distance(Point p, const Stroke& s) { return s.arc ? DistanceToArc(p, s) : DistanceToSegment(p, s.a, s.b); }

// The strokes of the word, letter by letter from the left edge `x` of each.
std::vector<Stroke> Word() {
  const double pi = std::numbers::pi;
  const double bowl_radius = (kBaseline - kXHeight) / 2 - kHalf;  // centre line of round letters
  const double bowl_y = (kXHeight + kBaseline) / 2;
  std::vector<Stroke> strokes;
  double x = 22;
  // k: a stem, an arm up to the x-height and a leg from the arm down to the baseline.
  {
    double stem = x + kHalf;
    strokes.push_back(Line({stem, kAscender + kHalf}, {stem, kBaseline - kHalf}));
    Point arm_root{stem, kBaseline - 26};
    Point arm_tip{x + 50, kXHeight + kHalf};
    strokes.push_back(Line(arm_root, arm_tip));
    Point knee{stem + 0.42 * (arm_tip.x - stem), arm_root.y + 0.42 * (arm_tip.y - arm_root.y)};
    strokes.push_back(Line(knee, {x + 52, kBaseline - kHalf}));
    x += 52 + kHalf + 17;
  }
  // o: a ring.
  {
    double radius = bowl_radius;
    strokes.push_back(Arc({x + kHalf + radius, bowl_y}, radius, 0, 2 * pi));
    x += 2 * (radius + kHalf) + 17;
  }
  // r: a stem and a shoulder that curves from it to the right.
  {
    double stem = x + kHalf;
    strokes.push_back(Line({stem, kXHeight + kHalf + 4}, {stem, kBaseline - kHalf}));
    double radius = 24;
    strokes.push_back(Arc({stem + radius, kXHeight + kHalf + radius}, radius, pi, 1.72 * pi));
    x += radius + radius * std::cos(1.72 * pi) + 2 * kHalf + 15;
  }
  // v: two diagonals that meet on the baseline.
  {
    double span = 58;
    Point bottom{x + span / 2, kBaseline - kHalf};
    strokes.push_back(Line({x + kHalf, kXHeight + kHalf}, bottom));
    strokes.push_back(Line(bottom, {x + span - kHalf, kXHeight + kHalf}));
    x += span + 17;
  }
  // e: a bar across the middle and a ring open at the lower right.
  {
    double radius = bowl_radius;
    Point centre{x + kHalf + radius, bowl_y};
    strokes.push_back(Arc(centre, radius, 0.27 * pi, 2 * pi));
    strokes.push_back(Line({centre.x - radius, bowl_y}, {centre.x + radius, bowl_y}));
    x += 2 * (radius + kHalf) + 17;
  }
  // l: a stem.
  strokes.push_back(Line({x + kHalf, kAscender + kHalf}, {x + kHalf, kBaseline - kHalf}));
  return strokes;
}

// Coverage of the pixel whose centre is p: 1 inside the pen, 0 outside, a
// linear ramp across the one pixel at the edge.
double Coverage(Point p, const std::vector<Stroke>& strokes) {
  double nearest = 1e9;
  for (const Stroke& s : strokes) nearest = std::min(nearest, Distance(p, s));
  return std::clamp(kHalf - nearest + 0.5, 0.0, 1.0);
}

std::vector<std::uint8_t> Draw() {
  auto strokes = Word();
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kWidth * kHeight * 4));
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      double ink = Coverage({x + 0.5, y + 0.5}, strokes);
      std::uint8_t* pixel = &pixels[static_cast<std::size_t>((y * kWidth + x) * 4)];
      for (int c = 0; c < 3; ++c) {
        pixel[c] = static_cast<std::uint8_t>(std::lround(kGround[c] + (kInk[c] - kGround[c]) * ink));
      }
      pixel[3] = 255;
    }
  }
  return pixels;
}

bool WriteFile(const std::string& path, const std::string& data) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = std::fwrite(data.data(), 1, data.size(), file) == data.size();
  return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: wordmark_gen OUT.png OUT.cpp\n");
    return 2;
  }
  auto pixels = Draw();
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = kWidth;
  ihdr.height = kHeight;
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  spng_set_ihdr(ctx, &ihdr);
  int error = spng_encode_image(ctx, pixels.data(), pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  std::size_t size = 0;
  void* png = error == 0 ? spng_get_png_buffer(ctx, &size, &error) : nullptr;
  spng_ctx_free(ctx);
  if (png == nullptr) {
    std::fprintf(stderr, "wordmark_gen: encode: %s\n", spng_strerror(error));
    return 1;
  }
  std::string bytes(static_cast<const char*>(png), size);
  std::free(png);

  std::string source =
      "// Generated by wordmark_gen at build time: the wordmark picture as PNG bytes.\n"
      "#include <cstddef>\n#include <cstdint>\n\nnamespace cli {\n\n"
      "extern const std::uint8_t kWordmarkPNG[];\nextern const std::size_t kWordmarkPNGSize;\n\n"
      "const std::uint8_t kWordmarkPNG[] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 16 == 0) source += "\n   ";
    char hex[8];
    std::snprintf(hex, sizeof hex, " 0x%02x,", static_cast<unsigned char>(bytes[i]));
    source += hex;
  }
  source += "\n};\nconst std::size_t kWordmarkPNGSize = sizeof kWordmarkPNG;\n\n}  // namespace cli\n";
  if (!WriteFile(argv[1], bytes) || !WriteFile(argv[2], source)) {
    std::fprintf(stderr, "wordmark_gen: cannot write the output files\n");
    return 1;
  }
  return 0;
}
