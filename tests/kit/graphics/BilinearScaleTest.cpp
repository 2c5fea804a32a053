// The fast bilinear scale matches what the renderer's bilinear filter draws for the same
// picture (a video blown up to its layer): the same samples, within rounding; and a part of
// the scaled picture written elsewhere is that part of the whole.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "kit/graphics/BilinearScale.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/SourceOver.h"

using namespace kit;

namespace {

PixelBuffer scaleNoise(int w, int h, unsigned seed) {
  PixelBuffer px(w, h);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px.row(y)[x] = 0xFF000000u | (rng() & 0xFFFFFFu);
  return px;
}

// The picture drawn into an opaque image of `w` x `h` pixels, filling it, bilinear.
PixelBuffer drawnScaled(const PixelBuffer& src, int w, int h) {
  auto image = Image::fromPixels(PixelBuffer(src), 1);
  image->markOpaque();
  auto ctx = GraphicsContext::createImage({double(w), double(h)}, true, 1);
  ctx->setInterpolationQuality(InterpolationQuality::Medium);
  ctx->drawImage(*image, Rect(0, 0, w, h));
  return ctx->makeImage()->pixels();
}

int largestScaleDifference(const PixelBuffer& a, const PixelBuffer& b) {
  int worst = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      for (int s = 0; s < 24; s += 8)
        worst = std::max(worst, std::abs(int((a.row(y)[x] >> s) & 255) - int((b.row(y)[x] >> s) & 255)));
  return worst;
}

TEST(BilinearScaleTest, MatchesTheRenderersBilinearFilter) {
  struct Case {
    int sw, sh, dw, dh;
  };
  // Blown up (a video filling a window), reduced, and sources one and two pixels wide, whose
  // edge pixels are all the neighbours there are.
  for (const Case c : {Case{36, 64, 124, 220}, Case{90, 160, 414, 736}, Case{64, 48, 32, 24}, Case{50, 50, 77, 31},
                       Case{1, 9, 13, 30}, Case{2, 5, 37, 11}, Case{3, 1, 70, 4}}) {
    SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " to " + std::to_string(c.dw) + "x" +
                 std::to_string(c.dh));
    const PixelBuffer src = scaleNoise(c.sw, c.sh, unsigned(c.sw * 7 + c.dh));
    PixelBuffer fast(c.dw, c.dh);
    scaleBilinear(src, fast);
    // Rounding may differ where a weight's last bit does: rarely, and by a few levels.
    const PixelBuffer drawn = drawnScaled(src, c.dw, c.dh);
    EXPECT_LE(largestScaleDifference(fast, drawn), 4);
    int offByMore = 0;
    for (int y = 0; y < c.dh; ++y)
      for (int x = 0; x < c.dw; ++x)
        for (int s = 0; s < 24; s += 8)
          offByMore += std::abs(int((fast.row(y)[x] >> s) & 255) - int((drawn.row(y)[x] >> s) & 255)) > 1;
    EXPECT_LE(offByMore, c.dw * c.dh / 100);
    for (int y = 0; y < c.dh; ++y)
      for (int x = 0; x < c.dw; ++x) ASSERT_EQ(fast.row(y)[x] >> 24, 0xFFu) << "opaque stays opaque";
  }
}

TEST(BilinearScaleTest, APartIsThatPartOfTheWhole) {
  const PixelBuffer src = scaleNoise(30, 20, 5);
  PixelBuffer whole(97, 61);
  scaleBilinear(src, whole);
  PixelBuffer part(97, 61);
  scaleBilinear(src, 97, 61, 13, 7, 70, 50, part.bytes.data() + (7 * part.stride) + 13 * 4, part.stride);
  for (int y = 7; y < 50; ++y)
    for (int x = 13; x < 70; ++x) ASSERT_EQ(part.row(y)[x], whole.row(y)[x]) << x << "," << y;
  EXPECT_EQ(part.row(6)[20], 0u) << "nothing written outside the part";
  EXPECT_EQ(part.row(20)[70], 0u);
}

