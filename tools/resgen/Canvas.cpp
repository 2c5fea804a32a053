/*
 * Turns colours, outlines and text into cairo drawing calls, and finished surfaces into PNG or
 * JPEG bytes. Both encoders check the surface with hasPixels, have straightRGBA copy its pixels
 * into packed rows, and return a byte vector that is empty on failure; writeFile stores such a
 * vector. The shape helpers only append to the context's current path, so the caller decides
 * whether to fill or stroke. Text is the one part with shared mutable state: a single font map
 * behind a mutex, which prepareText warms up and releaseText drops.
 */
#include "Canvas.h"

#include <fontconfig/fontconfig.h>
#include <jpeglib.h>
#include <pango/pangocairo.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <csetjmp>
#include <cstring>
#include <mutex>

namespace resgen {

Rgb hex(uint32_t rgb) {
  // Bits above the low 24 are ignored. For example 0xFF7E5F gives 255/255 = 1.0, 126/255 = 0.494
  // and 95/255 = 0.373.
  return {((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0};
}
Rgb mix(Rgb a, Rgb b, double t) {
  // t is not clamped: 0 gives a, 1 gives b, and values outside that range extrapolate past them.
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Rgb lighten(Rgb c, double t) { return mix(c, {1, 1, 1}, t); }
Rgb darken(Rgb c, double t) { return mix(c, {0, 0, 0}, t); }
void setColor(cairo_t* cr, Rgb c, double alpha) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

uint64_t Rng::next() {
  // Unsigned overflow is intended here. The step is odd, so the state visits all 2^64 values
  // before it repeats.
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}
// Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53. The largest
// result is 1 - 2^-53, so 1.0 is never returned.
double Rng::unit() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }

Rgb Palette::pick(int i) const {
  // In C++ the remainder keeps the sign of i, so 4 is added and the remainder taken again: -1
  // becomes 3 and selects ink. bg1 is never picked.
  switch (((i % 4) + 4) % 4) {
    case 0: return accent1;
    case 1: return accent2;
    case 2: return bg2;
    default: return ink;
  }
}

// Each row follows the field order of Palette: bg1, bg2, accent1, accent2, ink. The table is built
// once, on the first call, and the returned reference stays valid until the program exits.
const std::vector<Palette>& palettes() {
  // Hand-picked sets: warm sunsets, pastels, deep night tones, retro, fresh greens.
  static const std::vector<Palette> p = {
      {hex(0xFF7E5F), hex(0xFEB47B), hex(0xFFE29A), hex(0x6A2C70), hex(0x2D132C)},
      {hex(0x1E3C72), hex(0x2A5298), hex(0xF7C873), hex(0xE96479), hex(0xFFFFFF)},
      {hex(0xFDFCFB), hex(0xE2D1C3), hex(0xE07A5F), hex(0x3D405B), hex(0x81B29A)},
      {hex(0x0F2027), hex(0x2C5364), hex(0x00D2FF), hex(0xF9D423), hex(0xFFFFFF)},
      {hex(0xFFDEE9), hex(0xB5FFFC), hex(0xFF6F91), hex(0x845EC2), hex(0x2C2C54)},
      {hex(0x264653), hex(0x2A9D8F), hex(0xE9C46A), hex(0xF4A261), hex(0xE76F51)},
      {hex(0xF6D365), hex(0xFDA085), hex(0xFFFFFF), hex(0xD7263D), hex(0x1B1B3A)},
      {hex(0x141E30), hex(0x243B55), hex(0xFF4E50), hex(0xFC913A), hex(0xF9D62E)},
      {hex(0xE0EAFC), hex(0xCFDEF3), hex(0x3A86FF), hex(0xFF006E), hex(0x1D3557)},
      {hex(0x11998E), hex(0x38EF7D), hex(0xFFFFFF), hex(0x0B3D2E), hex(0xF2F230)},
      {hex(0xFBC2EB), hex(0xA6C1EE), hex(0xFFFFFF), hex(0x5F0F40), hex(0x310E68)},
      {hex(0x232526), hex(0x414345), hex(0xFFD700), hex(0xE5E5E5), hex(0xFF5F6D)},
      {hex(0xFFF1E6), hex(0xF0EFEB), hex(0x2EC4B6), hex(0xFF9F1C), hex(0x011627)},
      {hex(0x8E2DE2), hex(0x4A00E0), hex(0x00F5D4), hex(0xFEE440), hex(0xFFFFFF)},
      {hex(0xF8EDE3), hex(0xDFD3C3), hex(0xA26769), hex(0x582C4D), hex(0xD5B9B2)},
      {hex(0x003049), hex(0x005F73), hex(0xEE9B00), hex(0xCA6702), hex(0xE9D8A6)},
      {hex(0xFFE5EC), hex(0xFFC2D1), hex(0xFB6F92), hex(0x6D597A), hex(0xFFFFFF)},
      {hex(0x355C7D), hex(0x6C5B7B), hex(0xF67280), hex(0xF8B195), hex(0xFFFFFF)},
  };
  return p;
}

// Does not throw when cairo cannot allocate: surface and cr are then inert objects in an error
// state, which hasPixels detects.
Picture::Picture(int w, int h) : width(w), height(h) {
  surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cr = cairo_create(surface);
}
Picture::~Picture() {
  // The context holds its own reference to the surface, so the pixels go only when both are
  // released. Code that needs the surface longer than the Picture must take a reference of its
  // own.
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

namespace {

// Straight-alpha RGBA rows from a premultiplied ARGB32 surface.
std::vector<uint8_t> straightRGBA(cairo_surface_t* s, bool keepAlpha) {
  // Pending drawing has to reach memory before the pixels are read directly.
  cairo_surface_flush(s);
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  int stride = cairo_image_surface_get_stride(s);
  const uint8_t* data = cairo_image_surface_get_data(s);
  int channels = keepAlpha ? 4 : 3;
  std::vector<uint8_t> out(size_t(w) * h * channels);
  for (int y = 0; y < h; ++y) {
    // The stride is in bytes and may include padding after the last pixel, so each row is located
    // by stride and not by width * 4.
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
    uint8_t* o = out.data() + size_t(y) * w * channels;
    for (int x = 0; x < w; ++x) {
      // Cairo stores a pixel as one native-endian 32-bit word, so reading it whole makes the
      // shifts right on either byte order.
      uint32_t p = row[x];
      uint32_t a = p >> 24, r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
      if (keepAlpha) {
        // Alpha 0 has no colour to recover and would divide by zero; alpha 255 is already
        // straight. Otherwise the division rounds to nearest: a stored red of 64 at alpha 128
        // gives (64 * 255 + 64) / 128 = 128.
        if (a != 0 && a != 255) {
          r = (r * 255 + a / 2) / a;
          g = (g * 255 + a / 2) / a;
          b = (b * 255 + a / 2) / a;
        }
        // A channel larger than its alpha would come out above 255 and wrap in the cast without
        // this limit.
        o[0] = uint8_t(std::min(r, 255u));
        o[1] = uint8_t(std::min(g, 255u));
        o[2] = uint8_t(std::min(b, 255u));
        o[3] = uint8_t(a);
        o += 4;
      } else {
        // Photos are opaque; whatever alpha is left is composited over black.
        o[0] = uint8_t(r);
        o[1] = uint8_t(g);
        o[2] = uint8_t(b);
        o += 3;
      }
    }
  }
  return out;
}

// Stops at the first pixel that is not fully opaque. encodePNG uses the answer to choose between
// three and four channels.
bool isOpaque(cairo_surface_t* s) {
  cairo_surface_flush(s);
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  int stride = cairo_image_surface_get_stride(s);
  const uint8_t* data = cairo_image_surface_get_data(s);
  for (int y = 0; y < h; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
    for (int x = 0; x < w; ++x)
      if ((row[x] >> 24) != 255) return false;
  }
  return true;
}

// libpng hands over output in pieces; the io pointer is the vector that encodePNG registered with
// png_set_write_fn.
void pngWrite(png_structp png, png_bytep data, png_size_t len) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + len);
}
void pngFlush(png_structp) {}

}  // namespace

std::vector<uint8_t> encodePNG(cairo_surface_t* s, int level) {
  if (!hasPixels(s)) return {};
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  bool alpha = !isOpaque(s);
  std::vector<uint8_t> pixels = straightRGBA(s, alpha);
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here. pixels and out are constructed before this point,
  // so the jump skips no destructors and both are released by the normal return.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, pngWrite, pngFlush);
  png_set_compression_level(png, level);
  png_set_filter(png, 0, PNG_FILTER_SUB | PNG_FILTER_UP | PNG_FILTER_PAETH);
  png_set_IHDR(png, info, w, h, 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Must match the packed layout of straightRGBA: a row 10 pixels wide takes 40 bytes with alpha
  // and 30 without.
  size_t rowBytes = size_t(w) * (alpha ? 4 : 3);
  for (int y = 0; y < h; ++y) png_write_row(png, pixels.data() + rowBytes * y);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

namespace {

// libjpeg's default error handler calls exit(), which must not run while other threads draw.
struct JpegError {
  // Must stay the first member: jpegFail receives a pointer to mgr and casts it back to the whole
  // JpegError.
  jpeg_error_mgr mgr;
  jmp_buf jump;
};
[[noreturn]] void jpegFail(j_common_ptr c) { longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); }

}  // namespace

std::vector<uint8_t> encodeJPEG(cairo_surface_t* s, int quality) {
  if (!hasPixels(s)) return {};
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  std::vector<uint8_t> pixels = straightRGBA(s, false);
  jpeg_compress_struct c;
  JpegError err;
  // The handler is installed before jpeg_create_compress because that call can already report an
  // error.
  c.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegFail;
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&c);
    free(mem);
    return {};
  }
  jpeg_create_compress(&c);
  // With a null buffer and size 0, libjpeg allocates the memory itself and this function has to
  // free it.
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = w;
  c.image_height = h;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so that is set first; quality comes afterwards because
  // the defaults would overwrite it.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  c.optimize_coding = FALSE;  // twice the speed for a few percent of size
  jpeg_start_compress(&c, TRUE);
  // jpeg_write_scanlines advances next_scanline, which is what moves this loop on.
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = pixels.data() + size_t(c.next_scanline) * w * 3;
    jpeg_write_scanlines(&c, &row, 1);
  }
  // mem and size describe the complete image only after this call, so the copy must follow it.
  jpeg_finish_compress(&c);
  std::vector<uint8_t> out(mem, mem + size);
  jpeg_destroy_compress(&c);
  free(mem);
  return out;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first in the expression so that the file is closed even after a short write, and
  // its own result counts because buffered data may fail only then. An empty vector yields an
  // empty file and true, so callers must notice a failed encode themselves.
  return std::fclose(f) == 0 && ok;
}

