// The gallery's sharing: the share button's sheet, the export button's menu with its story,
// Snapchat, Twitter, share-sheet and print buttons, and the gallery's own operations (video
// stories, the video into the photo library, the JPEG and scaling helpers): what each hands on
// or writes, and what the user is shown when it cannot; the keys that answer its one-button
// alerts (and the settings screen's Credits).
#include <fstream>
#include <mutex>
#include <set>

#include "tests/app/GalleryTestFixture.h"

#include "Quillmark/app/AppSettingsViewController.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Log.h"
#include "kit/media/PhotoLibrary.h"
#include "kit/services/ActivityViewController.h"
#include "kit/services/Pasteboard.h"
#include "kit/services/PrintInteractionController.h"
#include "kit/services/SnapAPI.h"
#include "kit/services/TemporaryFiles.h"
#include "kit/services/URLOpener.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"

namespace {

using namespace gallerytest;
using kit::PhotoAuthorizationStatus;
using quillmark::QKDrawingsViewController;

// An opener that knows some app schemes and opens them.
class StoryOpener : public kit::URLOpener {
 public:
  std::set<std::string> installed;
  std::vector<std::string> opened;
  void canOpenURL(const std::string& url, std::function<void(bool)> answer) override {
    kit::MainQueue::async([answer, ok = installed.count(scheme(url)) > 0] { answer(ok); });
  }
  void openURL(const std::string& url, std::function<void(bool)> completion) override {
    opened.push_back(url);
    if (completion) kit::MainQueue::async([completion] { completion(true); });
  }
};

// Offers the printers it is given and keeps each job with the bytes of its file.
class PrintRecorder : public kit::PrintSystem {
 public:
  std::vector<kit::Printer> offered{{"office", "Office Laser", true}};
  std::vector<std::pair<kit::PrintJob, std::vector<uint8_t>>> jobs;
  kit::Result<std::vector<kit::Printer>> printers() override { return offered; }
  kit::Result<int> submit(const kit::PrintJob& job) override {
    std::lock_guard<std::mutex> lock(mutex_);
    std::ifstream in(job.file, std::ios::binary);
    jobs.push_back({job, {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}});
    return int(jobs.size());
  }

 private:
  std::mutex mutex_;
};

class GallerySharingTest : public GalleryTest {
 protected:
  void SetUp() override {
    GalleryTest::SetUp();
    previousOpener_ = kit::URLOpener::setShared(opener_);
    kit::URLOpener::installInApplication();
    kit::PrintInteractionController::setPrintSystem(printer_);
    previousSink_ = kit::setLogSink([this](const std::string& l) { log_.push_back(l); });
  }
  void TearDown() override {
    kit::setLogSink(previousSink_);
    kit::PrintInteractionController::setPrintSystem(nullptr);
    kit::URLOpener::setShared(previousOpener_);
    kit::Pasteboard::general().setItems({});
    kit::Bundle::main().reset();
    kit::StatusOverlay::setMinimumDismissTimeInterval(0);
    GalleryTest::TearDown();
    kit::TemporaryFiles::removeAll();
  }
  // Two projects: red (newest, page 1) and green (page 2); the gallery launched on page 2.
  void launchWithTwoProjects(const char* device = "iPhone6Plus") {
    makeProject({"RED", 1.9e9, kit::Size{1080, 1920}, kit::Color(1, 0, 0, 1)});
    makeProject({"GREEN", 1.8e9, kit::Size{1080, 1920}, kit::Color(0, 1, 0, 1)});
    launch(device);
    // The launch put the desktop's opener in; the stand-in goes in over it.
    kit::URLOpener::installInApplication();
    kit::Bundle::main().setInfoDictionary({{"CFBundleDisplayName", "Quillmark"}, {"FacebookAppID", "1234567890"}});
    kit::Pasteboard::general().setItems({{{"sentinel", std::string("before")}}});
    gallery_->carousel()->setCurrentItemIndex(2);
    settle();
  }
  kit::Ref<kit::AlertDialog> openExportMenu() {
    auto button = gallery_->carousel()->exportButtonAtIndex(2);
    EXPECT_TRUE(button);
    if (!button) return nullptr;
    tapView(button);
    settle(0.5);
    auto dialogs = kit::AlertDialog::visibleDialogs();
    return dialogs.size() == 1 ? dialogs[0] : nullptr;
  }
  void press(const std::string& title) {
    auto menu = openExportMenu();
    ASSERT_TRUE(menu);
    auto button = menu->buttonTitled(title);
    ASSERT_TRUE(button) << title;
    tapView(button);
    settle(0.5);
  }
  bool pasteboardUntouched() {
    auto items = kit::Pasteboard::general().items();
    return items.size() == 1 && items[0].count("sentinel");
  }
  std::string overlayText() const {
    return kit::StatusOverlay::isVisible() ? kit::StatusOverlay::shared()->status() : std::string();
  }
  bool logged(const std::string& line) const { return std::find(log_.begin(), log_.end(), line) != log_.end(); }
  static bool isGreen(kit::RGBA8 c) { return c.g > 200 && c.r < 60 && c.b < 60; }
  std::vector<std::string> pictures() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& f : fs::directory_iterator(kit::Paths::photoLibrary(), ec)) out.push_back(f.path().string());
    return out;
  }

  std::shared_ptr<StoryOpener> opener_ = std::make_shared<StoryOpener>();
  std::shared_ptr<PrintRecorder> printer_ = std::make_shared<PrintRecorder>();
  std::vector<std::string> log_;

 private:
  kit::Ref<kit::URLOpener> previousOpener_;
  kit::LogSink previousSink_;
};

