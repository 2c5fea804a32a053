/*
 * Turns raw PNG rows into filtered ones and measures how well each of the five filter types would
 * do on a row. The adaptive encoder path first asks filterCosts for five sums, picks the smallest,
 * then has filterRow write that type byte and the filtered bytes. With SSE2 both work sixteen
 * bytes at a time, leaving the first pixel and the tail to plain loops, so the vector arithmetic
 * must agree with the plain arithmetic byte for byte. No state is kept between calls.
 */
#include "kit/graphics/PngFilters.h"

#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kit::png {

namespace {

// Ties go to a, then b, in the order the decoder's paeth uses; another order would corrupt the
// decoded row. With a = 10, b = 20, c = 15, p is 15, the distances are 5, 5 and 0, and c wins.
inline uint8_t paethPredictor(int a, int b, int c) {
  int p = a + b - c;
  int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return uint8_t(a);
  if (pb <= pc) return uint8_t(b);
  return uint8_t(c);
}

// The difference is wrapped to a byte and read as signed: -3 becomes 253 and costs 3, and 128
// costs 128.
inline uint32_t magnitude(int v) { return uint32_t(uint8_t(v) < 128 ? uint8_t(v) : 256 - uint8_t(v)); }

// The costs of bytes [from, to) added to c.
void addCostsPlain(const uint8_t* cur, const uint8_t* prev, size_t from, size_t to, int bpp, uint64_t c[5]) {
  for (size_t i = from; i < to; ++i) {
    const int x = cur[i], up = prev[i];
    const int left = i >= size_t(bpp) ? cur[i - bpp] : 0, ul = i >= size_t(bpp) ? prev[i - bpp] : 0;
    c[0] += magnitude(x);
    c[1] += magnitude(x - left);
    c[2] += magnitude(x - up);
    c[3] += magnitude(x - ((left + up) >> 1));
    c[4] += magnitude(x - paethPredictor(left, up, ul));
  }
}

// Bytes [from, to) of a row filtered with `type` into o (o[i] for byte i).
void filterPlain(int type, const uint8_t* cur, const uint8_t* prev, size_t from, size_t to, int bpp, uint8_t* o) {
  for (size_t i = from; i < to; ++i) {
    // A null prev counts as a row of zeros here, whereas addCostsPlain reads prev unconditionally
    // and needs a real row.
    const int left = i >= size_t(bpp) ? cur[i - bpp] : 0, up = prev ? prev[i] : 0;
    const int ul = (prev && i >= size_t(bpp)) ? prev[i - bpp] : 0;
    switch (type) {
      case 1: o[i] = uint8_t(cur[i] - left); break;
      case 2: o[i] = uint8_t(cur[i] - up); break;
      case 3: o[i] = uint8_t(cur[i] - ((left + up) >> 1)); break;
      // Type 0 would land here as Paeth too, so callers handle it beforehand.
      default: o[i] = uint8_t(cur[i] - paethPredictor(left, up, ul)); break;
    }
  }
}

#if defined(__SSE2__)

// |v| of bytes taken as signed differences.
inline __m128i magnitudes(__m128i v) { return _mm_min_epu8(v, _mm_sub_epi8(_mm_setzero_si128(), v)); }
// Gives two 64-bit lanes, each the sum of eight magnitudes.
inline __m128i sumOf(__m128i v) { return _mm_sad_epu8(magnitudes(v), _mm_setzero_si128()); }

// floor((a + b) / 2) of bytes.
inline __m128i averageDown(__m128i a, __m128i b) {
  // The SSE2 average rounds up, so one is taken off where the low bits differ: 3 and 4 average to
  // 4, corrected to 3.
  return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

inline __m128i abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

// The Paeth predictor of sixteen bytes: a left, b up, c up-left.
inline __m128i paeth16(__m128i a, __m128i b, __m128i c) {
  const __m128i zero = _mm_setzero_si128();
  __m128i useA[2], useB[2];
  for (int half = 0; half < 2; ++half) {
    const __m128i a16 = half ? _mm_unpackhi_epi8(a, zero) : _mm_unpacklo_epi8(a, zero);
    const __m128i b16 = half ? _mm_unpackhi_epi8(b, zero) : _mm_unpacklo_epi8(b, zero);
    const __m128i c16 = half ? _mm_unpackhi_epi8(c, zero) : _mm_unpacklo_epi8(c, zero);
    // With p = a + b - c, p - a is b - c and p - b is a - c, and their sum is p - c. These reach
    // ±510, hence the 16-bit lanes.
    const __m128i d1 = _mm_sub_epi16(b16, c16), d2 = _mm_sub_epi16(a16, c16);
    const __m128i pa = abs16(d1), pb = abs16(d2), pc = abs16(_mm_add_epi16(d1, d2));
    // a when pa <= pb and pa <= pc; else b when pb <= pc; else c.
    const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    useA[half] = _mm_xor_si128(notA, _mm_set1_epi16(-1));
    useB[half] = _mm_andnot_si128(_mm_cmpgt_epi16(pb, pc), notA);
  }
  // Signed saturation narrows each 0 or -1 lane to a 0 or -1 byte, keeping the masks whole.
  const __m128i ma = _mm_packs_epi16(useA[0], useA[1]), mb = _mm_packs_epi16(useB[0], useB[1]);
  const __m128i mc = _mm_xor_si128(_mm_or_si128(ma, mb), _mm_set1_epi8(-1));
  return _mm_or_si128(_mm_or_si128(_mm_and_si128(ma, a), _mm_and_si128(mb, b)), _mm_and_si128(mc, c));
}

inline __m128i load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

#endif

}  // namespace

void filterRowPlain(int type, const uint8_t* cur, const uint8_t* prev, size_t n, int bpp, uint8_t* out) {
  out[0] = uint8_t(type);
  // Up without a row above subtracts nothing, so the bytes are copied, though the type byte stays
  // 2.
  if (type == 0 || (type == 2 && !prev)) {
    std::memcpy(out + 1, cur, n);
    return;
  }
  filterPlain(type, cur, prev, 0, n, bpp, out + 1);
}

void filterRow(int type, const uint8_t* cur, const uint8_t* prev, size_t n, int bpp, uint8_t* out) {
#if defined(__SSE2__)
  // The vector loop reads prev directly and needs a full vector after the first pixel.
  if (type == 0 || !prev || n < size_t(bpp) + 16) return filterRowPlain(type, cur, prev, n, bpp, out);
  out[0] = uint8_t(type);
  uint8_t* o = out + 1;
  // The first pixel has nothing on its left.
  filterPlain(type, cur, prev, 0, size_t(bpp), bpp, o);
  // Starting one pixel in keeps the loads at i - bpp inside the row. For n = 40 and bpp = 4,
  // vectors cover bytes 4 to 35 and the plain call below the last four.
  size_t i = size_t(bpp);
  for (; i + 16 <= n; i += 16) {
    const __m128i x = load(cur + i), b = load(prev + i);
    __m128i predicted;
    switch (type) {
      // Left neighbours come from the unfiltered row, so sixteen can be predicted at once.
      case 1: predicted = load(cur + i - bpp); break;
      case 2: predicted = b; break;
      case 3: predicted = averageDown(load(cur + i - bpp), b); break;
      default: predicted = paeth16(load(cur + i - bpp), b, load(prev + i - bpp)); break;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), _mm_sub_epi8(x, predicted));
  }
  filterPlain(type, cur, prev, i, n, bpp, o);
#else
  filterRowPlain(type, cur, prev, n, bpp, out);
#endif
}

