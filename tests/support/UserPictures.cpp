/*
 * Paints test pictures in memory from a size and a seed, and ends in a table that pairs each
 * picture with a label. Photos and gradients are computed straight into a buffer of 32-bit pixels;
 * text and strokes go through a graphics context, and a cut-out is a photo drawn through a clip.
 * Each generator is local to one call, so no random state passes between pictures. Colours and
 * positions come from successive draws, so adding or reordering a draw changes what is drawn after
 * it.
 */
#include "UserPictures.h"

#include <algorithm>
#include <cmath>

#include "kit/graphics/AttributedString.h"
#include "kit/graphics/Color.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/TextLayout.h"

namespace realistic {

namespace {

// xorshift32: fast, deterministic grain.
struct Grain {
  uint32_t s;
  // Seed 0 gives state 1; a xorshift state of zero would stay zero for ever.
  explicit Grain(uint32_t seed) : s(seed * 2654435761u + 1) {}
  uint32_t next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  // Ranges from 0 to 0.9999 in steps of 1/10000, so 1 is not reached.
  double unit() { return double(next() % 10000) / 10000.0; }
};

// The centre and radius are in pixels; cr, cg and cb are signed amounts added to the gradient, not
// colours of their own.
struct Blob {
  double x, y, r, cr, cg, cb;
};

// Clamping comes before the cast because converting an out-of-range double to an integer is
// undefined. Fractions are cut off, so 254.9 gives 254.
uint8_t clamp8(double v) { return uint8_t(std::clamp(v, 0.0, 255.0)); }

}  // namespace

kit::Ref<kit::Image> photoLikePicture(kit::Size pixels, uint32_t seed) {
  const int w = std::max(1, int(pixels.width)), h = std::max(1, int(pixels.height));
  Grain g(seed + 1);
  auto unit = [&g] { return g.unit(); };
  // A sky-to-ground gradient and blobs of light and colour.
  const double top[3] = {40 + 180 * unit(), 60 + 160 * unit(), 90 + 160 * unit()};
  const double bottom[3] = {20 + 120 * unit(), 30 + 120 * unit(), 10 + 100 * unit()};
  std::vector<Blob> blobs;
  // Radii run from 0.08 to 0.33 of the width, whatever the height. Colour amounts run from -64 to
  // about 96, so blobs brighten more often than they darken.
  for (int i = 0; i < 9; ++i)
    blobs.push_back({unit() * w, unit() * h, (0.08 + 0.25 * unit()) * w, 160 * (unit() - 0.4), 160 * (unit() - 0.4),
                     160 * (unit() - 0.4)});
  kit::PixelBuffer px(w, h);
  // Kept outside the pixel loops because three of every four pixels reuse the last weights. Each
  // row starts at x = 0, which recomputes them, so none carry over from the row above.
  std::vector<double> weight(blobs.size());
  for (int y = 0; y < h; ++y) {
    const double t = double(y) / h;
    const double base[3] = {top[0] + (bottom[0] - top[0]) * t, top[1] + (bottom[1] - top[1]) * t,
                            top[2] + (bottom[2] - top[2]) * t};
    uint32_t* row = px.row(y);
    for (int x = 0; x < w; ++x) {
      double c[3] = {base[0], base[1], base[2]};
      // Blobs every fourth pixel, with a ripple: smooth at the pixel's scale, but never flat.
      if ((x & 3) == 0)
        for (size_t b = 0; b < blobs.size(); ++b) {
          const double dx = (x - blobs[b].x) / blobs[b].r, dy = (y - blobs[b].y) / blobs[b].r;
          const double d2 = dx * dx + dy * dy;
          // The weight is 1 at the centre, 0.5625 at one radius and 0 from two radii on, so a blob
          // fades out without an edge.
          weight[b] = d2 < 4 ? (1 - d2 / 4) * (1 - d2 / 4) : 0;
        }
      for (size_t b = 0; b < blobs.size(); ++b) {
        c[0] += weight[b] * blobs[b].cr;
        c[1] += weight[b] * blobs[b].cg;
        c[2] += weight[b] * blobs[b].cb;
      }
      const double ripple = 10 * std::sin(x * 0.05 + y * 0.013 * (1 + seed % 3));
      // One draw serves all three channels, five bits each. The bits become a signed int before 16
      // is subtracted, giving -16 to 15 instead of an unsigned wrap.
      const uint32_t n = g.next();
      const double grain = double(int(n & 31) - 16);
      row[x] = 0xFF000000u | uint32_t(clamp8(c[0] + ripple + grain)) << 16 |
               uint32_t(clamp8(c[1] + ripple + double(int((n >> 5) & 31) - 16))) << 8 |
               uint32_t(clamp8(c[2] + double(int((n >> 10) & 31) - 16)));
    }
  }
  auto image = kit::Image::fromPixels(std::move(px), 1);
  // Holds because every pixel above was written with alpha 255.
  if (image) image->markOpaque();
  return image;
}

kit::Ref<kit::Image> cutOutPicture(kit::Size pixels, uint32_t seed, CutOutShape shape, const kit::Rect& rect) {
  auto ctx = kit::GraphicsContext::createImage(pixels, false, 1);
  kit::Path path;
  switch (shape) {
    case CutOutShape::RoundedRect:
      path.addRoundedRect(rect, 60);
      break;
    case CutOutShape::Ellipse:
      path.addEllipseInRect(rect);
      break;
    case CutOutShape::Star: {
      std::vector<kit::Point> points;
      const kit::Point c{rect.midX(), rect.midY()};
      for (int i = 0; i < 10; ++i) {
        // Ten points 36 degrees apart alternate between the full radius and 0.4 of it. In a rect
        // at (40, 200) of 1000x1300 the centre is (540, 850), the first tip (540, 200) and the
        // next inner point about (658, 640).
        const double a = M_PI * i / 5 - M_PI / 2, r = i % 2 ? 0.4 : 1.0;
        points.push_back({c.x + r * rect.width() / 2 * std::cos(a), c.y + r * rect.height() / 2 * std::sin(a)});
      }
      path.addLines(points);
      path.closeSubpath();
      break;
    }
  }
  // The clip has to be set before the photo is drawn. The photo covers the whole picture, not the
  // rect, so the shape shows the part of it that lies there.
  ctx->clipToPath(path);
  ctx->drawImage(*photoLikePicture(pixels, seed), kit::Rect(0, 0, pixels.width, pixels.height));
  return ctx->makeImage();
}

kit::Ref<kit::Image> textPicture(kit::Size pixels, uint32_t seed, bool opaque) {
  auto ctx = kit::GraphicsContext::createImage(pixels, opaque, 1);
  Grain g(seed + 7);
  // The fill takes a draw of its own, so the same seed gives different letter colours with and
  // without it.
  if (opaque) {
    ctx->setFillColor(kit::Color::hsb(g.unit(), 0.5, 0.9));
    ctx->fillRect({0, 0, pixels.width, pixels.height});
  }
  static const char* kTexts[] = {"Grand opening", "Summer SALE -50%", "Live music every Friday", "Fresh bakery",
                                 "Open house 10 am"};
  kit::TextAttributes a;
  a.font = kit::Font::named("DejaVuSans-Bold", std::max(12.0, pixels.width / 12));
  a.foregroundColor = kit::Color::hsb(g.unit(), 0.8, 0.6);
  a.strokeColor = kit::Color::whiteColor();
  a.strokeWidth = -3;
  const double lineHeight = std::max(16.0, pixels.width / 8);
  for (int line = 0; double(line) * lineHeight < pixels.height; ++line) {
    const auto* text = kTexts[(seed + uint32_t(line)) % 5];
    kit::TextLayout::make(kit::AttributedString(text, a), pixels.width)
        ->draw(*ctx, {pixels.width * 0.05 * (line % 3), line * lineHeight});
  }
  return ctx->makeImage();
}

kit::Ref<kit::Image> gradientPicture(kit::Size pixels, uint32_t seed, bool opaque) {
  const int w = std::max(1, int(pixels.width)), h = std::max(1, int(pixels.height));
  Grain g(seed + 3);
  const double from[3] = {255 * g.unit(), 255 * g.unit(), 255 * g.unit()};
  const double to[3] = {255 * g.unit(), 255 * g.unit(), 255 * g.unit()};
  kit::PixelBuffer px(w, h);
  for (int y = 0; y < h; ++y) {
    uint32_t* row = px.row(y);
    for (int x = 0; x < w; ++x) {
      const double t = (double(x) / w + double(y) / h) / 2;
      const uint32_t a = opaque ? 255 : clamp8(255 * (1 - double(y) / h));
      // Colours are premultiplied by alpha: a channel of 200 at alpha 127 is stored as 99.
      auto c = [&](int k) { return uint32_t(clamp8((from[k] + (to[k] - from[k]) * t) * a / 255)); };
      row[x] = a << 24 | c(0) << 16 | c(1) << 8 | c(2);
    }
  }
  return kit::Image::fromPixels(std::move(px), 1);
}

kit::Ref<kit::Image> strokesPicture(kit::Size pixels, uint32_t seed) {
  auto ctx = kit::GraphicsContext::createImage(pixels, false, 1);
  Grain g(seed + 5);
  const double w = pixels.width, h = pixels.height;
  ctx->setLineCap(kit::LineCap::Round);
  ctx->setLineJoin(kit::LineJoin::Round);
  for (int s = 0; s < 6; ++s) {
    // Strokes 0 and 3 are half transparent, the others opaque.
    ctx->setStrokeColor(kit::Color::hsb(g.unit(), 0.9, 0.9, s % 3 ? 1.0 : 0.5));
    ctx->setLineWidth(4 + 30 * g.unit());
    ctx->beginPath();
    ctx->moveTo({w * g.unit(), h * g.unit()});
    for (int k = 0; k < 4; ++k)
      ctx->addCurveTo({w * g.unit(), h * g.unit()}, {w * g.unit(), h * g.unit()}, {w * g.unit(), h * g.unit()});
    ctx->strokePath();
  }
  const kit::Rect box(w * 0.1, h * 0.2, w * 0.5, h * 0.3);
  ctx->setFillColor(kit::Color::hsb(g.unit(), 0.7, 0.95, 0.8));
  ctx->fillEllipseInRect(box);
  ctx->setLineWidth(14);
  // Outlined in the colour of the last stroke, since only the fill colour has changed since.
  ctx->strokeRect(box.offsetBy(w * 0.2, h * 0.35));
  return ctx->makeImage();
}

std::vector<UserPicture> userPictures() {
  const kit::Size canvas{1080, 1920};
  std::vector<UserPicture> t;
  // The two that once came out broken: an opaque photo at the default level, a cut-out of one.
  for (uint32_t seed : {4u, 8u, 21u}) t.push_back({"photo " + std::to_string(seed), photoLikePicture(canvas, seed)});
  t.push_back({"photo 117 in a rounded rectangle",
               cutOutPicture(canvas, 117, CutOutShape::RoundedRect, kit::Rect(346, 778, 714, 902))});
  t.push_back({"photo 5 in an ellipse", cutOutPicture(canvas, 5, CutOutShape::Ellipse, kit::Rect(100, 300, 800, 1100))});
  t.push_back({"photo 9 in a star", cutOutPicture(canvas, 9, CutOutShape::Star, kit::Rect(40, 200, 1000, 1300))});
  t.push_back({"text on a fill", textPicture(canvas, 1, true)});
  t.push_back({"text alone", textPicture(canvas, 2, false)});
  t.push_back({"opaque gradient", gradientPicture(canvas, 1, true)});
  t.push_back({"fading gradient", gradientPicture(canvas, 2, false)});
  t.push_back({"strokes and shapes", strokesPicture(canvas, 1)});
  // Smaller and odd sizes: one band or a few, rows of every length modulo the vector width.
  t.push_back({"photo 3 at 517x333", photoLikePicture({517, 333}, 3)});
  t.push_back({"photo 6 at 2000x611", photoLikePicture({2000, 611}, 6)});
  t.push_back({"cut-out at 771x1013",
               cutOutPicture({771, 1013}, 12, CutOutShape::Ellipse, kit::Rect(31, 57, 700, 900))});
  t.push_back({"strokes at 333x517", strokesPicture({333, 517}, 2)});
  t.push_back({"text at 1x1", textPicture({1, 1}, 3, true)});
  t.push_back({"photo at 3000x1", photoLikePicture({3000, 1}, 7)});
  // Blob radii follow the width, here under a third of a pixel, so this column is nearly all
  // gradient, ripple and grain.
  t.push_back({"photo at 1x3000", photoLikePicture({1, 3000}, 7)});
  return t;
}

}  // namespace realistic