bool hasPixels(cairo_surface_t* s) {
  return s && cairo_surface_status(s) == CAIRO_STATUS_SUCCESS &&
         cairo_image_surface_get_data(s) != nullptr && cairo_image_surface_get_width(s) > 0 &&
         cairo_image_surface_get_height(s) > 0;
}

cairo_surface_t* thumbnail(cairo_surface_t* s, int box) {
  if (!hasPixels(s)) return nullptr;
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  // The smaller ratio fits both sides: 400x200 in a box of 100 gives min(0.25, 0.5) and a 100x50
  // result. Sources smaller than the box are enlarged.
  double f = std::min(double(box) / w, double(box) / h);
  // A very thin source could round to nothing: 1000x2 in a box of 100 has a height of 0.2, which
  // is raised to 1.
  int tw = std::max(1, int(std::lround(w * f))), th = std::max(1, int(std::lround(h * f)));
  cairo_surface_t* t = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, tw, th);
  cairo_t* cr = cairo_create(t);
  // Scales by the rounded size rather than by f, so the picture reaches the edges exactly.
  cairo_scale(cr, double(tw) / w, double(th) / h);
  cairo_set_source_surface(cr, s, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_destroy(cr);
  if (!hasPixels(t)) {
    cairo_surface_destroy(t);
    return nullptr;
  }
  // The caller owns the returned surface and must destroy it.
  return t;
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  // Limits the radius so that opposite corners cannot overlap; 100x20 with radius 30 gets 10 and
  // becomes a pill.
  r = std::min(r, std::min(w, h) / 2);
  // Starts a separate outline, otherwise cairo would draw a line from the current point to the
  // first arc. The arcs run clockwise, and cairo joins them with the straight sides.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void polygon(cairo_t* cr, double cx, double cy, double r, int sides, double rotation) {
  cairo_new_sub_path(cr);
  for (int i = 0; i < sides; ++i) {
    // Cairo's y axis points down, so the quarter turn back puts the first corner at the top when
    // rotation is 0.
    double a = rotation - M_PI / 2 + 2 * M_PI * i / sides;
    cairo_line_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
  }
  cairo_close_path(cr);
}

