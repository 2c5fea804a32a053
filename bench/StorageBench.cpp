// Saving and opening realistic 1080x1920 projects through the editor at the device's scale:
// opening a project until its first frame is drawn into the window's buffer, a save where every
// layer is a new photo-like picture, and a save after one layer was moved (no picture changed).
// The editor is on screen: a frame is drawn before each save (untimed), as the window shows it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Quillmark/canvas/QKDrawingLayer.h"
#include "Quillmark/editor/QKDrawingViewController.h"
#include "Quillmark/editor/QKPosterOpener.h"
#include "RealisticScene.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/Paths.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ImageView.h"

namespace {

using quillmark::QKDrawingViewController;
using realistic::SceneKind;

std::string benchHome(const std::string& what) {
  return (std::filesystem::temp_directory_path() / ("qm-storage-bench-" + std::to_string(::getpid()) + "-" + what))
      .string();
}

// A saved realistic project, made once per process for each size and kind: its home and
// identifier. The homes go when the process ends.
struct SavedProject {
  std::string home, id;
  ~SavedProject() {
    if (!home.empty()) std::filesystem::remove_all(home);
  }
};

const SavedProject& savedProject(size_t layers, SceneKind kind) {
  static std::map<std::pair<size_t, SceneKind>, std::unique_ptr<SavedProject>> made;
  auto& slot = made[{layers, kind}];
  if (!slot) {
    slot = std::make_unique<SavedProject>();
    slot->home = benchHome(std::to_string(layers) + (kind == SceneKind::Photos ? "-photos" : "-mixed"));
    std::filesystem::remove_all(slot->home);
    slot->id = realistic::writeRealisticProject(slot->home, layers, kind);
  }
  return *slot;
}

SceneKind kindOf(int64_t arg) { return arg == 0 ? SceneKind::Mixed : SceneKind::Photos; }

// Opening a saved project: the editor made, its view loaded with every layer, and the first frame
// drawn at the device's scale.
void BM_OpenProjectToFirstFrame(benchmark::State& state) {
  const SavedProject& project = savedProject(size_t(state.range(0)), kindOf(state.range(1)));
  if (project.id.empty()) {
    state.SkipWithError("the project could not be written");
    return;
  }
  realistic::HeadlessEditor host(project.home, project.id);
  for (auto _ : state) {
    auto editor = std::make_shared<QKDrawingViewController>();
    editor->setDrawingID(project.id);
    editor->setDelegate(host.opener);
    host.backend->setRootViewController(editor);
    host.backend->runDue();
    auto frame = host.backend->render();
    benchmark::DoNotOptimize(frame.get());
    state.PauseTiming();
    if (editor->layers().size() < size_t(state.range(0))) state.SkipWithError("not every layer loaded");
    host.backend->setRootViewController(host.editor);
    editor.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenProjectToFirstFrame)
    ->ArgNames({"layers", "photos"})
    ->Args({30, 0})
    ->Args({30, 1})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// Every layer holds a new photo-like picture since the last save (two sets in turn), as after
// adding them.
void BM_SaveProjectAllChanged(benchmark::State& state) {
  const size_t layers = size_t(state.range(0));
  realistic::HeadlessEditor e(benchHome("save-all"));
  realistic::makeRealisticScene(e, layers, SceneKind::Photos);
  e.editor->setDidUserMakeChanges(true);
  std::vector<kit::Ref<kit::Image>> pictures[2];
  for (size_t i = 0; i < layers; ++i) {
    pictures[0].push_back(realistic::photoLikePicture({1080, 1920}, uint32_t(1000 + i)));
    pictures[1].push_back(realistic::photoLikePicture({1080, 1920}, uint32_t(2000 + i)));
  }
  int turn = 0;
  for (auto _ : state) {
    state.PauseTiming();
    turn ^= 1;
    size_t i = 0;
    for (const auto& layer : e.editor->layers())
      if (auto iv = layer->imageView(); iv && iv->image()) iv->setImage(pictures[turn][i++ % layers]);
    benchmark::DoNotOptimize(e.backend->render().get());
    state.ResumeTiming();
    const bool ok = e.editor->saveCurrentDrawing();
    if (!ok) state.SkipWithError("the save failed");
  }
  std::filesystem::remove_all(e.home);
}
BENCHMARK(BM_SaveProjectAllChanged)->Arg(30)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// One layer moved since the last save: its state and the flattened image change, no picture.
void BM_SaveProjectOneLayerMoved(benchmark::State& state) {
  const SavedProject& project = savedProject(size_t(state.range(0)), SceneKind::Mixed);
  if (project.id.empty()) {
    state.SkipWithError("the project could not be written");
    return;
  }
  realistic::HeadlessEditor e(project.home, project.id);
  e.editor->setDidUserMakeChanges(true);
  auto moved = e.editor->layers()[e.editor->layers().size() / 2]->imageView();
  const kit::Point start = moved->center();
  double dx = 0;
  for (auto _ : state) {
    state.PauseTiming();
    dx = dx > 100 ? 0 : dx + 7;
    moved->setCenter({start.x + dx, start.y});
    benchmark::DoNotOptimize(e.backend->render().get());
    state.ResumeTiming();
    const bool ok = e.editor->saveCurrentDrawing();
    if (!ok) state.SkipWithError("the save failed");
  }
}
BENCHMARK(BM_SaveProjectOneLayerMoved)->Arg(30)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
