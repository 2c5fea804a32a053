// Exporting a realistic 1080x1920 project of 20 layers with the save menu's Library button, from
// the press until the picture is in the photo library folder: Full HD (the canvas rendered and
// written as PNG) and HD (the JPEG it becomes, written as JPEG). The editor is on screen: a
// frame is drawn at the device's scale before each export (untimed), as the window shows it.
// The First variants export with nothing kept from an earlier export, as the first export of a
// session does.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "BenchSupport.h"
#include "Quillmark/editor/QKDrawingViewController.h"
#include "Quillmark/editor/QKPosterOpener.h"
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

// The first export of a session: before each export (untimed) either the saved project is opened
// into a new editor, or a new editor's scene is made through the editor's paths (its designs
// still at their own size, reduced for the file on the first export); its first frame is drawn.
enum class Fresh { Opened, Made };

void firstExport(benchmark::State& state, bool fullHD, Fresh fresh) {
  const std::string home = (std::filesystem::temp_directory_path() /
                            ("qm-export-bench-" + std::to_string(::getpid()) + (fullHD ? "-fullhd-first" : "-hd-first")))
                               .string();
  std::filesystem::remove_all(home);
  {
    const size_t layers = size_t(state.range(0));
    const std::string id = fresh == Fresh::Opened ? realistic::writeRealisticProject(home, layers) : "";
    for (auto _ : state) {
      state.PauseTiming();
      auto e = std::make_unique<realistic::HeadlessEditor>(home, id);
      if (fresh == Fresh::Made) realistic::makeRealisticScene(*e, layers);
      kit::PhotoLibrary::setAuthorizationStatus(kit::PhotoAuthorizationStatus::Authorized);
      const std::string library = kit::Paths::photoLibrary();
      std::filesystem::remove_all(library);
      std::filesystem::create_directories(library);
      benchmark::DoNotOptimize(e->backend->render().get());
      if (fullHD) {
        e->editor->switchToFullHDQuality();
      } else {
        e->editor->switchToHDQuality();
      }
      state.ResumeTiming();
      e->editor->saveMenuActionLibrary();
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (picturesIn(library) == 0 && std::chrono::steady_clock::now() < deadline) {
        e->backend->runDue();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      state.PauseTiming();
      if (picturesIn(library) == 0) {
        state.SkipWithError("nothing was written to the library");
        break;
      }
      e->backend->advance(5);
      e.reset();
      state.ResumeTiming();
    }
  }
  std::filesystem::remove_all(home);
}

void BM_ExportFullHDToLibrary(benchmark::State& state) { exportToLibrary(state, true); }
BENCHMARK(BM_ExportFullHDToLibrary)->Arg(20)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_ExportHDToLibrary(benchmark::State& state) { exportToLibrary(state, false); }
BENCHMARK(BM_ExportHDToLibrary)->Arg(20)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

void BM_ExportFullHDFirstAfterOpening(benchmark::State& state) { firstExport(state, true, Fresh::Opened); }
BENCHMARK(BM_ExportFullHDFirstAfterOpening)->Arg(20)->Iterations(bench_support::fixedIterations(6))->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExportHDFirstAfterOpening(benchmark::State& state) { firstExport(state, false, Fresh::Opened); }
BENCHMARK(BM_ExportHDFirstAfterOpening)->Arg(20)->Iterations(bench_support::fixedIterations(6))->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExportFullHDFirstAfterMaking(benchmark::State& state) { firstExport(state, true, Fresh::Made); }
BENCHMARK(BM_ExportFullHDFirstAfterMaking)->Arg(20)->Iterations(bench_support::fixedIterations(3))->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExportHDFirstAfterMaking(benchmark::State& state) { firstExport(state, false, Fresh::Made); }
BENCHMARK(BM_ExportHDFirstAfterMaking)->Arg(20)->Iterations(bench_support::fixedIterations(3))->Unit(benchmark::kMillisecond)->UseRealTime();
