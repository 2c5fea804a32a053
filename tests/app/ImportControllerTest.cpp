// The import controller over the real photo and video picker, driven by taps: what each
// flavour offers, what it reports and when (the snapshot while the picker is on screen, the
// outcome once it has gone), and nothing without a window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "Quillmark/app/ImportController.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/media/MediaPicker.h"
#include "kit/media/MediaPickerCamera.h"
#include "kit/media/MediaPickerLibrary.h"
#include "kit/ui/Button.h"
#include "kit/ui/Window.h"
#include "tests/kit/media/ClipMaker.h"

namespace {

namespace fs = std::filesystem;
using quillmark::ImportController;

// Records every report and whether the picker was still on screen when it came.
struct Recorder : quillmark::ImportControllerDelegate {
  kit::Ref<kit::ViewController> root;
  std::vector<std::string> events;
  std::vector<bool> pickerShown;
  std::vector<kit::Ref<kit::Image>> images;
  std::string video;
  // Adds one entry to each list, so pickerShown[i] tells whether a picker was up when events[i]
  // came. It is read at the moment of the call, because a look after the test could not tell the
  // two phases apart.
  void note(const std::string& what) {
    events.push_back(what);
    pickerShown.push_back(root && root->presentedViewController() != nullptr);
  }
  void setUpPickedImage(const kit::Ref<kit::Image>& image) override {
    note("image");
    images = {image};
  }
  void setUpPickedTemplateImage(const kit::Ref<kit::Image>& image) override {
    note("template image");
    images = {image};
  }
  void setUpPickedTemplateVideoWithImage(const std::string& path, const kit::Ref<kit::Image>& image) override {
    note("template video");
    video = path;
    images = {image};
  }
  void createScreenshot() override { note("screenshot"); }
  void setUpMultiplePickedImage(const std::vector<kit::Ref<kit::Image>>& list) override {
    note("images");
    images = list;
  }
  void setupBGAnimation() override { note("nothing"); }
};

// Each test puts root_ in the backend's window, starts an import, waits in shown() until the grid
// has listed the pictures, taps through the window and lets finish() see the picker off; recorder_
// then holds what was reported. Setting the root is left to the tests, since one of them starts
// without a window.
class ImportControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qk-import-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "Pictures");
    kit::Paths::setHome((dir_ / "home").string());
    kit::UserDefaults::resetStandard();
    // Newest first in the picker: red, then green, then blue.
    const kit::Color colours[] = {kit::Color(1, 0, 0, 1), kit::Color(0, 1, 0, 1), kit::Color(0, 0, 1, 1)};
    for (int i = 0; i < 3; ++i) photo(i, colours[i]);
    kit::MediaPickerLibrary::setSearchFolders({(dir_ / "Pictures").string()});
    // An empty device list, not nullopt: it overrides the machine's cameras with none, while the
    // nullopt in TearDown takes the override away again.
    kit::MediaPickerCamera::setDevicesForTesting(std::vector<kit::MediaPickerCameraDevice>{});
    root_ = std::make_shared<kit::ViewController>();
    recorder_ = std::make_shared<Recorder>();
    recorder_->root = root_;
    importer_ = ImportController::create();
    importer_->setDelegate(kit::Ref<quillmark::ImportControllerDelegate>(recorder_));
  }
  void TearDown() override {
    // Background work may still be reading the pictures, so it is drained before the search
    // folders change and the files go.
    kit::DispatchQueue::global().waitIdle();
    kit::MediaPickerLibrary::setSearchFolders({});
    kit::MediaPickerCamera::setDevicesForTesting(std::nullopt);
    kit::UserDefaults::resetStandard();
    fs::remove_all(dir_);
  }

  // Writes one solid 60 by 40 PNG whose age sets its place in the grid: age 0 is dated 100 seconds
  // back, age 1 110 and age 2 120. The date is set after the write, which would otherwise leave
  // the current time on the file.
  void photo(int age, kit::Color colour) {
    auto ctx = kit::GraphicsContext::createImage({60, 40}, true, 1);
    ctx->setFillColor(colour);
    ctx->fillRect(kit::Rect(0, 0, 60, 40));
    const fs::path p = dir_ / "Pictures" / ("photo" + std::to_string(age) + ".png");
    ctx->makeImage()->writePNG(p.string());
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::seconds(100 + age * 10));
  }

  // The picker on screen with its pictures listed.
  kit::Ref<kit::MediaPickerGridViewController> shown() {
    auto picker = importer_->picker();
    // Null when there is no picker or root_ presents something else, so callers assert the result
    // before they tap.
    if (!picker || root_->presentedViewController() != picker) return nullptr;
    auto grid = picker->gridViewController();
    // Each round drains the background queue and then steps the main loop, so results handed from
    // one to the other can arrive. After 500 rounds the grid is returned as it stands, and the
    // checks that follow fail instead of the test hanging.
    for (int i = 0; i < 500 && grid && !(grid->isLoaded() && !grid->isBusy()); ++i) {
      kit::DispatchQueue::global().waitIdle();
      backend_.step();
    }
    backend_.step();
    return grid;
  }
  void tapItem(const kit::Ref<kit::MediaPickerGridViewController>& grid, size_t index) {
    auto frame = grid->frameOfItemInWindow(index);
    ASSERT_TRUE(frame) << "item " << index;
    backend_.tap(frame->center());
  }
  void tapButton(const kit::Ref<kit::Button>& button) {
    // The tap point comes from the button's bounds converted to window coordinates, so pending
    // layout is settled first; otherwise the tap could land where the button used to be.
    backend_.window()->layoutIfNeeded();
    backend_.tap(button->convertRectToView(button->bounds(), nullptr).center());
  }
  // Until the picker has reported and gone.
  void finish() {
    // Ends early once root_ presents nothing, and after 200 rounds at the latest. The extra half
    // second gives a report that follows the dismissal time to come in.
    for (int i = 0; i < 200 && root_->presentedViewController(); ++i) {
      kit::DispatchQueue::global().waitIdle();
      backend_.step();
    }
    backend_.run(0.5);
  }
  // The test pictures are one flat colour, so the centre pixel stands for the whole picture
  // whatever size it was scaled to.
  static kit::RGBA8 middle(const kit::Ref<kit::Image>& image) {
    return image->colorAt(image->pixelWidth() / 2, image->pixelHeight() / 2);
  }

  fs::path dir_;
  kit::HeadlessBackend backend_;
  kit::Ref<kit::ViewController> root_;
  std::shared_ptr<Recorder> recorder_;
  kit::Ref<ImportController> importer_;
};

