#pragma once
// PNG files looked at with independent readers, for the tests and fuzz targets of our own PNG
// coders: zlib (every chunk's CRC, the image data one stream, whole, with its check value and
// its exact length) and libpng (strictly: its warnings and benign errors count), the pixels
// compared with those encoded; and the chunks of a file taken apart and put together again,
// to make damaged files.
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kit/graphics/Image.h"

namespace pngcheck {

inline uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// What zlib makes of the file: "" when every chunk's CRC holds and the image data is one zlib
// stream, whole, with a matching check value, that inflates to exactly `filteredBytes`.
inline std::string zlibVerdict(const std::vector<uint8_t>& png, size_t filteredBytes) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (png.size() < 8 || std::memcmp(png.data(), kSignature, 8) != 0) return "no signature";
  std::vector<uint8_t> idat;
  bool ended = false;
  std::string order;
  for (size_t at = 8; at < png.size();) {
    if (png.size() - at < 12) return "a chunk cut short";
    const uint32_t n = be32(&png[at]);
    if (png.size() - at - 12 < n) return "a chunk longer than the file";
    const uint8_t* type = &png[at + 4];
    if (uint32_t(crc32(0, type, n + 4)) != be32(type + 4 + n)) return "a chunk's CRC is wrong";
    const std::string name(reinterpret_cast<const char*>(type), 4);
    if (order.empty() && name != "IHDR") return "IHDR is not first";
    if (name == "IDAT") {
      if (!order.empty() && order.back() != 'D' && order.back() != 'H') return "IDAT chunks apart";
      idat.insert(idat.end(), type + 4, type + 4 + n);
    }
    order += name == "IHDR" ? 'H' : name == "IDAT" ? 'D' : name == "IEND" ? 'E' : '?';
    at += 12 + n;
    if (name == "IEND") {
      ended = at == png.size();
      break;
    }
  }
  if (!ended) return "no IEND at the end";
  std::vector<uint8_t> out(filteredBytes + 1);
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return "zlib";
  zs.next_in = idat.data();
  zs.avail_in = uInt(idat.size());
  zs.next_out = out.data();
  zs.avail_out = uInt(out.size());
  const int rc = inflate(&zs, Z_FINISH);
  const std::string message = zs.msg ? zs.msg : "";
  const size_t made = zs.total_out, left = zs.avail_in;
  inflateEnd(&zs);
  if (rc != Z_STREAM_END) return "inflate: " + (message.empty() ? std::to_string(rc) : message);
  if (made != filteredBytes) return "inflates to " + std::to_string(made) + " bytes, not " + std::to_string(filteredBytes);
  if (left != 0) return "data after the stream's end";
  return "";
}

struct LibpngRead {
  jmp_buf jump;
  std::string problem;
  const std::vector<uint8_t>* png = nullptr;
  size_t at = 0;
};

inline void libpngError(png_structp png, png_const_charp message) {
  auto* r = static_cast<LibpngRead*>(png_get_error_ptr(png));
  r->problem = message ? message : "error";
  longjmp(r->jump, 1);
}
inline void libpngWarning(png_structp png, png_const_charp message) {
  auto* r = static_cast<LibpngRead*>(png_get_error_ptr(png));
  if (r->problem.empty()) r->problem = std::string("warning: ") + (message ? message : "");
}
inline void libpngRead(png_structp png, png_bytep out, size_t n) {
  auto* r = static_cast<LibpngRead*>(png_get_io_ptr(png));
  if (r->png->size() - r->at < n) png_error(png, "read past the end");
  std::memcpy(out, r->png->data() + r->at, n);
  r->at += n;
}

// libpng's straight RGBA bytes of the whole file, read to its end; "" in `problem` when it
// read without a complaint.
inline std::vector<uint8_t> readWithLibpng(const std::vector<uint8_t>& file, int& width, int& height, std::string& problem) {
  LibpngRead r;
  r.png = &file;
  std::vector<uint8_t> rgba;
  std::vector<png_bytep> rows;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, libpngError, libpngWarning);
  png_infop info = png_create_info_struct(png);
  if (setjmp(r.jump)) {
    png_destroy_read_struct(&png, &info, nullptr);
    problem = r.problem;
    return {};
  }
  png_set_read_fn(png, &r, libpngRead);
  png_set_benign_errors(png, 0);
  png_read_info(png, info);
  width = int(png_get_image_width(png, info));
  height = int(png_get_image_height(png, info));
  if (png_get_bit_depth(png, info) != 8) png_error(png, "not 8 bits a sample");
  if (!(png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA)) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  rgba.resize(size_t(width) * size_t(height) * 4);
  for (int y = 0; y < height; ++y) rows.push_back(rgba.data() + size_t(y) * size_t(width) * 4);
  png_read_image(png, rows.data());
  png_read_end(png, info);
  png_destroy_read_struct(&png, &info, nullptr);
  problem = r.problem;
  return rgba;
}

// The first pixel whose straight colour, premultiplied again, is not the pixel encoded.
inline std::string firstDifference(const kit::PixelBuffer& px, const std::vector<uint8_t>& rgba) {
  for (int y = 0; y < px.height; ++y)
    for (int x = 0; x < px.width; ++x) {
      const uint8_t* s = &rgba[(size_t(y) * size_t(px.width) + size_t(x)) * 4];
      const uint32_t a = s[3];
      auto premultiplied = [a](uint32_t c) { return (c * a + 127) / 255; };
      const uint32_t back = a << 24 | premultiplied(s[0]) << 16 | premultiplied(s[1]) << 8 | premultiplied(s[2]);
      if (back != px.row(y)[x])
        return "(" + std::to_string(x) + ", " + std::to_string(y) + ") reads " + std::to_string(back) +
               ", encoded " + std::to_string(px.row(y)[x]);
    }
  return "";
}

