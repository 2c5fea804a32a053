// The drawing view's cache rebuilt whole (what undo, redo and clear do). Strokes and their frames
// over realistic projects are measured through the editor (EditorBench, ToolsBench).
#include <benchmark/benchmark.h>

#include <cmath>

#include "kit/ui/Window.h"
#include "Quillmark/canvas/OrvelDrawingArrowTool.h"
#include "Quillmark/canvas/OrvelDrawingEllipseTool.h"
#include "Quillmark/canvas/OrvelDrawingHexagonTool.h"
#include "Quillmark/canvas/OrvelDrawingPenTool.h"
#include "Quillmark/canvas/OrvelDrawingRectangleTool.h"
#include "Quillmark/canvas/OrvelDrawingView.h"

using namespace quillmark;

namespace {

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

}  // namespace
