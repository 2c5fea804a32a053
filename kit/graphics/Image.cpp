#include "kit/graphics/Image.h"

#include <cairo.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "kit/graphics/PngEncoder.h"

namespace kit {

namespace {

// Neither side of an image may exceed this, whatever the pixel count: it keeps row arithmetic
// in int and refuses headers that claim absurd shapes (a 1 x 60,000,000 strip, say).
constexpr int kMaxSide = 1 << 15;

bool acceptableSize(uint64_t w, uint64_t h) {
  return w > 0 && h > 0 && w <= uint64_t(kMaxSide) && h <= uint64_t(kMaxSide) &&
         w * h <= uint64_t(Image::kMaxPixels);
}

inline uint32_t premultiplyBGRA(const uint8_t* p) {
  uint32_t b = p[0], g = p[1], r = p[2], a = p[3];
  if (a == 255) return 0xFF000000u | (r << 16) | (g << 8) | b;
  if (a == 0) return 0;
  auto mul = [a](uint32_t c) {
    uint32_t t = c * a + 128;
    return (t + (t >> 8)) >> 8;
  };
  return (a << 24) | (mul(r) << 16) | (mul(g) << 8) | mul(b);
}

// ---- PNG decoding (libpng's simplified API keeps its setjmp handling internal) ----

Result<Ref<Image>> decodePNG(const uint8_t* data, size_t size, double scale) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) {
    std::string msg = std::string("PNG: ") + image.message;
    png_image_free(&image);
    return Result<Ref<Image>>::failure(msg);
  }
  if (!acceptableSize(image.width, image.height)) {
    png_image_free(&image);
    return Result<Ref<Image>>::failure("PNG: image too large");
  }
  image.format = PNG_FORMAT_BGRA;
  PixelBuffer buf;
  buf.width = int(image.width);
  buf.height = int(image.height);
  buf.stride = buf.width * 4;
  buf.bytes.resize(size_t(buf.stride) * buf.height);
  if (!png_image_finish_read(&image, nullptr, buf.bytes.data(), buf.stride, nullptr)) {
    std::string msg = std::string("PNG: ") + image.message;
    png_image_free(&image);
    return Result<Ref<Image>>::failure(msg);
  }
  png_image_free(&image);
  // BGRA straight bytes -> premultiplied native ARGB32 in place.
  for (int y = 0; y < buf.height; ++y) {
    uint32_t* row = buf.row(y);
    const uint8_t* src = reinterpret_cast<const uint8_t*>(row);
    for (int x = 0; x < buf.width; ++x) row[x] = premultiplyBGRA(src + 4 * x);
  }
  return Image::fromPixels(std::move(buf), scale);
}

// ---- EXIF orientation ----

int exifOrientation(const uint8_t* d, size_t n) {
  if (n < 14 || std::memcmp(d, "Exif\0\0", 6) != 0) return 1;
  const uint8_t* t = d + 6;
  size_t len = n - 6;
  bool le;
  if (t[0] == 'I' && t[1] == 'I')
    le = true;
  else if (t[0] == 'M' && t[1] == 'M')
    le = false;
  else
    return 1;
  auto u16 = [&](size_t o) -> uint32_t {
    return le ? uint32_t(t[o] | (t[o + 1] << 8)) : uint32_t((t[o] << 8) | t[o + 1]);
  };
  auto u32 = [&](size_t o) -> uint32_t {
    return le ? (uint32_t(t[o]) | (uint32_t(t[o + 1]) << 8) | (uint32_t(t[o + 2]) << 16) |
                 (uint32_t(t[o + 3]) << 24))
              : ((uint32_t(t[o]) << 24) | (uint32_t(t[o + 1]) << 16) |
                 (uint32_t(t[o + 2]) << 8) | uint32_t(t[o + 3]));
  };
  if (u16(2) != 42) return 1;
  size_t ifd = u32(4);
  if (ifd > len || len - ifd < 2) return 1;
  uint32_t count = u16(ifd);
  for (uint32_t i = 0; i < count; ++i) {
    size_t e = ifd + 2 + size_t(i) * 12;
    if (e > len || len - e < 12) return 1;
    if (u16(e) == 0x0112) {
      uint32_t v = u16(e + 8);
      return v >= 1 && v <= 8 ? int(v) : 1;
    }
  }
  return 1;
}

