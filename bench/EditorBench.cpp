// The editor over realistic projects (RealisticScene: full-canvas photos, wallpapers and
// designs, text, strokes and shapes), at the device's scale, every frame drawn into the
// window's frame as the window backend draws it:
// - a frame while one of the full-canvas layers is dragged with its selection border, and the
//   first frame after the finger touches down;
// - a pen stroke over 45 layers, from touch-up to the frame that shows the stroke's layer, and
//   ten quick strokes with every frame the window would draw between their events.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "BenchSupport.h"
#include "Quillmark/canvas/QKDrawingLayer.h"
#include "Quillmark/editor/QKDrawingViewController.h"
#include "kit/foundation/UndoManager.h"
#include "Quillmark/panels/QKLayersViewController.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/Button.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Renderer.h"

namespace {

using bench_support::Durations;
using bench_support::ScreenFrame;
using bench_support::TempHome;
using quillmark::QKDrawingViewController;

// The index of the full-canvas picture layer nearest the middle of the list.
size_t middleFullCanvasLayer(QKDrawingViewController& editor) {
  const auto& layers = editor.layers();
  const kit::Rect canvas = editor.layerContainerView()->bounds();
  size_t best = 0;
  double bestDistance = 1e9;
  for (size_t i = 0; i < layers.size(); ++i) {
    auto iv = layers[i]->imageView();
    if (!iv || !iv->image()) continue;
    const kit::Rect f = iv->frame();
    if (f.minX() > canvas.minX() + 1 || f.minY() > canvas.minY() + 1 || f.maxX() < canvas.maxX() - 1 ||
        f.maxY() < canvas.maxY() - 1)
      continue;
    const double d = std::abs(double(i) - double(layers.size()) / 2);
    if (d < bestDistance) bestDistance = d, best = i;
  }
  return best;
}

// A realistic project with one of its full-canvas layers selected (its border on screen),
// and the window's frame showing it.
struct DragScene {
  TempHome home{"drag"};
  realistic::HeadlessEditor e{home.path};
  std::unique_ptr<ScreenFrame> screen;
  kit::Ref<kit::ImageView> moving;
  kit::Point finger;

