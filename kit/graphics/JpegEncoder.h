#pragma once
#include <cstdint>
#include <vector>

#include "kit/graphics/Image.h"

namespace kit {

// Writes premultiplied ARGB32 pixels as a baseline JPEG at libjpeg's quality 1..100 (colour
// at full resolution, 4:4:4, from 90 up); alpha is dropped, so transparent pixels come out
// black. Large pictures are encoded in horizontal bands on several threads, joined by restart
// markers: the same coefficients, so the same decoded pixels, as one pass gives. Empty on
// failure. `threads` <= 0 uses every CPU the process may run on. `bands` <= 0 follows from the
// picture's size (1: one pass); the bands set the bytes written, the threads only the speed.
std::vector<uint8_t> encodeJPEG(const PixelBuffer& pixels, int quality, int threads = 0, int bands = 0);

}  // namespace kit
