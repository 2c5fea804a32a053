// A layer without a background casts its shadow from what it and its subviews draw, offset
// and blurred in its own space (so the shadow turns and scales with the view).
#include <gtest/gtest.h>

#include <cmath>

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

}  // namespace