  explicit DragScene(size_t layers) {
    realistic::makeRealisticScene(e, layers);
    const size_t index = middleFullCanvasLayer(*e.editor);
    e.editor->setActiveLayerWithIndex(int64_t(index));
    e.editor->triggerTransformAction();
    e.backend->advance(0.5);
    moving = e.editor->layers()[index]->imageView();
    // Off the centre, where the designs in front leave the layer to be touched.
    finger = e.onScreen({moving->center().x, moving->center().y + 500});
    screen = std::make_unique<ScreenFrame>(e);
    screen->draw();
  }
};

// Frames of a drag in progress: each iteration moves the finger and draws the window.
void BM_EditorDragFrame(benchmark::State& state) {
  DragScene s(size_t(state.range(0)));
  auto& b = *s.e.backend;
  const kit::Point p = s.finger;
  b.touchDown(1, p);
  for (int i = 1; i <= 3; ++i) {  // past the pan's threshold
    b.advance(1.0 / 60);
    b.touchMove(1, {p.x + 6.0 * i, p.y});
  }
  s.screen->draw();
  const kit::Point before = s.moving->center();
  double dx = 18;
  Durations frames;
  const uint64_t runs = kit::Renderer::flattenedRunBuilds(), shadows = kit::Renderer::keptShadowPictureBuilds();
  for (auto _ : state) {
    frames.start();
    dx += (int(dx) % 200 < 100) ? 1.7 : -1.7;
    b.advance(1.0 / 60);
    b.touchMove(1, {p.x + dx, p.y + dx / 3});
    s.screen->draw();
    frames.stop();
  }
  if (s.moving->center() == before) state.SkipWithError("the layer did not move");
  s.screen->shot("drag");
  state.counters["run_builds"] = double(kit::Renderer::flattenedRunBuilds() - runs);
  state.counters["shadow_builds"] = double(kit::Renderer::keptShadowPictureBuilds() - shadows);
  b.touchUp(1, {p.x + dx, p.y});
  frames.report(state);
  state.counters["scale"] = s.e.scale;
}
BENCHMARK(BM_EditorDragFrame)->Arg(30)->Unit(benchmark::kMillisecond);

// From touch-down to the first frame that shows the layer moved: the touch down and the moves
// until the pan starts (each followed by the frame the window draws, which shows nothing new
// until then), and that frame. The still scene with the selection is on screen before.
void BM_EditorFirstDragFrame(benchmark::State& state) {
  DragScene s(size_t(state.range(0)));
  auto& b = *s.e.backend;
  const kit::Point p = s.finger;
  double x = p.x;
  Durations frames;
  for (auto _ : state) {
    const kit::Point before = s.moving->center();
    frames.start();
    b.touchDown(1, {x, p.y});
    s.screen->draw();
    int moves = 0;
    for (; moves < 20 && s.moving->center() == before; ++moves) {
      b.advance(1.0 / 60);
      b.touchMove(1, {x + 4.0 * (moves + 1), p.y});
      s.screen->draw();
    }
    frames.stop();
    state.PauseTiming();
    if (s.moving->center() == before) {
      state.SkipWithError("the layer did not follow the finger");
      break;
    }
    state.counters["moves"] = moves;
    b.advance(1.0 / 60);
    b.touchUp(1, {x + 4.0 * moves, p.y});
    b.advance(0.5);
    // The layer back where it was, its border with it.
    s.moving->setCenter(before);
    s.e.editor->updateStrokeBorder();
    s.screen->draw();
    x = x > p.x + 100 ? p.x : x + 9;
    state.ResumeTiming();
  }
  frames.report(state);
}
BENCHMARK(BM_EditorFirstDragFrame)->Arg(30)->Unit(benchmark::kMillisecond);

// Selecting another layer as a user does, with the layers strip open over a project of
// full-canvas photos: a touch on another layer's thumbnail, timed from touch-down to the frame
// that shows the layer selected (`select_`); then a finger on the canvas, timed from touch-down
// to the first frame that shows the newly selected layer moved (`first_move_`). Every frame
// the window would draw between the events is drawn.
void BM_EditorSelectAnotherLayer(benchmark::State& state) {
  TempHome home{"select"};
  realistic::HeadlessEditor e{home.path};
  realistic::makeRealisticScene(e, size_t(state.range(0)), realistic::SceneKind::Photos);
  auto& b = *e.backend;
  auto& editor = *e.editor;
  auto settle = [&] {
    b.advance(1);
    kit::DispatchQueue::global().waitIdle();
    b.runDue();
    b.window()->layoutTree();
  };
  const kit::Ref<kit::Button> layersButton = editor.layersButton();
  b.tap(layersButton->convertPointToView(layersButton->bounds().center(), nullptr));
  settle();
  const auto strip = editor.layersViewController();
  if (!strip) {
    state.SkipWithError("the layers strip did not open");
    return;
  }
  // The thumbnails on screen, each another layer: where they are and the layer's index.
  std::vector<std::pair<kit::Point, int64_t>> thumbnails;
  const kit::Rect window = b.window()->bounds();
  for (int64_t section = 0; section < int64_t(editor.layers().size()); ++section) {
    auto cell = strip->collectionView()->cellForItemAtIndexPath({section, 0});
    if (!cell || cell->isHidden()) continue;
    const kit::Rect r = cell->convertRectToView(cell->bounds(), nullptr);
    if (window.contains(r)) thumbnails.push_back({r.center(), section});
  }
  if (thumbnails.size() < 2) {
    state.SkipWithError("fewer than two thumbnails on screen");
    return;
  }
  // On the canvas above the strip.
  const kit::Rect canvas = editor.layerContainerView()->convertRectToView(editor.layerContainerView()->bounds(), nullptr);
  const kit::Point finger{canvas.center().x, canvas.minY() + canvas.height() * 0.25};
  ScreenFrame screen(e);
  screen.draw();
  Durations select, firstMove;
  size_t next = 0;
  for (auto _ : state) {
    const auto before = editor.activeLayer();
    if (thumbnails[next % thumbnails.size()].second == int64_t(editor.activeLayerIndex())) ++next;
    const kit::Point thumb = thumbnails[next++ % thumbnails.size()].first;
    select.start();
    b.touchDown(1, thumb);
    screen.draw();
    b.advance(1.0 / 60);
    b.touchUp(1, thumb);
    screen.draw();
    for (int frames = 0; frames < 30 && (editor.activeLayer() == before || editor.resizingBorderView()->isHidden());
         ++frames) {
      b.advance(1.0 / 60);
      screen.draw();
    }
    select.stop();
    const auto selected = editor.activeLayer();
    auto moving = selected ? selected->imageView() : nullptr;
    if (selected == before || !moving || editor.resizingBorderView()->isHidden()) {
      state.SkipWithError("the touch selected no other layer");
      break;
    }
    const kit::Point start = moving->center();
    firstMove.start();
    b.touchDown(2, finger);
    screen.draw();
    int moves = 0;
    for (; moves < 20 && moving->center() == start; ++moves) {
      b.advance(1.0 / 60);
      b.touchMove(2, {finger.x + 4.0 * (moves + 1), finger.y});
      screen.draw();
    }
    firstMove.stop();
    state.SetIterationTime((select.last() + firstMove.last()) / 1000);
    if (moving->center() == start) {
      state.SkipWithError("the selected layer did not follow the finger");
      break;
    }
    // Untimed: the finger lifts, the layer goes back where it was, and what the move set off
    // (the strip's thumbnails written again and shown) is over, as it is by the next touch.
    b.advance(1.0 / 60);
    b.touchUp(2, {finger.x + 4.0 * moves, finger.y});
    b.advance(0.5);
    moving->setCenter(start);
    editor.updateStrokeBorder();
    settle();
    screen.draw();
  }
  screen.shot("select");
  select.report(state, "select_");
  firstMove.report(state, "first_move_");
}
BENCHMARK(BM_EditorSelectAnotherLayer)->Arg(30)->UseManualTime()->Unit(benchmark::kMillisecond);

// A project of 45 layers with the canvas ready for pen strokes.
struct StrokeScene {
  TempHome home{"stroke"};
  realistic::HeadlessEditor e{home.path};
  std::unique_ptr<ScreenFrame> screen;
  size_t layers = 0;

