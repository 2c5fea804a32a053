#pragma once
#include <cstdint>
#include <vector>

#include "kit/graphics/Image.h"

namespace kit {

// Writes premultiplied ARGB32 pixels as an ordinary PNG with straight alpha (RGB when every
// pixel is opaque). Fast: Up filter and libdeflate's quickest level, with large images
// filtered and compressed in horizontal bands on several threads; Default: per-row adaptive
// filter, medium level; Small: adaptive filter, strongest level. Empty on failure.
// `threads` <= 0 uses every hardware thread.
std::vector<uint8_t> encodePNG(const PixelBuffer& pixels, PngLevel level, int threads = 0);

}  // namespace kit
