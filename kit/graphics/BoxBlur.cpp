#include "kit/graphics/BoxBlur.h"

#include <algorithm>
#include <cmath>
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

// One box pass of radius r over `n` samples `step` apart, from src into dst.
void boxLine(const uint8_t* src, uint8_t* dst, int n, int step, int r) {
  if (r <= 0) {
    for (int i = 0; i < n; ++i) dst[i * step] = src[i * step];
    return;
  }
  const int w = 2 * r + 1;
  const uint32_t inv = (1u << 24) / uint32_t(w);
  int sum = 0;
  // Edges read as transparent: content has a margin around it.
  for (int i = 0; i <= r && i < n; ++i) sum += src[i * step];
  for (int i = 0; i < n; ++i) {
    dst[i * step] = uint8_t((uint64_t(sum) * inv + (1u << 23)) >> 24);
    int add = i + r + 1, sub = i - r;
    if (add < n) sum += src[add * step];
    if (sub >= 0) sum -= src[sub * step];
  }
}

}  // namespace

void boxBlurA8(uint8_t* data, int width, int height, int stride, double sigma) {
  if (!(sigma > 0.2) || width <= 0 || height <= 0) return;
  int sizes[3];
  boxesForGauss(sigma, 3, sizes);
  std::vector<uint8_t> tmp(std::max(width, height));
  std::vector<uint8_t> col(height);
  for (int pass = 0; pass < 3; ++pass) {
    int r = (sizes[pass] - 1) / 2;
    for (int y = 0; y < height; ++y) {
      uint8_t* row = data + size_t(y) * stride;
      boxLine(row, tmp.data(), width, 1, r);
      std::copy(tmp.begin(), tmp.begin() + width, row);
    }
  }
  // Vertical passes a column at a time through a contiguous copy (cache friendly enough for
  // shadow-sized areas).
  for (int x = 0; x < width; ++x) {
    for (int y = 0; y < height; ++y) col[y] = data[size_t(y) * stride + x];
    for (int pass = 0; pass < 3; ++pass) {
      int r = (sizes[pass] - 1) / 2;
      boxLine(col.data(), tmp.data(), height, 1, r);
      std::copy(tmp.begin(), tmp.begin() + height, col.begin());
    }
    for (int y = 0; y < height; ++y) data[size_t(y) * stride + x] = col[y];
  }
}

}  // namespace kit
