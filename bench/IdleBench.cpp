// The program left alone, as it starts (the main storyboard's gallery with its moving
// background), headless at the device's scale: the window's loop run on the virtual clock as
// the window backend runs it (what falls due runs; a frame is drawn when something changed),
// and the processor time of every thread (decoding too) against the seconds that passed.
// - the editor open over the gallery on a realistic project of 30 layers, for 20 s;
// - the gallery with its video, for 5 s, each turn of the loop waiting for its time as on
//   screen: a frame drawn after the processor idled between video pictures costs well more
//   than frames drawn back to back (measured against the window under Xvfb).
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "BenchSupport.h"
#include "Quillmark/app/QKAppDelegate.h"
#include "Quillmark/app/QKDrawingsViewController.h"
#include "Quillmark/app/Rondello.h"
#include "Quillmark/editor/QKDrawingViewController.h"
#include "Quillmark/panels/QKBackgroundVideo.h"
#include "Quillmark/resources/FontMapData.h"
#include "Quillmark/resources/Storyboards.h"
#include "kit/foundation/Device.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Application.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Storyboard.h"
#include "kit/ui/Renderer.h"
#include "kit/ui/View.h"

namespace {

using bench_support::ScreenFrame;
using bench_support::TempHome;

double processSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The program as it starts, on a home holding one realistic project.
struct App {
  TempHome home{"idle"};
  std::string project;
  kit::LogSink previousLog;
  std::unique_ptr<kit::HeadlessBackend> backend;
  kit::Ref<kit::NavigationController> nav;
  kit::Ref<quillmark::QKDrawingsViewController> gallery;
  std::unique_ptr<ScreenFrame> screen;
  uint64_t drawnGeneration = ~uint64_t(0);
  int frames = 0;

  explicit App(size_t layers) {
    project = realistic::writeRealisticProject(home.path, layers);
    previousLog = kit::setLogSink([](const std::string&) {});
    quillmark::registerApplicationFonts();
    kit::Paths::setHome(home.path);
    kit::UserDefaults::resetStandard();
    kit::Storyboard::resetRegistry();
    quillmark::Storyboards::registerAll();
    kit::HeadlessBackend::Options options;
    options.renderScale = kit::Device::current().scale;
    options.renderOnStep = false;
    backend = std::make_unique<kit::HeadlessBackend>(options);
    backend->launch(std::make_shared<quillmark::QKAppDelegate>(), quillmark::Storyboards::kMain);
    nav = kit::cast<kit::NavigationController>(backend->window()->rootViewController());
    gallery = nav ? kit::cast<quillmark::QKDrawingsViewController>(nav->topViewController()) : nullptr;
    screen = std::make_unique<ScreenFrame>(backend->window(), options.renderScale);
    run(2);
  }
  ~App() {
    // The background video is one per process and outlives this program and its clock (the
    // next one here starts again at 0): it lets go of its item, back at the start, as a new
    // process would have it; else the next program's video would wait out the time this one
    // ran before showing a picture, and would go on from the middle of the clip (decoding it
    // on every pass, as only a first pass from the start keeps its pictures).
    auto video = quillmark::QKBackgroundVideo::shared();
    video->cleanUp();
    video->player()->seekToTime(kit::MediaTime::zero());
    video->player()->replaceCurrentItemWithPlayerItem(nullptr);
    screen.reset();
    gallery.reset();
    nav.reset();
    backend.reset();
    kit::setLogSink(previousLog);
  }
  // The window's loop for `seconds`: each turn runs what is due, then draws a frame when the
  // views changed or something animates. `paced`: each turn waits for its time on the wall
  // clock, as the window's loop sleeps until the next thing falls due.
  void run(double seconds, bool paced = false) {
    constexpr double kTurn = 1.0 / 120;
    const auto start = std::chrono::steady_clock::now();
    for (double t = 0; t < seconds; t += kTurn) {
      if (paced) std::this_thread::sleep_until(start + std::chrono::duration<double>(t));
      backend->advance(kTurn);
      if (kit::View::renderGeneration() != drawnGeneration || kit::View::anyAnimationRunning()) {
        drawnGeneration = kit::View::renderGeneration();
        if (screen->draw()) ++frames;
      }
    }
    kit::DispatchQueue::global().waitIdle();
  }
  // Processor seconds of every thread while the loop runs `seconds`.
  double measure(double seconds, bool paced = false) {
    frames = 0;
    const double start = processSeconds();
    run(seconds, paced);
    return processSeconds() - start;
  }
};

void report(benchmark::State& state, double cpu, double seconds, int frames) {
  state.SetIterationTime(cpu);
  state.counters["core_percent"] = 100 * cpu / seconds;
  state.counters["frames"] = frames;
  state.counters["scale"] = kit::Device::current().scale;
}

// The editor open over the gallery, its project (30 layers) on screen, left alone for 20 s.
void BM_IdleEditor(benchmark::State& state) {
  App app(size_t(state.range(0)));
  if (!app.gallery || !app.gallery->carousel()) return state.SkipWithError("no gallery");
  app.gallery->carouselDidSelectItemAtIndex(*app.gallery->carousel(), 1);
  app.run(8);  // opened, loaded, and its opening animations over
  if (!kit::cast<quillmark::QKDrawingViewController>(app.nav->presentedViewController()))
    return state.SkipWithError("the project did not open");
  for (auto _ : state) {
    const double cpu = app.measure(20);
    report(state, cpu, 20, app.frames);
  }
  app.screen->shot("idle-editor");
  if (getenv("QM_BENCH_SHOTS")) {
    auto img = kit::renderViewToImage(*app.backend->window(), 1);
    img->writePNG(std::string(getenv("QM_BENCH_SHOTS")) + "/idle-editor-direct.png");
  }
}
BENCHMARK(BM_IdleEditor)->Arg(30)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The gallery with its moving background, for 5 s, once its opening animations are over.
void BM_GalleryWithVideo(benchmark::State& state) {
  App app(1);
  if (!app.gallery) return state.SkipWithError("no gallery");
  app.run(6);
  for (auto _ : state) {
    const double cpu = app.measure(5, true);
    if (app.frames == 0) return state.SkipWithError("the video showed no picture");
    report(state, cpu, 5, app.frames);
  }
  app.screen->shot("gallery");
}
BENCHMARK(BM_GalleryWithVideo)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
