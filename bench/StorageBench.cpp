// Saving and opening a 1080x1920 project folder of 10, 30 or 60 layers through the editor: a
// save where every picture changed, a save after one layer was moved (its picture unchanged),
// and opening. The editor is on screen: a frame is drawn at the device's scale before each
// save (untimed), as the window shows it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "Quillmark/canvas/QKDrawingLayer.h"
#include "Quillmark/editor/QKDrawingViewController.h"
#include "Quillmark/editor/QKPosterOpener.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/Device.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ImageView.h"

using namespace quillmark;

namespace {

using BenchOpener = quillmark::QKPosterOpener;

// A full-canvas layer: transparent except for a soft-edged coloured band, as brush, shape and
// design layers are.
kit::Ref<kit::Image> layerPicture(int i) {
  kit::PixelBuffer px(1080, 1920);
  const int top = (i * 61) % 1600, bottom = top + 320;
  for (int y = top; y < bottom; ++y) {
    uint32_t* row = px.row(y);
    for (int x = 40; x < 1040; ++x) {
      const uint32_t r = (x + i * 13) & 0xFF, g = (y * 3) & 0xFF, b = (i * 37) & 0xFF;
      row[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
  }
  return kit::Image::fromPixels(std::move(px), 1);
}

struct StorageFixture {
  explicit StorageFixture(int layers) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qm-bench-storage-XXXXXX").string();
    home = mkdtemp(tmpl.data());
    kit::Paths::setHome(home);
    kit::UserDefaults::resetStandard();
    sink = kit::setLogSink([](const std::string&) {});
    kit::HeadlessBackend::Options options;
    options.renderScale = kit::Device::current().scale;
    options.renderOnStep = false;
    backend = std::make_unique<kit::HeadlessBackend>(options);
    editor = open("");
    for (int i = 0; i < layers; ++i) {
      editor->addNewLayer();
      editor->layers().front()->setLayerName("Wallpaper");
      editor->layers().front()->imageView()->setImage(layerPicture(i));
    }
    editor->setDidUserMakeChanges(true);
  }
  ~StorageFixture() {
    editor.reset();
    backend.reset();
    kit::setLogSink(sink);
    std::filesystem::remove_all(home);
  }
  kit::Ref<QKDrawingViewController> open(const std::string& id) {
    auto e = std::make_shared<QKDrawingViewController>();
    e->setDrawingID(id);
    e->setDelegate(opener);
    backend->setRootViewController(e);
    return e;
  }
  // The editor as the window shows it.
  void shown() {
    auto frame = backend->render();
    benchmark::DoNotOptimize(frame.get());
  }

  std::string home;
  kit::LogSink sink;
  std::unique_ptr<kit::HeadlessBackend> backend;
  kit::Ref<BenchOpener> opener = std::make_shared<BenchOpener>();
  kit::Ref<QKDrawingViewController> editor;
};

// Every layer's picture changed since the last save: each gets one of two pictures in turn.
void BM_SaveProjectAllChanged(benchmark::State& state) {
  const int layers = int(state.range(0));
  StorageFixture f(layers);
  std::vector<kit::Ref<kit::Image>> pictures[2];
  for (int i = 0; i < layers; ++i) {
    pictures[0].push_back(layerPicture(i));
    pictures[1].push_back(layerPicture(i + 7));
  }
  int turn = 0;
  for (auto _ : state) {
    state.PauseTiming();
    turn ^= 1;
    int i = 0;
    for (const auto& layer : f.editor->layers())
      if (auto iv = layer->imageView(); iv && iv->image()) iv->setImage(pictures[turn][size_t(i++ % layers)]);
    f.shown();
    state.ResumeTiming();
    bool ok = f.editor->saveCurrentDrawing();
    benchmark::DoNotOptimize(ok);
    if (!ok) state.SkipWithError("save failed");
  }
}
BENCHMARK(BM_SaveProjectAllChanged)->Arg(10)->Arg(30)->Arg(60)->Unit(benchmark::kMillisecond)->UseRealTime();

// One layer moved since the last save: its state and the flattened image change, no picture.
void BM_SaveProjectOneLayerMoved(benchmark::State& state) {
  StorageFixture f(int(state.range(0)));
  if (!f.editor->saveCurrentDrawing()) state.SkipWithError("save failed");
  auto moved = f.editor->layers()[f.editor->layers().size() / 2]->imageView();
  double dx = 0;
  for (auto _ : state) {
    state.PauseTiming();
    dx = dx > 100 ? 0 : dx + 7;
    moved->setCenter({540 + dx, 960});
    f.shown();
    state.ResumeTiming();
    bool ok = f.editor->saveCurrentDrawing();
    benchmark::DoNotOptimize(ok);
    if (!ok) state.SkipWithError("save failed");
  }
}
BENCHMARK(BM_SaveProjectOneLayerMoved)->Arg(30)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenProject(benchmark::State& state) {
  const int layers = int(state.range(0));
  StorageFixture f(layers);
  if (!f.editor->saveCurrentDrawing()) state.SkipWithError("save failed");
  const std::string id = f.editor->drawingID();
  for (auto _ : state) {
    auto e = f.open(id);
    benchmark::DoNotOptimize(e->layers().size());
    if (e->layers().size() != size_t(layers) + 1) state.SkipWithError("not every layer loaded");
  }
}
BENCHMARK(BM_OpenProject)->Arg(10)->Arg(30)->Arg(60)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