// The export button opens the export menu of its own page, in its look, with the page's picture.
TEST_F(GallerySharingTest, TheExportButtonOpensTheMenuOfItsProject) {
  launchWithTwoProjects();
  auto menu = openExportMenu();
  ASSERT_TRUE(menu);
  EXPECT_EQ(gallery_->currentIndexEmoji(), 1);
  EXPECT_EQ(menu->title(), "Export to:");
  EXPECT_EQ(menu->subtitle(), "");
  EXPECT_EQ(menu->style(), kit::AlertDialogStyle::Custom);
  EXPECT_EQ(menu->tintColor().rgb24(), 0x444444u);
  EXPECT_FALSE(menu->showCircularIcon());
  EXPECT_EQ(menu->showAnimationType(), kit::AlertDialogShowAnimation(6));
  EXPECT_EQ(menu->buttonTitles(),
            (std::vector<std::string>{"Facebook", "Snapchat", "Twitter", "Instagram", "More", "Print", "Cancel"}));
  auto image = gallery_->exportTempImage()->image();
  ASSERT_TRUE(image);
  EXPECT_TRUE(isGreen(image->colorAt(image->pixelWidth() / 2, image->pixelHeight() / 2)));
  // Twitter only says it is gone.
  tapView(menu->buttonTitled("Twitter"));
  settle(0.5);
  auto alert = kit::cast<kit::AlertController>(nav_->presentedViewController());
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "Twitter Sharing Unavailable");
  EXPECT_EQ(alert->message(), "Twitter sharing is no longer supported.");
}

// An alert with one button has nothing else to answer: Escape and Return each press that
// button, and the screen under the alert hears nothing of the key.
TEST_F(GallerySharingTest, EscapeAndReturnPressTheOneButtonOfAnAlert) {
  launchWithTwoProjects();
  kit::Ref<quillmark::AppSettingsViewController> settings;
  struct Case {
    const char* title;
    const char* button;
    std::function<void()> open;
  };
  const Case cases[] = {
      {"Credits", "Close",
       [&] {
         tapView(gallery_->carousel()->settingsButton());
         settle(1);
         settings = kit::cast<quillmark::AppSettingsViewController>(nav_->topViewController());
         ASSERT_TRUE(settings);
         settings->showCredits();
         settle(0.5);
       }},
      {"Snapchat Sharing Failed", "OK", [&] { press("Snapchat"); }},
      {"Twitter Sharing Unavailable", "OK", [&] { press("Twitter"); }},
  };
  for (const auto& c : cases) {
    for (auto key : {kit::KeyCode::Escape, kit::KeyCode::Return}) {
      SCOPED_TRACE(std::string(c.title) + (key == kit::KeyCode::Escape ? ", Escape" : ", Return"));
      c.open();
      auto alert = kit::cast<kit::AlertController>(nav_->presentedViewController());
      ASSERT_TRUE(alert);
      EXPECT_EQ(alert->title(), c.title);
      ASSERT_EQ(alert->actions().size(), 1u);
      EXPECT_EQ(alert->actions()[0]->title(), c.button);
      const auto under = nav_->topViewController();
      backend_->pressKey(key);
      settle(0.5);
      EXPECT_FALSE(nav_->presentedViewController()) << "its button pressed";
      EXPECT_EQ(nav_->topViewController(), under) << "the screen under it stays";
      if (nav_->presentedViewController()) {  // left standing: out of the next case's way
        alert->triggerAction(alert->actions()[0]);
        settle(0.5);
      }
      if (settings) {
        nav_->popViewControllerAnimated(false);
        settle(1);
        settings.reset();
      }
    }
  }
}