inline bool isOpaque(const kit::PixelBuffer& px) {
  for (int y = 0; y < px.height; ++y)
    for (int x = 0; x < px.width; ++x)
      if (px.row(y)[x] >> 24 != 0xFF) return false;
  return true;
}

struct Chunk {
  std::string type;
  std::vector<uint8_t> data;
  bool wrongCRC = false;
};

inline std::vector<Chunk> chunksOf(const std::vector<uint8_t>& png) {
  std::vector<Chunk> chunks;
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t n = be32(&png[at]);
    chunks.push_back({std::string(reinterpret_cast<const char*>(&png[at + 4]), 4),
                      std::vector<uint8_t>(&png[at + 8], &png[at + 8] + n)});
    at += 12 + n;
  }
  return chunks;
}

inline std::vector<uint8_t> fileOf(const std::vector<Chunk>& chunks) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto put32 = [&](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
  };
  for (const Chunk& c : chunks) {
    put32(uint32_t(c.data.size()));
    const size_t start = out.size();
    out.insert(out.end(), c.type.begin(), c.type.end());
    out.insert(out.end(), c.data.begin(), c.data.end());
    put32(uint32_t(crc32(0, &out[start], uInt(out.size() - start))) ^ (c.wrongCRC ? 1u : 0u));
  }
  return out;
}

// The file with its image data replaced by one IDAT chunk holding `z`.
inline std::vector<uint8_t> withImageData(const std::vector<uint8_t>& png, const std::vector<uint8_t>& z) {
  std::vector<Chunk> out;
  for (const Chunk& c : chunksOf(png)) {
    if (c.type != "IDAT") out.push_back(c);
    else if (out.back().type != "IDAT") out.push_back({"IDAT", z});
  }
  return out.empty() ? std::vector<uint8_t>{} : fileOf(out);
}

inline std::vector<uint8_t> imageData(const std::vector<uint8_t>& png) {
  std::vector<uint8_t> z;
  for (const Chunk& c : chunksOf(png))
    if (c.type == "IDAT") z.insert(z.end(), c.data.begin(), c.data.end());
  return z;
}

inline std::vector<uint8_t> zlibCompressed(const std::vector<uint8_t>& raw) {
  uLongf n = compressBound(uLong(raw.size()));
  std::vector<uint8_t> z(n);
  if (compress2(z.data(), &n, raw.data(), uLong(raw.size()), 6) != Z_OK) return {};
  z.resize(n);
  return z;
}

inline std::vector<uint8_t> zlibInflated(const std::vector<uint8_t>& z, size_t size) {
  std::vector<uint8_t> raw(size);
  uLongf n = size;
  if (uncompress(raw.data(), &n, z.data(), uLong(z.size())) != Z_OK) return {};
  raw.resize(n);
  return raw;
}

// The file with one byte more in its image data than the rows need and a wrong zlib check
// value, which a reader meets only once the rows are whole: the shape of the files a broken
// encoder once wrote. For 8-bit RGB or RGBA files.
inline std::vector<uint8_t> withWrongCheckValueAfterTheRows(const std::vector<uint8_t>& png) {
  const auto chunks = chunksOf(png);
  if (chunks.empty() || chunks[0].type != "IHDR" || chunks[0].data.size() != 13) return {};
  const uint8_t* ihdr = chunks[0].data.data();
  const size_t rows = (size_t(be32(ihdr)) * (ihdr[9] == 2 ? 3 : 4) + 1) * be32(ihdr + 4);
  auto filtered = zlibInflated(imageData(png), rows);
  if (filtered.size() != rows) return {};
  filtered.push_back(0);
  auto z = zlibCompressed(filtered);
  z.back() ^= 0x5A;
  return withImageData(png, z);
}

// A raw deflate stream inflated by zlib (up to a byte more than `expected`); `whole` when it
// ended where the data does.
inline std::vector<uint8_t> rawInflated(const std::vector<uint8_t>& z, size_t expected, bool& whole) {
  std::vector<uint8_t> out(expected + 1);
  z_stream zs{};
  whole = false;
  if (inflateInit2(&zs, -15) != Z_OK) return {};
  zs.next_in = const_cast<uint8_t*>(z.data());
  zs.avail_in = uInt(z.size());
  zs.next_out = out.data();
  zs.avail_out = uInt(out.size());
  const int rc = inflate(&zs, Z_FINISH);
  whole = rc == Z_STREAM_END && zs.avail_in == 0;
  out.resize(zs.total_out);
  inflateEnd(&zs);
  return out;
}

// The size of the filtered rows of `px` as the encoder writes them (RGB when opaque).
inline size_t filteredSize(const kit::PixelBuffer& px) {
  return (size_t(px.width) * (isOpaque(px) ? 3 : 4) + 1) * size_t(px.height);
}

// "" when zlib and libpng both take the file whole and it holds the pixels of `px`; else what
// was wrong.
inline std::string independentVerdict(const std::vector<uint8_t>& png, const kit::PixelBuffer& px) {
  const std::string z = zlibVerdict(png, filteredSize(px));
  if (!z.empty()) return "zlib: " + z;
  int w = 0, h = 0;
  std::string problem;
  const auto rgba = readWithLibpng(png, w, h, problem);
  if (!problem.empty()) return "libpng: " + problem;
  if (w != px.width || h != px.height) return "libpng reads another size";
  const std::string d = firstDifference(px, rgba);
  return d.empty() ? "" : "libpng's pixels: " + d;
}

}  // namespace pngcheck
