#include "kit/graphics/BilinearScale.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "kit/graphics/CpuFeatures.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/SourceOver.h"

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

// A picture kept as runs to be drawn over the rows of the part [x0, x1) x [y0, y1) of the
// output as they are written: its pixel (x, y) lands on (x + overX, y + overY), within `area`
// only (rectangles of the output, x0 y0 x1 y1, apart from each other).
struct RunsBeneath {
  const PictureRuns& over;
  int overX, overY;
  std::vector<std::array<int, 4>> area;  // by top edge
  int x0, x1;
  size_t passed = 0;  // rectangles above the rows asked for so far (rows come in order)
  RunsBeneath(const PictureRuns& o, int ox, int oy, std::vector<std::array<int, 4>> a, int left, int right)
      : over(o), overX(ox), overY(oy), area(std::move(a)), x0(left), x1(right) {
    std::stable_sort(area.begin(), area.end(), [](const auto& p, const auto& q) { return p[1] < q[1]; });
  }
  // The columns of output row y that the picture is drawn on, relative to x0, in order; false
  // when there are none. Rows are asked for in order.
  bool rangesAt(int y, std::vector<std::pair<int, int>>& out) {
    out.clear();
    if (y < overY || y >= overY + over.height()) return false;
    while (passed < area.size() && area[passed][3] <= y) ++passed;
    const int left = std::max(x0, overX), right = std::min(x1, overX + over.width());
    for (size_t i = passed; i < area.size() && area[i][1] <= y; ++i) {
      const auto& r = area[i];
      if (y >= r[3]) continue;
      const int a = std::max(r[0], left), e = std::min(r[2], right);
      if (a < e) out.emplace_back(a - x0, e - x0);
    }
    if (out.size() > 1) std::sort(out.begin(), out.end());
    return !out.empty();
  }
};

// One source row widened to the output's width: each channel the two pixels' sum weighted
// to kOne (at most 255 * 128, kept whole).
void widenPlain(const uint8_t* row, const ColumnPairs& columns, uint16_t* out) {
  const int* first = columns.first.data();
  const uint32_t* weights = columns.weights.data();
  for (size_t i = 0; i < columns.first.size(); ++i) {
    const uint8_t* a = row + size_t(first[i]) * 4;
    const uint8_t* b = columns.pairs ? a + 4 : a;
    const uint32_t wa = weights[i] & 0xFFFF, wb = weights[i] >> 16;
    for (int c = 0; c < 4; ++c) out[i * 4 + size_t(c)] = uint16_t(a[c] * wa + b[c] * wb);
  }
}

// The same, two columns at a time where the processor allows.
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

// Blown up (every four output columns drawn from four source pixels side by side), a source row
// is widened by one byte shuffle and one multiply-add per half of eight columns' channels. Each
// output row then takes the widened row above it, t, and the difference to the one below, d
// (kept once per pair of source rows): t + d * wb / kOne and a shift, sixteen channels at a time
// in 16 bits, the very values widen() and mix() give. (In 16 bits: d is kept offset by 2^15,
// unsigned, and the offset's share taken off again; the sum wraps on the way and lands in range.)
struct alignas(32) GatherBlock {
  // The two halves of the widened block as the output's bytes come from them when packed:
  // `low` holds columns 0-1 and 4-5, `high` 2-3 and 6-7, each lane drawn from four source
  // pixels. Per half, the source bytes as (first, second) pairs and their weights.
  int8_t low[32], high[32];
  int8_t lowWeights[32], highWeights[32];
  int base[2];  // the lanes' first source pixels: columns 0-3 and 4-7
};

// The blocks of eight output columns, or none when four side by side reach over more than four
// source pixels (a reduction) or the source is narrower than four.
std::vector<GatherBlock> gatherBlocks(const std::vector<Tap>& columns, int from) {
  std::vector<GatherBlock> blocks;
  if (from < 4 || columns.empty()) return blocks;
  const size_t n = columns.size();
  blocks.resize((n + 7) / 8);
  for (size_t b = 0; b < blocks.size(); ++b) {
    GatherBlock& g = blocks[b];
    for (int lane = 0; lane < 2; ++lane) {
      // Columns past the last repeat it (mixed into scratch, never written out).
      Tap t[4];
      for (int j = 0; j < 4; ++j) t[j] = columns[std::min(n - 1, b * 8 + size_t(lane * 4 + j))];
      int base = t[0].first;
      for (const Tap& c : t) base = std::min({base, c.first, c.second});
      base = std::min(base, from - 4);
      g.base[lane] = base;
      for (int j = 0; j < 4; ++j) {
        int first = t[j].first - base, second = t[j].second - base;
        if (first < 0 || first > 3 || second < 0 || second > 3) return {};
        // The multiply-add's weights are signed bytes: all of the weight on the first pixel
        // (kOne) is taken as kOne - 1 on it and 1 on it again.
        int wa = kOne - int(t[j].weight), wb = int(t[j].weight);
        if (wb == 0) second = first, wa = kOne - 1, wb = 1;
        int8_t* mask = j < 2 ? g.low : g.high;
        int8_t* weights = j < 2 ? g.lowWeights : g.highWeights;
        for (int c = 0; c < 4; ++c) {
          const int at = lane * 16 + ((j & 1) * 4 + c) * 2;
          mask[at] = int8_t(first * 4 + c), mask[at + 1] = int8_t(second * 4 + c);
          weights[at] = int8_t(wa), weights[at + 1] = int8_t(wb);
        }
      }
    }
  }
  return blocks;
}

