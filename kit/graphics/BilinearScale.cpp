#include "kit/graphics/BilinearScale.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "kit/graphics/CpuFeatures.h"
#include "kit/graphics/Image.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace kit {

namespace {

constexpr int kBits = 7;
constexpr int kOne = 1 << kBits;

// For each output position along one axis: the two source pixels around its centre and the
// weight of the second, in 16.16 fixed point stepped as the renderer steps it.
struct Tap {
  int first, second;
  uint32_t weight;  // 0..kOne-1, of `second`
};

std::vector<Tap> taps(int from, int to) {
  std::vector<Tap> out(size_t(std::max(0, to)));
  if (from <= 0 || to <= 0) return out;
  // As the renderer steps: the scale in 16.16 (rounded to even), applied to the first
  // centre (rounded), less half a pixel.
  const int64_t step = std::llrint(1.0 / (double(to) / from) * 65536.0);
  int64_t pos = ((step * 0x8000 + 0x8000) >> 16) - 0x8000;
  for (int i = 0; i < to; ++i, pos += step) {
    const int64_t whole = pos >> 16;  // floor, also below zero
    const uint32_t weight = uint32_t((pos >> (16 - kBits)) & (kOne - 1));
    const int a = int(std::clamp<int64_t>(whole, 0, from - 1));
    const int b = int(std::clamp<int64_t>(whole + 1, 0, from - 1));
    out[size_t(i)] = Tap{a, b, weight};
  }
  return out;
}

// The output columns as pairs of neighbouring source pixels (first, first + 1) and their
// weights, (second's << 16) | first's as the multiply-add takes them. A column on a repeated edge
// pixel takes the pair beside it with all the weight on that pixel: the same sums, and every
// pair is two pixels side by side, read in one load.
struct ColumnPairs {
  std::vector<int> first;
  std::vector<uint32_t> weights;
  bool pairs = true;  // false for a source one pixel wide (no neighbour to pair with)
};

ColumnPairs columnPairs(const std::vector<Tap>& columns, int from) {
  ColumnPairs c;
  c.pairs = from >= 2;
  c.first.reserve(columns.size());
  c.weights.reserve(columns.size());
  for (const Tap& t : columns) {
    int first = t.first;
    uint32_t wb = t.weight;
    if (t.first == t.second) {
      if (!c.pairs || t.first == 0) wb = 0;           // all on the first pixel
      else first = t.first - 1, wb = kOne;            // all on the second
    }
    c.first.push_back(first);
    c.weights.push_back((wb << 16) | (kOne - wb));
  }
  return c;
}

// One source row widened to the output's width: each channel the two pixels' sum weighted
// to kOne (at most 255 * 128, kept whole).
void widen(const uint8_t* row, const ColumnPairs& columns, uint16_t* out) {
  const size_t n = columns.first.size();
  const int* first = columns.first.data();
  const uint32_t* weights = columns.weights.data();
  size_t i = 0;
#if defined(__SSE2__)
  if (columns.pairs) {
    const __m128i zero = _mm_setzero_si128();
    // The pair's eight channels, a0 a1 a2 a3 b0 b1 b2 b3, as a0 b0 a1 b1 ... times (wa, wb).
    auto sums = [&](size_t k) {
      const __m128i ab = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + size_t(first[k]) * 4)), zero);
      const __m128i pairs = _mm_unpacklo_epi16(ab, _mm_shuffle_epi32(ab, 0x4E));
      return _mm_madd_epi16(pairs, _mm_set1_epi32(int(weights[k])));
    };
    for (; i + 2 <= n; i += 2)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * 4), _mm_packs_epi32(sums(i), sums(i + 1)));
  }
#endif
  for (; i < n; ++i) {
    const uint8_t* a = row + size_t(first[i]) * 4;
    const uint8_t* b = columns.pairs ? a + 4 : a;
    const uint32_t wa = weights[i] & 0xFFFF, wb = weights[i] >> 16;
    for (int c = 0; c < 4; ++c) out[i * 4 + size_t(c)] = uint16_t(a[c] * wa + b[c] * wb);
  }
}

