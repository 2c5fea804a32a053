// Saving and opening a 30-layer 1080x1920 project folder through the editor.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "Quillmark/canvas/QKDrawingLayer.h"
#include "Quillmark/editor/QKDrawingViewController.h"
#include "Quillmark/editor/QKDrawingViewControllerDelegate.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ImageView.h"

using namespace quillmark;

namespace {

class BenchOpener : public QKDrawingViewControllerDelegate {
 public:
  void viewControllerDidSaveDrawing(QKDrawingViewController&) override {}
  void viewControllerDidCancelDrawing(QKDrawingViewController&) override {}
  void viewControllerDidDeleteDrawing(QKDrawingViewController&) override {}
  uint64_t projectWidthValue() const override { return 1080; }
  void setProjectWidthValue(uint64_t) override {}
  uint64_t projectHeightValue() const override { return 1920; }
  void setProjectHeightValue(uint64_t) override {}
  std::string projectModeName() const override { return "BlankProject"; }
  void setProjectModeName(const std::string&) override {}
  int64_t templateNumber() const override { return 0; }
  void setTemplateNumber(int64_t) override {}
};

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
  StorageFixture() {
    char tmpl[] = "/tmp/qm-bench-storage-XXXXXX";
    home = mkdtemp(tmpl);
    kit::Paths::setHome(home);
    kit::UserDefaults::resetStandard();
    sink = kit::setLogSink([](const std::string&) {});
    backend = std::make_unique<kit::HeadlessBackend>();
    editor = open("");
    for (int i = 0; i < 30; ++i) {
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

  std::string home;
  kit::LogSink sink;
  std::unique_ptr<kit::HeadlessBackend> backend;
  kit::Ref<BenchOpener> opener = std::make_shared<BenchOpener>();
  kit::Ref<QKDrawingViewController> editor;
};

void BM_SaveProject30Layers(benchmark::State& state) {
  StorageFixture f;
  for (auto _ : state) {
    bool ok = f.editor->saveCurrentDrawing();
    benchmark::DoNotOptimize(ok);
    if (!ok) state.SkipWithError("save failed");
  }
}
BENCHMARK(BM_SaveProject30Layers)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenProject30Layers(benchmark::State& state) {
  StorageFixture f;
  if (!f.editor->saveCurrentDrawing()) state.SkipWithError("save failed");
  const std::string id = f.editor->drawingID();
  for (auto _ : state) {
    auto e = f.open(id);
    benchmark::DoNotOptimize(e->layers().size());
    if (e->layers().size() != 31) state.SkipWithError("not every layer loaded");
  }
}
BENCHMARK(BM_OpenProject30Layers)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
