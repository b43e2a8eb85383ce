#pragma once
// The wordmark picture embedded in the program, decoded once on first use.

#include <cstdint>
#include <span>
#include <vector>

#include "sdk/error.hpp"

namespace cli {

// A decoded picture: 8-bit red, green, blue and alpha per pixel, row by row, not premultiplied.
struct WordmarkImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;

  struct Pixel64 {
    std::uint32_t r, g, b, a;  // alpha-premultiplied, 0 to 65535
  };
  Pixel64 At(int x, int y) const;
};

korvel::Result<WordmarkImage> decodePNG(std::span<const std::uint8_t> bytes);

// The embedded picture, decoded on the first call only (also when threads
// call at once); every call returns that same result.
const korvel::Result<WordmarkImage>& decodeWordmark();

// The embedded PNG bytes.
std::span<const std::uint8_t> wordmarkPNG();

}  // namespace cli
