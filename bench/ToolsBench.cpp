// The editor's drawing input and its largest zoom: a 200-sample stroke of a 64-point brush
// given to the window as touches (the editor's own input path, from the first touch to the
// stroke standing in a layer of its own), and one frame of the canvas at the maximum zoom.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "Quillmark/editor/QKPosterOpener.h"
#include "Quillmark/canvas/OrvelDrawingView.h"
#include "Quillmark/canvas/QKDrawingLayer.h"
#include "Quillmark/canvas/QKToolSettings.h"
#include "Quillmark/editor/QKDrawingViewController.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/components/ValueBubbleSlider.h"
#include "kit/foundation/UndoManager.h"
#include "kit/foundation/Device.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Renderer.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/Window.h"

namespace {

using quillmark::QKDrawingViewController;

// The editor on screen (the device's scale, virtual clock), its load finished.
struct Editor {
  std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("qm-tools-bench-" + std::to_string(::getpid()));
  kit::LogSink previousLog = kit::setLogSink([](const std::string&) {});
  std::unique_ptr<kit::HeadlessBackend> backend;
  std::shared_ptr<quillmark::QKPosterOpener> opener = std::make_shared<quillmark::QKPosterOpener>();
  kit::Ref<QKDrawingViewController> editor = std::make_shared<QKDrawingViewController>();

  Editor() {
    std::filesystem::remove_all(home);
    kit::Paths::setHome(home.string());
    kit::UserDefaults::resetStandard();
    kit::HeadlessBackend::Options options;
    options.renderScale = kit::Device::current().scale;
    options.renderOnStep = false;
    backend = std::make_unique<kit::HeadlessBackend>(options);
    editor->setDelegate(opener);
    backend->setRootViewController(editor);
    backend->advance(3);
  }
  ~Editor() {
    editor.reset();
    backend.reset();
    kit::setLogSink(previousLog);
    std::filesystem::remove_all(home);
  }
  kit::Point onScreen(kit::Point canvas) const {
    return editor->layerContainerView()->convertPointToView(canvas, nullptr);
  }
  // Takes the layers the strokes made off the canvas again, so every stroke starts alike.
  void dropLayersAfter(size_t count) {
    auto& layers = editor->layers();
    while (layers.size() > count) {
      if (auto v = layers.front()->imageView()) v->removeFromSuperview();
      layers.erase(layers.begin());
    }
    editor->setActiveLayerIndex(0);
    editor->undoManager()->removeAllActions();
  }
};

// 200 samples along a wavy line across the canvas, 60 samples a second, as touch events of
// the window; then the run loop until the stroke stands in its layer. Arg 1: the raster brush
// (brush mode); 0: the drawing view's pen, the canvas's default input.
void BM_EditorStroke200Samples64Points(benchmark::State& state) {
  Editor e;
  const bool brush = state.range(0) == 1;
  e.editor->setSetCustomToolActive(brush);
  e.editor->sizeToolsSlider()->setValue(64);
  e.editor->sizeToolsSliderChanged(*e.editor->sizeToolsSlider());
  const size_t before = e.editor->layers().size() + 1;
  e.editor->addNewLayer();  // a picture in the way, so each stroke makes a layer of its own
  e.editor->layers().front()->imageView()->setImage(kit::GraphicsContext::createImage({4, 4}, false, 1)->makeImage());
  auto at = [&](int i) {
    return e.onScreen({540 + 400 * std::sin(i * 0.031), 200 + 7.5 * i + 30 * std::sin(i * 0.2)});
  };
  for (auto _ : state) {
    e.backend->touchDown(1, at(0));
    for (int i = 1; i < 200; ++i) {
      e.backend->advance(1.0 / 60);
      e.backend->touchMove(1, at(i));
    }
    e.backend->touchUp(1, at(199));
    e.backend->advance(0.25);
    state.PauseTiming();
    if (e.editor->layers().size() != before + 1) state.SkipWithError("the stroke made no layer");
    e.dropLayersAfter(before);
    state.ResumeTiming();
  }
  state.counters["brush_mode"] = brush;
}
BENCHMARK(BM_EditorStroke200Samples64Points)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// One frame of the window with the canvas at the editor's largest zoom: a wallpaper, a few
// pictures and a stroke layer under the viewport, drawn into one frame buffer at the device's
// scale as the window backend does. Each frame the canvas has scrolled a little.
void BM_EditorFrameAtMaximumZoom(benchmark::State& state) {
  Editor e;
  auto& editor = *e.editor;
  for (int i = 0; i < 6; ++i) {
    editor.addNewLayer();
    auto v = editor.layers().front()->imageView();
    const kit::Rect frame = i == 0 ? kit::Rect(0, 0, 1080, 1920) : kit::Rect(300 + 20 * i, 700 + 30 * i, 400, 500);
    auto ctx = kit::GraphicsContext::createImage(frame.size, false, 1);
    ctx->setFillColor(kit::Color(0.1 * i, 0.5, 1 - 0.1 * i, i == 0 ? 1 : 0.8));
    ctx->fillRect(kit::Rect({0, 0}, frame.size));
    ctx->setFillColor(kit::Color(1, 1, 1, 0.5));
    ctx->fillEllipseInRect(kit::Rect({frame.width() / 4, frame.height() / 4}, {frame.width() / 2, frame.height() / 2}));
    v->setImage(ctx->makeImage());
    v->setFrame(frame);
  }
  e.backend->drag(e.onScreen({400, 800}), e.onScreen({700, 1100}));
  e.backend->advance(0.3);
  auto sv = editor.projectScrollView();
  sv->setMaximumZoomScale(editor.maximumZoomScale());
  sv->setMinimumZoomScale(editor.minimumZoomScale());
  sv->setZoomScale(editor.maximumZoomScale());
  const kit::Point middle = editor.layerContainerView()->convertPointToView({540, 960}, sv);
  const kit::Point origin{middle.x - sv->bounds().width() / 2, middle.y - sv->bounds().height() / 2};
  auto window = e.backend->window();
  const double scale = kit::Device::current().scale;
  const kit::Size points = window->bounds().size;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(std::ceil(points.width * scale)),
                                                        int(std::ceil(points.height * scale)));
  int step = 0;
  for (auto _ : state) {
    ++step;
    sv->setContentOffset({origin.x + (step % 40) * 3.0, origin.y + (step % 40) * 2.0});
    cairo_t* cr = cairo_create(surface);
    window->layoutTree();
    {
      auto ctx = kit::GraphicsContext::wrap(cr, points, scale);
      kit::Renderer::renderView(*window, *ctx);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
  }
  state.counters["zoom"] = sv->zoomScale();
  state.counters["scale"] = scale;
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_EditorFrameAtMaximumZoom)->Unit(benchmark::kMillisecond);

}  // namespace