// The story buttons hand the picture on as JPEG; a composer that is not installed is said so
// (the gallery showed nothing), and empty data is not handed on.
TEST_F(GallerySharingTest, StoriesHandTheJPEGOnOrSayTheComposerIsMissing) {
  launchWithTwoProjects();
  opener_->installed = {"instagram-stories"};
  press("Instagram");
  auto items = kit::Pasteboard::general().items();
  ASSERT_EQ(items.size(), 1u);
  auto data = std::get_if<std::vector<uint8_t>>(&items[0]["com.instagram.sharedSticker.backgroundImage"]);
  ASSERT_TRUE(data);
  auto sent = kit::Image::decode(*data);
  ASSERT_TRUE(sent.ok());
  EXPECT_EQ((*data)[0], 0xFF) << "JPEG";
  EXPECT_TRUE(isGreen((*sent)->colorAt(540, 960)));
  EXPECT_EQ(opener_->opened, (std::vector<std::string>{"instagram-stories://share"}));

  kit::Pasteboard::general().setItems({{{"sentinel", std::string("before")}}});
  press("Facebook");
  EXPECT_TRUE(pasteboardUntouched());
  EXPECT_EQ(overlayText(), "Error.\nCheck if Facebook application is installed and try again.");
  kit::StatusOverlay::dismiss();

  gallery_->shareInstagramImageStory({});
  settle();
  EXPECT_TRUE(pasteboardUntouched()) << "no data, nothing handed on";

  // The video stories: the video's bytes under the video key, or the gallery's own message.
  const std::vector<uint8_t> video = {0, 0, 0, 24, 'f', 't', 'y', 'p'};
  gallery_->shareInstagramVideoStory(video);
  settle();
  items = kit::Pasteboard::general().items();
  ASSERT_EQ(items.size(), 1u);
  auto videoData = std::get_if<std::vector<uint8_t>>(&items[0]["com.instagram.sharedSticker.backgroundVideo"]);
  ASSERT_TRUE(videoData);
  EXPECT_EQ(*videoData, video);
  gallery_->shareFBVideoStory(video);
  settle();
  EXPECT_EQ(overlayText(), "Error.\nCheck if Facebook aplication is installed and try again.");
  EXPECT_TRUE(logged("Instagram video share initiated successfully"));
}

// Snapchat: the picture goes as it is; a failure shows the editor's alert (the gallery showed
// nothing) and the screen takes touches again.
TEST_F(GallerySharingTest, SnapchatFailuresShowAsInTheEditor) {
  launchWithTwoProjects();
  press("Snapchat");
  EXPECT_TRUE(gallery_->view()->isUserInteractionEnabled());
  auto alert = kit::cast<kit::AlertController>(nav_->presentedViewController());
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "Snapchat Sharing Failed");
  EXPECT_EQ(alert->message(), "Please make sure Snapchat is installed and try again.");
  EXPECT_TRUE(logged("Snapchat image share result - error: Snapchat is not installed"));
  alert->triggerActionTitled("OK");
  settle(0.5);

  // A video: a missing file is refused at once; a file reaches the kit, whose answer comes back.
  std::vector<std::optional<kit::Error>> outcomes;
  auto record = [&](bool, const std::optional<kit::Error>& e) { outcomes.push_back(e); };
  gallery_->shareSnapchatVideoStoryWithCompletionUrl(record, (home_ / "missing.mov").string());
  const fs::path movie = home_ / "clip.mov";
  writeText(movie, "not really a movie");
  gallery_->shareSnapchatVideoStoryWithCompletionUrl(record, "file://" + movie.string());
  settle(0.5);
  ASSERT_EQ(outcomes.size(), 2u);
  ASSERT_TRUE(outcomes[0] && outcomes[1]);
  EXPECT_EQ(outcomes[0]->domain, "SnapchatShareError");
  EXPECT_EQ(outcomes[0]->code, 2001);
  EXPECT_EQ(outcomes[1]->domain, kit::SnapAPI::kErrorDomain);
  gallery_->shareSnapchatImageStoryWithCompletionImage(record, nullptr);
  ASSERT_EQ(outcomes.size(), 3u);
  EXPECT_EQ(outcomes[2]->code, 1001);
}

