// The program as a user goes through it in the window, from the gallery: opening a saved
// project of full-canvas photo layers to the first frame that shows its canvas, and the Save
// button after one layer was moved, back to the gallery's frame that shows the new thumbnail.
// The application is launched from its storyboard on the headless backend; the run loop's
// clock follows the real one and a frame is drawn whenever something changed, as the window's
// loop does. The gallery's one-second wait between the tap and the editor is not timed; the
// editor's slide into place (0.3 s) is.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "BenchSupport.h"
#include "Quillmark/app/QKAppDelegate.h"
#include "Quillmark/app/QKDrawingsViewController.h"
#include "Quillmark/app/Rondello.h"
#include "Quillmark/canvas/QKDrawingLayer.h"
#include "Quillmark/editor/QKDrawingViewController.h"
#include "Quillmark/resources/FontMapData.h"
#include "Quillmark/resources/Storyboards.h"
#include "RealisticScene.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/components/StatusOverlay.h"
#include "kit/foundation/Device.h"
#include "kit/graphics/ColorCoding.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Storyboard.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"

namespace {

namespace fs = std::filesystem;
using quillmark::QKDrawingsViewController;
using quillmark::QKDrawingViewController;

// Drops the pages of every file below `folder` from the system's cache, as after a restart.
void dropFromFileCache(const fs::path& folder) {
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (!e.is_regular_file()) continue;
    const int fd = ::open(e.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }
}

// The program in its window: launched into the gallery over `home`, its loop run on the real
// clock, each frame drawn into the window's pixels when something changed.
struct Program {
  using Clock = std::chrono::steady_clock;
  std::unique_ptr<kit::HeadlessBackend> backend;
  std::unique_ptr<bench_support::ScreenFrame> screen;
  kit::Ref<quillmark::QKAppDelegate> delegate;
  kit::Ref<kit::NavigationController> nav;
  kit::Ref<QKDrawingsViewController> gallery;
  kit::LogSink previousLog;
  uint64_t drawnGeneration = ~uint64_t(0);

  explicit Program(const std::string& home) {
    previousLog = kit::setLogSink([](const std::string&) {});
    quillmark::registerApplicationFonts();
    kit::ColorCoding::registerClass();
    // As the program opens projects: the pictures in front first, those they hide after.
    QKDrawingViewController::setDefersHiddenLayerPictures(true);
    kit::Paths::setHome(home);
    kit::UserDefaults::resetStandard();
    const double scale = kit::Device::current().scale;
    kit::GraphicsContext::setMainScreenScale(scale);
    kit::HeadlessBackend::Options options;
    options.renderScale = scale;
    options.renderOnStep = false;
    backend = std::make_unique<kit::HeadlessBackend>(options);
    kit::Storyboard::resetRegistry();
    quillmark::Storyboards::registerAll();
    delegate = std::make_shared<quillmark::QKAppDelegate>();
    if (!backend->launch(delegate, quillmark::Storyboards::kMain)) return;
    nav = kit::cast<kit::NavigationController>(backend->window()->rootViewController());
    gallery = nav ? kit::cast<QKDrawingsViewController>(nav->topViewController()) : nullptr;
    screen = std::make_unique<bench_support::ScreenFrame>(backend->window(), scale);
    runUntil([] { return false; }, 0.5);
  }
  ~Program() {
    kit::StatusOverlay::dismiss();
    kit::DispatchQueue::global().waitIdle();
    gallery.reset();
    nav.reset();
    delegate.reset();
    screen.reset();
    backend.reset();
    kit::setLogSink(previousLog);
    QKDrawingViewController::setDefersHiddenLayerPictures(false);
  }

  kit::Ref<QKDrawingViewController> editor() const {
    return nav ? kit::cast<QKDrawingViewController>(nav->visibleViewController()) : nullptr;
  }
  // The editor is shown and its slide into place is over.
  bool editorInPlace() const {
    auto e = editor();
    return e && !e->isBeingPresented();
  }