__attribute__((target("avx2"))) inline __m256i loadAligned(const int8_t* p) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
}

// A source row widened, two vectors a block (the halves of GatherBlock).
__attribute__((target("avx2"))) void widenBlocksAvx2(const uint8_t* row, const std::vector<GatherBlock>& blocks,
                                                     __m256i* out) {
  for (const GatherBlock& g : blocks) {
    const __m256i s = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(row + size_t(g.base[1]) * 4),
                                          reinterpret_cast<const __m128i*>(row + size_t(g.base[0]) * 4));
    out[0] = _mm256_maddubs_epi16(_mm256_shuffle_epi8(s, loadAligned(g.low)), loadAligned(g.lowWeights));
    out[1] = _mm256_maddubs_epi16(_mm256_shuffle_epi8(s, loadAligned(g.high)), loadAligned(g.highWeights));
    out += 2;
  }
}

// bottom - top for every value, offset by 2^15.
__attribute__((target("avx2"))) void differenceAvx2(const __m256i* top, const __m256i* bottom, size_t vectors,
                                                    __m256i* out) {
  const __m256i offset = _mm256_set1_epi16(short(0x8000));
  for (size_t i = 0; i < vectors; ++i) out[i] = _mm256_xor_si256(_mm256_sub_epi16(bottom[i], top[i]), offset);
}

// (top * kOne + d * wb) >> 14 for sixteen values: d * wb / kOne through the high half of a
// 16-bit product by wb << 9, less what the offset added (wb << 8).
__attribute__((target("avx2"))) inline __m256i mixHalfAvx2(__m256i top, __m256i difference, __m256i scale,
                                                           __m256i offset) {
  const __m256i sum = _mm256_sub_epi16(_mm256_add_epi16(top, _mm256_mulhi_epu16(difference, scale)), offset);
  return _mm256_srli_epi16(sum, kBits);
}

// One block of eight output pixels.
__attribute__((target("avx2"))) inline __m256i mixBlockDifferenceAvx2(const __m256i* top, const __m256i* difference,
                                                                      __m256i scale, __m256i offset) {
  return _mm256_packus_epi16(mixHalfAvx2(top[0], difference[0], scale, offset),
                             mixHalfAvx2(top[1], difference[1], scale, offset));
}

__attribute__((target("avx2"))) void mixDifferenceAvx2(const __m256i* top, const __m256i* difference,
                                                       size_t columns, uint32_t wb, uint8_t* out) {
  const __m256i scale = _mm256_set1_epi16(short(wb << 9)), offset = _mm256_set1_epi16(short(wb << 8));
  size_t x = 0;
  for (; x + 8 <= columns; x += 8, top += 2, difference += 2)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x * 4), mixBlockDifferenceAvx2(top, difference, scale, offset));
  if (x < columns) {
    alignas(32) uint8_t last[32];
    _mm256_store_si256(reinterpret_cast<__m256i*>(last), mixBlockDifferenceAvx2(top, difference, scale, offset));
    std::memcpy(out + x * 4, last, (columns - x) * 4);
  }
}

// ---- a picture kept as runs drawn over each row as it is mixed ----
//
// Over a stretch of the picture, the row's blocks are mixed and the picture's pixels drawn over
// them while both are in registers, as 16-bit channels (before the mix is packed to bytes), with
// the very arithmetic of sourceOverRow; where the picture is opaque the row is not mixed at all.
// Blocks that a stretch or the row's end cuts are mixed as usual and drawn over by the picture's
// own loop.

