// Pixels drawn over others by our own loops (a kept picture over a background video, row by
// row as the video is blown up) are the very bytes the renderer's compositing writes: for every
// kind of source pixel, any count (the vector loops' tails), either kind of frame, and a picture
// kept as runs over any part of its rows.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kit/graphics/Image.h"
#include "kit/graphics/SourceOver.h"

using namespace kit;

namespace {

// Premultiplied pixels of every kind: clear, opaque, translucent, and colour above alpha (not
// premultiplied properly: the sums saturate).
std::vector<uint32_t> mixedPixels(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> out(n);
  for (auto& p : out) {
    const uint32_t kind = rng() % 6, a = rng() & 255;
    auto channel = [&](uint32_t max) { return max ? rng() % (max + 1) : 0; };
    if (kind == 0) p = 0;
    else if (kind == 1) p = 0xFF000000u | (rng() & 0xFFFFFFu);
    else if (kind == 2) p = rng();
    else p = (a << 24) | (channel(a) << 16) | (channel(a) << 8) | channel(a);
  }
  // Stretches of one kind, as pictures have them: whole blocks clear or opaque.
  for (size_t i = 0; i + 16 <= n; i += 40) std::fill(out.begin() + long(i), out.begin() + long(i) + 16, i % 80 ? 0 : 0xFF336699u);
  return out;
}

// `src` drawn over `dst` by the renderer's compositing (one row of `count` pixels).
std::vector<uint32_t> drawnByCairo(const std::vector<uint32_t>& src, std::vector<uint32_t> dst, cairo_format_t format) {
  const int n = int(dst.size());
  cairo_surface_t* s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(src.data())),
                                                           CAIRO_FORMAT_ARGB32, n, 1, n * 4);
  cairo_surface_t* d = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(dst.data()), format, n, 1, n * 4);
  cairo_t* cr = cairo_create(d);
  cairo_set_source_surface(cr, s, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(d);
  cairo_surface_destroy(d);
  cairo_surface_destroy(s);
  return dst;
}

TEST(SourceOverTest, RowsAndFlatRunsAreTheRenderersBytes) {
  for (cairo_format_t format : {CAIRO_FORMAT_RGB24, CAIRO_FORMAT_ARGB32}) {
    for (int count : {1, 3, 4, 7, 8, 9, 15, 16, 17, 31, 33, 64, 301}) {
      SCOPED_TRACE(std::to_string(count) + (format == CAIRO_FORMAT_RGB24 ? " over RGB24" : " over ARGB32"));
      const auto src = mixedPixels(size_t(count), unsigned(count));
      auto dst = mixedPixels(size_t(count), unsigned(count) + 1000);
      if (format == CAIRO_FORMAT_RGB24)
        for (auto& p : dst) p |= 0xFF000000u;  // what a window's frame holds
      auto ours = dst;
      sourceOverRow(src.data(), ours.data(), count);
      EXPECT_EQ(ours, drawnByCairo(src, dst, format));
      for (uint32_t pixel : {0u, 0xFF102030u, 0x80402010u, 0x01010101u, 0x5AFFFFFFu, 0xFE7F0080u}) {
        auto flat = dst;
        sourceOverFlat(pixel, flat.data(), count);
        EXPECT_EQ(flat, drawnByCairo(std::vector<uint32_t>(size_t(count), pixel), dst, format)) << std::hex << pixel;
      }
    }
  }
}

// A picture like the one over the gallery's video: a vertical gradient, thin lines across it,
// clear space, an opaque block, and a patch of noise.
PixelBuffer overlayLike(int w, int h) {
  PixelBuffer px(w, h);
  std::mt19937 rng(7);
  for (int y = 0; y < h; ++y) {
    uint32_t* row = px.row(y);
    const uint32_t a = y < h / 3 ? uint32_t(200 - y * 150 / (h / 3)) : 0;
    for (int x = 0; x < w; ++x) row[x] = a << 24;
    for (int x = 5; x < w; x += 41) row[x] = 0x40404040u;
    if (y % 17 == 3) std::fill(row, row + w, 0x33333333u);
    if (y > h / 2 && y < h / 2 + 20)
      for (int x = w / 4; x < w / 2; ++x) row[x] = 0xFF2060A0u;
    if (y > h - 12)
      for (int x = 10; x < 40 && x < w; ++x) row[x] = rng() | 0xFF000000u;
  }
  return px;
}

TEST(SourceOverTest, APictureKeptAsRunsDrawsWhatItsPixelsDraw) {
  const PixelBuffer px = overlayLike(400, 90);
  const PictureRuns runs(px);
  EXPECT_LT(runs.bytes(), px.bytes.size() / 2) << "flat stretches are kept as runs";
  struct Part {
    int x0, x1;
  };
  for (const Part part : {Part{0, 400}, Part{3, 390}, Part{64, 128}, Part{5, 6}, Part{121, 400}}) {
    for (int y = 0; y < px.height; ++y) {
      auto frame = mixedPixels(size_t(part.x1 - part.x0), unsigned(y));
      for (auto& p : frame) p |= 0xFF000000u;
      auto expected = frame;
      sourceOverRow(px.row(y) + part.x0, expected.data(), part.x1 - part.x0);
      runs.drawRowOver(y, part.x0, part.x1, frame.data());
      ASSERT_EQ(frame, expected) << "row " << y << " from " << part.x0 << " to " << part.x1;
    }
  }
}

}  // namespace
