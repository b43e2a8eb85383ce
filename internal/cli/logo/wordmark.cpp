/*
 * Unpacks the embedded PNG into RGBA bytes and hands out single pixels from them. The bytes behind
 * wordmarkPNG go through decodePNG once, and decodeWordmark keeps the outcome, a failure included,
 * for the life of the process. At then indexes the decoded buffer by row and column.
 */
#include "internal/cli/logo/wordmark.hpp"

#include <memory>

#include <fmt/format.h>
#include <spng.h>

namespace cli {

extern const std::uint8_t kWordmarkPNG[];
extern const std::size_t kWordmarkPNGSize;

// Multiplying by 0x101 widens 8 bits to 16, so 255 becomes 65535. The largest product, 65535 *
// 65535, still fits in 32 unsigned bits. A channel and alpha of 128 both widen to 32896 and give
// 16512. The caller keeps x and y inside the picture, as nothing here checks them.
WordmarkImage::Pixel64 WordmarkImage::At(int x, int y) const {
  const std::uint8_t* p = &rgba[static_cast<std::size_t>((y * width + x) * 4)];
  std::uint32_t a = p[3] * 0x101u;
  auto premultiply = [a](std::uint8_t c) { return c * 0x101u * a / 0xffffu; };
  return {premultiply(p[0]), premultiply(p[1]), premultiply(p[2]), a};
}

korvel::Result<WordmarkImage> decodePNG(std::span<const std::uint8_t> bytes) {
  std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), spng_ctx_free);
  if (!ctx) return korvel::Fail("decode wordmark: out of memory");
  auto fail = [](int error) { return korvel::Fail(fmt::format("decode wordmark: {}", spng_strerror(error))); };
  // The picture is small; anything larger is not ours.
  if (int error = spng_set_image_limits(ctx.get(), 4096, 4096)) return fail(error);
  if (int error = spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size())) return fail(error);
  spng_ihdr ihdr{};
  if (int error = spng_get_ihdr(ctx.get(), &ihdr)) return fail(error);
  std::size_t size = 0;
  if (int error = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size)) return fail(error);
  WordmarkImage image;
  image.width = static_cast<int>(ihdr.width);
  image.height = static_cast<int>(ihdr.height);
  image.rgba.resize(size);
  if (int error = spng_decode_image(ctx.get(), image.rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS)) {
    return fail(error);
  }
  return image;
}

std::span<const std::uint8_t> wordmarkPNG() { return {kWordmarkPNG, kWordmarkPNGSize}; }

const korvel::Result<WordmarkImage>& decodeWordmark() {
  // A function-local static is initialised exactly once, whoever calls first.
  static const korvel::Result<WordmarkImage> decoded = decodePNG(wordmarkPNG());
  return decoded;
}

}  // namespace cli