// s + d * (255 - alpha) / 255 rounded as the renderer rounds, channel by channel in 16 bits;
// packing to bytes saturates the sum.
__attribute__((target("avx2"))) inline __m256i overHalfAvx2(__m256i d, __m256i s, __m256i inverse) {
  const __m256i half = _mm256_set1_epi16(0x80), divide = _mm256_set1_epi16(0x101);
  const __m256i t = _mm256_mulhi_epu16(_mm256_adds_epu16(_mm256_mullo_epi16(d, inverse), half), divide);
  return _mm256_add_epi16(t, s);
}

struct MixRow {
  const __m256i* top;
  const __m256i* difference;
  __m256i scale, offset;
  size_t columns;
  uint8_t* out;
};

// Block b (of eight columns) written; the row's last, cut one through scratch.
__attribute__((target("avx2"))) inline void storeBlock(const MixRow& m, size_t b, __m256i v) {
  if ((b + 1) * 8 <= m.columns) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(m.out + b * 32), v);
  } else {
    alignas(32) uint8_t last[32];
    _mm256_store_si256(reinterpret_cast<__m256i*>(last), v);
    std::memcpy(m.out + b * 32, last, (m.columns - b * 8) * 4);
  }
}

// Blocks [b0, b1) mixed and written.
__attribute__((target("avx2"))) inline void mixBlocksPlain(const MixRow& m, size_t b0, size_t b1) {
  for (size_t b = b0; b < b1; ++b)
    storeBlock(m, b, mixBlockDifferenceAvx2(m.top + 2 * b, m.difference + 2 * b, m.scale, m.offset));
}

// Blocks [b0, b1) mixed with the runs of picture row `py` drawn over them; `px0` is the
// picture's column over the row's first, a multiple of kRunBlock. The last block may be the
// row's cut one when the picture reaches the row's end. (The picture's pixels are padded past
// the last run: a block read whole there reads nothing outside them.)
__attribute__((target("avx2"))) void mixBlocksOverAvx2(const MixRow& m, size_t b0, size_t b1, const PictureRuns& over,
                                                       int py, long px0) {
  using Run = PictureRuns::Run;
  const __m256i zero = _mm256_setzero_si256(), full = _mm256_set1_epi16(255);
  const __m256i alphas = _mm256_set1_epi32(int(0xFF000000u));
  const __m256i alphaLow = _mm256_setr_epi8(3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1, 3, -1, 3, -1, 3,
                                            -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1);
  const __m256i alphaHigh = _mm256_setr_epi8(11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1, 11, -1, 11,
                                             -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1);
  const uint32_t* pixels = over.pixelData();
  const Run* run = over.rowBegin(py);
  const Run* end = over.rowEnd(py);
  const long columns = long(m.columns);
  size_t b = b0;
  for (; run != end && b < b1; ++run) {
    const long c0 = run->x - px0, c1 = c0 + run->length;  // the run's columns in the row
    if (c1 <= long(b) * 8) continue;
    if (c0 >= long(b1) * 8) break;
    const size_t first = c0 > 0 ? size_t(c0) / 8 : 0;
    if (b < first) mixBlocksPlain(m, b, first), b = first;
    // Its whole blocks, and the row's cut last one when it reaches the row's end.
    const size_t last = std::min(b1, c1 >= columns ? (size_t(columns) + 7) / 8 : size_t(c1) / 8);
    if (run->pixels != PictureRuns::kNoPixels) {
      const uint32_t* s = pixels + run->pixels + (long(b) * 8 - c0);
      for (; b < last; ++b, s += 8) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
        if (_mm256_testc_si256(p, alphas)) {
          storeBlock(m, b, p);
          continue;
        }
        const __m256i* t = m.top + 2 * b;
        const __m256i* d = m.difference + 2 * b;
        const __m256i low = mixHalfAvx2(t[0], d[0], m.scale, m.offset);
        const __m256i high = mixHalfAvx2(t[1], d[1], m.scale, m.offset);
        if (_mm256_testz_si256(p, p)) {
          storeBlock(m, b, _mm256_packus_epi16(low, high));
          continue;
        }
        storeBlock(m, b,
                   _mm256_packus_epi16(
                       overHalfAvx2(low, _mm256_unpacklo_epi8(p, zero), _mm256_sub_epi16(full, _mm256_shuffle_epi8(p, alphaLow))),
                       overHalfAvx2(high, _mm256_unpackhi_epi8(p, zero),
                                    _mm256_sub_epi16(full, _mm256_shuffle_epi8(p, alphaHigh)))));
      }
    } else if ((run->pixel >> 24) == 255) {
      const __m256i p = _mm256_set1_epi32(int(run->pixel));
      for (; b < last; ++b) storeBlock(m, b, p);
    } else {
      const __m256i p = _mm256_unpacklo_epi8(_mm256_set1_epi32(int(run->pixel)), zero);
      const __m256i inverse = _mm256_set1_epi16(short(255 - (run->pixel >> 24)));
      for (; b < last; ++b) {
        const __m256i* t = m.top + 2 * b;
        const __m256i* d = m.difference + 2 * b;
        const __m256i low = mixHalfAvx2(t[0], d[0], m.scale, m.offset);
        const __m256i high = mixHalfAvx2(t[1], d[1], m.scale, m.offset);
        storeBlock(m, b, _mm256_packus_epi16(overHalfAvx2(low, p, inverse), overHalfAvx2(high, p, inverse)));
      }
    }
    if (b < b1 && c1 < long(b + 1) * 8 && c1 > long(b) * 8) {
      // A run ending inside a block before the row's end (the picture's right edge): the rest
      // of it over the mix.
      mixBlocksPlain(m, b, b + 1);
      over.drawRowOver(py, int(px0 + long(b) * 8), int(px0 + c1), reinterpret_cast<uint32_t*>(m.out + b * 32));
      ++b;
    }
  }
  mixBlocksPlain(m, b, b1);
}