// Work done on a row as soon as it is written (the picture over a video drawn onto it) stays:
// rows come once each, in order, and nothing writes them again afterwards.
TEST(BilinearScaleTest, WhatIsDoneToARowWhenItIsWrittenStays) {
  const PixelBuffer src = scaleNoise(40, 30, 9);
  PixelBuffer plain(151, 97), marked(151, 97);
  scaleBilinear(src, 151, 97, 3, 5, 150, 90, plain.bytes.data() + 5 * plain.stride + 3 * 4, plain.stride);
  int next = 5;
  scaleBilinear(src, 151, 97, 3, 5, 150, 90, marked.bytes.data() + 5 * marked.stride + 3 * 4, marked.stride,
                [&](int y, uint8_t* row) {
                  EXPECT_EQ(y, next++);
                  EXPECT_EQ(row, marked.bytes.data() + size_t(y) * size_t(marked.stride) + 3 * 4);
                  auto* px = reinterpret_cast<uint32_t*>(row);
                  for (int x = 0; x < 147; ++x) px[x] ^= 0x00FFFFFFu;
                });
  EXPECT_EQ(next, 90);
  for (int y = 5; y < 90; ++y)
    for (int x = 3; x < 150; ++x) ASSERT_EQ(marked.row(y)[x], plain.row(y)[x] ^ 0x00FFFFFFu) << x << "," << y;
}

// The vector forms (chosen by the processor and by how far the picture is blown up) write the
// very bytes of the plain loops: the gallery's clip on the window at each scale, blow-ups that
// just fit four source pixels to four output ones and those that do not, reductions, narrow
// sources, widths off the vector's size, and parts with odd edges.
TEST(BilinearScaleTest, TheFastFormsWriteThePlainLoopsBytes) {
  struct Case {
    int sw, sh, dw, dh, x0, y0, x1, y1;
  };
  const Case cases[] = {
      {360, 640, 1242, 2208, 0, 0, 1242, 2208}, {360, 640, 828, 1472, 0, 0, 828, 1472},
      {360, 640, 414, 736, 0, 0, 414, 736},     {360, 640, 1242, 2208, 37, 301, 1003, 1200},
      {40, 30, 60, 45, 0, 0, 60, 45},           {40, 30, 52, 39, 0, 0, 52, 39},
      {40, 30, 80, 60, 3, 1, 77, 58},           {17, 9, 135, 71, 5, 5, 134, 70},
      {4, 4, 13, 13, 0, 0, 13, 13},             {5, 3, 9, 300, 1, 0, 8, 300},
      {3, 7, 100, 20, 0, 0, 100, 20},           {1, 1, 9, 9, 0, 0, 9, 9},
      {64, 48, 32, 24, 0, 0, 32, 24},           {50, 50, 77, 31, 2, 3, 70, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " to " + std::to_string(c.dw) + "x" +
                 std::to_string(c.dh) + " part " + std::to_string(c.x0) + "," + std::to_string(c.y0));
    PixelBuffer src = scaleNoise(c.sw, c.sh, unsigned(c.sw + c.dw));
    // Translucent pixels too, and the extremes of every channel.
    std::mt19937 rng(unsigned(c.dh));
    for (int y = 0; y < c.sh; ++y)
      for (int x = 0; x < c.sw; ++x)
        if (rng() % 3 == 0) src.row(y)[x] = rng() % 2 ? 0xFFFFFFFFu : rng();
    PixelBuffer fast(c.dw, c.dh), plain(c.dw, c.dh);
    const size_t at = size_t(c.y0) * size_t(fast.stride) + size_t(c.x0) * 4;
    scaleBilinear(src, c.dw, c.dh, c.x0, c.y0, c.x1, c.y1, fast.bytes.data() + at, fast.stride);
    scaleBilinearPlain(src, c.dw, c.dh, c.x0, c.y0, c.x1, c.y1, plain.bytes.data() + at, plain.stride);
    int differing = 0;
    for (int y = 0; y < c.dh; ++y)
      for (int x = 0; x < c.dw; ++x) differing += fast.row(y)[x] != plain.row(y)[x];
    EXPECT_EQ(differing, 0);
  }
}

// A picture like one kept over a video: clear space, translucent rows of one value, thin lines,
// an opaque block, noise (clear, opaque and translucent pixels) and colour above alpha.
PixelBuffer pictureOver(int w, int h) {
  PixelBuffer px(w, h);
  std::mt19937 rng(11);
  for (int y = 0; y < h; ++y) {
    uint32_t* row = px.row(y);
    const uint32_t a = y < h / 2 ? uint32_t(180 - y * 100 / h) : 0;
    for (int x = 0; x < w; ++x) row[x] = (a << 24) | (a / 2 * 0x010101u);
    for (int x = 3; x < w; x += 37) row[x] = 0x60606060u;
    if (y % 13 == 5) std::fill(row, row + w, 0x20302010u);
    if (y > h / 3 && y < h / 3 + 9)
      for (int x = w / 5; x < w / 2; ++x) row[x] = 0xFF2060A0u;
    if (y > h - 15)
      for (int x = 6; x < w - 4; ++x) row[x] = rng() % 3 == 0 ? 0 : rng() % 2 ? 0xFF000000u | rng() : rng();
  }
  return px;
}

