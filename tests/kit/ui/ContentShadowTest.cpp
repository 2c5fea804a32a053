// A layer without a background casts its shadow from what it and its subviews draw, offset
// and blurred in its own space (so the shadow turns and scales with the view).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Renderer.h"
#include "kit/ui/View.h"

using namespace kit;

namespace {

// A 200x200 white page holding a transparent 40x40 view at (50, 50) whose only content is a
// black 20x20 square subview at its top left.
struct ShadowScene {
  Ref<View> page = View::create(Rect(0, 0, 200, 200));
  Ref<View> sticker = View::create(Rect(50, 50, 40, 40));
  ShadowScene() {
    page->setBackgroundColor(Color::whiteColor());
    sticker->setBackgroundColor(std::nullopt);
    auto square = View::create(Rect(0, 0, 20, 20));
    square->setBackgroundColor(Color::black());
    sticker->addSubview(square);
    page->addSubview(sticker);
  }
  RGBA8 at(const Ref<Image>& image, int x, int y) const { return image->colorAt(x, y); }
};

bool isShadowRed(RGBA8 c) { return c.r > 200 && c.g < 60 && c.b < 60; }
bool isWhite(RGBA8 c) { return c.r > 245 && c.g > 245 && c.b > 245; }

TEST(ContentShadowTest, TransparentLayersCastTheShadowOfTheirContentInTheirOwnSpace) {
  ShadowScene s;
  s.sticker->layer().setShadowColor(Color(1, 0, 0, 1));
  s.sticker->layer().setShadowOpacity(1);
  s.sticker->layer().setShadowRadius(0);
  s.sticker->layer().setShadowOffset({30, 0});
  auto image = renderViewToImage(*s.page, 1);
  ASSERT_TRUE(image);
  EXPECT_LT(s.at(image, 60, 60).r, 40) << "the content itself";
  EXPECT_TRUE(isShadowRed(s.at(image, 90, 60))) << "its shadow 30 points to the right, outside the view";
  EXPECT_TRUE(isWhite(s.at(image, 75, 60))) << "no shadow where there is no content";

  // Scaled by 2 about its centre, the content and its shadow offset double.
  s.sticker->setTransform(AffineTransform::scale(2, 2));
  image = renderViewToImage(*s.page, 1);
  EXPECT_LT(s.at(image, 40, 40).r, 40);
  EXPECT_TRUE(isShadowRed(s.at(image, 100, 40))) << "60 points to the right";
  EXPECT_TRUE(isWhite(s.at(image, 75, 40)));

  // A clear shadow colour or no opacity casts nothing.
  for (auto clearIt : {0, 1}) {
    if (clearIt) s.sticker->layer().setShadowColor(Color::clear());
    else s.sticker->layer().setShadowOpacity(0);
    image = renderViewToImage(*s.page, 1);
    EXPECT_TRUE(isWhite(s.at(image, 100, 40)));
    s.sticker->layer().setShadowOpacity(1);
  }
}

// A part of the window drawn alone (a frame that redraws what changed, a canvas zoomed in so
// that only part of a sticker shows) draws only that part of the sticker, not a picture of its
// whole size: away from the part's edges (where the shadow is made from what the part holds)
// its pixels are those of the window drawn whole.
TEST(ContentShadowTest, APartDrawnAloneIsThatPartOfTheWhole) {
  ShadowScene s;
  s.sticker->layer().setShadowColor(Color(0.2, 0, 0.6, 1));
  s.sticker->layer().setShadowOpacity(0.8);
  s.sticker->layer().setShadowRadius(3);
  s.sticker->layer().setShadowOffset({4, 6});
  s.sticker->setTransform(AffineTransform::scale(1.7, 1.3));
  constexpr double kReach = 14;  // blur and offset, in points
  for (double scale : {1.0, 2.0, 3.0}) {
    SCOPED_TRACE(scale);
    auto whole = renderViewToImage(*s.page, scale);
    ASSERT_TRUE(whole);
    for (const Rect part : {Rect(20, 20, 50, 90), Rect(55, 10, 90, 60), Rect(40, 60, 80, 80)}) {
      auto ctx = GraphicsContext::createImage(s.page->bounds().size, false, scale);
      Renderer::renderView(*s.page, *ctx, part);
      auto drawn = ctx->makeImage();
      const Rect inside = part.insetBy(kReach, kReach);
      // (A pixel or two may round differently where the picture is resampled.)
      int differing = 0, worst = 0;
      for (int y = int(inside.minY() * scale); y < int(inside.maxY() * scale); ++y)
        for (int x = int(inside.minX() * scale); x < int(inside.maxX() * scale); ++x) {
          const RGBA8 a = drawn->colorAt(x, y), b = whole->colorAt(x, y);
          const int d = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
          differing += d > 0;
          worst = std::max(worst, d);
        }
      EXPECT_LE(differing, 4) << "in " << part.x() << "," << part.y();
      EXPECT_LE(worst, 3) << "in " << part.x() << "," << part.y();
    }
  }
}

}  // namespace
