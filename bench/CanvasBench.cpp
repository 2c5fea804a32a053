// The canvas hot paths: a brush stroke and a full rebuild of the drawing view's cache.
#include <benchmark/benchmark.h>

#include <cmath>

#include "kit/foundation/RunLoop.h"
#include "kit/ui/Renderer.h"
#include "kit/ui/Window.h"
#include "Quillmark/canvas/FloodFill.h"
#include "Quillmark/canvas/OrvelDrawingArrowTool.h"
#include "Quillmark/canvas/OrvelDrawingEllipseTool.h"
#include "Quillmark/canvas/OrvelDrawingHexagonTool.h"
#include "Quillmark/canvas/OrvelDrawingPenTool.h"
#include "Quillmark/canvas/OrvelDrawingRectangleTool.h"
#include "Quillmark/canvas/OrvelDrawingView.h"
#include "Quillmark/canvas/QKBrushTool.h"
#include "Quillmark/canvas/QKImageTint.h"

using namespace quillmark;

namespace {

kit::Ref<kit::Image> softDot() {
  auto ctx = kit::GraphicsContext::createImage({64, 64}, false, 1);
  ctx->setFillColor(kit::Color::black());
  ctx->fillEllipseInRect({4, 4, 56, 56});
  return ctx->makeImage();
}

// A brush on a 1080x1920 layer at scale 1, the pattern a soft dot, the colour red at 20%
// transparency.
struct BrushScene {
  kit::Ref<kit::Image> pattern = softDot();
  QKImageTint::Loader previous;
  kit::Ref<kit::Window> window = kit::Window::create({0, 0, 1080, 1920});
  kit::Ref<kit::ImageView> target = kit::ImageView::create({0, 0, 1080, 1920});
  kit::Ref<QKToolSettings> settings = std::make_shared<QKToolSettings>();
  kit::Ref<QKBrushTool> brush = QKBrushTool::initWithCompletion(nullptr);
  kit::Ref<kit::Touch> touch;

  explicit BrushScene(uint64_t width) {
    kit::GraphicsContext::setMainScreenScale(1);
    previous = QKImageTint::setNamedImageLoader([p = pattern](const std::string&) { return p; });
    window->addSubview(target);
    settings->setLineWidth(width);
    settings->setTransparency(20);
    settings->setPrimaryColor(kit::Color::red());
  }
  ~BrushScene() { QKImageTint::setNamedImageLoader(previous); }