// A row mixed with the picture drawn over the column ranges [a, e) of `ranges` (in order, apart).
__attribute__((target("avx2"))) void mixRowOverAvx2(const MixRow& m, const std::vector<std::pair<int, int>>& ranges,
                                                    const PictureRuns& over, int py, long px0) {
  const size_t blocks = (m.columns + 7) / 8, whole = m.columns / 8;
  const bool aligned = px0 % PictureRuns::kRunBlock == 0;
  size_t b = 0;
  auto drawOver = [&](long a, long e) {
    over.drawRowOver(py, int(px0 + a), int(px0 + e), reinterpret_cast<uint32_t*>(m.out + size_t(a) * 4));
  };
  auto plainTo = [&](size_t end) {
    if (b < end) mixBlocksPlain(m, b, end), b = end;
  };
  for (const auto& [a, e] : ranges) {
    if (!aligned) {
      plainTo(size_t(e - 1) / 8 + 1);
      drawOver(a, e);
      continue;
    }
    if (a % 8) {
      // Cut where the range starts.
      plainTo(size_t(a) / 8 + 1);
      drawOver(a, std::min<long>(e, long(a / 8 + 1) * 8));
    }
    plainTo(size_t(a + 7) / 8);
    // Its whole blocks, and the row's cut last one when the range reaches the row's end.
    const size_t last = size_t(e) == m.columns ? blocks : std::min(whole, size_t(e) / 8);
    if (b < last) {
      mixBlocksOverAvx2(m, b, last, over, py, px0);
      b = last;
    }
    if (long(b) * 8 < e) {
      // Cut where it ends.
      plainTo(b + 1);
      drawOver(long(b - 1) * 8, e);
    }
  }
  plainTo(blocks);
}

// scaleBilinear's rows for a blow-up, the gather blocks made.
__attribute__((target("avx2"))) void scaleBlocksAvx2(const PixelBuffer& src, const std::vector<GatherBlock>& blocks,
                                                     size_t columns, const std::vector<Tap>& rows, int y0, int y1,
                                                     uint8_t* out, int stride,
                                                     const std::function<void(int y, uint8_t* row)>& rowDone,
                                                     RunsBeneath* beneath) {
  const size_t vectors = blocks.size() * 2;
  // Two widened rows and the difference of a pair, aligned.
  std::vector<uint8_t> scratch(vectors * 3 * sizeof(__m256i) + 32);
  __m256i* const base = reinterpret_cast<__m256i*>((reinterpret_cast<uintptr_t>(scratch.data()) + 31) & ~uintptr_t(31));
  __m256i* const widened[2] = {base, base + vectors};
  __m256i* const difference = base + 2 * vectors;
  int widenedRow[2] = {-1, -1};
  int pairTop = -1, pairBottom = -1;
  const __m256i* top = nullptr;
  std::vector<std::pair<int, int>> ranges;
  auto widenedOf = [&](int r, int keep) -> const __m256i* {
    for (int i = 0; i < 2; ++i)
      if (widenedRow[i] == r) return widened[i];
    const int slot = widenedRow[0] == keep ? 1 : 0;
    widenBlocksAvx2(src.bytes.data() + size_t(r) * size_t(src.stride), blocks, widened[slot]);
    widenedRow[slot] = r;
    return widened[slot];
  };
  for (int y = y0; y < y1; ++y) {
    const Tap& t = rows[size_t(y)];
    if (t.first != pairTop || t.second != pairBottom) {
      top = widenedOf(t.first, t.second);
      differenceAvx2(top, widenedOf(t.second, t.first), vectors, difference);
      pairTop = t.first, pairBottom = t.second;
    }
    uint8_t* row = out + size_t(y - y0) * size_t(stride);
    if (beneath && beneath->rangesAt(y, ranges)) {
      const MixRow m{top, difference, _mm256_set1_epi16(short(t.weight << 9)), _mm256_set1_epi16(short(t.weight << 8)),
                     columns, row};
      mixRowOverAvx2(m, ranges, beneath->over, y - beneath->overY, beneath->x0 - beneath->overX);
    } else {
      mixDifferenceAvx2(top, difference, columns, t.weight, row);
    }
    if (rowDone) rowDone(y, row);
  }
}
#endif

}  // namespace