  // One pass of the window's loop: what fell due runs, and a frame is drawn when anything
  // changed. True when a frame was drawn.
  bool pass(double seconds) {
    kit::RunLoop::main().advance(seconds);
    if (kit::View::renderGeneration() == drawnGeneration && !kit::View::anyAnimationRunning()) return false;
    drawnGeneration = kit::View::renderGeneration();
    screen->draw();
    return true;
  }

  // Runs the loop on the real clock until `done` holds after a frame drawn (true), or until
  // `limit` seconds passed (false).
  bool runUntil(const std::function<bool()>& done, double limit) {
    const auto start = Clock::now();
    auto last = start;
    for (;;) {
      const auto now = Clock::now();
      const bool drew = pass(std::chrono::duration<double>(now - last).count());
      last = now;
      if (drew && done()) return true;
      if (now - start > std::chrono::duration<double>(limit)) return false;
      if (!drew) std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  }

  // Taps the picture of page `index` and lets the gallery's wait before the editor pass (the
  // project's files read meanwhile); the editor comes with the next pass.
  bool tapPageAndWait(int64_t index) {
    gallery->carousel()->setCurrentItemIndex(index);
    runUntil([] { return false; }, 0.2);
    auto picture = gallery->pictureOfPage(index);
    if (!picture) return false;
    backend->tap(picture->convertRectToView(picture->bounds(), nullptr).center());
    kit::DispatchQueue::global().waitIdle();
    kit::RunLoop::main().advance(0.99);
    kit::DispatchQueue::global().waitIdle();
    return !editor();
  }

  // Leaves the editor without changes, back to the gallery, and lets its clean-up pass.
  bool leaveEditor() {
    auto e = editor();
    if (!e) return false;
    e->saveMenuActionExit();
    e.reset();
    const bool back = runUntil([this] { return nav->visibleViewController() == gallery; }, 10);
    kit::RunLoop::main().advance(3);
    kit::DispatchQueue::global().waitIdle();
    runUntil([] { return false; }, 0.1);
    return back;
  }
};

struct SavedHome {
  std::string home, id;
  SavedHome(size_t layers, realistic::SceneKind kind)
      : home((fs::temp_directory_path() / ("qm-window-bench-" + std::to_string(::getpid()))).string()) {
    fs::remove_all(home);
    id = realistic::writeRealisticProject(home, layers, kind);
  }
  ~SavedHome() { fs::remove_all(home); }
};

// From the gallery's segue to the first frame with the editor in the window, sliding in
// ("shown"), to the frame with its canvas in place, the slide over (the iteration's time), and
// on until every layer has its picture and the frame after is drawn, as a touch right then
// would wait for ("ready"). `cold` 1: the project's files are dropped from the system's cache
// before each open, as after a restart. The program goes back to the gallery between opens
// and lets its clean-up run, so what the editor kept has gone with it; cold, the memory it
// freed is given back to the system too, so the open pays for its pages as a new process does.
void BM_WindowReopenProject(benchmark::State& state) {
  const size_t layers = size_t(state.range(0));
  const bool cold = state.range(1) != 0;
  SavedHome saved(layers, realistic::SceneKind::Photos);
  if (saved.id.empty()) return state.SkipWithError("the project could not be written");
  Program program(saved.home);
  if (!program.gallery) return state.SkipWithError("the program did not launch");
  bench_support::Durations shown, inPlace, ready;
  for (auto _ : state) {
    state.PauseTiming();
    if (cold) {
      dropFromFileCache(fs::path(saved.home) / "Documents" / "drawings" / saved.id);
      ::malloc_trim(0);
    }
    if (!program.tapPageAndWait(1)) {
      state.SkipWithError("the gallery did not wait for its second");
      break;
    }
    state.ResumeTiming();
    shown.start();
    inPlace.start();
    ready.start();
    bool opened = program.runUntil([&] { return bool(program.editor()); }, 20);
    shown.stop();
    program.screen->shot("reopen-shown");
    opened = opened && program.runUntil([&] { return program.editorInPlace(); }, 20);
    inPlace.stop();
    program.screen->shot("reopen-in-place");
    kit::Window::finishPendingWorkBeforeInput();
    program.pass(0);
    ready.stop();
    state.SetIterationTime(inPlace.last() / 1000);
    state.PauseTiming();
    if (!opened) {
      state.SkipWithError("the editor did not open");
      break;
    }
    if (!program.leaveEditor()) {
      state.SkipWithError("the editor did not close");
      break;
    }
    state.ResumeTiming();
  }
  shown.report(state, "shown_");
  inPlace.report(state, "in_place_");
  ready.report(state, "ready_");
}
BENCHMARK(BM_WindowReopenProject)
    ->ArgNames({"layers", "cold"})
    ->Args({55, 0})
    ->Args({55, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench_support::fixedIterations(12))
    ->UseManualTime();

// The Save button after one layer was moved, until the gallery's frame shows the project's
// new thumbnail (the iteration's time). The editor is open on the project, in place, and every
// picture is in before each save. `every_picture` 1: every layer's picture was edited too, so
// all are written anew (about 110 MB), as after adding them.
void BM_WindowSaveAndBackToGallery(benchmark::State& state) {
  const size_t layers = size_t(state.range(0));
  const bool everyPicture = state.range(1) != 0;
  SavedHome saved(layers, realistic::SceneKind::Photos);
  if (saved.id.empty()) return state.SkipWithError("the project could not be written");
  Program program(saved.home);
  if (!program.gallery) return state.SkipWithError("the program did not launch");
  bench_support::Durations took;
  double dx = 7;
  for (auto _ : state) {
    state.PauseTiming();
    const bool opened = program.tapPageAndWait(1) && program.runUntil([&] { return program.editorInPlace(); }, 20);
    if (!opened) {
      state.SkipWithError("the editor did not open");
      break;
    }
    kit::Window::finishPendingWorkBeforeInput();
    auto editor = program.editor();
    // Moved one way, then back, save after save.
    auto moved = editor->layers()[editor->layers().size() / 2]->imageView();
    dx = -dx;
    moved->setCenter({moved->center().x + dx, moved->center().y});
    if (everyPicture)
      for (const auto& layer : editor->layers())
        if (auto iv = layer->imageView(); iv && iv->image()) iv->image()->noteEdited();
    editor->setDidUserMakeChanges(true);
    program.runUntil([] { return false; }, 0.1);
    auto before = program.gallery->pictureOfPage(1);
    const kit::Ref<kit::Image> oldThumbnail = before ? before->image() : nullptr;
    editor.reset();
    moved.reset();
    state.ResumeTiming();
    took.start();
    program.editor()->saveMenuActionSave();
    const bool back = program.runUntil(
        [&] {
          if (program.nav->visibleViewController() != program.gallery) return false;
          auto page = program.gallery->pictureOfPage(1);
          return page && page->image() && page->image() != oldThumbnail;
        },
        20);
    took.stop();
    state.SetIterationTime(took.last() / 1000);
    program.screen->shot("saved-gallery");
    state.PauseTiming();
    if (!back) {
      state.SkipWithError("the gallery did not show the new thumbnail");
      break;
    }
    kit::RunLoop::main().advance(3);
    kit::DispatchQueue::global().waitIdle();
    program.runUntil([] { return false; }, 0.1);
    state.ResumeTiming();
  }
  took.report(state);
}
BENCHMARK(BM_WindowSaveAndBackToGallery)
    ->ArgNames({"layers", "every_picture"})
    ->Args({55, 0})
    ->Args({55, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench_support::fixedIterations(12))
    ->UseManualTime();

}  // namespace
