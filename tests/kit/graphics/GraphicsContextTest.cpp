/*
 * Draws small pictures with GraphicsContext and checks single pixels of them, then checks the
 * geometry of Path without a context. A drawing test makes a canvas, sets state, paints, and reads
 * the result of makeImage() with colorAt(). Drawing calls take points but colorAt() takes pixels,
 * so positions must be multiplied by the canvas scale. Two settings are static and outlive a
 * context, the main screen scale and the switch for covered shadows; the tests that change them
 * put them back, so that later tests are not affected.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "kit/graphics/GraphicsContext.h"

using namespace kit;

namespace {

// Uses EXPECT because gtest's ASSERT macros return without a value and so cannot stand in a
// function that has a result.
std::unique_ptr<GraphicsContext> canvas(double w, double h, double scale = 1, bool opaque = false) {
  auto ctx = GraphicsContext::createImage({w, h}, opaque, scale);
  EXPECT_TRUE(ctx);
  return ctx;
}

// An image whose top-left quadrant is opaque white and the rest transparent: not symmetric
// under a vertical or horizontal flip.
Ref<Image> quadrantImage(int n) {
  // Only the white quadrant is written: the rest counts on a new PixelBuffer being all zero, which
  // is transparent.
  PixelBuffer px(n, n);
  for (int y = 0; y < n / 2; ++y)
    for (int x = 0; x < n / 2; ++x) px.row(y)[x] = 0xFFFFFFFF;
  return Image::fromPixels(std::move(px));
}

// The argb word is stored as it stands, with alpha in the top byte and premultiplied colour below
// it, so 0xFFFF0000 is opaque red.
Ref<Image> solidImage(int w, int h, uint32_t argb) {
  PixelBuffer px(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px.row(y)[x] = argb;
  return Image::fromPixels(std::move(px));
}

}  // namespace

TEST(GraphicsContext, LineCapsPaintBeyondTheEndOnlyWhenRoundOrSquare) {
  struct Case {
    LineCap cap;
    bool paintedBeyond;
  };
  for (Case c : {Case{LineCap::Butt, false}, Case{LineCap::Round, true}, Case{LineCap::Square, true}}) {
    auto ctx = canvas(40, 20);
    ctx->setStrokeColor(Color::red());
    // Half the width is the cap radius: the line covers y 6..14, and a round or square cap carries
    // it from x 10..30 out to 6..34.
    ctx->setLineWidth(8);
    ctx->setLineCap(c.cap);
    ctx->moveTo({10, 10});
    ctx->addLineTo({30, 10});
    ctx->strokePath();
    auto img = ctx->makeImage();
    EXPECT_EQ(img->colorAt(20, 10), (RGBA8{255, 0, 0, 255}));
    // 2.5 points past the end, inside the cap radius of 4.
    EXPECT_EQ(img->colorAt(7, 10).a > 200, c.paintedBeyond) << int(c.cap);
    EXPECT_EQ(img->colorAt(32, 10).a > 200, c.paintedBeyond) << int(c.cap);
    // Well outside any cap.
    EXPECT_EQ(img->colorAt(3, 10).a, 0);
    // Pixel (33, 13) has its centre at (33.5, 13.5), 3.5 points from the line's end on both axes.
    // That is about 4.95 away, past the radius of 4, yet within a square cap.
    if (c.cap == LineCap::Round) {
      // The round cap is round: the corner of the would-be square cap stays empty.
      EXPECT_LT(img->colorAt(33, 13).a, 60);
    }
  }
}

TEST(GraphicsContext, EraserStrokeClearsOnlyUnderTheStroke) {
  auto ctx = canvas(40, 40);
  ctx->setFillColor(Color::blue());
  ctx->fillRect(Rect(0, 0, 40, 40));
  // Clear takes away what lies under the stroke's coverage, and the stroke's colour plays no part.
  // At width 6 the stroke spans y 17..23, so rows 10 and 30 keep their blue.
  ctx->setBlendMode(BlendMode::Clear);
  ctx->setLineWidth(6);
  ctx->setLineCap(LineCap::Round);
  ctx->moveTo({5, 20});
  ctx->addLineTo({35, 20});
  ctx->strokePath();
  auto img = ctx->makeImage();
  EXPECT_EQ(img->colorAt(20, 20).a, 0);
  EXPECT_EQ(img->colorAt(20, 10), (RGBA8{0, 0, 255, 255}));
  EXPECT_EQ(img->colorAt(20, 30), (RGBA8{0, 0, 255, 255}));
}

TEST(GraphicsContext, DestinationInAndSourceInTintKeepTheImageUpright) {
  auto mask = quadrantImage(20);
  {
    // Colour first, then the image masks it.
    auto ctx = canvas(20, 20);
    ctx->setFillColor(Color::red());
    ctx->fillRect(Rect(0, 0, 20, 20));
    // DestinationIn keeps the red in proportion to the image's alpha. The opaque quadrant
    // therefore shows where the image landed, and a flip would move it to one of the corners
    // checked below.
    ctx->drawImage(*mask, Rect(0, 0, 20, 20), BlendMode::DestinationIn, 1);
    auto img = ctx->makeImage();
    EXPECT_EQ(img->colorAt(4, 4), (RGBA8{255, 0, 0, 255}));
    EXPECT_EQ(img->colorAt(4, 15).a, 0) << "flipped vertically";
    EXPECT_EQ(img->colorAt(15, 4).a, 0) << "flipped horizontally";
    EXPECT_EQ(img->colorAt(15, 15).a, 0);
  }
  {
    // Image first, then a fill tints it.
    auto ctx = canvas(20, 20, 2);
    ctx->drawImage(*mask, Rect(0, 0, 20, 20));
    // SourceIn paints the fill colour through the alpha already on the canvas, so the fill takes
    // the shape of the image drawn before it.
    ctx->setBlendMode(BlendMode::SourceIn);
    ctx->setFillColor(Color::green());
    ctx->fillRect(Rect(0, 0, 20, 20));
    // At scale 2 the opaque quadrant covers pixels 0..19 of 40 on each axis, so 8 lies inside it
    // and 32 outside.
    auto img = ctx->makeImage();
    EXPECT_EQ(img->colorAt(8, 8), (RGBA8{0, 255, 0, 255}));
    EXPECT_EQ(img->colorAt(8, 32).a, 0);
    EXPECT_EQ(img->colorAt(32, 8).a, 0);
  }
  {
    // The blend is confined to the drawn rectangle: outside it the destination stays.
    auto ctx = canvas(40, 20);
    ctx->setFillColor(Color::red());
    ctx->fillRect(Rect(0, 0, 40, 20));
    ctx->drawImage(*mask, Rect(0, 0, 20, 20), BlendMode::DestinationIn, 1);
    auto img = ctx->makeImage();
    // Pixel (30, 10) lies beyond the image's rectangle, where a blend applied to the whole canvas
    // would find no source and erase the red.
    EXPECT_EQ(img->colorAt(30, 10), (RGBA8{255, 0, 0, 255}));
    EXPECT_EQ(img->colorAt(15, 15).a, 0);
  }
}

TEST(GraphicsContext, ImagesDrawScaledWithAlpha) {
  auto red = solidImage(2, 2, 0xFFFF0000);
  auto ctx = canvas(20, 20);
  ctx->drawImage(*red, Rect(0, 0, 10, 10), BlendMode::Normal, 0.5);
  // This draw passes no alpha of its own, so the context's applies: 0.25 * 255 is about 64. The
  // draw above passed 0.5 while the context's alpha was still 1, giving about 128.
  ctx->setAlpha(0.25);
  ctx->drawImage(*red, Rect(10, 10, 10, 10));
  auto img = ctx->makeImage();
  RGBA8 half = img->colorAt(5, 5);
  // colorAt() gives straight colour, so red stays 255 at half alpha; the premultiplied value would
  // be about 128.
  EXPECT_EQ(half.r, 255);
  EXPECT_NEAR(half.a, 128, 2);
  EXPECT_NEAR(img->colorAt(15, 15).a, 64, 2);
  EXPECT_EQ(img->colorAt(15, 5).a, 0);
  // The rectangle is filled edge to edge, with crisp borders.
  EXPECT_NEAR(img->colorAt(0, 0).a, 128, 2);
  EXPECT_NEAR(img->colorAt(9, 9).a, 128, 2);
  EXPECT_EQ(img->colorAt(10, 5).a, 0);
}

TEST(GraphicsContext, ShadowBlurSpreadsPastTheShapeAndIgnoresTheCTM) {
  auto ctx = canvas(80, 80);
  ctx->setShadow({0, 0}, 10, Color::black());
  ctx->setFillColor(Color::red());
  ctx->fillRect(Rect(30, 30, 20, 20));
  auto img = ctx->makeImage();
  EXPECT_EQ(img->colorAt(40, 40), (RGBA8{255, 0, 0, 255}));
  // The square's left edge is at x = 30, so these pixel centres lie 3.5 and 9.5 points outside it,
  // both within reach of the blur. The one at x = 2 below is 27.5 away and must stay empty.
  RGBA8 near = img->colorAt(26, 40), far = img->colorAt(20, 40);
  EXPECT_GT(near.a, 30) << "blur does not spread";
  EXPECT_EQ(near.r, 0);
  EXPECT_GT(near.a, far.a) << "shadow does not fade with distance";
  EXPECT_EQ(img->colorAt(2, 40).a, 0);

  // A sharp shadow at an offset, in base space: a scaled CTM does not move or scale it.
  auto ctx2 = canvas(60, 60, 2);
  ctx2->scaleCTM(2, 2);
  // The square covers points 10..30, so a shadow moved by 10 points covers 20..40. Point 35 is
  // then shadow alone. Had the CTM doubled the offset, the shadow would cover 30..50 and point 45
  // would be blue.
  ctx2->setShadow({10, 10}, 0, Color::blue());
  ctx2->setFillColor(Color::red());
  ctx2->fillRect(Rect(5, 5, 10, 10));  // points 10..30
  auto img2 = ctx2->makeImage();
  EXPECT_EQ(img2->colorAt(2 * 35, 2 * 35), (RGBA8{0, 0, 255, 255}));
  EXPECT_EQ(img2->colorAt(2 * 45, 2 * 45).a, 0);
  EXPECT_EQ(img2->colorAt(2 * 20, 2 * 20), (RGBA8{255, 0, 0, 255}));

  // Clearing the shadow draws the shape alone.
  auto ctx3 = canvas(40, 40);
  ctx3->setShadow({0, 0}, 10, Color::black());
  // Pixel (8, 20) is 1.5 points outside the rectangle, where a blur of 10 would leave a visible
  // tint if the shadow were still set.
  ctx3->clearShadow();
  ctx3->fillRect(Rect(10, 10, 20, 20));
  EXPECT_EQ(ctx3->makeImage()->colorAt(8, 20).a, 0);
}

// A rectangle square to the pixels, over the shadow it casts: the shadow beneath it is left
// out, and every pixel is what drawing all of the shadow makes.
TEST(GraphicsContext, ARectanglesShadowBeneathItIsLeftOutWithTheSamePixels) {
  // One rectangle with its shadow, drawn twice: with the covered part of the shadow left out and
  // with all of it painted.
  struct Case {
    const char* name;
    double scale;
    double turn;  // quarter turns of the CTM
    Rect rect;
    Color fill;
    Size offset;
    double blur;
    // In canvas points, since it is applied before the CTM is turned.
    std::optional<Rect> clip;
  };
  // The translucent fill lets the shadow beneath it show, so in that case the two drawings agree
  // only if no visible shadow is left out.
  const Color opaque{0.9, 0.2, 0.1, 1}, translucent{0.9, 0.2, 0.1, 0.6};
  const Case cases[] = {
      {"whole pixels", 1, 0, Rect(20, 20, 40, 30), opaque, {0, 0}, 10, std::nullopt},
      {"fractional edges", 1, 0, Rect(20.3, 19.6, 40.4, 30.7), opaque, {0, 0}, 10, std::nullopt},
      {"offset shadow", 1, 0, Rect(20, 20, 40, 30), opaque, {6, -4}, 6, std::nullopt},
      {"device scale 3", 3, 0, Rect(20.5, 20, 40, 30.25), opaque, {0, 0}, 15, std::nullopt},
      {"a quarter turn", 2, 1, Rect(10, -70, 40, 30), opaque, {2, 2}, 8, std::nullopt},
      {"clipped", 2, 0, Rect(20, 20, 40, 30), opaque, {0, 0}, 12, Rect(10, 25, 45, 50)},
      {"translucent fill", 1, 0, Rect(20, 20, 40, 30), translucent, {0, 0}, 10, std::nullopt},
      {"thinner than a pixel", 1, 0, Rect(20.2, 20, 0.6, 30), opaque, {0, 0}, 4, std::nullopt},
  };
  for (const auto& c : cases) {
    // Both calls make the same picture step by step; leavesOut is the one difference between them.
    auto draw = [&](bool leavesOut) {
      auto ctx = canvas(90, 90, c.scale, true);
      // A background the shadow is painted over, different everywhere.
      for (int y = 0; y < 90; y += 3)
        for (int x = 0; x < 90; x += 3) {
          ctx->setFillColor(Color{(x % 7) / 7.0, (y % 5) / 5.0, ((x + y) % 11) / 11.0, 1});
          ctx->fillRect(Rect(x, y, 3, 3));
        }
      if (c.clip) ctx->clipToRect(*c.clip);
      // A quarter turn takes (x, y) to (-y, x), so Rect(10, -70, 40, 30) lands on x 40..70 and y
      // 10..50, inside the canvas.
      if (c.turn != 0) ctx->rotateCTM(c.turn * M_PI / 2);
      // Set after the background is painted, or each of its tiles would cast a shadow too.
      ctx->setShadow(c.offset, c.blur, Color{0, 0, 0.2, 0.7});
      ctx->setFillColor(c.fill);
      ctx->beginPath();
      const Rect r = c.rect;
      ctx->moveTo({r.minX(), r.minY()});
      ctx->addLineTo({r.maxX(), r.minY()});
      ctx->addLineTo({r.maxX(), r.maxY()});
      ctx->addLineTo({r.minX(), r.maxY()});
      ctx->closePath();
      // The switch is static, so it is changed around this one fill and turned on again at once;
      // otherwise later drawings would run with it off.
      GraphicsContext::setLeavesCoveredShadowOut(leavesOut);
      ctx->fillPath();
      GraphicsContext::setLeavesCoveredShadowOut(true);
      return ctx->makeImage();
    };
    const auto fast = draw(true), plain = draw(false);
    // Stops the test on a mismatch, because the loops below read both images by the size of the
    // first.
    ASSERT_EQ(fast->pixelWidth(), plain->pixelWidth());
    // Differences are counted, so that a failing case reports one number with its name, not a
    // message for each pixel.
    int differing = 0;
    for (int y = 0; y < fast->pixelHeight(); ++y)
      for (int x = 0; x < fast->pixelWidth(); ++x) differing += fast->pixels().pixel(x, y) != plain->pixels().pixel(x, y);
    EXPECT_EQ(differing, 0) << c.name;
  }
}

// Blurs and offsets of any size: a blur of 1.5e9 overflowed the mask's margin (an int) and the
// copy into the mask wrote out of bounds. The blur is held to what can still be seen, the
// shape is drawn, and offsets that are not numbers cast nothing.
TEST(GraphicsContext, HugeAndNonNumberShadowsDrawTheShapeWithinBounds) {
  for (double blur : {1.5e9, 3e38, 1e300, double(INFINITY), double(NAN), -1e300}) {
    auto ctx = canvas(60, 60, 2);
    ctx->setShadow({0, 0}, blur, Color::black());
    ctx->setFillColor(Color::red());
    // At scale 2 the square covers pixels 40..80, so (60, 60) is its middle. The shape is painted
    // over its shadow, so it must be plain red there whatever the blur.
    ctx->fillRect(Rect(20, 20, 20, 20));
    auto img = ctx->makeImage();
    EXPECT_EQ(img->colorAt(60, 60), (RGBA8{255, 0, 0, 255})) << blur;
  }
  for (double offset : {1e300, -3e38, double(INFINITY), double(NAN)}) {
    auto ctx = canvas(60, 60);
    ctx->setShadow({offset, offset}, 4, Color::blue());
    ctx->setFillColor(Color::red());
    ctx->fillRect(Rect(20, 20, 20, 20));
    auto img = ctx->makeImage();
    EXPECT_EQ(img->colorAt(30, 30), (RGBA8{255, 0, 0, 255})) << offset;
    // Both corners lie more than 14 points from the square, too far for a blur of 4, so blue here
    // would mean that an unusable offset had been turned into some nearby position.
    EXPECT_EQ(img->colorAt(5, 5).a, 0) << offset;
    EXPECT_EQ(img->colorAt(55, 55).a, 0) << offset;
  }
}

TEST(GraphicsContext, ScaleCTMAndStateStack) {
  auto ctx = canvas(10, 10, 2);
  // The device scale is kept out of the CTM: a canvas at scale 2 still starts with the identity.
  EXPECT_TRUE(ctx->ctm().isIdentity());
  ctx->saveGState();
  ctx->translateCTM(3, 4);
  ctx->setFillColor(Color::green());
  ctx->setAlpha(0.5);
  EXPECT_EQ(ctx->ctm(), AffineTransform::translation(3, 4));
  ctx->restoreGState();
  // The stack is empty by now, so this call must leave the state as it is; the checks below find
  // the starting transform, colour and alpha.
  ctx->restoreGState();  // unbalanced: ignored
  EXPECT_TRUE(ctx->ctm().isIdentity());
  EXPECT_EQ(ctx->fillColor(), Color::black());
  EXPECT_EQ(ctx->alpha(), 1);
  // One point is 2 x 2 pixels at scale 2, so pixel (1, 1) is painted and (2, 2) is the first one
  // outside.
  ctx->fillRect(Rect(0, 0, 1, 1));
  auto img = ctx->makeImage();
  EXPECT_EQ(img->pixelWidth(), 20);
  EXPECT_EQ(img->scale(), 2);
  EXPECT_EQ(img->size(), (Size{10, 10}));
  EXPECT_EQ(img->colorAt(1, 1).a, 255);
  EXPECT_EQ(img->colorAt(2, 2).a, 0);

  GraphicsContext::setMainScreenScale(3);
  // A scale of 0 stands for the main screen's scale, here 3, so 4 points become 12 pixels.
  EXPECT_EQ(GraphicsContext::createImage({4, 4}, false, 0)->makeImage()->pixelWidth(), 12);
  GraphicsContext::setMainScreenScale(1);
}

TEST(GraphicsContext, OpaqueContextsStartBlackAndClearToBlack) {
  auto ctx = canvas(10, 10, 1, true);
  EXPECT_EQ(ctx->makeImage()->colorAt(5, 5), (RGBA8{0, 0, 0, 255}));
  ctx->setFillColor(Color::whiteColor());
  ctx->fillRect(Rect(0, 0, 10, 10));
  // In an opaque context clearing leaves opaque black, since its pixels cannot become transparent.
  ctx->clearRect(Rect(0, 0, 5, 10));
  auto img = ctx->makeImage();
  EXPECT_EQ(img->colorAt(2, 5), (RGBA8{0, 0, 0, 255}));
  EXPECT_EQ(img->colorAt(7, 5), (RGBA8{255, 255, 255, 255}));
  auto clear = canvas(10, 10);
  EXPECT_EQ(clear->makeImage()->colorAt(5, 5).a, 0);
}

TEST(GraphicsContext, ClippingToRectPathAndMask) {
  auto ctx = canvas(30, 30);
  ctx->saveGState();
  ctx->clipToRect(Rect(0, 0, 10, 30));
  EXPECT_EQ(ctx->clipBoundingBox(), Rect(0, 0, 10, 30));
  // The fill asks for the whole canvas, but only the ten columns inside the clip take paint.
  ctx->fillRect(Rect(0, 0, 30, 30));
  ctx->restoreGState();
  auto img = ctx->makeImage();
  EXPECT_EQ(img->colorAt(5, 5).a, 255);
  EXPECT_EQ(img->colorAt(15, 5).a, 0);

  auto c2 = canvas(30, 30);
  Path tri;
  // The long side runs along x + y = 30, so (5, 5) is well inside and (25, 25) well outside.
  tri.addLines({{0, 0}, {30, 0}, {0, 30}});
  tri.closeSubpath();
  c2->clipToPath(tri);
  c2->fillRect(Rect(0, 0, 30, 30));
  auto i2 = c2->makeImage();
  EXPECT_EQ(i2->colorAt(5, 5).a, 255);
  EXPECT_EQ(i2->colorAt(25, 25).a, 0);

  // Mask: only the image's opaque quadrant lets paint through, and the shape stays upright.
  auto c3 = canvas(20, 20);
  c3->clipToMask(Rect(0, 0, 20, 20), *quadrantImage(20));
  c3->setFillColor(Color::red());
  c3->fillRect(Rect(0, 0, 20, 20));
  auto i3 = c3->makeImage();
  EXPECT_EQ(i3->colorAt(4, 4), (RGBA8{255, 0, 0, 255}));
  EXPECT_EQ(i3->colorAt(4, 15).a, 0);
  EXPECT_EQ(i3->colorAt(15, 4).a, 0);
}

TEST(GraphicsContext, DashFillStrokeAndPathQueries) {
  auto ctx = canvas(40, 10);
  ctx->setLineWidth(4);
  // Five points on and five off from phase 0 paint 0..5 and 10..15, so pixels 2 and 12 are covered
  // and 7 falls in the gap.
  ctx->setLineDash(0, {5, 5});
  ctx->moveTo({0, 5});
  ctx->addLineTo({40, 5});
  EXPECT_FALSE(ctx->isPathEmpty());
  // The box is that of the path itself: the line width of 4 adds nothing, and a level line has
  // height 0.
  EXPECT_EQ(ctx->pathBoundingBox(), Rect(0, 5, 40, 0));
  ctx->strokePath();
  // Painting uses up the current path, so the next drawing starts from an empty one.
  EXPECT_TRUE(ctx->isPathEmpty());
  auto img = ctx->makeImage();
  EXPECT_EQ(img->colorAt(2, 5).a, 255);
  EXPECT_EQ(img->colorAt(7, 5).a, 0);
  EXPECT_EQ(img->colorAt(12, 5).a, 255);

  // Fill and stroke in one go use their own colours; an invalid dash means solid.
  auto c2 = canvas(30, 30);
  c2->setFillColor(Color::red());
  c2->setStrokeColor(Color::blue());
  c2->setLineWidth(4);
  c2->setLineDash(0, {0, 0});
  c2->addRect(Rect(5, 5, 20, 20));
  // The stroke is painted over the fill: 4 points wide and centred on the edge at 5, it covers
  // 3..7, so pixels on the edge are blue although the fill reaches them too.
  c2->drawPath(PathDrawingMode::FillStroke);
  auto i2 = c2->makeImage();
  EXPECT_EQ(i2->colorAt(15, 15), (RGBA8{255, 0, 0, 255}));
  EXPECT_EQ(i2->colorAt(5, 15), (RGBA8{0, 0, 255, 255}));
  EXPECT_EQ(i2->colorAt(15, 5), (RGBA8{0, 0, 255, 255}));
}

TEST(GraphicsContext, TiledImageRepeatsFromTheOrigin) {
  auto ctx = canvas(40, 40);
  // The tile is 10 points wide and opaque in its first 5, so in each repeat offset 2 is painted
  // and offset 7 is clear.
  ctx->drawTiledImage(*quadrantImage(10), Rect(0, 0, 40, 40));
  auto img = ctx->makeImage();
  for (int t = 0; t < 4; ++t) {
    EXPECT_EQ(img->colorAt(t * 10 + 2, 2).a, 255);
    EXPECT_EQ(img->colorAt(t * 10 + 7, 2).a, 0);
    EXPECT_EQ(img->colorAt(2, t * 10 + 7).a, 0);
  }
}

TEST(Path, BoundingBoxFollowsCurvesNotControlPoints) {
  Path p;
  p.moveTo({0, 0});
  // Here y = 300t(1 - t), which peaks at 75 for t = 0.5, while the control points reach 100.
  p.curveTo({0, 100}, {100, 100}, {100, 0});
  Rect b = p.boundingBox();
  EXPECT_NEAR(b.minY(), 0, 1e-9);
  EXPECT_NEAR(b.maxY(), 75, 1e-9);
  EXPECT_NEAR(b.width(), 100, 1e-9);

  Path q;
  q.moveTo({0, 0});
  // With one control point y = 200t(1 - t), so the peak is 50, half the control point's height.
  q.quadCurveTo({50, 100}, {100, 0});
  EXPECT_NEAR(q.boundingBox().maxY(), 50, 1e-9);

  Path e;
  e.addEllipseInRect(Rect(10, 20, 40, 20));
  Rect eb = e.boundingBox();
  EXPECT_NEAR(eb.minX(), 10, 1e-9);
  EXPECT_NEAR(eb.maxX(), 50, 1e-9);
  EXPECT_NEAR(eb.minY(), 20, 1e-9);
  EXPECT_NEAR(eb.maxY(), 40, 1e-9);

  // A path with no points has a null box, which differs from an empty box at some position.
  EXPECT_TRUE(Path().boundingBox().isNull());
}

TEST(Path, ContainmentWindingAndEvenOdd) {
  Path p;
  p.addRect(Rect(0, 0, 100, 100));
  p.addRect(Rect(25, 25, 50, 50));  // same direction: winding 2 inside
  EXPECT_TRUE(p.contains({50, 50}));
  // The true argument selects the even-odd rule: (50, 50) lies inside two rectangles, an even
  // number, and counts as outside, while (10, 10) lies inside one.
  EXPECT_FALSE(p.contains({50, 50}, true));
  EXPECT_TRUE(p.contains({10, 10}, true));
  EXPECT_FALSE(p.contains({150, 50}));

  Path circle;
  circle.addEllipseInRect(Rect(0, 0, 100, 100));
  EXPECT_TRUE(circle.contains({50, 50}));
  EXPECT_TRUE(circle.contains({50, 2}));
  // The point is inside the circle's bounding box but about 64 from its centre, beyond the radius
  // of 50, so a test of the box alone would fail here.
  EXPECT_FALSE(circle.contains({5, 5}));

  // An open subpath is closed for containment, as filling does.
  Path tri;
  tri.addLines({{0, 0}, {10, 0}, {0, 10}});
  EXPECT_TRUE(tri.contains({2, 2}));
  EXPECT_FALSE(tri.contains({8, 8}));
}

TEST(Path, ArcsRoundedRectsAndTransforms) {
  Path arc;
  arc.addArc({0, 0}, 10, 0, M_PI / 2, true);  // clockwise on screen: through +x to +y
  Rect b = arc.boundingBox();
  EXPECT_NEAR(b.minX(), 0, 1e-9);
  EXPECT_NEAR(b.maxY(), 10, 1e-9);
  EXPECT_NEAR(b.minY(), 0, 1e-9);
  Path other;
  // The same end angles in the other direction sweep three quarters of the circle, through -y and
  // -x, so the box reaches -10 on both axes.
  other.addArc({0, 0}, 10, 0, M_PI / 2, false);  // the long way round
  EXPECT_NEAR(other.boundingBox().minY(), -10, 1e-6);
  EXPECT_NEAR(other.boundingBox().minX(), -10, 1e-6);

  Path rr;
  rr.addRoundedRect(Rect(0, 0, 40, 20), 100);  // radius clamped to half the short side
  EXPECT_NEAR(rr.boundingBox().width(), 40, 1e-9);
  // The radius becomes 10, so the corner's centre is (10, 10). Point (1, 1) is about 12.7 from it
  // and is cut off, while (20, 1) lies below the straight top edge.
  EXPECT_FALSE(rr.contains({1, 1}));
  EXPECT_TRUE(rr.contains({20, 1}));

  Path moved = rr.transformed(AffineTransform::translation(5, 5));
  EXPECT_NEAR(moved.boundingBox().minX(), 5, 1e-9);
  ASSERT_TRUE(moved.currentPoint());
  // The subpath starts where the top edge meets the corner arc, at x = 10 after clamping, and the
  // move adds 5.
  EXPECT_NEAR(moved.currentPoint()->x, 15, 1e-9);  // closed: back at the subpath start
}
