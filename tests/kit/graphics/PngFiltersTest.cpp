#include "kit/graphics/PngFilters.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace kit;

// The fast row filters and costs give exactly what the plain ones give (the encoder's output
// must not change with the processor): every filter type, RGB and RGBA rows, widths around the
// sixteen bytes taken at a time, noise, flat runs and the extremes where the predictors tie or
// the differences wrap.
TEST(PngFilters, FastFiltersAndCostsMatchThePlainOnes) {
  std::mt19937 rng(3);
  for (int bpp : {3, 4}) {
    for (int pixels : {1, 5, 6, 7, 11, 33, 100, 1080}) {
      const size_t n = size_t(pixels) * size_t(bpp);
      for (int content = 0; content < 4; ++content) {
        std::vector<uint8_t> cur(n), prev(n), zeros(n, 0);
        for (size_t i = 0; i < n; ++i) {
          switch (content) {
            case 0: cur[i] = uint8_t(rng()), prev[i] = uint8_t(rng()); break;
            case 1: cur[i] = uint8_t(i / 7 * 3), prev[i] = uint8_t(i / 7 * 3 + 1); break;
            case 2: cur[i] = (rng() & 1) ? 255 : 0, prev[i] = (rng() & 1) ? 255 : 0; break;
            default: cur[i] = uint8_t(128 + int(rng() % 5) - 2), prev[i] = uint8_t(127 + int(rng() % 3)); break;
          }
        }
        SCOPED_TRACE(testing::Message() << "bpp " << bpp << ", " << pixels << " pixels, content " << content);
        EXPECT_EQ(png::filterCosts(cur.data(), prev.data(), n, bpp), png::filterCostsPlain(cur.data(), prev.data(), n, bpp));
        EXPECT_EQ(png::filterCosts(cur.data(), zeros.data(), n, bpp), png::filterCostsPlain(cur.data(), zeros.data(), n, bpp));
        for (int type = 0; type < 5; ++type)
          for (const uint8_t* above : {static_cast<const uint8_t*>(prev.data()), static_cast<const uint8_t*>(nullptr)}) {
            std::vector<uint8_t> fast(n + 1), plain(n + 1);
            png::filterRow(type, cur.data(), above, n, bpp, fast.data());
            png::filterRowPlain(type, cur.data(), above, n, bpp, plain.data());
            EXPECT_EQ(fast, plain) << "type " << type << (above ? "" : ", first row");
          }
      }
    }
  }
}
