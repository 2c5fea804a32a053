#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "kit/graphics/GraphicsContext.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Renderer.h"
#include "kit/ui/View.h"
#include "ScreenFrame.h"

namespace {

kit::Ref<kit::Image> solid(kit::Size s, kit::Color c) {
  auto ctx = kit::GraphicsContext::createImage(s, false, 1);
  ctx->setFillColor(c);
  ctx->fillRect(kit::Rect({0, 0}, s));
  return ctx->makeImage();
}

// Equal but for 8-bit rounding: a run composited as one image rounds once more than its
// layers composited one by one.
bool samePixels(const kit::Image& a, const kit::Image& b) {
  if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight()) return false;
  int worst = 0;
  for (int y = 0; y < a.pixelHeight(); ++y)
    for (int x = 0; x < a.pixelWidth(); ++x) {
      auto p = a.colorAt(x, y), q = b.colorAt(x, y);
      worst = std::max({worst, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b), std::abs(p.a - q.a)});
    }
  if (worst > 2) ADD_FAILURE() << "largest channel difference " << worst;
  return worst <= 2;
}

struct FlatteningScene {
  kit::Ref<kit::View> root = kit::View::create(kit::Rect(0, 0, 200, 300));
  kit::Ref<kit::View> canvas = kit::View::create(kit::Rect(10, 20, 180, 260));
  std::vector<kit::Ref<kit::ImageView>> layers;
  FlatteningScene() {
    root->setBackgroundColor(kit::Color(0.9, 0.9, 0.9, 1));
    root->addSubview(canvas);
    canvas->layer().setShadowOpacity(0.3);
    canvas->layer().setShadowRadius(6);
    canvas->layer().setShadowOffset({0, 0});
    canvas->setBackgroundColor(kit::Color::whiteColor());
    for (int i = 0; i < 6; ++i) {
      auto v = kit::ImageView::create(kit::Rect(10 + 20 * i, 15 + 30 * i, 70, 50));
      v->setImage(solid({70, 50}, kit::Color(i / 6.0, 1 - i / 6.0, 0.5, i % 2 ? 0.6 : 1)));
      if (i == 4) v->setAlpha(0.5);
      canvas->addSubview(v);
      layers.push_back(v);
    }
  }
  // A screen frame: runs serve only those.
  kit::Ref<kit::Image> render(double scale) { return drawScreenFrame(*root, scale); }
};

// While a layer moves, the still layers come from cached images: the frame must be the same
// picture as drawn directly, and a still layer that changes must show its change.
TEST(RendererFlatteningTest, FlattenedFramesMatchDirectDrawing) {
  for (double scale : {1.0, 2.0, 3.0}) {
    SCOPED_TRACE(scale);
    FlatteningScene s;
    auto moving = s.layers[2];
    kit::Renderer::beginFlattening(s.canvas, {moving});
    ASSERT_TRUE(kit::Renderer::isFlattening(*s.canvas));
    uint64_t builds = kit::Renderer::flattenedRunBuilds();
    for (int step = 0; step < 4; ++step) {
      moving->setCenter({moving->center().x + 7.25, moving->center().y + 3.5});
      auto flat = s.render(scale);
      kit::Renderer::endFlattening(*s.canvas);
      auto direct = s.render(scale);
      kit::Renderer::beginFlattening(s.canvas, {moving});
      ASSERT_TRUE(flat && direct);
      EXPECT_TRUE(samePixels(*flat, *direct)) << "step " << step;
    }
    EXPECT_GE(kit::Renderer::flattenedRunBuilds() - builds, 2u);

    // A still layer changes while flattened: its run is drawn again.
    s.layers[0]->setImage(solid({70, 50}, kit::Color(0, 0, 0, 1)));
    s.layers[5]->setHidden(true);
    auto flat = s.render(scale);
    kit::Renderer::endFlattening(*s.canvas);
    EXPECT_FALSE(kit::Renderer::isFlattening(*s.canvas));
    auto direct = s.render(scale);
    EXPECT_TRUE(samePixels(*flat, *direct));
  }
}

TEST(RendererFlatteningTest, UnchangedRunsAreNotRedrawn) {
  FlatteningScene s;
  kit::Renderer::beginFlattening(s.canvas, {s.layers[3]});
  s.render(2);
  uint64_t builds = kit::Renderer::flattenedRunBuilds();
  for (int i = 0; i < 5; ++i) {
    s.layers[3]->setCenter({s.layers[3]->center().x + 1, s.layers[3]->center().y});
    s.render(2);
  }
  EXPECT_EQ(kit::Renderer::flattenedRunBuilds(), builds);
  kit::Renderer::endFlattening(*s.canvas);
}

}  // namespace
