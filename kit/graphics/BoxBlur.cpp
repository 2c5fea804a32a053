#include "kit/graphics/BoxBlur.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "kit/graphics/Image.h"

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
// Built for AVX2 as well as the baseline, the better picked at run time.
[[gnu::target_clones("avx2", "default")]]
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
[[gnu::target_clones("avx2", "default")]]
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

double boundedBlurSigma(double sigma) { return sigma > 0 ? std::min(sigma, kMaxBlurSigma) : 0.0; }

int boxBlurMargin(double sigma) {
  sigma = boundedBlurSigma(sigma);
  return sigma > 0 ? int(std::ceil(3 * sigma)) + 1 : 0;
}

int boxBlurReach(double sigma) {
  sigma = boundedBlurSigma(sigma);
  if (!(sigma > 0.2)) return 0;
  int sizes[3];
  boxesForGauss(sigma, 3, sizes);
  return (sizes[0] - 1) / 2 + (sizes[1] - 1) / 2 + (sizes[2] - 1) / 2;
}

void boxBlurRowsA8(const uint8_t* src, uint8_t* dst, int width, int stride, int y0, int y1, double sigma) {
  if (width <= 0 || y1 <= y0) return;
  sigma = boundedBlurSigma(sigma);
  const bool blur = sigma > 0.2;
  int sizes[3] = {1, 1, 1};
  if (blur) boxesForGauss(sigma, 3, sizes);
  std::vector<uint32_t> prefix(size_t(width) + 1);
  for (int y = y0; y < y1; ++y) {
    uint8_t* row = dst + size_t(y) * size_t(stride);
    const uint8_t* in = src + size_t(y) * size_t(stride);
    // A clear row stays clear (the margins around a shadow's shape).
    if (in[0] == 0 && std::memcmp(in, in + 1, size_t(width) - 1) == 0) {
      std::memset(row, 0, size_t(width));
      continue;
    }
    if (src != dst) std::memcpy(row, in, size_t(width));
    for (int pass = 0; pass < 3 && blur; ++pass) {
      const int r = (sizes[pass] - 1) / 2;
      if (r > 0) horizontalPass(row, width, r, Mean(2 * r + 1), prefix.data());
    }
  }
}

void boxBlurColumnsA8(const uint8_t* src, uint8_t* dst, int width, int height, int stride, int y0, int y1,
                      double sigma) {
  y0 = std::max(y0, 0);
  y1 = std::min(y1, height);
  if (width <= 0 || y1 <= y0) return;
  sigma = boundedBlurSigma(sigma);
  const size_t rowBytes = size_t(width);
  if (!(sigma > 0.2)) {
    for (int y = y0; y < y1; ++y) std::memcpy(dst + size_t(y) * stride, src + size_t(y) * stride, rowBytes);
    return;
  }
  int sizes[3];
  boxesForGauss(sigma, 3, sizes);
  // The passes run over the rows the result needs, plus the reach on either side: rows near a
  // window edge that is not the image's own edge come out wrong, and are not kept.
  const int reach = boxBlurReach(sigma);
  const int a = std::max(0, y0 - reach), b = std::min(height, y1 + reach), n = b - a;
  // Only the columns that hold anything in these rows need the passes; the rest stay clear.
  int left = width, right = 0;
  for (int y = a; y < b; ++y) {
    const uint8_t* row = src + size_t(y) * stride;
    int x0 = 0, x1 = width;
    while (x0 < std::min(left, x1) && row[x0] == 0) ++x0;
    while (x1 > std::max(right, x0) && row[x1 - 1] == 0) --x1;
    if (x1 > x0) left = std::min(left, x0), right = std::max(right, x1);
  }
  const int cols = std::max(0, right - left);
  // Not cleared first: the rows are copied into one, and every pass writes all of the other.
  std::vector<uint8_t, UninitializedAllocator<uint8_t>> one(size_t(cols) * size_t(n)), two(size_t(cols) * size_t(n));
  for (int y = a; y < b && cols > 0; ++y)
    std::memcpy(&one[size_t(y - a) * cols], src + size_t(y) * stride + left, size_t(cols));
  // (src may be dst: the rows are taken before they are cleared.)
  for (int y = y0; y < y1; ++y) std::memset(dst + size_t(y) * stride, 0, rowBytes);
  if (cols == 0) return;
  std::vector<uint32_t> sums(static_cast<size_t>(cols), 0);
  uint8_t* from = one.data();
  uint8_t* to = two.data();
  for (int pass = 0; pass < 3; ++pass) {
    const int r = (sizes[pass] - 1) / 2;
    if (r <= 0) continue;
    verticalPass(from, to, cols, n, size_t(cols), r, Mean(2 * r + 1), sums.data());
    std::swap(from, to);
  }
  for (int y = y0; y < y1; ++y)
    std::memcpy(dst + size_t(y) * stride + left, from + size_t(y - a) * cols, size_t(cols));
}

void boxBlurA8(uint8_t* data, int width, int height, int stride, double sigma) {
  sigma = boundedBlurSigma(sigma);
  if (!(sigma > 0.2) || width <= 0 || height <= 0) return;
  boxBlurRowsA8(data, data, width, stride, 0, height, sigma);
  boxBlurColumnsA8(data, data, width, height, stride, 0, height, sigma);
}

}  // namespace kit