PixelBuffer applyOrientation(PixelBuffer src, int orientation) {
  if (orientation <= 1 || orientation > 8) return src;
  const int W = src.width, H = src.height;
  bool swap = orientation >= 5;
  PixelBuffer out;
  out.width = swap ? H : W;
  out.height = swap ? W : H;
  out.stride = out.width * 4;
  out.bytes.resize(size_t(out.stride) * out.height);
  for (int y = 0; y < out.height; ++y) {
    uint32_t* o = out.row(y);
    for (int x = 0; x < out.width; ++x) {
      int sx, sy;
      switch (orientation) {
        case 2: sx = W - 1 - x; sy = y; break;
        case 3: sx = W - 1 - x; sy = H - 1 - y; break;
        case 4: sx = x; sy = H - 1 - y; break;
        case 5: sx = y; sy = x; break;
        case 6: sx = y; sy = H - 1 - x; break;
        case 7: sx = W - 1 - y; sy = H - 1 - x; break;
        default: sx = W - 1 - y; sy = x; break;  // 8
      }
      o[x] = src.row(sy)[sx];
    }
  }
  return out;
}

// ---- JPEG (libjpeg reports errors by longjmp; frames between setjmp and longjmp hold only
// trivially destructible objects, and C++ containers live in the caller) ----

struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void jpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  longjmp(err->jump, 1);
}
void jpegSilence(j_common_ptr, int) {}

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr J_COLOR_SPACE kJpegNative = JCS_EXT_BGRA;
constexpr J_COLOR_SPACE kJpegNativeX = JCS_EXT_BGRX;
#else
constexpr J_COLOR_SPACE kJpegNative = JCS_EXT_ARGB;
constexpr J_COLOR_SPACE kJpegNativeX = JCS_EXT_XRGB;
#endif

struct JpegDecodeState {
  PixelBuffer pixels;
  std::vector<uint8_t> exif;
  char error[JMSG_LENGTH_MAX] = {};
};

// Returns false with state.error set on failure.
bool jpegDecodeInto(const uint8_t* data, size_t size, JpegDecodeState& st) {
  jpeg_decompress_struct cinfo;
  JpegError jerr;
  std::memset(&cinfo, 0, sizeof cinfo);
  cinfo.err = jpeg_std_error(&jerr.mgr);
  jerr.mgr.error_exit = jpegErrorExit;
  jerr.mgr.emit_message = jpegSilence;
  jerr.message[0] = 0;
  if (setjmp(jerr.jump)) {
    jpeg_destroy_decompress(&cinfo);
    std::memcpy(st.error, jerr.message, sizeof st.error);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = 512L * 1024 * 1024;
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&cinfo, TRUE);
  if (!acceptableSize(cinfo.image_width, cinfo.image_height)) {
    jpeg_destroy_decompress(&cinfo);
    std::snprintf(st.error, sizeof st.error, "image too large");
    return false;
  }
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
    if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 &&
        std::memcmp(m->data, "Exif\0\0", 6) == 0) {
      st.exif.assign(m->data, m->data + m->data_length);
      break;
    }
  }
  cinfo.out_color_space = kJpegNative;
  jpeg_start_decompress(&cinfo);
  st.pixels.width = int(cinfo.output_width);
  st.pixels.height = int(cinfo.output_height);
  st.pixels.stride = st.pixels.width * 4;
  st.pixels.bytes.assign(size_t(st.pixels.stride) * st.pixels.height, 0);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = st.pixels.bytes.data() + size_t(cinfo.output_scanline) * st.pixels.stride;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

Result<Ref<Image>> decodeJPEG(const uint8_t* data, size_t size, double scale) {
  JpegDecodeState st;
  if (!jpegDecodeInto(data, size, st))
    return Result<Ref<Image>>::failure(std::string("JPEG: ") + st.error);
  int orientation = st.exif.empty() ? 1 : exifOrientation(st.exif.data(), st.exif.size());
  return Image::fromPixels(applyOrientation(std::move(st.pixels), orientation), scale);
}

struct JpegEncodeState {
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
};