// Save to Pictures from the share button's sheet, and from the menu's More, confirms as the
// editor's Library button does, or says why not; another action of More says "Image Exported".
TEST_F(GallerySharingTest, SavingFromTheShareSheetsConfirms) {
  launchWithTwoProjects();
  struct Case {
    const char* what;
    bool fromMore;
    PhotoAuthorizationStatus status;
    const char* activity;
    std::string shown;
    bool success;
    size_t pictures;
  };
  const Case cases[] = {
      {"share, saved", false, PhotoAuthorizationStatus::Authorized, "SaveToPictures", "Image saved to Photo Library",
       true, 1},
      {"share, refused", false, PhotoAuthorizationStatus::Denied, "SaveToPictures",
       "Image Cannot be saved. \n Go to Settings and allow Quillmark to access Photos", false, 1},
      {"more, saved", true, PhotoAuthorizationStatus::Authorized, "SaveToPictures", "Image saved to Photo Library", true,
       2},
      {"more, copied", true, PhotoAuthorizationStatus::Authorized, "CopyToPasteboard", "Image Exported", true, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    kit::StatusOverlay::dismiss();
    kit::PhotoLibrary::setAuthorizationStatus(c.status);
    if (c.fromMore) {
      press("More");
    } else {
      tapView(gallery_->carousel()->shareButtonAtIndex(2));
      settle(0.5);
    }
    auto sheet = kit::cast<kit::ActivityViewController>(nav_->presentedViewController());
    ASSERT_TRUE(sheet);
    auto button = sheet->buttonForActivityType(c.activity);
    ASSERT_TRUE(button);
    tapView(button);
    settle(0.6);
    EXPECT_EQ(overlayText(), c.shown);
    EXPECT_EQ(kit::StatusOverlay::shared()->kind(),
              c.success ? kit::StatusOverlayKind::Success : kit::StatusOverlayKind::Error);
    EXPECT_EQ(kit::StatusOverlay::offsetFromCenter(), kit::Point(0, 20));
    EXPECT_EQ(pictures().size(), c.pictures);
  }
  // The saved file is the project's picture, whole.
  auto saved = kit::Image::contentsOfFile(pictures().at(0));
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ((*saved)->pixelWidth(), 1080);
  EXPECT_TRUE(isGreen((*saved)->colorAt(540, 960)));
  EXPECT_EQ(gallery_->customWidth(), 0u);
  EXPECT_EQ(gallery_->customHeight(), 0u);
}

// On a tablet the share button's sheet opens in the middle of the screen, More's under the upper
// quarter; on a phone both are cards at the bottom.
TEST_F(GallerySharingTest, OnATabletTheSheetsOpenAtTheirAnchors) {
  launchWithTwoProjects("iPadProDevice11");
  const kit::Rect screen = gallery_->view()->bounds();
  auto cards = [&]() -> std::pair<kit::Rect, kit::Rect> {
    auto sheet = kit::cast<kit::ActivityViewController>(nav_->presentedViewController());
    if (!sheet) return {};
    auto save = sheet->buttonForActivityType("SaveToPictures"), cancel = sheet->buttonForActivityType("Cancel");
    auto card = save->superview(), cancelCard = cancel->superview();
    return {card->convertRectToView(card->bounds(), nullptr), cancelCard->convertRectToView(cancelCard->bounds(), nullptr)};
  };
  tapView(gallery_->carousel()->shareButtonAtIndex(2));
  settle(0.5);
  auto [card, cancel] = cards();
  ASSERT_GT(card.height(), 0);
  EXPECT_NEAR((card.minY() + cancel.maxY()) / 2, screen.height() / 2, 1) << "centred on the middle";
  kit::cast<kit::ActivityViewController>(nav_->presentedViewController())->cancel();
  settle(0.5);
  press("More");
  std::tie(card, cancel) = cards();
  ASSERT_GT(card.height(), 0);
  EXPECT_NEAR(card.minY(), screen.height() / 4 + 1 + 8, 1) << "under the upper quarter";
  EXPECT_NEAR(card.midX(), screen.width() / 2, 1);
}

// Print: the picture as PNG, under the application's name, on both sides along the long edge;
// without a printer the user is told, not only the console.
TEST_F(GallerySharingTest, PrintSendsThePictureOrShowsWhyNot) {
  launchWithTwoProjects();
  gallery_->setCustomWidth(640);
  press("Print");
  EXPECT_TRUE(logged("Airprint"));
  auto panel = kit::PrintInteractionController::sharedPrintController()->printPanel();
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->pagesLabel()->text(), "All (1 page)") << "the page range is shown";
  EXPECT_EQ(gallery_->customWidth(), 0u);
  tapView(panel->printButton());
  settle(0.5);
  ASSERT_EQ(printer_->jobs.size(), 1u);
  const auto& [job, bytes] = printer_->jobs[0];
  EXPECT_EQ(job.printer, "office");
  EXPECT_EQ(job.title, "Quillmark");
  EXPECT_EQ(job.options, (std::vector<std::pair<std::string, std::string>>{{"sides", "two-sided-long-edge"}}));
  auto printed = kit::Image::decode(bytes);
  ASSERT_TRUE(printed.ok());
  EXPECT_EQ(bytes[1], 'P') << "PNG";
  EXPECT_TRUE(isGreen((*printed)->colorAt(540, 960)));
  EXPECT_FALSE(kit::StatusOverlay::isVisible()) << "a job taken says nothing";

  printer_->offered.clear();
  press("Print");
  EXPECT_EQ(overlayText(), "Cannot print.\nNo printer is set up.");
  EXPECT_EQ(kit::StatusOverlay::shared()->kind(), kit::StatusOverlayKind::Error);
  EXPECT_TRUE(logged("FAILED! due to error in domain PrintErrorDomain with error code 1"));
  EXPECT_EQ(printer_->jobs.size(), 1u);
  EXPECT_FALSE(nav_->presentedViewController()) << "the panel went";
}

