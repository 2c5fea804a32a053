#include "kit/graphics/SourceOver.h"

#include <algorithm>

#include "kit/graphics/CpuFeatures.h"
#include "kit/graphics/Image.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QM_SOURCE_OVER_X86 1
#endif

namespace kit {

namespace {

uint32_t overPixel(uint32_t s, uint32_t d) {
  const uint32_t inverse = 255 - (s >> 24);
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    uint32_t t = ((d >> shift) & 255) * inverse + 0x80;
    t = ((t >> 8) + t) >> 8;
    t += (s >> shift) & 255;
    out |= (t > 255 ? 255 : t) << shift;
  }
  return out;
}

void overScalar(const uint32_t* src, uint32_t* dst, int count) {
  for (int i = 0; i < count; ++i) {
    const uint32_t s = src[i];
    if (s == 0) continue;
    dst[i] = (s >> 24) == 255 ? s : overPixel(s, dst[i]);
  }
}

#if QM_SOURCE_OVER_X86
// Four pixels at a time; blocks that are wholly transparent or wholly opaque take no
// arithmetic (most of a picture laid over a video is one or the other, or thin lines). Also
// the tail of the wider code, into which it is inlined: there it is encoded as the wider
// code is (plain SSE instructions right after AVX ones stall on the register's upper half).
__attribute__((always_inline)) inline void overSse2(const uint32_t* src, uint32_t* dst, int count) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i alphas = _mm_set1_epi32(int(0xFF000000u));
  const __m128i full = _mm_set1_epi16(255), half = _mm_set1_epi16(0x80), divide = _mm_set1_epi16(0x101);
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(s, zero)) == 0xFFFF) continue;
    if ((_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(s, alphas), alphas)) & 0x8888) == 0x8888) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), s);
      continue;
    }
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    // Each pixel's alpha word spread over its four channel words, subtracted from 255.
    const __m128i slo = _mm_unpacklo_epi8(s, zero), shi = _mm_unpackhi_epi8(s, zero);
    const __m128i alo = _mm_sub_epi16(full, _mm_shufflehi_epi16(_mm_shufflelo_epi16(slo, 0xFF), 0xFF));
    const __m128i ahi = _mm_sub_epi16(full, _mm_shufflehi_epi16(_mm_shufflelo_epi16(shi, 0xFF), 0xFF));
    __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), alo);
    __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), ahi);
    lo = _mm_mulhi_epu16(_mm_adds_epu16(lo, half), divide);
    hi = _mm_mulhi_epu16(_mm_adds_epu16(hi, half), divide);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_adds_epu8(s, _mm_packus_epi16(lo, hi)));
  }
  overScalar(src + i, dst + i, count - i);
}

// The same eight pixels at a time.
__attribute__((target("avx2"), always_inline)) inline void overAvx2(const uint32_t* src, uint32_t* dst, int count) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i alphas = _mm256_set1_epi32(int(0xFF000000u));
  // Each pixel's alpha word spread over its four channel words.
  const __m256i spread = _mm256_setr_epi8(6, -1, 6, -1, 6, -1, 6, -1, 14, -1, 14, -1, 14, -1, 14, -1, 6, -1, 6, -1, 6,
                                          -1, 6, -1, 14, -1, 14, -1, 14, -1, 14, -1);
  const __m256i full = _mm256_set1_epi16(255), half = _mm256_set1_epi16(0x80), divide = _mm256_set1_epi16(0x101);
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    if (_mm256_testz_si256(s, s)) continue;
    if (_mm256_testc_si256(s, alphas)) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), s);
      continue;
    }
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    const __m256i slo = _mm256_unpacklo_epi8(s, zero), shi = _mm256_unpackhi_epi8(s, zero);
    __m256i lo = _mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), _mm256_sub_epi16(full, _mm256_shuffle_epi8(slo, spread)));
    __m256i hi = _mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), _mm256_sub_epi16(full, _mm256_shuffle_epi8(shi, spread)));
    lo = _mm256_mulhi_epu16(_mm256_adds_epu16(lo, half), divide);
    hi = _mm256_mulhi_epu16(_mm256_adds_epu16(hi, half), divide);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_adds_epu8(s, _mm256_packus_epi16(lo, hi)));
  }
  overSse2(src + i, dst + i, count - i);
}

