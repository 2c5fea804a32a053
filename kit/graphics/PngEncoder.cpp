#include "kit/graphics/PngEncoder.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include <zlib.h>

#include "kit/graphics/ParallelBands.h"
#include "kit/graphics/PngFilters.h"
#include "kit/graphics/RunDeflate.h"

namespace kit {

namespace {

void put32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v >> 24));
  out.push_back(uint8_t(v >> 16));
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}

void writeChunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t n) {
  put32(out, uint32_t(n));
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  if (n) out.insert(out.end(), data, data + n);
  uint32_t crc = libdeflate_crc32(0, out.data() + start, n + 4);
  put32(out, crc);
}

// unpremultiply[a][c]: the straight value of premultiplied component c at alpha a, rounded,
// so that premultiplying it again gives c back.
const uint8_t* unpremultiplyTable() {
  static const std::vector<uint8_t> table = [] {
    std::vector<uint8_t> t(256 * 256, 0);
    for (int a = 1; a < 256; ++a)
      for (int c = 0; c < 256; ++c) t[a * 256 + c] = uint8_t(std::min(255, (c * 255 + a / 2) / a));
    return t;
  }();
  return table.data();
}

// Unpremultiplies one row into RGBA or RGB bytes.
void unpremultiplyRow(const uint32_t* src, int w, uint8_t* dst, bool rgb) {
  if (rgb) {
    for (int x = 0; x < w; ++x) {
      uint32_t p = src[x];
      dst[0] = uint8_t(p >> 16);
      dst[1] = uint8_t(p >> 8);
      dst[2] = uint8_t(p);
      dst += 3;
    }
    return;
  }
  const uint8_t* table = unpremultiplyTable();
  for (int x = 0; x < w; ++x) {
    uint32_t p = src[x];
    uint32_t a = p >> 24;
    if (a == 255) {
      dst[0] = uint8_t(p >> 16);
      dst[1] = uint8_t(p >> 8);
      dst[2] = uint8_t(p);
    } else {
      const uint8_t* t = table + a * 256;
      dst[0] = t[(p >> 16) & 0xFF];
      dst[1] = t[(p >> 8) & 0xFF];
      dst[2] = t[p & 0xFF];
    }
    dst[3] = uint8_t(a);
    dst += 4;
  }
}

bool allOpaque(const PixelBuffer& px) {
  for (int y = 0; y < px.height; ++y) {
    const uint32_t* r = px.row(y);
    uint32_t acc = 0xFFFFFFFFu;
    for (int x = 0; x < px.width; ++x) acc &= r[x];
    if ((acc >> 24) != 0xFF) return false;
  }
  return true;
}

}  // namespace

namespace {

void writeHeader(std::vector<uint8_t>& out, int w, int h, bool rgb) {
  static const uint8_t kSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out.insert(out.end(), kSig, kSig + 8);
  uint8_t ihdr[13] = {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w),
                      uint8_t(h >> 24), uint8_t(h >> 16), uint8_t(h >> 8), uint8_t(h),
                      8, uint8_t(rgb ? 2 : 6), 0, 0, 0};
  writeChunk(out, "IHDR", ihdr, 13);
}

// IDAT in chunks of at most 1 MiB, as readers expect moderate chunk sizes.
void writeData(std::vector<uint8_t>& out, const uint8_t* z, size_t zn) {
  const size_t kChunk = 1 << 20;
  for (size_t off = 0; off < zn; off += kChunk) writeChunk(out, "IDAT", z + off, std::min(kChunk, zn - off));
  writeChunk(out, "IEND", nullptr, 0);
}

// The same for data held in pieces (`zn` bytes in all), each chunk's checksum carried across them.
void writeData(std::vector<uint8_t>& out, const std::vector<std::pair<const uint8_t*, size_t>>& pieces, size_t zn) {
  const size_t kChunk = 1 << 20;
  size_t piece = 0, at = 0;
  for (size_t off = 0; off < zn; off += kChunk) {
    size_t left = std::min(kChunk, zn - off);
    put32(out, uint32_t(left));
    const uint8_t type[4] = {'I', 'D', 'A', 'T'};
    out.insert(out.end(), type, type + 4);
    uint32_t crc = libdeflate_crc32(0, type, 4);
    while (left > 0) {
      const size_t k = std::min(left, pieces[piece].second - at);
      const uint8_t* p = pieces[piece].first + at;
      out.insert(out.end(), p, p + k);
      crc = libdeflate_crc32(crc, p, k);
      left -= k;
      at += k;
      if (at == pieces[piece].second) ++piece, at = 0;
    }
    put32(out, crc);
  }
  writeChunk(out, "IEND", nullptr, 0);
}

