#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "kit/graphics/Compositor.h"

#include "PixelDifference.h"

using namespace kit;

namespace {

Ref<Image> solid(int w, int h, uint32_t argb, double scale = 1) {
  PixelBuffer px(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px.row(y)[x] = argb;
  return Image::fromPixels(std::move(px), scale);
}

// Red with a blue top-left quadrant, so that orientation shows.
Ref<Image> marked(int n) {
  PixelBuffer px(n, n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) px.row(y)[x] = (x < n / 2 && y < n / 2) ? 0xFF0000FF : 0xFFFF0000;
  return Image::fromPixels(std::move(px));
}

std::vector<CompositeLayer> stack() {
  CompositeLayer back{solid(10, 10, 0xFF00FF00), AffineTransform::scale(20, 40)};  // 200x400
  CompositeLayer mid{marked(40), AffineTransform::translation(50, 100)};
  CompositeLayer top{solid(4, 4, 0xFFFFFFFF, 0.2), AffineTransform::rotation(M_PI / 4).concat(
                                                     AffineTransform::translation(100, 300)),
                     0.5, BlendMode::Normal, InterpolationQuality::None};
  return {back, mid, top};
}

}  // namespace

TEST(Compositor, LayersLandWhereTheirTransformsPutThem) {
  CompositeOptions o;
  o.scale = 0.5;
  auto img = Compositor::render({200, 400}, stack(), o);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->pixelWidth(), 100);
  EXPECT_EQ(img->pixelHeight(), 200);
  EXPECT_EQ(img->size(), (Size{200, 400}));
  EXPECT_EQ(img->colorAt(5, 5), (RGBA8{0, 255, 0, 255}));
  // The marked layer, upright: blue quadrant at its top-left (canvas 50..70, 100..120).
  EXPECT_EQ(img->colorAt(30, 55), (RGBA8{0, 0, 255, 255}));
  EXPECT_EQ(img->colorAt(42, 55), (RGBA8{255, 0, 0, 255}));
  EXPECT_EQ(img->colorAt(30, 65), (RGBA8{255, 0, 0, 255}));
  // The half-transparent white layer over green, rotated about its corner at (100, 300).
  RGBA8 mix = img->colorAt(50, 157);  // the 20-point diamond's middle
  EXPECT_NEAR(mix.r, 128, 3);
  EXPECT_EQ(mix.g, 255);
}

TEST(Compositor, BandsOnManyThreadsMatchOneThread) {
  CompositeOptions one;
  one.scale = 1.5;
  one.threads = 1;
  CompositeOptions many = one;
  many.threads = 7;
  auto layers = stack();
  for (auto& l : layers) l.quality = InterpolationQuality::High;
  auto a = Compositor::render({200, 400}, layers, one);
  auto b = Compositor::render({200, 400}, layers, many);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->pixels().bytes, b->pixels().bytes);
}

TEST(Compositor, DirtyRectRedrawsOnlyThatArea) {
  PixelBuffer target(100, 100);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) target.row(y)[x] = 0xFF123456;
  CompositeOptions o;
  o.scale = 2;
  o.dirtyRect = Rect(10.2, 10, 10, 20);  // pixels 20..40 x 20..59 after rounding out
  o.threads = 3;
  o.background = Color::whiteColor();
  CompositeLayer red{solid(1, 1, 0xFFFF0000), AffineTransform::scale(15, 50)};
  Compositor::composite(target, {red}, o);
  EXPECT_EQ(target.pixel(19, 30), 0xFF123456u);
  EXPECT_EQ(target.pixel(20, 30), 0xFFFF0000u);
  EXPECT_EQ(target.pixel(35, 30), 0xFFFFFFFFu);  // dirty, outside the layer: background
  EXPECT_EQ(target.pixel(40, 30), 0xFFFFFFFFu);
  EXPECT_EQ(target.pixel(41, 30), 0xFF123456u);
  EXPECT_EQ(target.pixel(25, 59), 0xFFFF0000u);
  EXPECT_EQ(target.pixel(25, 60), 0xFF123456u);
  EXPECT_EQ(target.pixel(80, 80), 0xFF123456u);
  auto px = Compositor::pixelRect(target, o);
  ASSERT_TRUE(px);
  EXPECT_EQ(*px, Rect(20, 20, 21, 40));
  o.dirtyRect = Rect(500, 500, 10, 10);
  EXPECT_FALSE(Compositor::pixelRect(target, o));
  Compositor::composite(target, {red}, o);  // nothing to do, nothing touched
  EXPECT_EQ(target.pixel(80, 80), 0xFF123456u);
}