  void begin() {
    touch = std::make_shared<kit::Touch>();
    touch->setWindow(window);
    touch->setView(target);
    touch->setInitialLocation({100, 100});
    brush->touchBeganInImageViewWithSettings(*touch, target, settings);
  }
  // The i-th sample of a long wavy stroke over the layer.
  void moveTo(int i) {
    const double t = i % 4000;
    touch->moveTo({540 + 440 * std::sin(t * 0.0031), 960 + 860 * std::sin(t * 0.0017) + 40 * std::sin(t * 0.1)});
    brush->touchMoved(*touch);
  }
};

// Whole strokes of 200 samples: pattern preparation, the stamps and the merge into the layer.
// Arg: the brush size in points.
void BM_BrushStroke200Samples(benchmark::State& state) {
  BrushScene scene(uint64_t(state.range(0)));
  for (auto _ : state) {
    scene.begin();
    for (int i = 1; i < 200; ++i) scene.moveTo(i);
    scene.brush->touchEnded(*scene.touch);
    benchmark::DoNotOptimize(scene.target->image());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 200);  // dabs
}
BENCHMARK(BM_BrushStroke200Samples)->Arg(80)->Arg(64)->Unit(benchmark::kMillisecond);

// One dab in the middle of a stroke: the touch move and the stamp into the overlay. Arg: the
// brush size in points. items_per_second is dabs a second.
void BM_BrushDab(benchmark::State& state) {
  BrushScene scene(uint64_t(state.range(0)));
  scene.begin();
  scene.moveTo(1);
  int i = 1;
  for (auto _ : state) scene.moveTo(++i);
  scene.brush->touchEnded(*scene.touch);
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_BrushDab)->Arg(64)->Arg(80);

// A dab and the frame that shows it: the window redrawn into one reused buffer at scale 1.
void BM_BrushDabAndFrame(benchmark::State& state) {
  BrushScene scene(uint64_t(state.range(0)));
  auto frame = kit::GraphicsContext::createImage({1080, 1920}, true, 1);
  scene.begin();
  scene.moveTo(1);
  kit::Renderer::renderView(*scene.window, *frame);
  int i = 1;
  for (auto _ : state) {
    scene.moveTo(++i);
    kit::Renderer::renderView(*scene.window, *frame);
  }
  scene.brush->touchEnded(*scene.touch);
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_BrushDabAndFrame)->Arg(64)->Unit(benchmark::kMillisecond);

// The drawing view's cache rebuilt from 50 finished shapes (what undo, redo and clear do) at
// 1080x1920, scale 1.
void BM_DrawingViewFullRedraw50Shapes(benchmark::State& state) {
  kit::GraphicsContext::setMainScreenScale(1);
  auto window = kit::Window::create({0, 0, 1080, 1920});
  auto view = OrvelDrawingView::initWithFrame({0, 0, 1080, 1920});
  window->addSubview(view);
  const int32_t codes[] = {OrvelDrawingToolTypePen,          OrvelDrawingToolTypeLine,
                           OrvelDrawingToolTypeArrow,        OrvelDrawingToolTypeRectangleStroke,
                           OrvelDrawingToolTypeRectangleFill, OrvelDrawingToolTypeEllipseStroke,
                           OrvelDrawingToolTypeEllipseFill,  OrvelDrawingToolTypeTriangleFill,
                           OrvelDrawingToolTypePentagonStroke, OrvelDrawingToolTypeHexagonFill};
  double t = 0;
  for (int i = 0; i < 50; ++i) {
    view->setDrawTool(codes[i % 10]);
    view->setLineColor(kit::Color::hsb((i % 10) / 10.0, 0.8, 0.9));
    view->setLineWidth(6 + i % 5 * 4);
    view->setLineAlpha(i % 3 == 0 ? 0.6 : 1);
    const double x = 40 + (i % 5) * 200, y = 40 + (i / 5) * 180;
    window->touchDown(1, {x, y}, t += 0.01);
    for (int k = 1; k <= 10; ++k) window->touchMove(1, {x + k * 15.0, y + k * 12.0 + (k % 2) * 10}, t += 0.01);
    window->touchUp(1, {x + 150, y + 120}, t += 0.01);
  }
  if (view->pathArray().size() != 50) state.SkipWithError("shapes were not drawn");
  for (auto _ : state) {
    view->updateCacheImage(true);
    benchmark::DoNotOptimize(view->cacheImage());
  }
}
BENCHMARK(BM_DrawingViewFullRedraw50Shapes)->Unit(benchmark::kMillisecond);

// One frame while a pen stroke is drawn over 50 finished shapes at 1080x1920: the touch
// move and the window's render, which redraws only the area around the newest segment.
void BM_DrawingViewPenFrame(benchmark::State& state) {
  kit::GraphicsContext::setMainScreenScale(1);
  auto window = kit::Window::create({0, 0, 1080, 1920});
  auto view = OrvelDrawingView::initWithFrame({0, 0, 1080, 1920});
  window->addSubview(view);
  double t = 0;
  view->setDrawTool(OrvelDrawingToolTypeRectangleFill);
  for (int i = 0; i < 50; ++i) {
    window->touchDown(1, {20.0 * i, 30.0 * i}, t += 0.01);
    window->touchUp(1, {20.0 * i + 200, 30.0 * i + 150}, t += 0.01);
  }
  auto ctx = kit::GraphicsContext::createImage({1080, 1920}, false, 1);
  kit::Renderer::renderView(*window, *ctx);
  view->setDrawTool(OrvelDrawingToolTypePen);
  window->touchDown(1, {540, 960}, t += 0.01);
  int k = 0;
  for (auto _ : state) {
    ++k;
    window->touchMove(1, {540 + 300 * std::cos(k * 0.05), 960 + 300 * std::sin(k * 0.05)}, t += 0.01);
    kit::Renderer::renderView(*window, *ctx);
  }
  window->touchUp(1, {540, 960}, t += 0.01);
}
BENCHMARK(BM_DrawingViewPenFrame)->Unit(benchmark::kMillisecond);

// Flood fill of a 1080x1920 premultiplied picture from a corner: a white page with black
// rings, so nearly every pixel is filled and the fill runs around the holes. Each iteration
// fills back with the other colour, so the picture never needs resetting.
void BM_FloodFillFullImage(benchmark::State& state) {
  auto ctx = kit::GraphicsContext::createImage({1080, 1920}, false, 1);
  ctx->setFillColor(kit::Color::whiteColor());
  ctx->fillRect({0, 0, 1080, 1920});
  ctx->setStrokeColor(kit::Color::black());
  ctx->setLineWidth(6);
  for (int i = 0; i < 12; ++i) ctx->strokeEllipseInRect({60.0 + (i % 3) * 330, 80.0 + (i / 3) * 450, 260, 260});
  kit::PixelBuffer pixels = ctx->makeImage()->pixels();
  uint32_t colours[2] = {0xFFFFFFFFu, 0x2050C0FFu};  // packed red-first: white, then a blue
  int k = 0;
  for (auto _ : state) {
    FloodFill::floodfill(0, 0, pixels, colours[k & 1], colours[(k + 1) & 1]);
    ++k;
    benchmark::DoNotOptimize(pixels.bytes.data());
  }
  if (k % 2 == 1 && pixels.pixel(1079, 1919) == 0xFFFFFFFFu) state.SkipWithError("nothing was filled");
  state.SetItemsProcessed(int64_t(state.iterations()) * 1080 * 1920);
}
BENCHMARK(BM_FloodFillFullImage)->Unit(benchmark::kMillisecond);

}  // namespace
