// Pictures drawn reduced with the high-quality filter are painted without cairo's convolution:
// the pixels must be exactly cairo's, wherever and however the picture lands.
#include <gtest/gtest.h>
#include <pixman.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/ReducedPicture.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Renderer.h"
#include "kit/ui/View.h"

namespace {

using kit::Rect;

struct ReducedRandom {
  uint32_t s;
  uint32_t next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  double unit() { return double(next() % 100000) / 100000.0; }
  double between(double a, double b) { return a + (b - a) * unit(); }
};

// Noise with smooth patches, transparent blocks and a soft alpha ramp (premultiplied).
kit::Ref<kit::Image> reducedTestPicture(int w, int h, uint32_t seed, bool opaque) {
  ReducedRandom g{seed * 2654435761u + 7};
  kit::PixelBuffer px(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t n = g.next();
      uint32_t a = opaque ? 255 : (x / 37 + y / 23) % 4 == 0 ? 0 : (x / 37 + y / 23) % 4 == 1 ? (n >> 24) : 255;
      const uint32_t r = (x * 3 + (n & 63)) & 0xFF, gr = (y * 2 + ((n >> 8) & 63)) & 0xFF, b = (n >> 16) & 0xFF;
      px.row(y)[x] = a << 24 | (r * a / 255) << 16 | (gr * a / 255) << 8 | (b * a / 255);
    }
  auto image = kit::Image::fromPixels(std::move(px), 1);
  if (opaque) image->markOpaque();
  return image;
}

struct ReducedCase {
  int pw, ph;
  bool opaqueSource, opaqueTarget, filled;
  double scale;  // of the target context
  double tx, ty, sx, sy;
  Rect rect;
  int clip;  // 0 none, 1 rectangle, 2 ellipse, 3 rectangles apart on the target's pixels
  Rect clipRect;
};

std::string describe(const ReducedCase& c) {
  char line[400];
  std::snprintf(line, sizeof line,
                "picture %dx%d%s into %s%s target at %.17g, ctm translate %.17g,%.17g scale %.17g,%.17g, rect "
                "%.17g,%.17g %.17gx%.17g, clip %d %.17g,%.17g %.17gx%.17g",
                c.pw, c.ph, c.opaqueSource ? " opaque" : "", c.opaqueTarget ? "an opaque" : "a clear",
                c.filled ? " filled" : "", c.scale, c.tx, c.ty, c.sx, c.sy, c.rect.x(), c.rect.y(), c.rect.width(),
                c.rect.height(), c.clip, c.clipRect.x(), c.clipRect.y(), c.clipRect.width(), c.clipRect.height());
  return line;
}

kit::Ref<kit::Image> drawReducedCase(const ReducedCase& c, const kit::Ref<kit::Image>& picture) {
  auto ctx = kit::GraphicsContext::createImage({200, 160}, c.opaqueTarget, c.scale);
  if (c.filled) {
    ctx->setFillColor(kit::Color(0.2, 0.6, 0.3, 0.7));
    ctx->fillRect({13.5, 9.25, 150, 120});
  }
  ctx->translateCTM(c.tx, c.ty);
  ctx->scaleCTM(c.sx, c.sy);
  if (c.clip == 1) ctx->clipToRect(c.clipRect);
  if (c.clip == 2) {
    kit::Path p;
    p.addEllipseInRect(c.clipRect);
    ctx->clipToPath(p);
  }
  if (c.clip == 3) {
    // A band at the top of the clip's rectangle and one at its bottom, and a narrow column
    // between them on the left (as a picture drawn only where it has pixels, or around
    // another, is drawn), in whole pixels of the target.
    cairo_t* cr = ctx->cairo();
    cairo_matrix_t user;
    cairo_get_matrix(cr, &user);
    cairo_identity_matrix(cr);
    const double x = std::floor(c.clipRect.x() * c.scale), y = std::floor(c.clipRect.y() * c.scale);
    const double w = std::ceil(c.clipRect.width() * c.scale), h = std::ceil(c.clipRect.height() * c.scale);
    cairo_new_path(cr);
    cairo_rectangle(cr, x, y, w, std::floor(h / 4));
    cairo_rectangle(cr, x, y + std::floor(h * 3 / 4), w, h - std::floor(h * 3 / 4));
    cairo_rectangle(cr, x, y + std::floor(h / 4) + 3, 5, std::floor(h / 3));
    cairo_clip(cr);
    cairo_set_matrix(cr, &user);
  }
  ctx->setInterpolationQuality(kit::InterpolationQuality::High);
  ctx->drawImage(*picture, c.rect);
  return ctx->makeImage();
}

// The first differing pixel, or "".
std::string reducedDifference(const kit::Image& a, const kit::Image& b) {
  if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight()) return "sizes differ";
  for (int y = 0; y < a.pixelHeight(); ++y)
    for (int x = 0; x < a.pixelWidth(); ++x)
      if (a.pixels().pixel(x, y) != b.pixels().pixel(x, y)) {
        char line[96];
        std::snprintf(line, sizeof line, "pixel %d,%d: %08x, cairo's %08x", x, y, a.pixels().pixel(x, y),
                      b.pixels().pixel(x, y));
        return line;
      }
  return "";
}

