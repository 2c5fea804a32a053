#include "kit/graphics/PngDecoder.h"

#include <libdeflate.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__SSE2__)
#include <tmmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "kit/graphics/CpuFeatures.h"

namespace kit {

namespace {

uint32_t decoderBe32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }

bool isType(const uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

inline int paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// Sixteen bytes at a time where the compiler has vectors of them.
typedef uint8_t Bytes16 __attribute__((vector_size(16)));

// One row's filter undone: `in` filtered, `prev` the row above as stored (zeros above the first).
// Up, the filter this program writes, and None take whole vectors; Sub on 4-byte pixels adds
// a pixel at a time, each byte on its own (no carries between them).
bool unfilterRow(uint8_t type, const uint8_t* __restrict in, const uint8_t* __restrict prev, uint8_t* __restrict cur,
                 size_t n, size_t bpp) {
  switch (type) {
    case 0:
      std::memcpy(cur, in, n);
      return true;
    case 1:
      if (bpp == 4 && n >= 4) {
        uint32_t left = 0;
        for (size_t i = 0; i < n; i += 4) {
          uint32_t v;
          std::memcpy(&v, in + i, 4);
          left = (((v & 0x7F7F7F7Fu) + (left & 0x7F7F7F7Fu)) ^ ((v ^ left) & 0x80808080u));
          std::memcpy(cur + i, &left, 4);
        }
        return true;
      }
      for (size_t i = 0; i < bpp; ++i) cur[i] = in[i];
      for (size_t i = bpp; i < n; ++i) cur[i] = uint8_t(in[i] + cur[i - bpp]);
      return true;
    case 2: {
      size_t i = 0;
      for (; i + 16 <= n; i += 16) {
        Bytes16 a, b;
        std::memcpy(&a, in + i, 16);
        std::memcpy(&b, prev + i, 16);
        a += b;
        std::memcpy(cur + i, &a, 16);
      }
      for (; i < n; ++i) cur[i] = uint8_t(in[i] + prev[i]);
      return true;
    }
    case 3:
      for (size_t i = 0; i < bpp; ++i) cur[i] = uint8_t(in[i] + (prev[i] >> 1));
      for (size_t i = bpp; i < n; ++i) cur[i] = uint8_t(in[i] + ((cur[i - bpp] + prev[i]) >> 1));
      return true;
    case 4:
      for (size_t i = 0; i < bpp; ++i) cur[i] = uint8_t(in[i] + prev[i]);
      for (size_t i = bpp; i < n; ++i) cur[i] = uint8_t(in[i] + paeth(cur[i - bpp], prev[i], prev[i - bpp]));
      return true;
    default:
      return false;
  }
}

#if defined(__x86_64__) && defined(__SSE2__)
// Four pixels at a time through a byte shuffle, where the processor has one.
__attribute__((target("ssse3"))) uint32_t convertRGBShuffled(const uint8_t* __restrict p, uint32_t* __restrict out,
                                                               uint32_t w) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
  const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
  uint32_t x = 0;
  // Each step reads 16 bytes for the 12 of its four pixels.
  for (; x + 6 <= w; x += 4, p += 12) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_or_si128(_mm_shuffle_epi8(v, order), opaque));
  }
  return x;
}
#endif

// A row of RGB samples as opaque native pixels. `p` may be read one byte past the row's end.
void convertRGB(const uint8_t* __restrict p, uint32_t* __restrict out, uint32_t w) {
#if defined(__x86_64__) && defined(__SSE2__)
  if (cpuHasSsse3()) {
    const uint32_t done = convertRGBShuffled(p, out, w);
    p += 3 * size_t(done);
    out += done;
    w -= done;
  }
#endif
  for (uint32_t x = 0; x < w; ++x, p += 3) {
    uint32_t v;
    std::memcpy(&v, p, 4);  // R G B (next), lowest address first
    if constexpr (std::endian::native == std::endian::little)
      out[x] = 0xFF000000u | ((v & 0xFFu) << 16) | (v & 0xFF00u) | ((v >> 16) & 0xFFu);
    else
      out[x] = 0xFF000000u | (v >> 8);
  }
}

