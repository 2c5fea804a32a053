// Exporting a 1080x1920 story of 10 to 60 layers from the editor: the Full HD image rendered
// from the canvas, then encoded as the JPEG the story composers get; and the HD image (one
// JPEG pass). The editor is on screen: a frame is drawn at the device's scale before each
// export (untimed), as the window shows it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Quillmark/canvas/QKDrawingLayer.h"
#include "Quillmark/editor/QKDrawingViewController.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/Device.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ImageView.h"

namespace {

using quillmark::QKDrawingViewController;

// Layer i of a story, bottom first: a full-canvas photo-like background, then canvas-sized
// pictures that are mostly transparent with a translucent shape, as brush, shape and design
// layers are (none hides another, so every one is drawn).
kit::Ref<kit::Image> storyLayer(int i) {
  const kit::Size size{1080, 1920};
  auto ctx = kit::GraphicsContext::createImage(size, false, 1);
  if (i == 0) {
    for (int band = 0; band < 24; ++band) {
      const double t = (band * 7 + i * 3) % 24 / 24.0;
      ctx->setFillColor(kit::Color(t, 0.5 + t / 2, 1 - t, 1));
      ctx->fillRect(kit::Rect(0, size.height * band / 24, size.width, size.height / 24 + 1));
    }
  } else {
    ctx->setFillColor(kit::Color(1, 1 - i / 20.0, i / 20.0, 0.6));
    ctx->fillEllipseInRect(kit::Rect(60 + i * 10, 200 + i * 60, 900, 600));
  }
  return ctx->makeImage();
}

struct StoryEditor {
  explicit StoryEditor(int layers) {
    home = std::filesystem::temp_directory_path() / ("qm-export-bench-" + std::to_string(::getpid()));
    kit::Paths::setHome(home.string());
    kit::UserDefaults::resetStandard();
    sink = kit::setLogSink([](const std::string&) {});
    kit::HeadlessBackend::Options options;
    options.renderScale = kit::Device::current().scale;
    options.renderOnStep = false;
    backend = std::make_unique<kit::HeadlessBackend>(options);
    editor = std::make_shared<QKDrawingViewController>();  // no opener: a 1080x1920 project
    backend->setRootViewController(editor);
    backend->advance(3);
    for (int i = 0; i < layers; ++i) {
      editor->addNewLayer();
      auto iv = editor->layers().front()->imageView();
      iv->setImage(storyLayer(i));
      iv->setFrame(kit::Rect(0, 0, 1080, 1920));
    }
  }
  // The editor as the window shows it.
  void shown() {
    auto frame = backend->render();
    benchmark::DoNotOptimize(frame.get());
  }
  ~StoryEditor() {
    editor.reset();
    backend.reset();
    kit::setLogSink(sink);
    std::filesystem::remove_all(home);
  }
  std::filesystem::path home;
  kit::LogSink sink;
  std::unique_ptr<kit::HeadlessBackend> backend;
  kit::Ref<QKDrawingViewController> editor;
};

void BM_ExportFullHDStoryAsJPEG(benchmark::State& state) {
  StoryEditor story(int(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    story.shown();
    state.ResumeTiming();
    auto image = story.editor->imagForBubbleShare();
    auto jpeg = image ? image->jpegData(1.0) : std::vector<uint8_t>{};
    if (jpeg.empty()) state.SkipWithError("the export failed");
    benchmark::DoNotOptimize(jpeg.data());
  }
}
BENCHMARK(BM_ExportFullHDStoryAsJPEG)->Arg(10)->Arg(20)->Arg(30)->Arg(60)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExportHDStory(benchmark::State& state) {
  StoryEditor story(int(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    story.shown();
    state.ResumeTiming();
    auto image = story.editor->jpegImagForBubbleShare();
    if (!image) state.SkipWithError("the export failed");
    benchmark::DoNotOptimize(image.get());
  }
}
BENCHMARK(BM_ExportHDStory)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
