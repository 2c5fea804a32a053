// Exporting a realistic 1080x1920 project of 20 layers with the save menu's Library button, from
// the press until the picture is in the photo library folder: Full HD (the canvas rendered and
// written as PNG) and HD (the JPEG it becomes, written as JPEG). The editor is on screen: a
// frame is drawn at the device's scale before each export (untimed), as the window shows it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "Quillmark/editor/QKDrawingViewController.h"
#include "RealisticScene.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/Paths.h"
#include "kit/media/PhotoLibrary.h"

namespace {

size_t picturesIn(const std::string& folder) {
  std::error_code ec;
  size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (entry.path().filename().string()[0] != '.') ++n;
  return n;
}

void exportToLibrary(benchmark::State& state, bool fullHD) {
  const std::string home = (std::filesystem::temp_directory_path() /
                            ("qm-export-bench-" + std::to_string(::getpid()) + (fullHD ? "-fullhd" : "-hd")))
                               .string();
  std::filesystem::remove_all(home);
  {
    realistic::HeadlessEditor e(home);
    realistic::makeRealisticScene(e, size_t(state.range(0)));
    kit::PhotoLibrary::setAuthorizationStatus(kit::PhotoAuthorizationStatus::Authorized);
    const std::string library = kit::Paths::photoLibrary();
    std::filesystem::create_directories(library);
    if (fullHD) {
      e.editor->switchToFullHDQuality();
    } else {
      e.editor->switchToHDQuality();
    }
    for (auto _ : state) {
      state.PauseTiming();
      std::filesystem::remove_all(library);
      std::filesystem::create_directories(library);
      e.backend->advance(5);  // the previous outcome's overlay is gone
      benchmark::DoNotOptimize(e.backend->render().get());
      state.ResumeTiming();
      e.editor->saveMenuActionLibrary();
      // The picture is written on a worker thread and moved into the folder once complete.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (picturesIn(library) == 0 && std::chrono::steady_clock::now() < deadline) {
        e.backend->runDue();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      if (picturesIn(library) == 0) state.SkipWithError("nothing was written to the library");
    }
    e.backend->advance(5);
  }
  std::filesystem::remove_all(home);
}

void BM_ExportFullHDToLibrary(benchmark::State& state) { exportToLibrary(state, true); }
BENCHMARK(BM_ExportFullHDToLibrary)->Arg(20)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_ExportHDToLibrary(benchmark::State& state) { exportToLibrary(state, false); }
BENCHMARK(BM_ExportHDToLibrary)->Arg(20)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