struct CairoOwnPainting {
  CairoOwnPainting() { kit::setReducedPicturePainting(false); }
  ~CairoOwnPainting() { kit::setReducedPicturePainting(true); }
};

TEST(ReducedPictureTest, PaintsCairosOwnPixels) {
  ReducedRandom g{12345};
  const uint64_t before = kit::reducedPicturesPainted();
  int painted = 0;
  for (int n = 0; n < 300; ++n) {
    ReducedCase c;
    c.pw = 300 + int(g.next() % 1200);
    c.ph = 300 + int(g.next() % 1200);
    c.opaqueSource = g.next() % 3 == 0;
    c.opaqueTarget = g.next() % 2 == 0;
    c.filled = g.next() % 2 == 0;
    const double scales[] = {1, 1, 0.915625, 2, 3, 1.5};
    c.scale = scales[g.next() % 6];
    c.tx = g.next() % 3 ? g.between(-30, 30) : double(int(g.between(-30, 30)));
    c.ty = g.next() % 3 ? g.between(-30, 30) : double(int(g.between(-30, 30)));
    c.sx = g.next() % 4 ? 1 : g.between(0.5, 1.5);
    c.sy = g.next() % 4 ? c.sx : g.between(0.5, 1.5);
    // Reductions from none to far beyond the filter's largest, now and then exactly halved.
    auto reduction = [&g] {
      return g.next() % 8 == 0 ? 2.0 : g.next() % 5 == 0 ? g.between(6, 24) : g.between(0.9, 6);
    };
    double rx = reduction(), ry = g.next() % 3 ? rx : reduction();
    // Now and then reduced along one axis and enlarged as much along the other: an area kept
    // (cairo then leaves pixman's transform as rounded).
    if (g.next() % 10 == 0) ry = 1 / rx * g.between(0.999, 1.001);
    const double w = c.pw / rx / c.scale, h = c.ph / ry / c.scale;
    c.rect = Rect(g.next() % 4 ? g.between(-w / 3, 100) : double(int(g.between(0, 100))), g.between(-h / 3, 80), w, h);
    c.clip = int(g.next() % 3);
    c.clipRect = Rect(g.between(-10, 80), g.between(-10, 60), g.between(60, 200), g.between(60, 160));
    SCOPED_TRACE(describe(c) + ", picture " + std::to_string(n));
    const auto picture = reducedTestPicture(c.pw, c.ph, uint32_t(n), c.opaqueSource);
    const uint64_t was = kit::reducedPicturesPainted();
    const auto fast = drawReducedCase(c, picture);
    painted += kit::reducedPicturesPainted() > was;
    kit::Ref<kit::Image> cairo;
    {
      CairoOwnPainting own;
      cairo = drawReducedCase(c, picture);
    }
    ASSERT_EQ(reducedDifference(*fast, *cairo), "");
    if (c.clip == 1) {
      // The same through rectangles apart: only the pixels they let through are worked out.
      c.clip = 3;
      SCOPED_TRACE("through rectangles apart");
      const uint64_t wasApart = kit::reducedPicturesPainted();
      const auto apart = drawReducedCase(c, picture);
      painted += kit::reducedPicturesPainted() > wasApart;
      CairoOwnPainting own;
      ASSERT_EQ(reducedDifference(*apart, *drawReducedCase(c, picture)), "");
    }
  }
  // Other versions of cairo or pixman than the copy was checked against draw every case.
  if (kit::reducedPicturePaintingChecked()) EXPECT_GT(painted, 100) << "most cases are painted without cairo's convolution";
  else EXPECT_EQ(painted, 0);
  EXPECT_EQ(kit::reducedPicturesPainted() - before, uint64_t(painted));
}