// An output row from the two widened rows around it: (a * (kOne - wb) + b * wb) >> 14.
inline void mixScalar(const uint16_t* a, const uint16_t* b, uint32_t wb, uint8_t* out, size_t values) {
  const uint32_t wa = kOne - wb;
  for (size_t i = 0; i < values; ++i) out[i] = uint8_t((a[i] * wa + b[i] * wb) >> (2 * kBits));
}

#if defined(__SSE2__)
// Inlined into the wider code's tail too, encoded as it is there (plain SSE instructions right
// after AVX ones stall on the register's upper half).
__attribute__((always_inline)) inline void mixSse2(const uint16_t* a, const uint16_t* b, uint32_t wb, uint8_t* out, size_t values) {
  const uint32_t wa = kOne - wb;
  size_t i = 0;
  const __m128i w = _mm_set1_epi32(int((wb << 16) | wa));
  for (; i + 16 <= values; i += 16) {
    const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i + 8));
    const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i + 8));
    const __m128i r0 = _mm_srli_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a0, b0), w), 2 * kBits);
    const __m128i r1 = _mm_srli_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a0, b0), w), 2 * kBits);
    const __m128i r2 = _mm_srli_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a1, b1), w), 2 * kBits);
    const __m128i r3 = _mm_srli_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a1, b1), w), 2 * kBits);
    const __m128i lo = _mm_packs_epi32(r0, r1), hi = _mm_packs_epi32(r2, r3);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
  }
  mixScalar(a + i, b + i, wb, out + i, values - i);
}

// The same, eight pixels at a time. (Lambdas do not take a function's target: helpers are
// functions of their own.)
__attribute__((target("avx2"))) inline void mixBlockAvx2(const uint16_t* a, const uint16_t* b, __m256i w,
                                                         uint8_t* out) {
  const __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a));
  const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b));
  const __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 16));
  const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 16));
  const __m256i r0 = _mm256_srli_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(a0, b0), w), 2 * kBits);
  const __m256i r1 = _mm256_srli_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(a0, b0), w), 2 * kBits);
  const __m256i r2 = _mm256_srli_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(a1, b1), w), 2 * kBits);
  const __m256i r3 = _mm256_srli_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(a1, b1), w), 2 * kBits);
  // Packing works within each half of the register: the quarters come out as 0 2 1 3.
  const __m256i packed = _mm256_packus_epi16(_mm256_packs_epi32(r0, r1), _mm256_packs_epi32(r2, r3));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute4x64_epi64(packed, 0xD8));
}

__attribute__((target("avx2"))) void mixAvx2(const uint16_t* a, const uint16_t* b, uint32_t wb, uint8_t* out,
                                             size_t values) {
  if (values < 32) return mixSse2(a, b, wb, out, values);
  const __m256i w = _mm256_set1_epi32(int((wb << 16) | (kOne - wb)));
  size_t i = 0;
  for (; i + 32 <= values; i += 32) mixBlockAvx2(a + i, b + i, w, out + i);
  // The last values again with the block that ends on them: the same bytes, written twice.
  if (i < values) mixBlockAvx2(a + values - 32, b + values - 32, w, out + values - 32);
}

// Two output pixels of widenAvx2: pixel k in the low half, k + 1 in the high one.
__attribute__((target("avx2"))) inline __m256i widenTwoAvx2(const uint8_t* row, const int* first,
                                                             const uint32_t* weights, size_t k) {
  const __m256i spread = _mm256_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1, 0, -1, 4, -1, 1, -1,
                                          5, -1, 2, -1, 6, -1, 3, -1, 7, -1);
  const __m128i p0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + size_t(first[k]) * 4));
  const __m128i p1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + size_t(first[k + 1]) * 4));
  const __m256i ab = _mm256_inserti128_si256(_mm256_castsi128_si256(p0), p1, 1);
  const __m256i w =
      _mm256_inserti128_si256(_mm256_set1_epi32(int(weights[k])), _mm_set1_epi32(int(weights[k + 1])), 1);
  return _mm256_madd_epi16(_mm256_shuffle_epi8(ab, spread), w);
}