std::array<uint64_t, 5> filterCostsPlain(const uint8_t* cur, const uint8_t* prev, size_t n, int bpp) {
  uint64_t c[5] = {};
  addCostsPlain(cur, prev, 0, n, bpp, c);
  return {c[0], c[1], c[2], c[3], c[4]};
}

std::array<uint64_t, 5> filterCosts(const uint8_t* cur, const uint8_t* prev, size_t n, int bpp) {
#if defined(__SSE2__)
  if (n < size_t(bpp) + 16) return filterCostsPlain(cur, prev, n, bpp);
  uint64_t c[5] = {};
  addCostsPlain(cur, prev, 0, size_t(bpp), bpp, c);
  __m128i s0 = _mm_setzero_si128(), s1 = s0, s2 = s0, s3 = s0, s4 = s0;
  size_t i = size_t(bpp);
  for (; i + 16 <= n; i += 16) {
    const __m128i x = load(cur + i), a = load(cur + i - bpp), b = load(prev + i), ul = load(prev + i - bpp);
    s0 = _mm_add_epi64(s0, sumOf(x));
    s1 = _mm_add_epi64(s1, sumOf(_mm_sub_epi8(x, a)));
    s2 = _mm_add_epi64(s2, sumOf(_mm_sub_epi8(x, b)));
    s3 = _mm_add_epi64(s3, sumOf(_mm_sub_epi8(x, averageDown(a, b))));
    s4 = _mm_add_epi64(s4, sumOf(_mm_sub_epi8(x, paeth16(a, b, ul))));
  }
  addCostsPlain(cur, prev, i, n, bpp, c);
  const __m128i sums[5] = {s0, s1, s2, s3, s4};
  for (int t = 0; t < 5; ++t) {
    alignas(16) uint64_t lanes[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sums[t]);
    // Adds both lanes to what the plain loops counted for the first pixel and the tail.
    c[t] += lanes[0] + lanes[1];
  }
  return {c[0], c[1], c[2], c[3], c[4]};
#else
  return filterCostsPlain(cur, prev, n, bpp);
#endif
}

}  // namespace kit::png