// Layers as the editor draws them into a file: reduced designs at a canvas position of no whole
// pixels, through the renderer (drawings kept for the screen and for files).
TEST(ReducedPictureTest, LayersDrawnIntoFilesAreCairosOwn) {
  auto scene = [] {
    auto root = kit::View::create({0, 0, 540, 960});
    root->setBackgroundColor(kit::Color(1, 1, 1, 1));
    for (int i = 0; i < 4; ++i) {
      auto v = kit::ImageView::withImage(reducedTestPicture(900 + 130 * i, 1100 + 70 * i, uint32_t(40 + i), i == 2));
      v->setFrame({7.3 + 31.7 * i, 11.65 + 53.1 * i, 330.4 - 20 * i, 410.9 + 13 * i});
      root->addSubview(v);
    }
    return root;
  };
  auto fastRoot = scene(), cairoRoot = scene();
  for (double scale : {0.915625, 1.0}) {
    SCOPED_TRACE(scale);
    const uint64_t was = kit::reducedPicturesPainted();
    auto fast = kit::renderViewToImage(*fastRoot, scale, true);
    const uint64_t painted = kit::reducedPicturesPainted() - was;
    // With other library versions than the copy was checked against, cairo draws every one.
    if (kit::reducedPicturePaintingChecked()) EXPECT_GE(painted, 4u);
    else EXPECT_EQ(painted, 0u);
    kit::Ref<kit::Image> cairo;
    {
      CairoOwnPainting own;
      cairo = kit::renderViewToImage(*cairoRoot, scale, true);
    }
    ASSERT_EQ(reducedDifference(*fast, *cairo), "");
  }
}

// With a cairo or a pixman the copy was not checked against, nothing is painted by it, and the
// pictures are cairo's own, directly and through the renderer.
TEST(ReducedPictureTest, OtherLibraryVersionsLeaveTheDrawingToCairo) {
  struct UnknownVersions {
    explicit UnknownVersions(int c, int p) { kit::setReducedPictureLibraryVersions(c, p); }
    ~UnknownVersions() { kit::setReducedPictureLibraryVersions(0, 0); }
  };
  ReducedCase c{900, 700, false, false, true, 1.0, 3.25, 2.5, 1, 1, Rect(10.4, 7.7, 150, 117), 1, Rect(0, 0, 180, 140)};
  const auto picture = reducedTestPicture(c.pw, c.ph, 9, false);
  kit::Ref<kit::Image> cairo;
  {
    CairoOwnPainting own;
    cairo = drawReducedCase(c, picture);
  }
  for (auto [cairoVersion, pixmanVersion] :
       {std::pair{CAIRO_VERSION_ENCODE(1, 18, 0), 0}, {0, PIXMAN_VERSION_ENCODE(0, 40, 0)}, {1, 1}}) {
    SCOPED_TRACE(std::to_string(cairoVersion) + " " + std::to_string(pixmanVersion));
    UnknownVersions unknown(cairoVersion, pixmanVersion);
    EXPECT_FALSE(kit::reducedPicturePaintingChecked());
    const uint64_t was = kit::reducedPicturesPainted();
    EXPECT_EQ(reducedDifference(*drawReducedCase(c, picture), *cairo), "");
    auto scene = [&] {
      auto root = kit::View::create({0, 0, 300, 240});
      auto v = kit::ImageView::withImage(picture);
      v->setFrame({7.3, 11.65, 210.4, 160.9});
      root->addSubview(v);
      return root;
    };
    const auto file = kit::renderViewToImage(*scene(), 1.0, true);
    EXPECT_EQ(kit::reducedPicturesPainted(), was);
    CairoOwnPainting own;
    EXPECT_EQ(reducedDifference(*file, *kit::renderViewToImage(*scene(), 1.0, true)), "");
  }
}

}  // namespace
