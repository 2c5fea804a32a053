/*
 * Gives each gallery test a private home directory, helpers that fill it with projects, and a
 * launch of the app over it. SetUp points Paths at the new home, so makeProject can write folders
 * before launch starts the app. launch then fills in backend_, nav_ and gallery_, which settle,
 * tapView, tapPage and visibleEditor use without a null check. TearDown undoes the process-wide
 * settings and drops the app's objects before the backend and the home directory.
 */
#pragma once
// The application launched on the headless backend into its gallery, over a home whose project
// folders the tests write directly (layer list, state files, flat picture).
#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Quillmark/app/QKAppDelegate.h"
#include "Quillmark/app/QKDrawingsViewController.h"
#include "Quillmark/canvas/QKDrawingLayer.h"
#include "Quillmark/editor/QKDrawingViewController.h"
#include "Quillmark/resources/Storyboards.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/components/AlertDialog.h"
#include "kit/components/StatusOverlay.h"
#include "kit/foundation/Device.h"
#include "kit/foundation/Geometry.h"
#include "kit/foundation/KeyedArchiver.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"
#include "kit/services/ReviewPrompt.h"
#include "kit/ui/Application.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Storyboard.h"
#include "kit/ui/Window.h"

namespace gallerytest {

namespace fs = std::filesystem;

// A file that can't be opened gives an empty vector, the same result as an empty file.
inline std::vector<uint8_t> readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Creates missing parent folders and replaces the content of a file that already exists.
inline void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline void writeText(const fs::path& path, const std::string& text) {
  writeBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Every file below a folder with its bytes.
inline std::map<std::string, std::vector<uint8_t>> folderBytes(const fs::path& folder) {
  // Keys are paths relative to the folder, so two snapshots, or the maps of two folders, can be
  // compared directly.
  std::map<std::string, std::vector<uint8_t>> out;
  // A missing folder gives an empty map; the iterator below would throw on it.
  if (!fs::exists(folder)) return out;
  for (auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) out[fs::relative(e.path(), folder).string()] = readBytes(e.path());
  return out;
}

// Sets both access and modification time in whole seconds: 12.9 is stored as 12.
inline void setModified(const fs::path& path, double secondsSinceEpoch) {
  struct timeval times[2];
  times[0].tv_sec = times[1].tv_sec = time_t(secondsSinceEpoch);
  times[0].tv_usec = times[1].tv_usec = 0;
  ::utimes(path.c_str(), times);
}

inline kit::Ref<kit::Image> solidImage(kit::Size size, kit::Color color) {
  auto ctx = kit::GraphicsContext::createImage(size, false, 1);
  ctx->setFillColor(color);
  ctx->fillRect(kit::Rect({0, 0}, size));
  return ctx->makeImage();
}

// What a test project holds.
struct ProjectRecipe {
  // An id alone gives a readable layer list and a 1080 by 1920 flat picture, with no layer state
  // file. Passing nullopt for flat leaves flat.png out.
  ProjectRecipe(std::string id, double modified = 1.7e9, std::optional<kit::Size> flat = kit::Size{1080, 1920},
              kit::Color color = kit::Color(1, 0, 0, 1), std::optional<kit::Size> canvasLayer = std::nullopt,
              bool brokenLayers = false)
      : id(std::move(id)), modified(modified), flat(flat), color(color), canvasLayer(canvasLayer),
        brokenLayers(brokenLayers) {}
  // Names the folder under drawings and, after "L-", the layer and its state file.
  std::string id;
  double modified;                    // of "layers.txt"
  std::optional<kit::Size> flat;      // the flat picture's size, if it has one
  kit::Color color;
  std::optional<kit::Size> canvasLayer;  // one full-canvas layer of this size with a state file
  bool brokenLayers;
};

class GalleryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel test processes apart, the counter keeps apart the tests within
    // one process.
    home_ = fs::temp_directory_path() / ("qk-gallery-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    // A run that ended early may have left a folder under the same process id.
    fs::remove_all(home_);
    kit::Paths::setHome(home_.string());
    kit::UserDefaults::resetStandard();
    // makeProject archives a layer and may run before launch, so the class is registered here.
    quillmark::QKDrawingLayer::registerCodingClass();
  }

  void TearDown() override {
    // Dialogs and the overlay are reached through static calls, so they are closed here and can't
    // carry over into the next test.
    for (auto& d : kit::AlertDialog::visibleDialogs()) d->hide();
    kit::StatusOverlay::dismiss();
    gallery_.reset();
    nav_.reset();
    delegate_.reset();
    // Background work ends while the backend still exists. A test that never launched has no
    // backend and skips the wait.
    if (backend_) kit::DispatchQueue::global().waitIdle();
    backend_.reset();
    // Set only once launch has swapped the prompt, so a test without a launch leaves the shared
    // one alone.
    if (previousPrompt_) kit::ReviewPrompt::setShared(previousPrompt_);
    kit::UserDefaults::resetStandard();
    // Removed after the wait above, so finished background work no longer writes into it.
    fs::remove_all(home_);
  }

  // Launches into the gallery, its clean-up done and its pages laid out.
  void launch(const char* device = "iPhone6Plus") {
    kit::HeadlessBackend::Options options;
    options.renderOnStep = false;
    // The name must be a known profile, as the result is dereferenced at once.
    options.device = *kit::Device::profileNamed(device);
    backend_ = std::make_unique<kit::HeadlessBackend>(options);
    // The registry is process-wide, so it is emptied and refilled before the backend launches from
    // kMain.
    kit::Storyboard::resetRegistry();
    quillmark::Storyboards::registerAll();
    // Swapped before the app starts; the prompt it replaces is kept for TearDown.
    previousPrompt_ = kit::ReviewPrompt::setShared(std::make_shared<kit::RecordingReviewPrompt>());
    delegate_ = std::make_shared<quillmark::QKAppDelegate>();
    // A failed ASSERT returns from launch only. The test body goes on, with nav_ or gallery_
    // possibly still null.
    ASSERT_TRUE(backend_->launch(delegate_, quillmark::Storyboards::kMain));
    nav_ = kit::cast<kit::NavigationController>(backend_->window()->rootViewController());
    ASSERT_TRUE(nav_);
    gallery_ = kit::cast<quillmark::QKDrawingsViewController>(nav_->topViewController());
    ASSERT_TRUE(gallery_);
    settle(1);
  }

  // Time passes: background work finished and delivered, layout done. Work sent to the
  // workers finishes within the frame that sent it, so on a loaded machine the virtual clock
  // sees what a fast one sees (a slow answer would otherwise land after the time given).
  void settle(double seconds = 0.05) {
    // settle(0.12) steps 0.05, 0.05 and 0.02. The small cutoff stops a rounding remainder from
    // adding another step, so settle(1) takes 20.
    for (double left = seconds; left > 1e-12; left -= 0.05) {
      backend_->step(std::min(0.05, left));
      kit::DispatchQueue::global().waitIdle();
    }
    // Gives results of the last wait a step to arrive in. The clock therefore moves 0.02 further
    // than asked: 0.07 for the default.
    backend_->step(0.02);
  }

  fs::path drawings() const { return home_ / "Documents" / "drawings"; }
  fs::path documents() const { return home_ / "Documents"; }

  // Writes a project folder the way the editor's save leaves one.
  fs::path makeProject(const ProjectRecipe& recipe) {
    const fs::path folder = drawings() / recipe.id;
    fs::create_directories(folder);
    auto layer = std::make_shared<quillmark::QKDrawingLayer>();
    // Must equal the state file's name written below: id "a" gives layer "L-a" and file "L-a".
    layer->setLayerID("L-" + recipe.id);
    layer->setLayerName("Wallpaper");
    layer->setVisible(true);
    if (recipe.brokenLayers) {
      writeText(folder / "layers.txt", "this is not a layer list");
    } else {
      writeBytes(folder / "layers.txt", quillmark::QKDrawingLayer::archivedDataWithLayers({layer}));
    }
    if (recipe.canvasLayer) {
      // The center is half the size, so with the identity transform the layer covers the canvas
      // from its origin: 1080 by 1920 is centered at (540, 960).
      const kit::Size s = *recipe.canvasLayer;
      kit::ArchiveValue::Dictionary state{
          {"bounds", kit::stringFromRect(kit::Rect(0, 0, s.width, s.height))},
          {"center", kit::stringFromPoint(kit::Point(s.width / 2, s.height / 2))},
          {"transform", kit::stringFromAffineTransform(kit::AffineTransform::identity())},
          {"layerBackgroundColor", "#FFFFFF"}};
      writeBytes(folder / ("L-" + recipe.id), kit::KeyedArchiver::archivedDataWithRootObject(state));
    }
    if (recipe.flat) solidImage(*recipe.flat, recipe.color)->writePNG((folder / "flat.png").string());
    // Comes after layers.txt is written, since writing would set the time to now. Other files keep
    // their own times.
    setModified(folder / "layers.txt", recipe.modified);
    return folder;
  }

  kit::Ref<quillmark::QKDrawingViewController> visibleEditor() {
    return kit::cast<quillmark::QKDrawingViewController>(nav_->visibleViewController());
  }

  // Converts the bounds out of the view's own coordinates before taking the center, so the view
  // must already be laid out.
  void tapView(const kit::Ref<kit::View>& v) { backend_->tap(v->convertRectToView(v->bounds(), nullptr).center()); }

  // Shows page `index` and taps its picture.
  void tapPage(int64_t index) {
    // The page is selected and settled before its picture is fetched and tapped. No settle follows
    // the tap, so giving time to what it opens is up to the caller.
    gallery_->carousel()->setCurrentItemIndex(index);
    settle();
    auto picture = gallery_->pictureOfPage(index);
    ASSERT_TRUE(picture);
    tapView(picture);
  }

  // Never reset, so each test in the process gets a new number.
  static inline int counter_ = 0;
  fs::path home_;
  std::unique_ptr<kit::HeadlessBackend> backend_;
  kit::Ref<kit::ReviewPrompt> previousPrompt_;
  kit::Ref<quillmark::QKAppDelegate> delegate_;
  kit::Ref<kit::NavigationController> nav_;
  kit::Ref<quillmark::QKDrawingsViewController> gallery_;
};

}  // namespace gallerytest
