#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>

#include "kit/graphics/Image.h"

namespace kit {

// A straight-alpha colour as a premultiplied native ARGB32 pixel, rounded as every decoder does.
inline uint32_t premultipliedPixel(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  if (a == 255) return 0xFF000000u | (r << 16) | (g << 8) | b;
  if (a == 0) return 0;
  auto mul = [a](uint32_t c) {
    uint32_t t = c * a + 128;
    return (t + (t >> 8)) >> 8;
  };
  return (a << 24) | (mul(r) << 16) | (mul(g) << 8) | mul(b);
}

// Decodes, at full size, a PNG of the kind this program writes and most programs do: 8-bit RGB
// or RGBA, not interlaced, no transparent colour key. The image data is inflated in one go
// straight into the output's memory and unfiltered there row by row, so no other copy of the
// picture is made. Nothing when the file is of another kind or anything in it is unexpected (a
// checksum that does not match, data of the wrong length, an unknown critical chunk): the caller
// then decodes it the general way, which reports such files as it always did. `content` says
// what the pixels hold, found on the way (as Image::isOpaque and contentPixelBounds give it).
std::optional<PixelBuffer> decodePlainPNG(const uint8_t* data, size_t size, ImageContent& content);

// Whether every critical chunk up to IEND (IHDR, PLTE, IDAT, IEND and any other whose name
// starts upper-case) carries the CRC of its bytes, as libpng requires of them; ancillary chunks
// are not looked at (libpng drops those with a warning). A chunk cut short by the file's end
// ends the walk: a file cut after its image data reads as it always did.
bool pngCriticalChunksIntact(const uint8_t* data, size_t size);

}  // namespace kit