void scaleBilinear(const PixelBuffer& src, PixelBuffer& dst) {
  scaleBilinear(src, dst.width, dst.height, 0, 0, dst.width, dst.height, dst.bytes.data(), dst.stride);
}

namespace {

// `fast`: the vector loops the processor has; else the plain ones (the reference).
void scaleRows(const PixelBuffer& src, int width, int height, int x0, int y0, int x1, int y1, uint8_t* out, int stride,
               const std::function<void(int y, uint8_t* row)>& rowDone, bool fast,
               RunsBeneath* beneath = nullptr) {
  x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, width), y1 = std::min(y1, height);
  if (src.width <= 0 || src.height <= 0 || x1 <= x0 || y1 <= y0) return;
  [[maybe_unused]] const bool avx2 = fast && cpuHasAvx2();
  std::vector<Tap> columns = taps(src.width, width);
  const std::vector<Tap> rows = taps(src.height, height);
  columns.erase(columns.begin() + x1, columns.end());
  columns.erase(columns.begin(), columns.begin() + x0);
#if defined(__SSE2__)
  if (avx2) {
    const std::vector<GatherBlock> blocks = gatherBlocks(columns, src.width);
    if (!blocks.empty())
      return scaleBlocksAvx2(src, blocks, columns.size(), rows, y0, y1, out, stride, rowDone, beneath);
  }
#endif
  const ColumnPairs pairs = columnPairs(columns, src.width);
  const size_t values = columns.size() * 4;
  std::vector<uint16_t> top(values), bottom(values);
  std::vector<std::pair<int, int>> ranges;
  auto widenRow = [&](const uint8_t* row, uint16_t* out) {
#if defined(__SSE2__)
    if (avx2 && pairs.pairs) return widenAvx2(row, pairs, out);
    if (fast) return widen(row, pairs, out);
#endif
    widenPlain(row, pairs, out);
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
    else if (fast) mixSse2(top.data(), bottom.data(), t.weight, row, values);
    else mixScalar(top.data(), bottom.data(), t.weight, row, values);
#else
    mixScalar(top.data(), bottom.data(), t.weight, row, values);
#endif
    if (beneath && beneath->rangesAt(y, ranges)) {
      for (const auto& [a, e] : ranges)
        beneath->over.drawRowOver(y - beneath->overY, x0 + a - beneath->overX, x0 + e - beneath->overX,
                                  reinterpret_cast<uint32_t*>(row + size_t(a) * 4));
    }
    if (rowDone) rowDone(y, row);
  }
}

}  // namespace

void scaleBilinear(const PixelBuffer& src, int width, int height, int x0, int y0, int x1, int y1, uint8_t* out,
                   int stride, const std::function<void(int y, uint8_t* row)>& rowDone) {
  scaleRows(src, width, height, x0, y0, x1, y1, out, stride, rowDone, true);
}

void scaleBilinear(const PixelBuffer& src, int width, int height, int x0, int y0, int x1, int y1, uint8_t* out,
                   int stride, const PictureRuns& over, int overX, int overY,
                   const std::vector<std::array<int, 4>>& area) {
  RunsBeneath beneath(over, overX, overY, area, std::max(x0, 0), std::min(x1, width));
  scaleRows(src, width, height, x0, y0, x1, y1, out, stride, nullptr, true, &beneath);
}

void scaleBilinearPlain(const PixelBuffer& src, int width, int height, int x0, int y0, int x1, int y1, uint8_t* out,
                        int stride) {
  scaleRows(src, width, height, x0, y0, x1, y1, out, stride, nullptr, false);
}

}  // namespace kit