TEST_F(ImportControllerTest, EachFlavourConfiguresThePicker) {
  backend_.setRootViewController(root_);
  struct Case {
    const char* what;
    std::function<void(ImportController&)> start;
    int64_t maximum;
    kit::MediaPickerMediaKind kind;
    bool multiple;
    std::vector<int> screens;
  };
  const Case cases[] = {
      {"one photo", [](ImportController& c) { c.showImport(); }, 1, kit::MediaPickerMediaKind::Photos, false, {}},
      {"template, photos", [](ImportController& c) { c.showImportForTemplateWithShowVideo(false); }, 1,
       kit::MediaPickerMediaKind::Photos, false, {}},
      {"template, photos and videos", [](ImportController& c) { c.showImportForTemplateWithShowVideo(true); }, 1,
       kit::MediaPickerMediaKind::PhotosAndVideos, false, {2, 0, 1}},
      {"several photos", [](ImportController& c) { c.showMultipleImportWithNumberOfSelection(10); }, 10,
       kit::MediaPickerMediaKind::Photos, true, {0}},
  };
  // Holding the last picker here keeps it alive, so a new one cannot be given the same address and
  // the comparison below really means a different object.
  kit::Ref<kit::MediaPicker> previous = importer_->picker();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.start(*importer_);
    auto picker = importer_->picker();
    ASSERT_TRUE(picker);
    EXPECT_NE(picker, previous) << "every import makes its own picker";
    previous = picker;
    const auto& config = picker->configuration();
    EXPECT_EQ(config.maximumNumberOfItems, c.maximum);
    EXPECT_EQ(config.mediaKind, c.kind);
    EXPECT_EQ(config.multipleSelection, c.multiple);
    EXPECT_EQ(config.screens, c.screens);
    EXPECT_EQ(root_->presentedViewController(), picker) << "presented over the whole application";
    auto grid = shown();
    ASSERT_TRUE(grid);
    // Taken by a direct call, which adds no "screenshot" event: the list checked at the end holds
    // just the four cancellations.
    auto snapshot = importer_->captureScreen();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->size(), backend_.window()->bounds().size);
    tapButton(grid->cancelButton());
    finish();
  }
  EXPECT_EQ(recorder_->events, (std::vector<std::string>(4, "nothing"))) << "cancelled: nothing was picked";
  for (bool shownThen : recorder_->pickerShown) EXPECT_FALSE(shownThen) << "reported once the picker had gone";
}