TEST(Compositor, BlendModesAndUnusableInput) {
  CompositeLayer base{solid(1, 1, 0xFFFF0000), AffineTransform::scale(10, 10)};
  CompositeLayer cut{solid(1, 1, 0xFF000000), AffineTransform::scale(5, 10), 1, BlendMode::DestinationOut};
  CompositeLayer none{nullptr, {}};
  CompositeLayer singular{solid(1, 1, 0xFF00FF00), AffineTransform::scale(0, 10)};
  auto img = Compositor::render({10, 10}, {base, cut, none, singular}, {});
  ASSERT_TRUE(img);
  EXPECT_EQ(img->colorAt(2, 5).a, 0);
  EXPECT_EQ(img->colorAt(7, 5), (RGBA8{255, 0, 0, 255}));
  EXPECT_FALSE(Compositor::render({0, 10}, {base}, {}));
  CompositeOptions bad;
  bad.scale = 0;
  EXPECT_FALSE(Compositor::render({10, 10}, {base}, bad));
}

// A picture with wide transparent margins is composited only where it has pixels; that must
// give what its content drawn whole gives. The reference keeps a two-pixel border of nearly
// clear pixels (alpha 1), so it is drawn whole and its edges filter as the margins do,
// whatever the transform, filter and scale.
TEST(Compositor, TransparentMarginsAreSkippedWithoutChangingTheResult) {
  auto content = [](int w, int h, int margin, uint32_t border) {
    PixelBuffer px(w + 2 * margin, h + 2 * margin);
    for (int y = 0; y < px.height; ++y)
      for (int x = 0; x < px.width; ++x) px.row(y)[x] = border;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t a = (x + y) % 5 ? 0xFF : 0x80;
        px.row(y + margin)[x + margin] = a << 24 | uint32_t((x * 9) % 256 * a / 255) << 16 |
                                        uint32_t((y * 5) % 256 * a / 255) << 8 | (a / 3);
      }
    return Image::fromPixels(std::move(px));
  };
  const int W = 30, H = 20, M = 60;
  auto wide = content(W, H, M, 0);        // the content at (M, M) in a large clear picture
  auto tight = content(W, H, 2, 1u << 24);  // the same content, drawn whole
  struct Case {
    const char* what;
    AffineTransform t;
    InterpolationQuality q;
    double scale;
  };
  const Case cases[] = {
      {"moved", AffineTransform::translation(13, 7), InterpolationQuality::None, 1},
      {"enlarged and turned", AffineTransform::scale(2.5, 2.5).concat(AffineTransform::rotation(0.4)).concat(
                                 AffineTransform::translation(60, 10)),
       InterpolationQuality::Default, 1},
      {"shrunk", AffineTransform::scale(0.3, 0.3).concat(AffineTransform::translation(20, 30)),
       InterpolationQuality::High, 2},
      {"shrunk far", AffineTransform::scale(0.12, 0.12).concat(AffineTransform::translation(5, 5)),
       InterpolationQuality::Default, 1.5},
  };
  for (const auto& c : cases) {
    CompositeOptions o;
    o.scale = c.scale;
    o.background = Color(0.2, 0.4, 0.6, 1);
    // The tight picture's origin sits where the wide one's content border starts.
    const AffineTransform shift = AffineTransform::translation(M - 2, M - 2).concat(c.t);
    auto a = Compositor::render({160, 120}, {CompositeLayer{wide, c.t, 0.9, BlendMode::Normal, c.q}}, o);
    auto b = Compositor::render({160, 120}, {CompositeLayer{tight, shift, 0.9, BlendMode::Normal, c.q}}, o);
    ASSERT_TRUE(a && b);
    EXPECT_LE(largestChannelDifference(*a, *b), 1) << c.what;
  }
  // Nothing at all to draw: the background alone.
  auto clear = Image::fromPixels(PixelBuffer(40, 40));
  CompositeOptions o;
  o.background = Color(0, 1, 0, 1);
  auto img = Compositor::render({10, 10}, {CompositeLayer{clear, AffineTransform::scale(0.25, 0.25)}}, o);
  EXPECT_EQ(img->colorAt(3, 3), (RGBA8{0, 255, 0, 255}));
}
