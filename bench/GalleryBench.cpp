// The projects gallery: listing many saved projects, and one frame of the window while the
// carousel is swiped over pages with full-size (1080x1920) pictures.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Quillmark/app/QKDrawingsViewController.h"
#include "Quillmark/canvas/QKDrawingLayer.h"
#include "Quillmark/resources/Storyboards.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/FileManager.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Renderer.h"
#include "kit/ui/Storyboard.h"
#include "kit/ui/Window.h"

using namespace kit;
namespace fs = std::filesystem;

namespace {

// A home with `count` saved projects: each a layer list, a state file and a flat picture of
// `flat` pixels in its own colour.
std::string makeHome(const std::string& tag, int count, Size flat) {
  const fs::path home = fs::temp_directory_path() / ("qm-bench-gallery-" + tag + "-" + std::to_string(::getpid()));
  fs::remove_all(home);
  Paths::setHome(home.string());
  quillmark::QKDrawingLayer::registerCodingClass();
  auto& fm = FileManager::defaultManager();
  for (int i = 0; i < count; ++i) {
    char id[64];
    std::snprintf(id, sizeof id, "0000%04d-1111-4222-8333-444455556666", i);
    const std::string folder = (home / "Documents" / "drawings" / id).string();
    if (!fm.createDirectoryAtPathWithIntermediateDirectories(folder)) std::abort();
    auto layer = std::make_shared<quillmark::QKDrawingLayer>();
    layer->setLayerID(std::string("L") + id);
    if (!fm.writeAtomically(folder + "/layers.txt", quillmark::QKDrawingLayer::archivedDataWithLayers({layer})))
      std::abort();
    auto ctx = GraphicsContext::createImage(flat, true, 1);
    ctx->setFillColor(Color::hsb(double(i % 12) / 12, 0.6, 0.9));
    ctx->fillRect(Rect({0, 0}, flat));
    ctx->setFillColor(Color::whiteColor());
    ctx->fillRect(Rect(flat.width * 0.1, flat.height * 0.3, flat.width * 0.8, flat.height * 0.2));
    ctx->makeImage()->writePNG(folder + "/flat.png");
  }
  return home.string();
}

// The application's first screen in the headless window, its thumbnails read.
struct Gallery {
  HeadlessBackend backend;
  Ref<quillmark::QKDrawingsViewController> gallery;
  Gallery() {
    UserDefaults::resetStandard();
    Storyboard::resetRegistry();
    quillmark::Storyboards::registerAll();
    auto nav = cast<NavigationController>(Storyboard::named(quillmark::Storyboards::kMain)->instantiateInitialViewController());
    backend.setRootViewController(nav);
    gallery = cast<quillmark::QKDrawingsViewController>(nav->topViewController());
    backend.step(1);
    DispatchQueue::global().waitIdle();
    backend.step(0.1);
  }
};

// Lists 200 saved projects (each checked for the leftovers of an interrupted save, sorted
// newest first) and lays out the carousel's pages (at most 30 are made).
void BM_GalleryListing200(benchmark::State& state) {
  const std::string home = makeHome("list", 200, {8, 8});
  {
    Gallery g;
    if (g.gallery->drawings().size() != 200) return state.SkipWithError("projects not listed");
    for (auto _ : state) {
      g.gallery->populateDrawings();
      g.backend.window()->layoutTree();
    }
    DispatchQueue::global().waitIdle();
  }
  fs::remove_all(home);
}
BENCHMARK(BM_GalleryListing200)->Unit(benchmark::kMillisecond);

// One frame of the phone window (414x736 points at `scale` pixels per point) while the row is
// dragged across pages whose pictures are 1080x1920: the carousel moves its pages and the
// window is drawn, background video included, into one frame buffer as the window does.
void BM_GalleryCarouselFrame(benchmark::State& state) {
  const std::string home = makeHome("frame", 6, {1080, 1920});
  {
    Gallery g;
    auto carousel = g.gallery->carousel();
    if (carousel->numberOfItems() != 7) return state.SkipWithError("projects not listed");
    const double scale = double(state.range(0));
    auto window = g.backend.window();
    auto frame = GraphicsContext::createImage(window->bounds().size, true, scale);
    double offset = 0.5;
    for (auto _ : state) {
      offset += 0.04;
      if (offset > 5.5) offset = 0.5;
      g.backend.advance(1.0 / 60);
      carousel->setScrollOffset(offset);
      window->layoutTree();
      frame->setFillColor(Color::black());
      frame->fillRect(window->bounds());
      Renderer::renderView(*window, *frame);
    }
    DispatchQueue::global().waitIdle();
  }
  fs::remove_all(home);
}
BENCHMARK(BM_GalleryCarouselFrame)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace
