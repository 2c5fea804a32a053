// Views far larger than any picture that can be kept of them, at the output's density: they
// are drawn where they show, never through a context that could not be made.
#include <gtest/gtest.h>

#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/ui/Renderer.h"
#include "kit/ui/View.h"
#include "kit/ui/ViewController.h"

namespace {

// Fills its bounds with one colour, and counts its draws.
class SolidView : public kit::View {
 public:
  SolidView(const kit::Rect& frame, kit::Color color) : kit::View(frame), color_(color) {}
  void draw(kit::GraphicsContext& ctx, const kit::Rect& dirty) override {
    ++draws;
    ctx.setFillColor(color_);
    ctx.fillRect(dirty);
  }
  int draws = 0;

 private:
  kit::Color color_;
};

class RendererLimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::HeadlessBackend::Options options;
    options.renderScale = 3;
    backend_ = std::make_unique<kit::HeadlessBackend>(options);
    backend_->setRootViewController(host_);
    host_->view()->setBackgroundColor(kit::Color::whiteColor());
  }
  kit::Ref<kit::ViewController> host_ = std::make_shared<kit::ViewController>();
  std::unique_ptr<kit::HeadlessBackend> backend_;
};

// A poster-sized drawing view zoomed in ten times on a scale-3 screen (32400 x 57600 pixels
// if it were kept whole), a 12000-point wide one and a 40000 x 10 strip: each shows its
// colour where it lies on screen.
TEST_F(RendererLimitsTest, HugeDrawingsShowWhereVisible) {
  struct Case {
    kit::Rect frame;
    double zoom;
    kit::Point probe;  // window point inside the view
  };
  const Case cases[] = {
      {{0, 0, 1080, 1920}, 10, {200, 300}},
      {{-5000, 100, 12000, 300}, 1, {200, 250}},
      {{-20000, 400, 40000, 10}, 1, {200, 405}},
  };
  for (const auto& c : cases) {
    auto zoomed = kit::View::create(host_->view()->bounds());
    zoomed->setTransform(kit::AffineTransform::scale(c.zoom, c.zoom));
    auto view = std::make_shared<SolidView>(c.frame, kit::Color::red());
    zoomed->addSubview(view);
    host_->view()->addSubview(zoomed);
    auto frame = backend_->render(3);
    ASSERT_TRUE(frame);
    const auto pixel = frame->colorAt(int(c.probe.x * 3), int(c.probe.y * 3));
    EXPECT_EQ(pixel.r, 255) << c.frame.width();
    EXPECT_EQ(pixel.g, 0) << c.frame.width();
    EXPECT_GE(view->draws, 1);
    // Nothing of its zoomed size is kept.
    EXPECT_FALSE(view->drawCache().image && view->drawCache().image->pixelWidth() > 16384);
    zoomed->removeFromSuperview();
  }
}

// Shadows and masks of such views, and the picture of one, are asked for without a context
// that could not be made: the frame is drawn and the picture is simply not there.
TEST_F(RendererLimitsTest, ShadowsMasksAndPicturesOfHugeViews) {
  auto zoomed = kit::View::create(host_->view()->bounds());
  zoomed->setTransform(kit::AffineTransform::scale(10, 10));
  auto canvas = kit::View::create({5, 5, 1080, 1920});
  canvas->setBackgroundColor(kit::Color::blue());
  canvas->layer().setShadowRadius(15);
  canvas->layer().setShadowOpacity(0.5);
  auto masked = std::make_shared<SolidView>(kit::Rect(0, 0, 1080, 1920), kit::Color::green());
  auto mask = kit::Layer::create();
  mask->setFrame({0, 0, 1080, 1920});
  mask->setBackgroundColor(kit::Color::black());
  masked->layer().setMask(mask);
  canvas->addSubview(masked);
  zoomed->addSubview(canvas);
  host_->view()->addSubview(zoomed);
  EXPECT_TRUE(backend_->render(3));
  EXPECT_EQ(kit::renderViewToImage(*canvas, 30), nullptr);

  auto strip = std::make_shared<SolidView>(kit::Rect(0, 0, 40000, 10), kit::Color::red());
  EXPECT_EQ(kit::renderViewToImage(*strip, 3), nullptr);
  auto small = kit::renderViewToImage(*strip, 0.01);
  ASSERT_TRUE(small);
}

}  // namespace
