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
