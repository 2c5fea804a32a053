// Comparing pictures pixel by pixel in tests.
#pragma once
#include <algorithm>
#include <cstdlib>

#include "kit/graphics/Image.h"

// The largest difference of any premultiplied channel between two pictures; 256 when their
// pixel sizes differ.
inline int largestChannelDifference(const kit::Image& a, const kit::Image& b) {
  if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight()) return 256;
  int worst = 0;
  for (int y = 0; y < a.pixelHeight(); ++y)
    for (int x = 0; x < a.pixelWidth(); ++x)
      for (int k = 0; k < 32; k += 8)
        worst = std::max(worst, std::abs(int((a.pixels().pixel(x, y) >> k) & 255) - int((b.pixels().pixel(x, y) >> k) & 255)));
  return worst;
}

// How many pixels differ between two pictures; -1 when their pixel sizes differ.
inline int differingPixels(const kit::Image& a, const kit::Image& b) {
  if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight()) return -1;
  int n = 0;
  for (int y = 0; y < a.pixelHeight(); ++y)
    for (int x = 0; x < a.pixelWidth(); ++x) n += a.pixels().pixel(x, y) != b.pixels().pixel(x, y);
  return n;
}

// A picture of noise (every third cell of 9x7 pixels translucent unless `opaque`), the same for
// the same seed.
inline kit::Ref<kit::Image> noisePicture(int w, int h, uint32_t seed, bool opaque) {
  kit::PixelBuffer px(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const uint32_t a = opaque || (x / 9 + y / 7) % 3 ? 255 : seed >> 24;
      px.row(y)[x] = a << 24 | (((seed >> 8) & 0xFF) * a / 255) << 16 | (((seed >> 16) & 0xFF) * a / 255) << 8 |
                     ((x * 3 & 0xFF) * a / 255);
    }
  auto image = kit::Image::fromPixels(std::move(px), 1);
  if (opaque) image->markOpaque();
  return image;
}