TEST_F(ImportControllerTest, OnePhoto) {
  backend_.setRootViewController(root_);
  importer_->showImport();
  auto grid = shown();
  ASSERT_TRUE(grid);
  tapItem(grid, 1);
  finish();
  EXPECT_EQ(recorder_->events, (std::vector<std::string>{"screenshot", "image"}));
  EXPECT_EQ(recorder_->pickerShown, (std::vector<bool>{true, false}))
      << "the snapshot while the picker shows, the picture once it has gone";
  ASSERT_EQ(recorder_->images.size(), 1u);
  EXPECT_GT(middle(recorder_->images[0]).g, 200) << "the second newest, green";
  EXPECT_FALSE(root_->presentedViewController());
}

TEST_F(ImportControllerTest, TemplatePhotoOrVideo) {
  backend_.setRootViewController(root_);
  cliptest::ClipSpec spec;
  // Written after SetUp's photos and left with the current time, so it is newer than the red
  // picture's 100 seconds and takes index 0.
  const std::string clip = (dir_ / "Pictures" / "clip.mp4").string();
  ASSERT_EQ(cliptest::writeClip(clip, spec), "");
  std::vector<std::string> lines;
  auto previous = kit::setLogSink([&lines](const std::string& l) { lines.push_back(l); });
  // The clip is the newest item.
  importer_->showImportForTemplateWithShowVideo(true);
  auto grid = shown();
  ASSERT_TRUE(grid);
  ASSERT_EQ(grid->assets().size(), 4u);
  tapItem(grid, 0);
  finish();
  kit::setLogSink(previous);
  EXPECT_EQ(recorder_->events, (std::vector<std::string>{"screenshot", "template video"}));
  // Both paths are resolved first, because the temporary folder may be reached through a symbolic
  // link and then be spelled in two ways.
  EXPECT_EQ(fs::canonical(recorder_->video), fs::canonical(clip));
  ASSERT_EQ(recorder_->images.size(), 1u);
  ASSERT_TRUE(recorder_->images[0]) << "the video's thumbnail";
  // With position 0, rfind looks at the start of the line alone, so this counts lines that begin
  // with "video " and not those that merely contain it.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("video ", 0) == 0; }), 1);

  // A photo, the same way.
  recorder_->events.clear();
  // Only events was emptied, so pickerShown still has the first import's entries and no longer
  // lines up with it. The images list needs no clearing, because each report replaces it.
  importer_->showImportForTemplateWithShowVideo(true);
  grid = shown();
  ASSERT_TRUE(grid);
  tapItem(grid, 1);
  finish();
  EXPECT_EQ(recorder_->events, (std::vector<std::string>{"screenshot", "template image"}));
  EXPECT_GT(middle(recorder_->images.at(0)).r, 200);
}

TEST_F(ImportControllerTest, SeveralPhotosInPickOrder) {
  backend_.setRootViewController(root_);
  importer_->showMultipleImportWithNumberOfSelection(10);
  auto grid = shown();
  ASSERT_TRUE(grid);
  // Picked out of grid order on purpose: indices 2, 0, 1 are blue, red and green, and the pictures
  // must come back that way, not as red, green, blue. The step after each tap lets it be handled
  // before the next.
  for (size_t i : {2, 0, 1}) {
    tapItem(grid, i);
    backend_.step();
  }
  tapButton(grid->doneButton());
  finish();
  EXPECT_EQ(recorder_->events, (std::vector<std::string>{"screenshot", "screenshot", "screenshot", "images"}));
  ASSERT_EQ(recorder_->images.size(), 3u);
  EXPECT_GT(middle(recorder_->images[0]).b, 200);
  EXPECT_GT(middle(recorder_->images[1]).r, 200);
  EXPECT_GT(middle(recorder_->images[2]).g, 200);
}

TEST_F(ImportControllerTest, WithoutAWindowNothingIsShownOrReported) {
  ASSERT_FALSE(kit::Application::shared().keyWindow());
  importer_->showImport();
  backend_.run(1);
  EXPECT_TRUE(recorder_->events.empty());
  // With no delegate an import runs and reports to nobody.
  backend_.setRootViewController(root_);
  // An empty weak reference takes away the delegate given in SetUp. The recorder itself still
  // lives in recorder_, so its empty list shows that nothing reached it.
  importer_->setDelegate(kit::Weak<quillmark::ImportControllerDelegate>());
  importer_->showImport();
  auto grid = shown();
  ASSERT_TRUE(grid);
  tapItem(grid, 0);
  finish();
  EXPECT_TRUE(recorder_->events.empty());
  EXPECT_FALSE(root_->presentedViewController());
}

}  // namespace
