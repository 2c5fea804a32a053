#pragma once
#include <cstdint>
#include <vector>

#include "kit/graphics/Image.h"

namespace kit {

// Writes premultiplied ARGB32 pixels as an ordinary PNG with straight alpha (RGB when every
// pixel is opaque). Fast: Up filter; Default: per-row adaptive filter; both compressed with
// libdeflate (quickest or medium level) when small, and large images filtered and compressed
// in horizontal bands on several threads (run-length matching). Small: adaptive filter,
// libdeflate's strongest level, one thread. Empty on failure. `threads` <= 0 uses every CPU
// the process may run on. Large images are cut into `bands` bands (<= 0: as many as their size
// gives, half a megabyte of rows each), which set the bytes written: the threads only the speed.
std::vector<uint8_t> encodePNG(const PixelBuffer& pixels, PngLevel level, int threads = 0, int bands = 0);

}  // namespace kit
