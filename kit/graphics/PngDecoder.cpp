#include "kit/graphics/PngDecoder.h"

#include <libdeflate.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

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

// One row's filter undone: `in` filtered, `prev` the row above as stored (zeros above the first).
bool unfilterRow(uint8_t type, const uint8_t* in, const uint8_t* prev, uint8_t* cur, size_t n, size_t bpp) {
  switch (type) {
    case 0:
      std::memcpy(cur, in, n);
      return true;
    case 1:
      for (size_t i = 0; i < bpp; ++i) cur[i] = in[i];
      for (size_t i = bpp; i < n; ++i) cur[i] = uint8_t(in[i] + cur[i - bpp]);
      return true;
    case 2:
      for (size_t i = 0; i < n; ++i) cur[i] = uint8_t(in[i] + prev[i]);
      return true;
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

}  // namespace

std::optional<PixelBuffer> decodePlainPNG(const uint8_t* d, size_t n, bool& opaque) {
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
  std::unique_ptr<uint8_t[]> gathered;
  if (idat.size() > 1) {
    gathered.reset(new uint8_t[idatBytes]);
    size_t at = 0;
    for (const auto& [p, len] : idat) {
      std::memcpy(gathered.get() + at, p, len);
      at += len;
    }
    z = gathered.get();
  }
  libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
  if (!inflater) return std::nullopt;
  size_t used = 0, made = 0;
  const libdeflate_result result = libdeflate_zlib_decompress_ex(inflater, z, idatBytes, rows, filtered, &used, &made);
  libdeflate_free_decompressor(inflater);
  gathered.reset();
  if (result != LIBDEFLATE_SUCCESS || used != idatBytes || made != filtered) return std::nullopt;

  std::vector<uint8_t> scratch(2 * rowBytes, 0);
  uint8_t* prev = scratch.data();
  uint8_t* cur = prev + rowBytes;
  uint32_t alpha = 0xFF;
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* in = rows + size_t(y) * (rowBytes + 1);
    if (!unfilterRow(in[0], in + 1, prev, cur, rowBytes, bpp)) return std::nullopt;
    uint32_t* out = px.row(int(y));
    if (bpp == 3) {
      for (uint32_t x = 0; x < w; ++x) {
        const uint8_t* p = cur + 3 * size_t(x);
        out[x] = 0xFF000000u | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
      }
    } else {
      for (uint32_t x = 0; x < w; ++x) {
        const uint8_t* p = cur + 4 * size_t(x);
        alpha &= p[3];
        out[x] = premultipliedPixel(p[0], p[1], p[2], p[3]);
      }
    }
    std::swap(prev, cur);
  }
  px.bytes.resize(pixelBytes);
  opaque = bpp == 3 || alpha == 0xFF;
  return px;
}

}  // namespace kit