// Unpremultiplies and filters rows [y0, y1) into `filtered` (rows of rowBytes + 1). With
// `adler`, the zlib checksum of the filtered bytes is carried along row by row, while each row
// is still in the cache, instead of in a pass of its own.
void filterRows(const PixelBuffer& px, int y0, int y1, bool rgb, PngLevel level, uint8_t* filtered,
                uint32_t* adler = nullptr) {
  if (px.width <= 0) return;
  const int bpp = rgb ? 3 : 4;
  const size_t rowBytes = size_t(px.width) * bpp;
  std::vector<uint8_t> cur(rowBytes), prev(rowBytes), zeros(rowBytes, 0);
  if (y0 > 0) unpremultiplyRow(px.row(y0 - 1), px.width, prev.data(), rgb);
  for (int y = y0; y < y1; ++y) {
    unpremultiplyRow(px.row(y), px.width, cur.data(), rgb);
    uint8_t* out = filtered + (rowBytes + 1) * size_t(y - y0);
    const uint8_t* p = y > 0 ? prev.data() : nullptr;
    if (level == PngLevel::Fast) {
      png::filterRow(2, cur.data(), p, rowBytes, bpp, out);
    } else {
      // The filter whose output has the smallest sum of magnitudes (the first of equals).
      const auto costs = png::filterCosts(cur.data(), p ? p : zeros.data(), rowBytes, bpp);
      int best = 0;
      for (int t = 1; t < 5; ++t)
        if (costs[t] < costs[best]) best = t;
      png::filterRow(best, cur.data(), p, rowBytes, bpp, out);
    }
    if (adler) *adler = libdeflate_adler32(*adler, out, rowBytes + 1);
    std::swap(cur, prev);
  }
}

// Below this many filtered bytes one thread does the whole image with libdeflate.
constexpr size_t kParallelMinBytes = 512 * 1024;

}  // namespace

std::vector<uint8_t> encodePNG(const PixelBuffer& px, PngLevel level, int threads, int bandCount) {
  if (px.width <= 0 || px.height <= 0 || px.stride < px.width * 4 ||
      px.bytes.size() < size_t(px.stride) * px.height)
    return {};
  const bool rgb = allOpaque(px);
  const size_t filteredRow = size_t(px.width) * (rgb ? 3 : 4) + 1;
  const size_t total = filteredRow * px.height;
  if (threads <= 0) threads = hardwareThreads();
  const bool banded = level != PngLevel::Small && total >= kParallelMinBytes;
  // Bands follow from the picture alone, so a file's bytes do not depend on the machine.
  const int bands = banded ? std::clamp(bandCount > 0 ? bandCount : int(std::min<size_t>(64, total / kParallelMinBytes)), 1, px.height) : 1;

  std::vector<uint8_t> out;
  if (!banded) {
    std::vector<uint8_t> filtered(total);
    filterRows(px, 0, px.height, rgb, level, filtered.data());
    int clevel = level == PngLevel::Fast ? 1 : level == PngLevel::Default ? 6 : 10;
    libdeflate_compressor* comp = libdeflate_alloc_compressor(clevel);
    if (!comp) return {};
    std::vector<uint8_t> z(libdeflate_zlib_compress_bound(comp, total));
    size_t zn = libdeflate_zlib_compress(comp, filtered.data(), total, z.data(), z.size());
    libdeflate_free_compressor(comp);
    if (zn == 0) return {};
    out.reserve(zn + 128);
    writeHeader(out, px.width, px.height, rgb);
    writeData(out, z.data(), zn);
    return out;
  }

  // Bands: each thread filters its rows and deflates them as a run of blocks that ends on a
  // byte boundary (a sync flush); the runs concatenate into one zlib stream. Filtered rows are
  // mostly small differences and runs of one byte, which literals and runs with Huffman codes
  // pack as tightly as a search for longer matches (smaller, on photos, designs and flattened
  // posters alike) in a fraction of the time.
  struct Band {
    std::vector<uint8_t> z;
    uint32_t adler = 1;
    size_t length = 0;
    bool ok = false;
  };
  std::vector<Band> results;
  results.resize(size_t(bands));
  parallelFor(bands, threads, [&](int b) {
    int y0 = int(int64_t(px.height) * b / bands), y1 = int(int64_t(px.height) * (b + 1) / bands);
    Band& band = results[size_t(b)];
    band.length = filteredRow * size_t(y1 - y0);
    // Every byte is filtered into it: not cleared first.
    std::unique_ptr<uint8_t[]> filtered(new uint8_t[band.length]);
    filterRows(px, y0, y1, rgb, level, filtered.get(), &band.adler);
    band.z.reserve(band.length + band.length / 8 + 1024);
    deflateRuns(filtered.get(), band.length, b == bands - 1, band.z);
    band.ok = true;
  });
  size_t zn = 2 + 4;
  uLong adler = 1;
  for (const Band& b : results) {
    if (!b.ok) return {};
    zn += b.z.size();
    adler = adler32_combine(adler, b.adler, z_off_t(b.length));
  }
  // The zlib stream (header, the bands' runs, checksum) goes straight into the IDAT chunks.
  const uint8_t head[2] = {0x78, 0x01};
  uint8_t tail[4];
  for (int k = 0; k < 4; ++k) tail[k] = uint8_t(adler >> (24 - 8 * k));
  std::vector<std::pair<const uint8_t*, size_t>> pieces;
  pieces.emplace_back(head, 2);
  for (const Band& b : results) pieces.emplace_back(b.z.data(), b.z.size());
  pieces.emplace_back(tail, 4);
  out.reserve(zn + (zn >> 20) * 12 + 128);
  writeHeader(out, px.width, px.height, rgb);
  writeData(out, pieces, zn);
  return out;
}

}  // namespace kit
