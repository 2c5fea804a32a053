// Frames of the editor while a layer is dragged: 10, 30 or 60 layers on a 1080x1920 canvas,
// the window drawn headless at the device's scale, as the window backend draws each frame.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <cmath>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Quillmark/editor/QKPosterOpener.h"
#include "Quillmark/canvas/QKDrawingLayer.h"
#include "Quillmark/editor/QKDrawingViewController.h"
#include "Quillmark/editor/QKDrawingViewControllerDelegate.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/Device.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Renderer.h"
#include "kit/ui/Window.h"

namespace {

using quillmark::QKDrawingViewController;

using BenchOpener = quillmark::QKPosterOpener;

// A picture with some structure (gradient bands and a translucent disc), so the blits are real.
kit::Ref<kit::Image> picture(kit::Size size, int seed, bool opaque) {
  auto ctx = kit::GraphicsContext::createImage(size, false, 1);
  for (int i = 0; i < 8; ++i) {
    double t = (i + seed) % 8 / 8.0;
    ctx->setFillColor(kit::Color(t, 1 - t, 0.5 * t + 0.25, opaque ? 1 : 0.85));
    ctx->fillRect(kit::Rect(0, size.height * i / 8, size.width, size.height / 8));
  }
  ctx->setFillColor(kit::Color(1, 1, 1, 0.5));
  ctx->fillEllipseInRect(kit::Rect(size.width / 4, size.height / 4, size.width / 2, size.height / 2));
  return ctx->makeImage();
}

struct EditorScene {
  std::filesystem::path home;
  std::unique_ptr<kit::HeadlessBackend> backend;
  std::shared_ptr<BenchOpener> opener = std::make_shared<BenchOpener>();
  kit::Ref<QKDrawingViewController> editor;
  kit::Ref<kit::ImageView> moving;
  double scale = 1;
  kit::LogSink previousLog;