bool jpegEncodeInto(const PixelBuffer& px, int quality, JpegEncodeState& st) {
  jpeg_compress_struct cinfo;
  JpegError jerr;
  std::memset(&cinfo, 0, sizeof cinfo);
  cinfo.err = jpeg_std_error(&jerr.mgr);
  jerr.mgr.error_exit = jpegErrorExit;
  jerr.mgr.emit_message = jpegSilence;
  if (setjmp(jerr.jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &st.out, &st.outSize);
  cinfo.image_width = JDIMENSION(px.width);
  cinfo.image_height = JDIMENSION(px.height);
  cinfo.input_components = 4;
  cinfo.in_color_space = kJpegNativeX;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  if (quality >= 90) {
    // Full-resolution chroma at high quality, so colours round-trip closely.
    for (int c = 0; c < cinfo.num_components; ++c) {
      cinfo.comp_info[c].h_samp_factor = 1;
      cinfo.comp_info[c].v_samp_factor = 1;
    }
  }
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(px.bytes.data() + size_t(cinfo.next_scanline) * px.stride);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

cairo_surface_t* wrapSurface(const PixelBuffer& px) {
  return cairo_image_surface_create_for_data(const_cast<uint8_t*>(px.bytes.data()),
                                             CAIRO_FORMAT_ARGB32, px.width, px.height, px.stride);
}

}  // namespace

PixelBuffer::PixelBuffer(int w, int h)
    : width(std::max(0, w)), height(std::max(0, h)), stride(std::max(0, w) * 4),
      bytes(size_t(stride) * size_t(height), 0) {}

Ref<Image> Image::fromPixels(PixelBuffer pixels, double scale) {
  if (!(scale > 0)) scale = 1.0;
  return std::make_shared<Image>(std::move(pixels), scale);
}

Result<Ref<Image>> Image::decode(const uint8_t* data, size_t size, double scale) {
  if (!data || size < 8) return Result<Ref<Image>>::failure("image data too short");
  static const uint8_t kPngSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (std::memcmp(data, kPngSig, 8) == 0) return decodePNG(data, size, scale);
  if (data[0] == 0xFF && data[1] == 0xD8) return decodeJPEG(data, size, scale);
  return Result<Ref<Image>>::failure("unknown image format");
}

Result<Ref<Image>> Image::contentsOfFile(const std::string& path, double scale) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Result<Ref<Image>>::failure("cannot open " + path);
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return decode(data, scale);
}

RGBA8 Image::colorAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= pixels_.width || y >= pixels_.height) return {};
  uint32_t p = pixels_.pixel(x, y);
  uint32_t a = p >> 24;
  if (a == 0) return {};
  auto un = [a](uint32_t c) { return uint8_t(std::min<uint32_t>(255, (c * 255 + a / 2) / a)); };
  return {un((p >> 16) & 0xFF), un((p >> 8) & 0xFF), un(p & 0xFF), uint8_t(a)};
}

std::vector<uint8_t> Image::pngData(PngLevel level) const {
  return encodePNG(pixels_, level);
}

bool Image::writePNG(const std::string& path, PngLevel level) const {
  std::vector<uint8_t> data = pngData(level);
  if (data.empty()) return false;
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    if (!out) {
      std::remove(tmp.c_str());
      return false;
    }
  }
  // Replace atomically so a failed write never leaves a half file in place.
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

std::vector<uint8_t> Image::jpegData(double quality) const {
  if (pixels_.width <= 0 || pixels_.height <= 0) return {};
  if (std::isnan(quality)) quality = 0;
  quality = std::clamp(quality, 0.0, 1.0);
  int q = 1 + int(std::lround(quality * 99));
  JpegEncodeState st;
  bool ok = jpegEncodeInto(pixels_, q, st);
  std::vector<uint8_t> out;
  if (ok && st.out) out.assign(st.out, st.out + st.outSize);
  free(st.out);
  return out;
}

Ref<Image> Image::croppedToPixelRect(const Rect& pixelRect) const {
  Rect r = pixelRect.standardized().integral().intersection(
      Rect(0, 0, pixels_.width, pixels_.height));
  if (r.isNull() || r.isEmpty()) return nullptr;
  int x0 = int(r.minX()), y0 = int(r.minY()), w = int(r.width()), h = int(r.height());
  PixelBuffer out(w, h);
  for (int y = 0; y < h; ++y)
    std::memcpy(out.row(y), pixels_.row(y0 + y) + x0, size_t(w) * 4);
  return fromPixels(std::move(out), scale_);
}

Ref<Image> Image::resized(Size points, double scale) const {
  if (!(scale > 0)) scale = 1.0;
  double fw = points.width * scale, fh = points.height * scale;
  if (!(fw >= 0.5) || !(fh >= 0.5) || !acceptableSize(uint64_t(std::lround(fw)),
                                                     uint64_t(std::lround(fh))))
    return nullptr;
  int w = int(std::lround(fw)), h = int(std::lround(fh));
  PixelBuffer out(w, h);
  if (pixels_.width > 0 && pixels_.height > 0) {
    cairo_surface_t* dst = wrapSurface(out);
    cairo_surface_t* src = wrapSurface(pixels_);
    cairo_t* cr = cairo_create(dst);
    cairo_scale(cr, double(w) / pixels_.width, double(h) / pixels_.height);
    cairo_set_source_surface(cr, src, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(dst);
    cairo_surface_destroy(src);
    cairo_surface_destroy(dst);
  }
  return fromPixels(std::move(out), scale);
}

Ref<Image> Image::withScale(double scale) const { return fromPixels(pixels_, scale); }

}  // namespace kit