// widen() four pixels at a time: each pair read in one load and spread to a0 b0 a1 b1 ... in
// one shuffle.
__attribute__((target("avx2"))) void widenAvx2(const uint8_t* row, const ColumnPairs& columns, uint16_t* out) {
  const size_t n = columns.first.size();
  const int* first = columns.first.data();
  const uint32_t* weights = columns.weights.data();
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    // Pixels i, i + 2 in the low half and i + 1, i + 3 in the high one, put in order.
    const __m256i packed =
        _mm256_packs_epi32(widenTwoAvx2(row, first, weights, i), widenTwoAvx2(row, first, weights, i + 2));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i * 4), _mm256_permute4x64_epi64(packed, 0xD8));
  }
  for (; i < n; ++i) {
    const uint8_t* a = row + size_t(first[i]) * 4;
    const uint32_t wa = weights[i] & 0xFFFF, wb = weights[i] >> 16;
    for (int c = 0; c < 4; ++c) out[i * 4 + size_t(c)] = uint16_t(a[c] * wa + a[4 + c] * wb);
  }
}
#endif

}  // namespace

void scaleBilinear(const PixelBuffer& src, PixelBuffer& dst) {
  scaleBilinear(src, dst.width, dst.height, 0, 0, dst.width, dst.height, dst.bytes.data(), dst.stride);
}

void scaleBilinear(const PixelBuffer& src, int width, int height, int x0, int y0, int x1, int y1, uint8_t* out,
                   int stride, const std::function<void(int y, uint8_t* row)>& rowDone) {
  x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, width), y1 = std::min(y1, height);
  if (src.width <= 0 || src.height <= 0 || x1 <= x0 || y1 <= y0) return;
  [[maybe_unused]] const bool avx2 = cpuHasAvx2();
  std::vector<Tap> columns = taps(src.width, width);
  const std::vector<Tap> rows = taps(src.height, height);
  columns.erase(columns.begin() + x1, columns.end());
  columns.erase(columns.begin(), columns.begin() + x0);
  const ColumnPairs pairs = columnPairs(columns, src.width);
  const size_t values = columns.size() * 4;
  std::vector<uint16_t> top(values), bottom(values);
  auto widenRow = [&](const uint8_t* row, uint16_t* out) {
#if defined(__SSE2__)
    if (avx2 && pairs.pairs) return widenAvx2(row, pairs, out);
#endif
    widen(row, pairs, out);
  };
  int topRow = -1, bottomRow = -1;
  for (int y = y0; y < y1; ++y) {
    const Tap& t = rows[size_t(y)];
    if (t.first != topRow) {
      if (t.first == bottomRow) {
        std::swap(top, bottom);
        std::swap(topRow, bottomRow);
      } else {
        widenRow(src.bytes.data() + size_t(t.first) * size_t(src.stride), top.data());
        topRow = t.first;
      }
    }
    if (t.second != bottomRow) {
      widenRow(src.bytes.data() + size_t(t.second) * size_t(src.stride), bottom.data());
      bottomRow = t.second;
    }
    uint8_t* row = out + size_t(y - y0) * size_t(stride);
#if defined(__SSE2__)
    if (avx2) mixAvx2(top.data(), bottom.data(), t.weight, row, values);
    else mixSse2(top.data(), bottom.data(), t.weight, row, values);
#else
    mixScalar(top.data(), bottom.data(), t.weight, row, values);
#endif
    if (rowDone) rowDone(y, row);
  }
}

}  // namespace kit