  // `movingIndex` is the dragged layer's place in the list (0 = front-most).
  EditorScene(size_t layerCount, size_t movingIndex, bool fullCanvasMover) {
    previousLog = kit::setLogSink([](const std::string&) {});
    home = std::filesystem::temp_directory_path() / ("qm-editor-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(home);
    kit::Paths::setHome(home.string());
    kit::UserDefaults::resetStandard();
    scale = kit::Device::current().scale;
    kit::HeadlessBackend::Options options;
    options.renderScale = scale;
    options.renderOnStep = false;
    backend = std::make_unique<kit::HeadlessBackend>(options);
    editor = std::make_shared<QKDrawingViewController>();
    editor->setDelegate(opener);
    backend->setRootViewController(editor);
    backend->advance(3);
    for (auto& l : editor->layers())
      if (auto v = l->imageView()) v->removeFromSuperview();
    editor->layers().clear();
    // Built back to front: a full-canvas wallpaper, then pictures of several sizes.
    for (size_t i = 0; i < layerCount; ++i) {
      size_t listIndex = layerCount - 1 - i;
      editor->addNewLayer();
      auto v = editor->layers().front()->imageView();
      kit::Rect frame;
      if (i == 0 || (listIndex == movingIndex && fullCanvasMover)) {
        frame = kit::Rect(0, 0, 1080, 1920);
      } else {
        double w = 240 + 60.0 * (i % 6), h = 200 + 50.0 * (i % 5);
        frame = kit::Rect(40 + 29.0 * i, 60 + 57.0 * i, w, h);
      }
      if (listIndex == movingIndex && !fullCanvasMover) frame = kit::Rect(270, 690, 540, 540);
      v->setImage(picture(frame.size, int(i), i == 0));
      v->setFrame(frame);
    }
    editor->setActiveLayerIndex(movingIndex);
    editor->triggerTransformAction();
    backend->advance(0.5);
    moving = editor->layers()[movingIndex]->imageView();
    backend->render();  // the still scene, as the window already shows it
  }

  ~EditorScene() {
    editor.reset();
    backend.reset();
    kit::setLogSink(previousLog);
    std::filesystem::remove_all(home);
  }

  kit::Point fingerAt() const {
    return editor->layerContainerView()->convertPointToView(moving->center(), nullptr);
  }
};

// The window drawn into a frame buffer that lives across frames, as the window backend does
// (no new image per frame).
struct FrameBuffer {
  cairo_surface_t* surface;
  kit::Size points;
  double scale;
  FrameBuffer(kit::Size p, double s) : points(p), scale(s) {
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(std::ceil(p.width * s)), int(std::ceil(p.height * s)));
  }
  ~FrameBuffer() { cairo_surface_destroy(surface); }
  void draw(kit::Window& window) {
    cairo_t* cr = cairo_create(surface);
    window.layoutTree();
    {
      auto ctx = kit::GraphicsContext::wrap(cr, points, scale);
      kit::Renderer::renderView(window, *ctx);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
  }
};

// Frames of a drag in progress: each iteration moves the finger and draws the window.
// `ownImage`: the headless backend's render (a frame image per call); else the window
// backend's way (one frame buffer drawn over). Arg: the number of layers.
void dragFrames(benchmark::State& state, bool fullCanvasMover, bool ownImage = true) {
  const size_t layers = size_t(state.range(0));
  EditorScene scene(layers, layers / 2, fullCanvasMover);
  kit::Point p = scene.fingerAt();
  scene.backend->touchDown(1, p);
  double dx = 0;
  for (int i = 1; i <= 3; ++i) {  // past the pan's threshold
    scene.backend->advance(1.0 / 60);
    scene.backend->touchMove(1, {p.x + 6.0 * i, p.y});
  }
  auto window = scene.backend->window();
  FrameBuffer buffer(window->bounds().size, scene.scale);
  auto drawFrame = [&] {
    if (ownImage) {
      auto frame = scene.backend->render();
      benchmark::DoNotOptimize(frame);
    } else {
      buffer.draw(*window);
    }
  };
  drawFrame();  // the first frame of the drag (measured on its own below)
  dx = 18;
  uint64_t builds = kit::Renderer::flattenedRunBuilds();
  for (auto _ : state) {
    dx += (int(dx) % 200 < 100) ? 1.7 : -1.7;
    scene.backend->advance(1.0 / 60);
    scene.backend->touchMove(1, {p.x + dx, p.y + dx / 3});
    drawFrame();
  }
  state.counters["run_rebuilds"] = double(kit::Renderer::flattenedRunBuilds() - builds);
  state.counters["scale"] = scene.scale;
  scene.backend->touchUp(1, {p.x + dx, p.y});
}

void BM_EditorDragFrame(benchmark::State& state) { dragFrames(state, false); }
void BM_EditorDragFrameFullCanvasMover(benchmark::State& state) { dragFrames(state, true); }
void BM_EditorDragFrameWindowBuffer(benchmark::State& state) { dragFrames(state, false, false); }

// From touch-down to the first frame that shows the layer moved: the touch down, the moves
// that start the pan (which starts flattening the still layers) and that frame, drawn into
// the window's buffer. Everything the main thread does before the user sees the layer follow
// the finger; the still scene is drawn beforehand, as the window already shows it.
void BM_EditorFirstDragFrame(benchmark::State& state) {
  const size_t layers = size_t(state.range(0));
  EditorScene scene(layers, layers / 2, false);
  auto window = scene.backend->window();
  FrameBuffer buffer(window->bounds().size, scene.scale);
  const kit::Point p = scene.fingerAt();
  double x = p.x;
  for (auto _ : state) {
    state.PauseTiming();
    buffer.draw(*window);  // the still scene on screen
    state.ResumeTiming();
    scene.backend->touchDown(1, {x, p.y});
    for (int i = 1; i <= 3; ++i) {  // past the pan's threshold; one frame at most per step
      scene.backend->advance(1.0 / 60);
      scene.backend->touchMove(1, {x + 6.0 * i, p.y});
    }
    buffer.draw(*window);
    state.PauseTiming();
    scene.backend->advance(1.0 / 60);
    scene.backend->touchUp(1, {x + 18, p.y});
    scene.backend->advance(0.5);
    x = x > p.x + 300 ? p.x : x + 18;
    state.ResumeTiming();
  }
}

// The same frame drawn the naive way (every layer composited each frame), for comparison.
void BM_EditorFrameNoFlattening(benchmark::State& state) {
  const size_t layers = size_t(state.range(0));
  EditorScene scene(layers, layers / 2, false);
  double dx = 0;
  kit::Point c = scene.moving->center();
  for (auto _ : state) {
    dx += 1.7;
    scene.moving->setCenter({c.x + std::fmod(dx, 200), c.y});
    auto frame = scene.backend->render();
    benchmark::DoNotOptimize(frame);
  }
}

BENCHMARK(BM_EditorDragFrame)->Arg(10)->Arg(30)->Arg(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorDragFrameFullCanvasMover)->Arg(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorDragFrameWindowBuffer)->Arg(10)->Arg(30)->Arg(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorFirstDragFrame)->Arg(10)->Arg(30)->Arg(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorFrameNoFlattening)->Arg(30)->Unit(benchmark::kMillisecond);

}  // namespace