void star(cairo_t* cr, double cx, double cy, double outer, double inner, int points,
          double rotation) {
  cairo_new_sub_path(cr);
  for (int i = 0; i < points * 2; ++i) {
    // Corners alternate between the outer and inner radius, starting with an outer one. Five
    // points make ten corners, 36 degrees apart.
    double a = rotation - M_PI / 2 + M_PI * i / points;
    double r = (i % 2) ? inner : outer;
    cairo_line_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
  }
  cairo_close_path(cr);
}

namespace {

// Fonts are shared process-wide state: cairo keeps one scaled-font map and one glyph cache for
// every thread, and evicting a glyph page locks another font while the font being drawn is
// locked, so two threads laying out text at once can deadlock or free glyphs in use. A pango
// font map and its fonts must not be used from two threads either. All text therefore goes
// through one font map, one thread at a time; it is a small part of the work.
std::mutex textMutex;
PangoFontMap* sharedFontMap = nullptr;  // guarded by textMutex

// Call only with textMutex held. Creates the map on first use, and again if text is drawn after
// releaseText.
PangoFontMap* fontMapLocked() {
  if (!sharedFontMap) sharedFontMap = pango_cairo_font_map_new();
  return sharedFontMap;
}

// Call with textMutex held; the caller must unref the layout. w and h are the unscaled size, and
// scale is what the caller must apply: text 200 wide with maxWidth 150 gets 0.75. A maxWidth of 0
// or less turns shrinking off.
PangoLayout* fittedLayout(cairo_t* cr, const std::string& s, const std::string& font,
                          double maxWidth, double& scale, int& w, int& h) {
  PangoContext* context = pango_font_map_create_context(fontMapLocked());
  pango_cairo_update_context(cr, context);
  PangoLayout* layout = pango_layout_new(context);
  g_object_unref(context);  // the layout keeps its own reference
  PangoFontDescription* desc = pango_font_description_from_string(font.c_str());
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
  pango_layout_set_text(layout, s.c_str(), -1);
  pango_layout_get_pixel_size(layout, &w, &h);
  scale = (maxWidth > 0 && w > maxWidth) ? maxWidth / w : 1.0;
  return layout;
}

}  // namespace