// One source pixel over many: its alpha's factor is the same for all.
__attribute__((always_inline)) inline void overFlatSse2(uint32_t pixel, uint32_t* dst, int count) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i s = _mm_set1_epi32(int(pixel));
  const __m128i inverse = _mm_set1_epi16(short(255 - (pixel >> 24)));
  const __m128i half = _mm_set1_epi16(0x80), divide = _mm_set1_epi16(0x101);
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), inverse);
    __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), inverse);
    lo = _mm_mulhi_epu16(_mm_adds_epu16(lo, half), divide);
    hi = _mm_mulhi_epu16(_mm_adds_epu16(hi, half), divide);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_adds_epu8(s, _mm_packus_epi16(lo, hi)));
  }
  for (; i < count; ++i) dst[i] = overPixel(pixel, dst[i]);
}

// The same eight pixels at a time.
__attribute__((target("avx2"), always_inline)) inline void overFlatAvx2(uint32_t pixel, uint32_t* dst, int count) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i s = _mm256_set1_epi32(int(pixel));
  const __m256i inverse = _mm256_set1_epi16(short(255 - (pixel >> 24)));
  const __m256i half = _mm256_set1_epi16(0x80), divide = _mm256_set1_epi16(0x101);
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    __m256i lo = _mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), inverse);
    __m256i hi = _mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), inverse);
    lo = _mm256_mulhi_epu16(_mm256_adds_epu16(lo, half), divide);
    hi = _mm256_mulhi_epu16(_mm256_adds_epu16(hi, half), divide);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_adds_epu8(s, _mm256_packus_epi16(lo, hi)));
  }
  overFlatSse2(pixel, dst + i, count - i);
}

__attribute__((target("avx2"))) void sourceOverRowAvx2(const uint32_t* src, uint32_t* dst, int count) {
  overAvx2(src, dst, count);
}

__attribute__((target("avx2"))) void sourceOverFlatAvx2(uint32_t pixel, uint32_t* dst, int count) {
  overFlatAvx2(pixel, dst, count);
}
#endif

// A row's runs clipped to [x0, x1) over dst (the pixel under x0), the loops inlined: a row of
// a picture over a video has dozens of runs, each too short to pay for calls.
template <typename Flat, typename Pixels>
inline void drawRuns(const PictureRuns::Run* run, const PictureRuns::Run* end, const uint32_t* pixels, int x0,
                     int x1, uint32_t* dst, Flat flat, Pixels over) {
  for (; run != end; ++run) {
    if (run->x >= x1) break;
    const int a = std::max(run->x, x0), b = std::min(run->x + run->length, x1);
    if (b <= a) continue;
    if (run->pixels != PictureRuns::kNoPixels) over(pixels + run->pixels + (a - run->x), dst + (a - x0), b - a);
    else if ((run->pixel >> 24) == 255) std::fill(dst + (a - x0), dst + (b - x0), run->pixel);
    else flat(run->pixel, dst + (a - x0), b - a);
  }
}

#if QM_SOURCE_OVER_X86
// Written out rather than std::fill: a library call compiled for plain SSE would run right
// after AVX code (see overSse2).
__attribute__((target("avx2"), always_inline)) inline void fillAvx2(uint32_t pixel, uint32_t* dst, int count) {
  const __m256i s = _mm256_set1_epi32(int(pixel));
  int i = 0;
  for (; i + 8 <= count; i += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), s);
  for (; i < count; ++i) dst[i] = pixel;
}

