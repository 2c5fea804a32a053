// The editor's drawing input and its largest zoom over realistic projects (RealisticScene), at
// the device's scale, frames drawn into the window's frame as the window backend draws them:
// - a 200-sample stroke of a 64-point brush given to the window as touches at 60 a second,
//   each followed by the frame the window draws, from the first touch to the stroke standing in
//   a layer of its own on screen (the drawing view's pen, the canvas's input; and the raster
//   brush of the brush mode);
// - one frame of the canvas at the maximum zoom while it scrolls.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "BenchSupport.h"
#include "Quillmark/canvas/QKDrawingLayer.h"
#include "Quillmark/editor/QKDrawingViewController.h"
#include "kit/components/ValueBubbleSlider.h"
#include "kit/foundation/UndoManager.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/ScrollView.h"

namespace {

using bench_support::ScreenFrame;
using bench_support::TempHome;

// Arg 0: the number of layers; arg 1: the raster brush (brush mode) when 1, else the pen.
void BM_EditorStroke200Samples64Points(benchmark::State& state) {
  TempHome home("tools");
  realistic::HeadlessEditor e(home.path);
  realistic::makeRealisticScene(e, size_t(state.range(0)));
  auto& editor = *e.editor;
  const bool brush = state.range(1) == 1;
  editor.setSetCustomToolActive(brush);
  editor.sizeToolsSlider()->setValue(64);
  editor.sizeToolsSliderChanged(*editor.sizeToolsSlider());
  const size_t before = editor.layers().size();
  ScreenFrame screen(e);
  screen.draw();
  auto at = [&](int i) { return e.onScreen({540 + 400 * std::sin(i * 0.031), 200 + 7.5 * i + 30 * std::sin(i * 0.2)}); };
  for (auto _ : state) {
    e.backend->touchDown(1, at(0));
    screen.draw();
    for (int i = 1; i < 200; ++i) {
      e.backend->advance(1.0 / 60);
      e.backend->touchMove(1, at(i));
      screen.draw();
    }
    e.backend->touchUp(1, at(199));
    e.backend->runDue();
    screen.draw();
    state.PauseTiming();
    if (editor.layers().size() != before + 1) state.SkipWithError("the stroke made no layer");
    e.backend->advance(0.5);
    while (editor.layers().size() > before) {
      if (auto v = editor.layers().front()->imageView()) v->removeFromSuperview();
      editor.layers().erase(editor.layers().begin());
    }
    editor.setActiveLayerIndex(0);
    editor.undoManager()->removeAllActions();
    screen.draw();
    state.ResumeTiming();
  }
  state.counters["brush_mode"] = brush;
}
BENCHMARK(BM_EditorStroke200Samples64Points)->Args({45, 0})->Args({45, 1})->Unit(benchmark::kMillisecond);

// One frame of the window with the canvas of a 30-layer project at the editor's largest zoom,
// scrolled a little each frame.
void BM_EditorFrameAtMaximumZoom(benchmark::State& state) {
  TempHome home("zoom");
  realistic::HeadlessEditor e(home.path);
  realistic::makeRealisticScene(e, size_t(state.range(0)));
  auto& editor = *e.editor;
  auto sv = editor.projectScrollView();
  sv->setMaximumZoomScale(editor.maximumZoomScale());
  sv->setMinimumZoomScale(editor.minimumZoomScale());
  sv->setZoomScale(editor.maximumZoomScale());
  const kit::Point middle = editor.layerContainerView()->convertPointToView({540, 960}, sv);
  const kit::Point origin{middle.x - sv->bounds().width() / 2, middle.y - sv->bounds().height() / 2};
  ScreenFrame screen(e);
  screen.draw();
  int step = 0;
  for (auto _ : state) {
    ++step;
    sv->setContentOffset({origin.x + (step % 40) * 3.0, origin.y + (step % 40) * 2.0});
    screen.draw();
  }
  state.counters["zoom"] = sv->zoomScale();
  state.counters["scale"] = e.scale;
}
BENCHMARK(BM_EditorFrameAtMaximumZoom)->Arg(30)->Unit(benchmark::kMillisecond);

}  // namespace
