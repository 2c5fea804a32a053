#include "kit/graphics/BilinearScale.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "kit/graphics/Image.h"

#if defined(__SSE2__)
#include <emmintrin.h>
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

// One source row widened to the output's width: each channel the two pixels' sum weighted
// to kOne (at most 255 * 128, kept whole).
void widen(const uint8_t* row, const std::vector<Tap>& columns, uint16_t* out) {
  const size_t n = columns.size();
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i < n; ++i) {
    const Tap& t = columns[i];
    uint32_t a, b;
    __builtin_memcpy(&a, row + size_t(t.first) * 4, 4);
    __builtin_memcpy(&b, row + size_t(t.second) * 4, 4);
    // a0 b0 a1 b1 ... as 16-bit, times (wa, wb) pairs: four exact sums.
    const __m128i ab = _mm_unpacklo_epi8(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(a)), _mm_cvtsi32_si128(int(b))), zero);
    const int wb = int(t.weight), wa = kOne - wb;
    const __m128i w = _mm_set1_epi32((wb << 16) | wa);
    const __m128i sums = _mm_madd_epi16(ab, w);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i * 4), _mm_packs_epi32(sums, sums));
  }
#endif
  for (; i < n; ++i) {
    const Tap& t = columns[i];
    const uint8_t* a = row + size_t(t.first) * 4;
    const uint8_t* b = row + size_t(t.second) * 4;
    const uint32_t wb = t.weight, wa = kOne - wb;
    for (int c = 0; c < 4; ++c) out[i * 4 + size_t(c)] = uint16_t(a[c] * wa + b[c] * wb);
  }
}

// An output row from the two widened rows around it: (a * (kOne - wb) + b * wb) >> 14.
void mix(const uint16_t* a, const uint16_t* b, uint32_t wb, uint8_t* out, size_t values) {
  const uint32_t wa = kOne - wb;
  size_t i = 0;
#if defined(__SSE2__)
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
#endif
  for (; i < values; ++i) out[i] = uint8_t((a[i] * wa + b[i] * wb) >> (2 * kBits));
}

}  // namespace

void scaleBilinear(const PixelBuffer& src, PixelBuffer& dst) {
  scaleBilinear(src, dst.width, dst.height, 0, 0, dst.width, dst.height, dst.bytes.data(), dst.stride);
}

void scaleBilinear(const PixelBuffer& src, int width, int height, int x0, int y0, int x1, int y1, uint8_t* out,
                   int stride) {
  x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, width), y1 = std::min(y1, height);
  if (src.width <= 0 || src.height <= 0 || x1 <= x0 || y1 <= y0) return;
  std::vector<Tap> columns = taps(src.width, width);
  const std::vector<Tap> rows = taps(src.height, height);
  columns.erase(columns.begin() + x1, columns.end());
  columns.erase(columns.begin(), columns.begin() + x0);
  const size_t values = columns.size() * 4;
  std::vector<uint16_t> top(values), bottom(values);
  int topRow = -1, bottomRow = -1;
  for (int y = y0; y < y1; ++y) {
    const Tap& t = rows[size_t(y)];
    if (t.first != topRow) {
      if (t.first == bottomRow) {
        std::swap(top, bottom);
        std::swap(topRow, bottomRow);
      } else {
        widen(src.bytes.data() + size_t(t.first) * size_t(src.stride), columns, top.data());
        topRow = t.first;
      }
    }
    if (t.second != bottomRow) {
      widen(src.bytes.data() + size_t(t.second) * size_t(src.stride), columns, bottom.data());
      bottomRow = t.second;
    }
    mix(top.data(), bottom.data(), t.weight, out + size_t(y - y0) * size_t(stride), values);
  }
}

}  // namespace kit