  explicit StrokeScene(size_t count) {
    realistic::makeRealisticScene(e, count);
    layers = e.editor->layers().size();
    screen = std::make_unique<ScreenFrame>(e);
    screen->draw();
  }
  // The strokes' layers taken off again, so every stroke starts alike.
  void dropStrokeLayers() {
    auto& list = e.editor->layers();
    while (list.size() > layers) {
      if (auto v = list.front()->imageView()) v->removeFromSuperview();
      list.erase(list.begin());
    }
    e.editor->setActiveLayerIndex(0);
    e.editor->undoManager()->removeAllActions();
  }
  // The i-th point of stroke `n` (canvas coordinates): a short diagonal swoosh.
  kit::Point at(int n, int i, int samples) const {
    const double t = double(i) / (samples - 1);
    return e.onScreen({150 + 60.0 * (n % 10) + 500 * t, 300 + 120.0 * (n % 10) + 300 * t + 60 * std::sin(t * 6)});
  }
  // A stroke of `samples` touch events at 60 a second, with the frame the window draws after
  // each of them; returns the milliseconds from touch-up to the frame that shows the stroke.
  double stroke(int n, int samples) {
    auto& b = *e.backend;
    b.touchDown(1, at(n, 0, samples));
    screen->draw();
    for (int i = 1; i < samples; ++i) {
      b.advance(1.0 / 60);
      b.touchMove(1, at(n, i, samples));
      screen->draw();
    }
    b.advance(1.0 / 60);
    const auto t0 = Durations::Clock::now();
    b.touchUp(1, at(n, samples - 1, samples));
    b.runDue();
    screen->draw();
    return std::chrono::duration<double, std::milli>(Durations::Clock::now() - t0).count();
  }
};

// Touch-up to the frame that shows the stroke's layer (timed), after a stroke of 20 samples.
void BM_EditorStrokeToScreen(benchmark::State& state) {
  StrokeScene s(size_t(state.range(0)));
  Durations touchUp;
  int n = 0;
  for (auto _ : state) {
    const double ms = s.stroke(n++, 20);
    state.SetIterationTime(ms / 1000);
    touchUp.add(ms);
    state.PauseTiming();
    if (s.e.editor->layers().size() != s.layers + 1) state.SkipWithError("the stroke made no layer");
    s.e.backend->advance(0.5);
    s.dropStrokeLayers();
    s.screen->draw();
    state.ResumeTiming();
  }
  s.screen->shot("stroke");
  touchUp.report(state, "touch_up_");
}
BENCHMARK(BM_EditorStrokeToScreen)->Arg(45)->UseManualTime()->Unit(benchmark::kMillisecond);

// Ten quick strokes (4 samples each, 60 ms apart) as the window gets them, each event followed
// by the frame the window draws: all the main thread's work, which must stay under the 0.6 s
// they take to draw for nothing to queue.
void BM_EditorTenQuickStrokes(benchmark::State& state) {
  StrokeScene s(size_t(state.range(0)));
  Durations touchUp;
  int n = 0;
  for (auto _ : state) {
    for (int k = 0; k < 10; ++k) touchUp.add(s.stroke(n++, 4));
    state.PauseTiming();
    if (s.e.editor->layers().size() != s.layers + 10) state.SkipWithError("a stroke made no layer");
    s.e.backend->advance(0.5);
    s.dropStrokeLayers();
    s.screen->draw();
    state.ResumeTiming();
  }
  touchUp.report(state, "touch_up_");
}
BENCHMARK(BM_EditorTenQuickStrokes)->Arg(45)->Unit(benchmark::kMillisecond);

}  // namespace