__attribute__((target("avx2"))) void drawRunsAvx2(const PictureRuns::Run* run, const PictureRuns::Run* end,
                                                  const uint32_t* pixels, int x0, int x1, uint32_t* dst) {
  for (; run != end; ++run) {
    if (run->x >= x1) break;
    const int a = std::max(run->x, x0), b = std::min(run->x + run->length, x1);
    if (b <= a) continue;
    if (run->pixels != PictureRuns::kNoPixels) overAvx2(pixels + run->pixels + (a - run->x), dst + (a - x0), b - a);
    else if ((run->pixel >> 24) == 255) fillAvx2(run->pixel, dst + (a - x0), b - a);
    else overFlatAvx2(run->pixel, dst + (a - x0), b - a);
  }
}
#endif

}  // namespace

void sourceOverRow(const uint32_t* src, uint32_t* dst, int count) {
  if (count <= 0) return;
#if QM_SOURCE_OVER_X86
  if (cpuHasAvx2()) return sourceOverRowAvx2(src, dst, count);
  return overSse2(src, dst, count);
#endif
  overScalar(src, dst, count);
}

void sourceOverFlat(uint32_t pixel, uint32_t* dst, int count) {
  if (count <= 0 || pixel == 0) return;
  if ((pixel >> 24) == 255) return std::fill(dst, dst + count, pixel);
#if QM_SOURCE_OVER_X86
  if (cpuHasAvx2()) return sourceOverFlatAvx2(pixel, dst, count);
  return overFlatSse2(pixel, dst, count);
#else
  for (int i = 0; i < count; ++i) dst[i] = overPixel(pixel, dst[i]);
#endif
}

// ---- PictureRuns ----

// Rows are cut in blocks of kRunBlock pixels, as the vector code takes them: a block of one
// value joins a run of that value, any other is kept as pixels (a thin line crossing a flat
// colour costs a block of pixels, and the flat parts around it stay runs).

PictureRuns::PictureRuns(const PixelBuffer& px) : width_(px.width), height_(px.height) {
  rowStarts_.reserve(size_t(height_) + 1);
  for (int y = 0; y < height_; ++y) {
    rowStarts_.push_back(uint32_t(runs_.size()));
    const uint32_t* row = px.row(y);
    for (int x = 0; x < width_; x += kRunBlock) {
      const int end = std::min(width_, x + kRunBlock);
      const bool flat = std::all_of(row + x + 1, row + end, [&](uint32_t v) { return v == row[x]; });
      Run* last = runs_.size() > rowStarts_.back() ? &runs_.back() : nullptr;
      const bool joins = last && last->x + last->length == x;
      if (flat) {
        if (row[x] == 0) continue;  // clear: left out
        if (joins && last->pixels == kNoPixels && last->pixel == row[x]) last->length += end - x;
        else runs_.push_back(Run{x, end - x, row[x], kNoPixels});
      } else {
        if (joins && last->pixels != kNoPixels) last->length += end - x;
        else runs_.push_back(Run{x, end - x, 0, uint32_t(pixels_.size())});
        pixels_.insert(pixels_.end(), row + x, row + end);
      }
    }
  }
  rowStarts_.push_back(uint32_t(runs_.size()));
  // A block's worth past the last pixels: loops may read a last run's block whole.
  pixels_.resize(pixels_.size() + kRunBlock, 0);
}

void PictureRuns::drawRowOver(int y, int x0, int x1, uint32_t* dst) const {
  if (y < 0 || y >= height_) return;
  x0 = std::max(x0, 0);
  x1 = std::min(x1, width_);
  const Run* run = runs_.data() + rowStarts_[size_t(y)];
  const Run* end = runs_.data() + rowStarts_[size_t(y) + 1];
#if QM_SOURCE_OVER_X86
  if (cpuHasAvx2()) return drawRunsAvx2(run, end, pixels_.data(), x0, x1, dst);
#endif
  drawRuns(run, end, pixels_.data(), x0, x1, dst, sourceOverFlat, sourceOverRow);
}

size_t PictureRuns::bytes() const {
  return rowStarts_.size() * sizeof(uint32_t) + runs_.size() * sizeof(Run) + pixels_.size() * sizeof(uint32_t);
}

}  // namespace kit
