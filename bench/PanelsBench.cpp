// One frame of the editor's panels while they move: the design picker scrolled through all
// its previews, and the layers strip with 30 layers while a thumbnail is dragged. Each frame
// lays the panel out and draws it at the device's scale, as the window does.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Quillmark/canvas/QKDrawingLayer.h"
#include "Quillmark/panels/QKBrushSettingsViewController.h"
#include "Quillmark/panels/QKImageLoader.h"
#include "Quillmark/panels/QKLayersViewController.h"
#include "Quillmark/panels/QKPanelSupport.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/Device.h"
#include "kit/foundation/FileManager.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Renderer.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"

namespace {

// The stage both panel benchmarks stand on: a home folder of its own, a silenced log and a
// headless window. The constructor changes process-wide settings; the destructor puts the log sink
// back and removes the folder.
struct PanelScene {
  std::filesystem::path home;
  std::unique_ptr<kit::HeadlessBackend> backend;
  kit::LogSink previousLog;
  double scale = 1;

  PanelScene() {
    previousLog = kit::setLogSink([](const std::string&) {});
    home = std::filesystem::temp_directory_path() / ("qm-panels-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(home);
    kit::Paths::setHome(home.string());
    kit::UserDefaults::resetStandard();
    // The loader is shared by the whole process, so pictures cached by an earlier benchmark are
    // dropped and each scene starts from the same state.
    quillmark::QKImageLoader::shared().removeAllImages();
    scale = kit::Device::current().scale;
    kit::HeadlessBackend::Options options;
    options.renderScale = scale;
    // frame() draws the panel itself, so the backend is asked not to render on its steps.
    options.renderOnStep = false;
    backend = std::make_unique<kit::HeadlessBackend>(options);
    backend->window()->makeKeyAndVisible();
  }
  ~PanelScene() {
    // Background jobs may still be using the home folder or the views, so they finish before
    // either goes away.
    kit::DispatchQueue::global().waitIdle();
    backend.reset();
    kit::setLogSink(previousLog);
    std::filesystem::remove_all(home);
  }
  // Brings the window to rest, untimed. The order matters: background jobs end first, then what
  // they left for the main loop runs, and only then are the views laid out with the results.
  void settle() {
    kit::DispatchQueue::global().waitIdle();
    backend->runDue();
    backend->window()->layoutTree();
  }
  // One frame: layout, then the panel drawn at the device's scale.
  void frame(kit::View& panel) {
    // The clock moves by a sixtieth of a second per frame, however long the drawing really takes.
    backend->advance(1.0 / 60);
    backend->window()->layoutTree();
    benchmark::DoNotOptimize(kit::renderViewToImage(panel, scale));
  }
};

// The body of both picker benchmarks, which differ only in the tab shown. A first pass fills the
// cache, then the timed loop scrolls back and forth.
void designPickerScroll(benchmark::State& state, const std::string& tab) {
  PanelScene scene;
  auto picker = std::make_shared<quillmark::QKBrushSettingsViewController>();
  picker->setTabName(tab);
  auto view = picker->view();
  const kit::Rect screen = kit::Screen::main().bounds();
  picker->setHeightValue(300);
  view->setFrame(kit::Rect(0, screen.height() - 300, screen.width(), 300));
  scene.backend->window()->addSubview(view);
  scene.backend->advance(0.05);
  auto grid = picker->collectionView();
  // Every preview read once, as a first pass through the picker leaves them cached.
  const double end = grid->maximumContentOffset().x;
  // With an end of 250 the stops are 0, 100 and 200. A grid too short to scroll still gets its one
  // stop at 0.
  for (double x = 0; x <= end + 1; x += 100) {
    grid->setContentOffset({x, 0});
    scene.settle();
  }
  double x = 0, step = 9;
  for (auto _ : state) {
    x += step;
    // Turns round at either end without leaving the range. With an end of 100, x goes from 99 to
    // 108, the step becomes -9 and x is set to 90, one step back from 99.
    if (x > end || x < 0) {
      step = -step;
      x += 2 * step;
    }
    grid->setContentOffset({x, 0});
    scene.frame(*view);
  }
  state.counters["items"] = double(grid->numberOfItemsInSection(0));
  state.counters["scale"] = scene.scale;
  // Locals are destroyed in reverse order, so the picker goes before the scene; its view leaves
  // the window first.
  view->removeFromSuperview();
}

void BM_DesignPickerScrollFrameWallpapers(benchmark::State& state) { designPickerScroll(state, "brandWallpaper"); }
void BM_DesignPickerScrollFrameBrandDesigns(benchmark::State& state) { designPickerScroll(state, "brandDesign"); }

// A thumbnail as the editor writes one: a picture of the whole canvas, JPEG at quality 0.
void writeThumbnail(const std::string& id, int seed) {
  auto ctx = kit::GraphicsContext::createImage({540, 960}, true, 1);
  // Six bands of 160 points fill the height of 960. The seed shifts red and green by whole bands
  // and repeats after six, so seeds 1 and 7 give the same picture, though under different ids.
  for (int i = 0; i < 6; ++i) {
    const double t = (i + seed) % 6 / 6.0;
    ctx->setFillColor(kit::Color::rgba(t, 1 - t, 0.4 + 0.1 * i));
    ctx->fillRect(kit::Rect(0, 160.0 * i, 540, 160));
  }
  kit::FileManager::defaultManager().createFileAtPathContents(quillmark::layerThumbnailPath(id),
                                                             ctx->makeImage()->jpegData(0.0));
}

void BM_LayersStripMoveFrame30Layers(benchmark::State& state) {
  PanelScene scene;
  // Made after the scene has set the home and before the first thumbnail is written into it.
  std::filesystem::create_directories(quillmark::layerThumbnailDirectory());
  auto list = std::make_shared<quillmark::QKLayersViewController::LayerList>();
  std::vector<kit::Ref<kit::ImageView>> views;
  for (int i = 0; i < 30; ++i) {
    auto layer = std::make_shared<quillmark::QKDrawingLayer>();
    layer->setLayerID("L" + std::to_string(i));
    auto v = kit::ImageView::create(kit::Rect(0, 0, 10, 10));
    views.push_back(v);
    layer->setImageView(v);
    writeThumbnail(layer->layerID(), i);
    list->push_back(layer);
  }
  auto host = std::make_shared<kit::ViewController>();
  scene.backend->setRootViewController(host);
  auto strip = std::make_shared<quillmark::QKLayersViewController>();
  host->view()->addSubview(strip->view());
  host->addChildViewController(strip);
  const kit::Rect screen = kit::Screen::main().bounds();
  const double b = quillmark::keyWindowBottomInset();
  // Half the bottom inset is added to the height and taken from the top, so the strip ends at the
  // screen's lower edge. On a 736 point screen with an inset of 34 it is 117 high and starts at
  // 619.
  strip->setHeightValue(int64_t(100 + b / 2));
  strip->setYValue(int64_t(screen.height() - 100 - b / 2));
  strip->setWidthValue(screen.width());
  strip->setLayers(list);
  strip->reloadLayers();
  scene.backend->window()->layoutTree();
  scene.backend->advance(0.5);
  auto cv = strip->collectionView();
  for (double x = -20; x < cv->contentSize().width; x += 200) {  // every thumbnail read once
    cv->setContentOffset({x, 0});
    scene.settle();
  }
  // Back at the start before the drag begins, so the timed frames set out from the same place in
  // each run.
  cv->setContentOffset({0, 0});
  scene.settle();
  cv->beginInteractiveMovementForItemAtIndexPath({1, 0});
  const double y = cv->bounds().height() / 2;
  const double lo = 60, hi = screen.width() - 60;  // away from the edges: no auto-scroll
  double x = lo, step = 7;
  auto panel = strip->view();
  for (auto _ : state) {
    x += step;
    // The same turn as in the picker. On a 414 point screen hi is 354: x reaches 361, the step
    // becomes -7 and x is set to 347.
    if (x > hi || x < lo) {
      step = -step;
      x += 2 * step;
    }
    // The target is given in the content's coordinates, so the scroll offset is added to keep x a
    // position within the visible strip.
    cv->updateInteractiveMovementTargetPosition({cv->contentOffset().x + x, y});
    scene.frame(*panel);
  }
  // The drag is ended before the scene is taken down, and without dropping the layer at a new
  // place.
  cv->cancelInteractiveMovement();
  state.counters["layers"] = 30;
  state.counters["scale"] = scene.scale;
}

BENCHMARK(BM_DesignPickerScrollFrameWallpapers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DesignPickerScrollFrameBrandDesigns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayersStripMoveFrame30Layers)->Unit(benchmark::kMillisecond);

}  // namespace