// The video into the photo library: the file is written, with only a console line; a refusal is
// shown half a second later.
TEST_F(GallerySharingTest, AVideoIsSavedToThePhotoLibraryOrTheRefusalShown) {
  launchWithTwoProjects();
  const fs::path movie = home_ / "clip.mov";
  writeText(movie, "movie bytes");
  kit::PhotoLibrary::setAuthorizationStatus(PhotoAuthorizationStatus::Authorized);
  gallery_->saveVideoToPhotoAlbum("file://" + movie.string());
  settle(0.6);
  auto saved = pictures();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(readBytes(saved[0]), readBytes(movie));
  EXPECT_TRUE(logged("didFinishRecordingToOutputFileAtURL - success for ios9"));
  EXPECT_FALSE(kit::StatusOverlay::isVisible());

  kit::PhotoLibrary::setAuthorizationStatus(PhotoAuthorizationStatus::Denied);
  gallery_->saveVideoToPhotoAlbum("file://" + movie.string());
  kit::DispatchQueue::global().waitIdle();
  backend_->advance(0.3);
  EXPECT_FALSE(kit::StatusOverlay::isVisible()) << "not before half a second";
  settle(0.5);
  EXPECT_EQ(overlayText(), "Video Cannot be saved. \n Go to Settings and allow Quillmark to access Photos");
  EXPECT_EQ(pictures().size(), 1u);
}

// The picture helpers: the JPEG pass of the export image, a scaled copy, the hexadecimal colours.
TEST_F(GallerySharingTest, PictureAndColourHelpers) {
  launchWithTwoProjects();
  EXPECT_FALSE(gallery_->jpegImagForBubbleShare()) << "nothing in the image well yet";
  auto half = kit::GraphicsContext::createImage({200, 100}, false, 1);
  half->setFillColor(kit::Color(0, 0, 1, 0.5));
  half->fillRect(kit::Rect(0, 0, 200, 100));
  gallery_->exportTempImage()->setImage(half->makeImage());
  auto jpeg = gallery_->jpegImagForBubbleShare();
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(jpeg->pixelWidth(), 200);
  EXPECT_TRUE(jpeg->isOpaque()) << "through JPEG: no transparency left";

  auto wide = solidImage({3000, 2000}, kit::Color(1, 0, 0, 1));
  auto kept = QKDrawingsViewController::imageWithImageScaledToSizeIsAspectRation(wide, {1080, 1080}, true);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->size(), kit::Size(1080, 720));
  auto squeezed = QKDrawingsViewController::imageWithImageScaledToSizeIsAspectRation(wide, {1080, 1080}, false);
  EXPECT_EQ(squeezed->size(), kit::Size(1080, 1080));
  EXPECT_FALSE(QKDrawingsViewController::imageWithImageScaledToSizeIsAspectRation(nullptr, {10, 10}, true));

  EXPECT_EQ(QKDrawingsViewController::intFromHexString("#444444"), 0x444444u);
  EXPECT_EQ(QKDrawingsViewController::intFromHexString("0C72BE"), 0x0C72BEu);
  const kit::Color c = gallery_->getUIColorObjectFromHexStringAlpha("#0C72BE", 0.5);
  EXPECT_EQ(c.rgb24(), 0x0C72BEu);
  EXPECT_DOUBLE_EQ(c.a, 0.5);
}

}  // namespace