// A row of straight RGBA samples as premultiplied native pixels; the AND of its alphas.
uint32_t convertRGBA(const uint8_t* __restrict p, uint32_t* __restrict out, uint32_t w) {
  uint32_t x = 0;
  uint32_t alpha = 0xFF;
#if defined(__SSE2__)
  if constexpr (std::endian::native == std::endian::little) {
    // Four pixels at a time, each channel as premultipliedPixel rounds it: c * a / 255 as
    // (t + (t >> 8)) >> 8 with t = c * a + 128; the alpha itself multiplied by 255, which
    // keeps it as it is.
    const __m128i zero = _mm_setzero_si128(), round = _mm_set1_epi16(128);
    const __m128i alphaLane = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0), full = _mm_set1_epi16(255);
    __m128i all = _mm_set1_epi8(char(0xFF));
    auto half = [&](__m128i rgba) {
      // R G B A R G B A as 16-bit lanes -> B G R A B G R A, each times its alpha.
      const __m128i bgra = _mm_shufflehi_epi16(_mm_shufflelo_epi16(rgba, _MM_SHUFFLE(3, 0, 1, 2)), _MM_SHUFFLE(3, 0, 1, 2));
      __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(rgba, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
      a = _mm_or_si128(_mm_andnot_si128(alphaLane, a), _mm_and_si128(alphaLane, full));
      const __m128i t = _mm_add_epi16(_mm_mullo_epi16(bgra, a), round);
      return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
    };
    for (; x + 4 <= w; x += 4, p += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      all = _mm_and_si128(all, v);
      const __m128i lo = half(_mm_unpacklo_epi8(v, zero)), hi = half(_mm_unpackhi_epi8(v, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
    }
    alignas(16) uint8_t bytes[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(bytes), all);
    alpha = bytes[3] & bytes[7] & bytes[11] & bytes[15];
  }
#endif
  for (; x < w; ++x, p += 4) {
    alpha &= p[3];
    out[x] = premultipliedPixel(p[0], p[1], p[2], p[3]);
  }
  return alpha;
}

// The first and last pixels of a row that are not fully transparent; first == w when none.
void rowContent(const uint32_t* row, uint32_t w, uint32_t& first, uint32_t& last) {
  first = 0;
  while (first + 4 <= w && ((row[first] | row[first + 1] | row[first + 2] | row[first + 3]) >> 24) == 0) first += 4;
  while (first < w && (row[first] >> 24) == 0) ++first;
  if (first == w) return;
  last = w - 1;
  while (last >= first + 4 && ((row[last] | row[last - 1] | row[last - 2] | row[last - 3]) >> 24) == 0) last -= 4;
  while ((row[last] >> 24) == 0) --last;
}

}  // namespace

bool pngCriticalChunksIntact(const uint8_t* d, size_t n) {
  for (size_t pos = 8; pos <= n && n - pos >= 12;) {
    const uint32_t len = decoderBe32(d + pos);
    if (len > 0x7FFFFFFFu || n - pos - 12 < len) return true;
    const uint8_t* type = d + pos + 4;
    if (!(type[0] & 0x20) && libdeflate_crc32(0, type, size_t(len) + 4) != decoderBe32(type + 4 + len)) return false;
    if (isType(type, "IEND")) return true;
    pos += 12 + size_t(len);
  }
  return true;
}

std::optional<PixelBuffer> decodePlainPNG(const uint8_t* d, size_t n, ImageContent& content) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (!d || n < 8 || std::memcmp(d, kSignature, 8) != 0) return std::nullopt;
  uint32_t w = 0, h = 0;
  size_t bpp = 0;
  std::vector<std::pair<const uint8_t*, size_t>> idat;
  size_t idatBytes = 0;
  bool header = false, idatEnded = false, end = false;
  for (size_t pos = 8; pos < n && !end;) {
    if (n - pos < 12) return std::nullopt;
    const uint32_t len = decoderBe32(d + pos);
    if (len > 0x7FFFFFFFu || n - pos - 12 < len) return std::nullopt;
    const uint8_t* type = d + pos + 4;
    const uint8_t* body = d + pos + 8;
    if (libdeflate_crc32(0, type, size_t(len) + 4) != decoderBe32(body + len)) return std::nullopt;
    pos += 12 + size_t(len);
    if (!header) {
      if (!isType(type, "IHDR") || len != 13) return std::nullopt;
      w = decoderBe32(body);
      h = decoderBe32(body + 4);
      const uint8_t depth = body[8], colour = body[9];
      if (w == 0 || h == 0 || w > uint32_t(Image::kMaxSide) || h > uint32_t(Image::kMaxSide) ||
          uint64_t(w) * h > uint64_t(Image::kMaxPixels))
        return std::nullopt;
      if (depth != 8 || (colour != 2 && colour != 6) || body[10] != 0 || body[11] != 0 || body[12] != 0)
        return std::nullopt;
      bpp = colour == 2 ? 3 : 4;
      header = true;
    } else if (isType(type, "IDAT")) {
      if (idatEnded) return std::nullopt;
      idat.emplace_back(body, len);
      idatBytes += len;
    } else {
      if (!idat.empty()) idatEnded = true;
      if (isType(type, "IEND")) {
        end = true;
      } else if (isType(type, "PLTE")) {
        if (!idat.empty()) return std::nullopt;  // a suggested palette, which only goes first
      } else if (isType(type, "IHDR") || isType(type, "tRNS") || !(type[0] & 0x20)) {
        return std::nullopt;  // a colour key, or a critical chunk this path does not know
      }
    }
  }
  if (!end || idat.empty()) return std::nullopt;

  const size_t rowBytes = size_t(w) * bpp;
  const size_t filtered = (rowBytes + 1) * h;
  const size_t pixelBytes = size_t(w) * 4 * h;
  // The filtered rows are inflated into the end of the output's memory: converting row y writes
  // no further than where row y + 1 starts (RGBA rows grow by none, RGB rows by w - 1 bytes,
  // and the rows start that far apart), so every row is read before it is overwritten.
  PixelBuffer px = PixelBuffer::uninitialized(int(w), int(h), filtered > pixelBytes ? filtered - pixelBytes : 0);
  uint8_t* rows = px.bytes.data() + (px.bytes.size() - filtered);

  const uint8_t* z = idat.front().first;
  std::vector<uint8_t, UninitializedAllocator<uint8_t>> gathered;
  if (idat.size() > 1) {
    gathered.resize(idatBytes);
    size_t at = 0;
    for (const auto& [p, len] : idat) {
      std::memcpy(gathered.data() + at, p, len);
      at += len;
    }
    z = gathered.data();
  }
  libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
  if (!inflater) return std::nullopt;
  size_t used = 0, made = 0;
  const libdeflate_result result = libdeflate_zlib_decompress_ex(inflater, z, idatBytes, rows, filtered, &used, &made);
  libdeflate_free_decompressor(inflater);
  gathered = {};
  if (result != LIBDEFLATE_SUCCESS || used != idatBytes || made != filtered) return std::nullopt;

  // Two rows, and a byte the RGB conversion may read past the second.
  std::vector<uint8_t> scratch(2 * rowBytes + 1, 0);
  uint8_t* prev = scratch.data();
  uint8_t* cur = prev + rowBytes;
  uint32_t alpha = 0xFF;
  int minX = int(w), minY = -1, maxX = -1, maxY = -1;
  if (bpp == 4) content.cells.assign(size_t(ImageContent::cellColumns(int(w))) * size_t(ImageContent::cellRows(int(h))), 0);
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* in = rows + size_t(y) * (rowBytes + 1);
    if (!unfilterRow(in[0], in + 1, prev, cur, rowBytes, bpp)) return std::nullopt;
    uint32_t* out = px.row(int(y));
    if (bpp == 3) {
      convertRGB(cur, out, w);
    } else {
      const uint32_t rowAlpha = convertRGBA(cur, out, w);
      alpha &= rowAlpha;
      if (rowAlpha != 0xFF && content.notOpaqueX < 0) {
        // The first pixel that is not opaque, which an edit covering it would make look again.
        uint32_t x = 0;
        while ((out[x] >> 24) == 0xFF) ++x;
        content.notOpaqueX = int(x), content.notOpaqueY = int(y);
      }
      // Where the row has pixels that are not fully transparent, while the row is at hand.
      uint32_t first = 0, last = w - 1;
      if (rowAlpha != 0xFF) rowContent(out, w, first, last);
      if (first < w) ImageContent::noteRow(content.cells, out, int(w), int(y), int(first), int(last));
      if (first < w) {
        minX = std::min(minX, int(first));
        maxX = std::max(maxX, int(last));
        if (minY < 0) minY = int(y);
        maxY = int(y);
      }
    }
    std::swap(prev, cur);
  }
  px.bytes.resize(pixelBytes);
  content.opaque = bpp == 3 || alpha == 0xFF;
  if (content.opaque) content.cells.clear();
  if (content.opaque) content.pixelBounds = Rect(0, 0, w, h);
  else content.pixelBounds = maxX < 0 ? Rect() : Rect(minX, minY, maxX - minX + 1, maxY - minY + 1);
  return px;
}

}  // namespace kit
