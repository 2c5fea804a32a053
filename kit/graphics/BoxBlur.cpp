#include "kit/graphics/BoxBlur.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace kit {

namespace {

// Box widths for n passes whose sum approximates a Gaussian (the usual "boxes for Gauss").
void boxesForGauss(double sigma, int n, int* sizes) {
  double wIdeal = std::sqrt(12.0 * sigma * sigma / n + 1);
  int wl = int(std::floor(wIdeal));
  if (wl % 2 == 0) --wl;
  int wu = wl + 2;
  double mIdeal = (12 * sigma * sigma - n * wl * wl - 4.0 * n * wl - 3.0 * n) / (-4.0 * wl - 4);
  int m = int(std::lround(mIdeal));
  for (int i = 0; i < n; ++i) sizes[i] = i < m ? wl : wu;
}

// A sum of `width` samples to their mean, rounded: sum * mul >> 23 stays within 32 bits for
// any box the blur uses (sums reach 255 * width).
struct Mean {
  uint32_t mul;
  explicit Mean(int width) : mul(uint32_t(std::lround(double(1u << 23) / width))) {}
  uint8_t operator()(uint32_t sum) const { return uint8_t((sum * mul + (1u << 22)) >> 23); }
};

// One horizontal box pass of radius r over a row of n samples, in place, through its prefix
// sums (the loops over the row then run without branches and vectorise). Samples beyond the
// ends read as transparent: content has a margin around it.
void horizontalPass(uint8_t* row, int n, int r, const Mean& mean, uint32_t* prefix) {
  prefix[0] = 0;
  for (int i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + row[i];
  const int headEnd = std::min(r, n), tailStart = std::max(headEnd, n - r - 1);
  for (int x = 0; x < headEnd; ++x) row[x] = mean(prefix[std::min(n, x + r + 1)]);
  for (int x = headEnd; x < tailStart; ++x) row[x] = mean(prefix[x + r + 1] - prefix[x - r]);
  for (int x = tailStart; x < n; ++x) row[x] = mean(prefix[n] - prefix[std::max(0, x - r)]);
}

// One vertical box pass of radius r from `src` into `dst` (rows `stride` apart), a whole row at
// a time with a running sum per column.
void verticalPass(const uint8_t* src, uint8_t* dst, int width, int height, size_t stride, int r, const Mean& mean,
                  uint32_t* sums) {
  std::fill(sums, sums + width, 0u);
  for (int y = 0; y <= r && y < height; ++y) {
    const uint8_t* s = src + size_t(y) * stride;
    for (int x = 0; x < width; ++x) sums[x] += s[x];
  }
  for (int y = 0; y < height; ++y) {
    uint8_t* d = dst + size_t(y) * stride;
    for (int x = 0; x < width; ++x) d[x] = mean(sums[x]);
    if (y + r + 1 < height) {
      const uint8_t* add = src + size_t(y + r + 1) * stride;
      for (int x = 0; x < width; ++x) sums[x] += add[x];
    }
    if (y - r >= 0) {
      const uint8_t* sub = src + size_t(y - r) * stride;
      for (int x = 0; x < width; ++x) sums[x] -= sub[x];
    }
  }
}

}  // namespace

void boxBlurA8(uint8_t* data, int width, int height, int stride, double sigma) {
  if (!(sigma > 0.2) || width <= 0 || height <= 0) return;
  int sizes[3];
  boxesForGauss(sigma, 3, sizes);
  std::vector<uint32_t> scratch(size_t(width) + 1);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = data + size_t(y) * size_t(stride);
    for (int pass = 0; pass < 3; ++pass) {
      const int r = (sizes[pass] - 1) / 2;
      if (r > 0) horizontalPass(row, width, r, Mean(2 * r + 1), scratch.data());
    }
  }
  // The vertical passes go back and forth between the image and a copy of its size.
  std::vector<uint8_t> other(size_t(stride) * size_t(height));
  uint8_t* from = data;
  uint8_t* to = other.data();
  for (int pass = 0; pass < 3; ++pass) {
    const int r = (sizes[pass] - 1) / 2;
    if (r <= 0) continue;
    verticalPass(from, to, width, height, size_t(stride), r, Mean(2 * r + 1), scratch.data());
    std::swap(from, to);
  }
  if (from != data)
    for (int y = 0; y < height; ++y)
      std::memcpy(data + size_t(y) * stride, from + size_t(y) * stride, size_t(width));
}

}  // namespace kit