void prepareText() {
  std::lock_guard<std::mutex> lock(textMutex);
  FcInit();
  PangoContext* context = pango_font_map_create_context(fontMapLocked());
  // Loading one font now finishes the font map's configuration before the workers start.
  PangoFontDescription* desc = pango_font_description_from_string("Inter 12");
  // The load returns a reference, or null when no font matches, so only a real font is released.
  if (PangoFont* f = pango_context_load_font(context, desc)) g_object_unref(f);
  pango_font_description_free(desc);
  g_object_unref(context);
}

void releaseText() {
  std::lock_guard<std::mutex> lock(textMutex);
  if (sharedFontMap) g_object_unref(sharedFontMap);
  // Clearing the pointer makes a second call harmless and lets fontMapLocked start afresh.
  sharedFontMap = nullptr;
}

void textPath(cairo_t* cr, const std::string& s, const std::string& font, double cx, double cy,
              double maxWidth) {
  std::lock_guard<std::mutex> lock(textMutex);
  double scale;
  int w, h;
  PangoLayout* layout = fittedLayout(cr, s, font, maxWidth, scale, w, h);
  cairo_save(cr);
  // Moving before scaling keeps the centre on (cx, cy) while the offset below stays in layout
  // pixels. With w = 200 and scale 0.75 the text starts at cx - 75.
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, scale, scale);
  cairo_move_to(cr, -w / 2.0, -h / 2.0);
  pango_cairo_layout_path(cr, layout);
  cairo_restore(cr);  // drops the context's hold on the scaled font while still locked
  g_object_unref(layout);
}

void text(cairo_t* cr, const std::string& s, const std::string& font, double cx, double cy,
          Rgb color, double maxWidth, double alpha) {
  // textPath only appends, so anything left in the path would be filled along with the letters.
  cairo_new_path(cr);
  textPath(cr, s, font, cx, cy, maxWidth);
  setColor(cr, color, alpha);
  // By now the letters are plain outlines, so filling needs no font and runs outside the lock.
  cairo_fill(cr);
}

}  // namespace resgen