// The picture drawn over each row as it is mixed gives the bytes of scaling first and drawing
// the picture's rows over the area afterwards: the picture at the part's corner and off the
// blocks the rows are mixed in, narrower and wider than the part, the area cut into rectangles
// (some cutting blocks), and rows ending in part of a block.
TEST(BilinearScaleTest, APictureDrawnOverRowsAsTheyAreMixedIsTheSameAsDrawnAfter) {
  struct Case {
    int dw, dh, x0, y0, x1, y1;  // output and part
    int pw, ph, overX, overY;    // picture and where it lands
    std::vector<std::array<int, 4>> area;
  };
  const std::vector<Case> cases = {
      {414, 736, 0, 0, 414, 736, 414, 736, 0, 0, {{0, 0, 414, 736}}},
      {414, 736, 0, 0, 414, 736, 414, 736, 0, 0, {{0, 0, 414, 64}, {0, 64, 320, 128}, {352, 64, 414, 128}, {0, 128, 414, 736}}},
      {414, 300, 0, 0, 414, 300, 300, 200, 40, 30, {{40, 30, 340, 230}}},
      {414, 300, 0, 0, 414, 300, 300, 200, 43, 30, {{43, 30, 343, 230}}},
      {414, 300, 17, 5, 401, 290, 414, 300, 0, 0, {{17, 5, 401, 290}}},
      {414, 300, 16, 5, 400, 290, 500, 400, -24, -50, {{16, 5, 99, 200}, {101, 5, 400, 120}, {101, 130, 400, 290}}},
      {200, 120, 0, 0, 200, 120, 203, 120, -3, 0, {{0, 0, 200, 120}}},
      {90, 60, 0, 0, 90, 60, 90, 60, 0, 0, {{5, 3, 13, 50}, {13, 3, 21, 50}, {27, 9, 29, 11}}},
  };
  const PixelBuffer src = scaleNoise(36, 64, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dw) + "x" + std::to_string(c.dh) + " part " + std::to_string(c.x0) + "," +
                 std::to_string(c.y0) + " picture at " + std::to_string(c.overX) + "," + std::to_string(c.overY));
    const PixelBuffer pixels = pictureOver(c.pw, c.ph);
    const PictureRuns runs(pixels);
    PixelBuffer fused(c.dw, c.dh), after(c.dw, c.dh);
    const size_t at = size_t(c.y0) * size_t(fused.stride) + size_t(c.x0) * 4;
    scaleBilinear(src, c.dw, c.dh, c.x0, c.y0, c.x1, c.y1, fused.bytes.data() + at, fused.stride, runs, c.overX, c.overY,
                  c.area);
    scaleBilinearPlain(src, c.dw, c.dh, c.x0, c.y0, c.x1, c.y1, after.bytes.data() + at, after.stride);
    for (const auto& r : c.area)
      for (int y = std::max(r[1], c.overY); y < std::min(r[3], c.overY + c.ph); ++y) {
        const int a = std::max(r[0], c.overX), e = std::min(r[2], c.overX + c.pw);
        if (a < e) runs.drawRowOver(y - c.overY, a - c.overX, e - c.overX, after.row(y) + a);
      }
    int differing = 0;
    for (int y = 0; y < c.dh; ++y)
      for (int x = 0; x < c.dw; ++x) differing += fused.row(y)[x] != after.row(y)[x];
    EXPECT_EQ(differing, 0);
  }
}

TEST(BilinearScaleTest, AFlatPictureStaysFlat) {
  PixelBuffer src(7, 5);
  for (int y = 0; y < 5; ++y) std::fill(src.row(y), src.row(y) + 7, 0xFF3366CCu);
  PixelBuffer out(40, 23);
  scaleBilinear(src, out);
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(out.row(y)[x], 0xFF3366CCu);
}

}  // namespace
