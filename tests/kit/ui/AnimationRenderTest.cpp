/*
 * Tests animation timing and pixel output without a screen, on a HeadlessBackend whose clock moves
 * only when a test advances or steps it. View::animate changes the model values at once, while
 * presentation() and rendered images follow the clock in between. The rendering tests build small
 * view trees, draw them through renderViewToImage, drawScreenFrame or the backend's window, and
 * compare single pixels with colours worked out from the geometry. Each test gets a fresh fixture,
 * so clock, window and animations do not carry over.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/ui/Renderer.h"
#include "kit/ui/ShapeLayer.h"
#include "kit/ui/View.h"
#include "kit/ui/ViewController.h"
#include "ScreenFrame.h"

using namespace kit;

namespace {

// Compares each channel within tol, inclusive: with the default 8, a wanted 128 accepts 120 to
// 136. This absorbs rounding in half-blended colours.
bool near(RGBA8 c, int r, int g, int b, int a = 255, int tol = 8) {
  return std::abs(c.r - r) <= tol && std::abs(c.g - g) <= tol && std::abs(c.b - b) <= tol && std::abs(c.a - a) <= tol;
}
::testing::AssertionResult colorIs(RGBA8 c, int r, int g, int b, int a = 255) {
  if (near(c, r, g, b, a)) return ::testing::AssertionSuccess();
  // The int casts make the byte channels print as numbers instead of characters.
  return ::testing::AssertionFailure() << "got (" << int(c.r) << "," << int(c.g) << "," << int(c.b) << ","
                                       << int(c.a) << ") want (" << r << "," << g << "," << b << "," << a << ")";
}

class AnimationTest : public ::testing::Test {
 protected:
  HeadlessBackend backend;
};

TEST_F(AnimationTest, CompletionRunsAtStartPlusDelayPlusDuration) {
  auto v = View::create(Rect(0, 0, 10, 10));
  double start = backend.now();
  // A negative time stands for "not called yet", which the check before the deadline relies on.
  double doneAt = -1;
  bool finished = false;
  View::animate(0.5, 0.2, 0, [&] { v->setAlpha(0); }, [&](bool f) {
    doneAt = backend.now();
    finished = f;
  });
  EXPECT_EQ(v->alpha(), 0) << "the model changes at once";
  backend.advance(0.69);
  EXPECT_LT(doneAt, 0);
  // The clock goes to 0.71, but the completion must see now() at its due time of 0.7, not at the
  // end of the advance.
  backend.advance(0.02);
  EXPECT_NEAR(doneAt - start, 0.7, 1e-9);
  EXPECT_TRUE(finished);

  // Also when the block changes nothing.
  int calls = 0;
  // Adds 1 for a finished call and 100 for an unfinished one, so the final count of 1 rules out
  // both a second call and a wrong flag.
  View::animate(0.3, [] {}, [&](bool f) { calls += f ? 1 : 100; });
  backend.advance(0.29);
  EXPECT_EQ(calls, 0);
  backend.advance(0.02);
  EXPECT_EQ(calls, 1);
}

TEST_F(AnimationTest, PresentationInterpolatesAndHoldsTheOldValueDuringTheDelay) {
  auto v = View::create(Rect(0, 0, 10, 10));
  View::animate(1.0, 0.5, AnimationOptionCurveLinear, [&] {
    v->setCenter({105, 5});
    v->setTransform(AffineTransform::scale(3, 3));
  });
  EXPECT_EQ(v->center(), (Point{105, 5}));
  EXPECT_EQ(v->presentation().center, (Point{5, 5}));
  // One second is the 0.5 s delay plus half of the 1 s run: x goes from 5 to 55 on its way to 105,
  // and the scale from 1 to 2 on its way to 3.
  backend.advance(1.0);  // half-way
  EXPECT_NEAR(v->presentation().center.x, 55, 1e-9);
  EXPECT_NEAR(v->presentation().transform.a, 2, 1e-9);
  backend.advance(0.6);
  EXPECT_EQ(v->presentation().center, (Point{105, 5}));
  EXPECT_FALSE(v->hasRunningAnimations());
}

TEST_F(AnimationTest, RenderedMidAnimationShowsTheInterpolatedValue) {
  auto root = View::create(Rect(0, 0, 200, 50));
  root->setBackgroundColor(Color::whiteColor());
  auto box = View::create(Rect(0, 0, 20, 50));
  box->setBackgroundColor(Color::red());
  root->addSubview(box);
  View::animate(1.0, 0, AnimationOptionCurveLinear, [&] { box->setCenter({190, 25}); });
  backend.advance(0.5);  // the box spans x 90..110
  auto img = renderViewToImage(*root, 1);
  ASSERT_TRUE(img);
  EXPECT_TRUE(colorIs(img->colorAt(100, 25), 255, 0, 0));
  EXPECT_TRUE(colorIs(img->colorAt(5, 25), 255, 255, 255));
  EXPECT_TRUE(colorIs(img->colorAt(195, 25), 255, 255, 255));
  // Colour and alpha animate too.
  View::animate(1.0, 0, AnimationOptionCurveLinear, [&] {
    box->setBackgroundColor(Color::blue());
  });
  // This half second also completes the slide begun earlier, leaving the box at x 180..200, so
  // pixel 195 now lies inside it. The colour is only half-way from red to blue.
  backend.advance(0.5);
  EXPECT_TRUE(colorIs(renderViewToImage(*root, 1)->colorAt(195, 25), 128, 0, 128));
}

// A backend draws only when something changed; the frames drawn while a view slides show
// in-between places, so the end of the slide must be drawn once more.
TEST_F(AnimationTest, TheLastFrameShowsWhereTheAnimationEnded) {
  auto root = std::make_shared<ViewController>();
  backend.setRootViewController(root);
  auto box = View::create(Rect(0, 0, 20, 20));
  box->setBackgroundColor(Color::red());
  root->view()->setBackgroundColor(Color::whiteColor());
  root->view()->addSubview(box);
  // Draws the box at its starting place first, so the later frames come from the animation alone.
  backend.step(0.1);
  View::animate(0.25, 0, AnimationOptionCurveLinear, [&] { box->setCenter({110, 10}); });
  // Frames 0.1 s apart: the last one inside the animation is at 0.2 s (x 80..100).
  for (int i = 0; i < 4; ++i) backend.step(0.1);
  ASSERT_TRUE(backend.lastFrame());
  // At rest the box covers x 100..120. Had the frame at 0.2 s been the last one drawn, 110 would
  // be white and 85 red.
  EXPECT_TRUE(colorIs(backend.lastFrame()->colorAt(110, 10), 255, 0, 0));
  EXPECT_TRUE(colorIs(backend.lastFrame()->colorAt(85, 10), 255, 255, 255));
}

class RenderTest : public ::testing::Test {
 protected:
  HeadlessBackend backend;
  // An opaque white background gives blends a known base: uncovered pixels read as 255 in every
  // channel.
  Ref<View> canvas() {
    auto root = View::create(Rect(0, 0, 100, 100));
    root->setBackgroundColor(Color::whiteColor());
    return root;
  }
};

TEST_F(RenderTest, AlphaIsGroupOpacityAndHiddenViewsAreSkipped) {
  auto root = canvas();
  auto group = View::create(Rect(0, 0, 100, 50));
  group->setAlpha(0.5);
  auto a = View::create(Rect(0, 0, 60, 50));
  a->setBackgroundColor(Color::black());
  // The children overlap at x 40..60. If the alpha were applied to each child separately, the
  // overlap would darken to about 64 instead of 128.
  auto b = View::create(Rect(40, 0, 60, 50));
  b->setBackgroundColor(Color::black());
  group->addSubview(a);
  group->addSubview(b);
  root->addSubview(group);
  auto hidden = View::create(Rect(0, 50, 100, 50));
  hidden->setBackgroundColor(Color::red());
  hidden->setHidden(true);
  root->addSubview(hidden);
  auto img = renderViewToImage(*root, 1);
  // The overlap is as grey as the rest: the two children are composited once at 0.5.
  EXPECT_TRUE(colorIs(img->colorAt(50, 25), 128, 128, 128));
  EXPECT_TRUE(colorIs(img->colorAt(10, 25), 128, 128, 128));
  EXPECT_TRUE(colorIs(img->colorAt(50, 75), 255, 255, 255));
}

TEST_F(RenderTest, ClippingCornersBorderAndTransforms) {
  auto root = canvas();
  auto clip = View::create(Rect(10, 10, 40, 40));
  clip->setClipsToBounds(true);
  // Radius 20 on a 40-point square makes a circle around (30, 30). The point (12, 12) is about 25
  // from the centre, so it is inside the square but outside the circle.
  clip->layer().setCornerRadius(20);
  // Reaches far beyond the clipping view on every side, so green would show at the outside points
  // if clipping failed.
  auto inner = View::create(Rect(-20, -20, 200, 200));
  inner->setBackgroundColor(Color::green());
  clip->addSubview(inner);
  root->addSubview(clip);
  auto bordered = View::create(Rect(60, 60, 30, 30));
  // The border is drawn inside the frame: x 60..64 is blue on the left edge, and the middle stays
  // white because no background is set.
  bordered->layer().setBorderWidth(4);
  bordered->layer().setBorderColor(Color::blue());
  root->addSubview(bordered);
  auto rotated = View::create(Rect(60, 10, 30, 10));
  rotated->setBackgroundColor(Color::red());
  rotated->setTransform(AffineTransform::rotation(M_PI / 2));  // now 10 wide, 30 tall at (75, 15)
  root->addSubview(rotated);

  auto img = renderViewToImage(*root, 2);
  ASSERT_EQ(img->pixelWidth(), 200);
  // Takes points and converts them to pixels, as the image is rendered at scale 2.
  auto at = [&](double x, double y) { return img->colorAt(int(x * 2), int(y * 2)); };
  EXPECT_TRUE(colorIs(at(30, 30), 0, 255, 0));
  EXPECT_TRUE(colorIs(at(12, 12), 255, 255, 255)) << "rounded corner clips the child";
  EXPECT_TRUE(colorIs(at(55, 30), 255, 255, 255)) << "nothing outside the clipping view";
  EXPECT_TRUE(colorIs(at(61, 75), 0, 0, 255));
  EXPECT_TRUE(colorIs(at(75, 75), 255, 255, 255));
  EXPECT_TRUE(colorIs(at(75, 3), 255, 0, 0));
  // Inside the frame before the rotation but outside it afterwards, when the view covers x 70..80
  // and y 0..30.
  EXPECT_TRUE(colorIs(at(65, 15), 255, 255, 255));
}

TEST_F(RenderTest, ShapeLayerFillsStrokesAndDashes) {
  auto root = canvas();
  auto shape = ShapeLayer::create();
  shape->setFrame(Rect(0, 0, 100, 100));
  Path p;
  p.addRect(Rect(10, 10, 30, 30));
  shape->setPath(p);
  shape->setFillColor(Color::red());
  root->layer().addSublayer(shape);
  auto line = ShapeLayer::create();
  line->setFrame(Rect(0, 0, 100, 100));
  Path l;
  l.moveTo({0, 80});
  l.lineTo({100, 80});
  line->setPath(l);
  line->setFillColor(std::nullopt);
  line->setStrokeColor(Color::black());
  line->setLineWidth(4);
  // Ten points drawn, ten skipped, counted from the start of the path: x 5 falls in the first dash
  // and x 15 in the first gap. The 4-point stroke covers y 78..82, so row 80 is fully inside it.
  line->setLineDashPattern({10, 10});
  root->layer().addSublayer(line);
  auto img = renderViewToImage(*root, 1);
  EXPECT_TRUE(colorIs(img->colorAt(25, 25), 255, 0, 0));
  EXPECT_TRUE(colorIs(img->colorAt(5, 80), 0, 0, 0));
  EXPECT_TRUE(colorIs(img->colorAt(15, 80), 255, 255, 255)) << "the gap of the dash";
}

TEST_F(RenderTest, DrawOutputIsKeptUntilSetNeedsDisplay) {
  struct Drawing : View {
    using View::View;
    int draws = 0;
    Color color = Color::red();
    std::optional<Rect> lastDirty;
    void draw(GraphicsContext& ctx, const Rect& dirty) override {
      ++draws;
      lastDirty = dirty;
      ctx.setFillColor(color);
      // Paints the dirty rectangle alone, so any pixel outside it shows what an earlier draw left
      // behind.
      ctx.fillRect(dirty);
    }
  };
  // Screen frames: files keep nothing.
  auto root = canvas();
  auto d = std::make_shared<Drawing>(Rect(0, 0, 100, 100));
  root->addSubview(d);
  drawScreenFrame(*root, 1, false);
  // The second frame reuses the output kept from the first, so draw() has still run once.
  auto img = drawScreenFrame(*root, 1, false);
  EXPECT_EQ(d->draws, 1);
  EXPECT_TRUE(colorIs(img->colorAt(50, 50), 255, 0, 0));
  // Moving the view needs no redraw.
  d->setCenter({60, 60});
  drawScreenFrame(*root, 1, false);
  EXPECT_EQ(d->draws, 1);
  // A dirty rectangle redraws only that part.
  d->color = Color::blue();
  // The rectangle is in the view's own coordinates. Centred at (60, 60), the view starts at (10,
  // 10), so this part covers 10..30 of the image: pixel 15 turns blue, while 80 keeps the old red.
  d->setNeedsDisplayInRect(Rect(0, 0, 20, 20));
  img = drawScreenFrame(*root, 1, false);
  EXPECT_EQ(d->draws, 2);
  EXPECT_EQ(*d->lastDirty, Rect(0, 0, 20, 20));
  EXPECT_TRUE(colorIs(img->colorAt(15, 15), 0, 0, 255));
  EXPECT_TRUE(colorIs(img->colorAt(80, 80), 255, 0, 0));
  // The whole view is now dirty, so the blue also reaches the part that the partial redraw left
  // red.
  d->setNeedsDisplay();
  img = drawScreenFrame(*root, 1, false);
  EXPECT_EQ(d->draws, 3);
  EXPECT_TRUE(colorIs(img->colorAt(80, 80), 0, 0, 255));
}

TEST_F(RenderTest, HeadlessScreenshotIsAPngOfTheWindow) {
  auto w = backend.window();
  auto v = View::create(Rect(0, 0, 50, 50));
  v->setBackgroundColor(Color::green());
  w->addSubview(v);
  // Draws the frame that pixelAt reads.
  backend.step();
  EXPECT_TRUE(colorIs(backend.pixelAt({25, 25}), 0, 255, 0));
  // Outside the view the window shows opaque black.
  EXPECT_TRUE(colorIs(backend.pixelAt({100, 100}), 0, 0, 0));
  std::string path = ::testing::TempDir() + "/ui_shot.png";
  // At scale 1 a pixel equals a point, so the size of the image read back can be compared with the
  // window's bounds.
  ASSERT_TRUE(backend.screenshot(path, 1));
  auto read = Image::contentsOfFile(path);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ((*read)->size(), w->bounds().size);
  // An idle window draws no new frames.
  size_t frames = backend.framesDrawn();
  backend.run(0.5);
  EXPECT_EQ(backend.framesDrawn(), frames);
}

}  // namespace
