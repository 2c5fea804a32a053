// The editor's export menu and sharing: the menu itself, the rendered images, the story
// composers' hand-off through the pasteboard, Snapchat, the photo library, mail, the share
// sheet, deleting, and the success animation.
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "Quillmark/canvas/QKDrawingLayer.h"
#include "Quillmark/editor/QKProjectStore.h"
#include "Quillmark/panels/LottieReusableAnimationView.h"
#include "SetupTestFixture.h"
#include "kit/components/AlertDialog.h"
#include "kit/components/StatusOverlay.h"
#include "kit/components/ValueBubbleSlider.h"
#include "kit/foundation/Bundle.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"
#include "kit/media/PhotoLibrary.h"
#include "kit/services/ActivityViewController.h"
#include "kit/services/MailComposeViewController.h"
#include "kit/services/Pasteboard.h"
#include "kit/services/SnapAPI.h"
#include "kit/services/TemporaryFiles.h"
#include "kit/services/URLOpener.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Renderer.h"
#include "kit/ui/Window.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using kit::PhotoAuthorizationStatus;
using qmtest::EditorSession;
using quillmark::QKDrawingViewController;

// An opener that knows some app schemes and reports a chosen outcome for opening them.
class StoryOpener : public kit::URLOpener {
 public:
  // Bare schemes such as "instagram-stories", not whole URLs: canOpenURL cuts the scheme out of
  // its URL before looking it up.
  std::set<std::string> installed;
  // What openURL tells its completion. False with the scheme still in installed gives an app that
  // is present but fails to open.
  bool opens = true;
  std::vector<std::string> opened;
  void canOpenURL(const std::string& url, std::function<void(bool)> answer) override {
    // The lookup happens now and its result is captured by value, while the answer arrives in a
    // later main-queue turn. Changing installed afterwards does not alter an answer already under
    // way, and the caller never hears back inside its own call.
    kit::MainQueue::async([answer, ok = installed.count(scheme(url)) > 0] { answer(ok); });
  }
  void openURL(const std::string& url, std::function<void(bool)> completion) override {
    // Recorded before the outcome is known, so a failed opening leaves its URL here too. An empty
    // list therefore means that no opening was even tried.
    opened.push_back(url);
    if (completion) kit::MainQueue::async([completion, ok = opens] { completion(ok); });
  }
};

// Catches what a share reports. The closure keeps a raw pointer to this object, so the object must
// stay alive and in place until the queued completion has run; the tests keep it on the stack and
// call settle() before it goes out of scope.
struct ShareOutcome {
  bool called = false, success = false;
  std::optional<kit::Error> error;
  QKDrawingViewController::ShareCompletion completion() {
    return [this](bool ok, const std::optional<kit::Error>& e) {
      // Separate from success, because a share that never reports and one that reports failure
      // both leave success false.
      called = true;
      success = ok;
      error = e;
    };
  }
};

// An editor on a loaded 1080x1920 project with a story opener installed and the pasteboard
// holding a sentinel item, so that any change to it shows.
class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    e = s.open();
    s.backend().advance(3);
    // setShared hands back the opener it replaces. It is kept because the shared opener outlives
    // this test and TearDown has to put the old one back.
    previousOpener_ = kit::URLOpener::setShared(opener);
    kit::URLOpener::installInApplication();
    kit::Pasteboard::general().setItems({{{"sentinel", std::string("before")}}});
    // The app ID set here is the value that StorySharesLeaveOneExpiringItem expects to find on the
    // pasteboard. StoryShareFailures replaces the dictionary to take it away.
    kit::Bundle::main().setInfoDictionary({{"CFBundleDisplayName", "Quillmark"}, {"FacebookAppID", "1234567890"}});
    kit::StatusOverlay::dismiss();
  }
  // The opener, pasteboard, bundle, overlay and temporary files are shared by the whole process,
  // so anything left in them would reach the next test. The dismiss interval goes back to 0
  // because a share to a missing composer raises it to 2 seconds or more.
  void TearDown() override {
    kit::URLOpener::setShared(previousOpener_);
    kit::Pasteboard::general().setItems({});
    kit::Bundle::main().reset();
    kit::StatusOverlay::setMinimumDismissTimeInterval(0);
    kit::TemporaryFiles::removeAll();
  }
  // Lets work that hops between the background queue and the main queue run to its end. Each round
  // first drains the background queue, then advances the session's clock by a quarter of the time,
  // 0.125 s for the default 0.5, so that a main-queue step which starts new background work is
  // followed up in the next round.
  void settle(double seconds = 0.5) {
    for (int i = 0; i < 4; ++i) {
      kit::DispatchQueue::global().waitIdle();
      s.backend().advance(seconds / 4);
    }
    // The last advance may have started background work again. This drains it and runs what it
    // left due on the main queue, without asking for more time to pass.
    kit::DispatchQueue::global().waitIdle();
    s.backend().runDue();
  }
  // Sends the control event straight to the button, without a touch or a hit test, so the button
  // need not be on screen: the story buttons are tapped this way with the menu closed. A failed
  // ASSERT leaves only this helper, not the test that called it.
  void tap(const kit::Ref<kit::Button>& b) {
    ASSERT_TRUE(b);
    b->sendActionsForControlEvents(kit::ControlEventTouchUpInside);
  }
  // Both halves matter: a share replaces the items, which drops the sentinel, and an added item
  // would change the count.
  bool pasteboardUntouched() {
    auto items = kit::Pasteboard::general().items();
    return items.size() == 1 && items[0].count("sentinel");
  }
  // A hidden overlay reads as an empty string, so comparing with "" checks that no message is
  // showing, and an old status text kept by a dismissed overlay is not mistaken for a new one.
  std::string overlayText() const {
    return kit::StatusOverlay::isVisible() ? kit::StatusOverlay::shared()->status() : std::string();
  }
  // Null both when nothing is presented and when the topmost controller is not an alert, so
  // EXPECT_FALSE(alert()) accepts either.
  kit::Ref<kit::AlertController> alert() {
    return std::dynamic_pointer_cast<kit::AlertController>(s.backend().window()->topPresentedViewController());
  }
  std::vector<std::string> pictures() const { return entries(kit::Paths::photoLibrary()); }
  static std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> out;
    // With an error code the iterator does not throw. A folder that does not exist gives an empty
    // list, which the callers read as "no pictures".
    std::error_code ec;
    for (const auto& f : fs::directory_iterator(folder, ec)) out.push_back(f.path().string());
    // Directory order is unspecified; sorting makes the result repeatable.
    std::sort(out.begin(), out.end());
    return out;
  }
  // A half-transparent layer on a canvas without a background, so transparency shows.
  void transparentCanvas() {
    // Both have to go. The container's own colour and the separate background view each lie behind
    // the layers and could fill in the pixels meant to stay transparent.
    e->layerContainerViewMain()->setBackgroundColor(std::nullopt);
    e->whiteProjectBackground()->setHidden(true);
    // Half the canvas in each direction, so the layer covers only the top left quarter. Pixel
    // (100, 100) of an export is then half-transparent and pixel (900, 1800) is empty.
    auto ctx = kit::GraphicsContext::createImage({540, 960}, false, 1);
    ctx->setFillColor(kit::Color(0.2, 0.4, 0.8, 0.5));
    ctx->fillRect(kit::Rect(0, 0, 540, 960));
    e->addNewLayer();
    // A layer just added is the front of layers(), so this is the one from the line above.
    e->layers().front()->imageView()->setImage(ctx->makeImage());
    e->layers().front()->imageView()->setFrame(kit::Rect(0, 0, 540, 960));
  }

  // Declared before the editor, so it is destroyed after it: members go in reverse order, and the
  // editor's reference is dropped while its session still exists.
  EditorSession s;
  kit::Ref<QKDrawingViewController> e;
  std::shared_ptr<StoryOpener> opener = std::make_shared<StoryOpener>();

 private:
  kit::Ref<kit::URLOpener> previousOpener_;
};

// ---- the menu

TEST_F(ExportTest, TheMenuOpensWithFullHDAndClosesFromItsButton) {
  // With access already granted, opening the menu raises no permission alert that would cover it.
  kit::PhotoLibrary::setAuthorizationStatus(PhotoAuthorizationStatus::Authorized);
  // Starts from HD on purpose, so that Full HD after the opening proves the menu reset the choice
  // and did not just keep it.
  e->switchToHDQuality();
  tap(e->saveSoloButton());
  EXPECT_EQ(e->activeTabName(), "Save");
  EXPECT_EQ(e->activeTabTitle(), "Save Options");
  EXPECT_EQ(e->menuName(), "Save");
  EXPECT_TRUE(e->isRightTabsShowing());
  EXPECT_TRUE(e->showPNGExports()) << "Full HD every time it opens";
  EXPECT_EQ(e->textBlackOverviewNavTitle()->text(), "Export");
  for (auto& b : {e->saveMenuButtonSave(), e->saveMenuButtonFacebook(), e->saveMenuButtonInstagram(),
                  e->saveMenuButtonLibrary(), e->saveMenuHD(), e->saveMenuFullHD()})
    EXPECT_FALSE(b->isHidden());
  // The Snapchat button stays hidden in the open menu, although the action behind it still works
  // and is called directly in SnapchatFailuresBecomeAlerts.
  EXPECT_TRUE(e->saveMenuButtonSnapchat()->isHidden());
  // The text tool's controls share the panel and stay out of the menu.
  EXPECT_TRUE(e->textButtonAdd()->isHidden());
  EXPECT_TRUE(e->textSlider()->isHidden());
  EXPECT_EQ(e->viewColorButton()->tintColor(), e->getUIColorObjectFromHexStringAlpha("#4F4F4F", 1));

  // It slides up to its place in 0.2 s; then the library access is known.
  EXPECT_FALSE(e->photoImportGranted());
  s.backend().advance(0.2);
  // The panel's centre rests half its own height above the bottom edge and one Full HD button
  // higher still. In a view 800 high, with a panel of 200 and a button of 40, that would be 800 -
  // 100 - 40 = 660.
  const double target = e->view()->frame().height() - e->textBlackOverview()->frame().height() / 2 -
                        e->saveMenuFullHD()->frame().height();
  EXPECT_DOUBLE_EQ(e->textBlackOverview()->center().y, target);
  EXPECT_TRUE(e->photoImportGranted());

  tap(e->saveMenuHD());
  EXPECT_FALSE(e->showPNGExports());
  EXPECT_EQ(e->saveMenuHD()->layer().borderColor(), e->getUIColorObjectFromHexStringAlpha("#0C72BE", 1));
  tap(e->saveMenuFullHD());
  EXPECT_TRUE(e->showPNGExports());

  // The bar's button again closes it, in 0.24 s.
  tap(e->saveSoloButton());
  // While the panel slides away the tab still counts as open. Name, title and flags are cleared
  // only when the animation ends, so code that reads them during the slide still sees "Save".
  EXPECT_EQ(e->activeTabName(), "Save");
  s.backend().advance(0.24);
  EXPECT_EQ(e->activeTabName(), "");
  EXPECT_EQ(e->activeTabTitle(), "");
  EXPECT_FALSE(e->isRightTabsShowing());
  for (auto& b : {e->saveMenuButtonSave(), e->saveMenuButtonLibrary(), e->saveMenuHD()}) EXPECT_TRUE(b->isHidden());
  EXPECT_TRUE(e->textBlackOverview()->isHidden());
  EXPECT_EQ(e->viewColorButton()->tintColor(), kit::Color::clear());

  // With another panel open, it closes that one and opens 0.25 s later.
  e->setIsRightTabsShowing(true);
  // The flag set with an empty tab name stands for some other open panel. The tap must not open
  // the menu at once on top of it.
  tap(e->saveSoloButton());
  EXPECT_NE(e->activeTabName(), "Save");
  // Cleared by hand, as no real panel is there to finish closing and do it; the delayed opening
  // then finds the space free.
  e->setIsRightTabsShowing(false);
  s.backend().advance(0.25);
  EXPECT_EQ(e->activeTabName(), "Save");
}

TEST_F(ExportTest, TheFirstOpeningAsksForPhotoAccessAfterTheSlide) {
  e->showSaveMenu(e);
  // The question has to wait for the slide. An alert at this point would appear over a menu still
  // on its way up.
  EXPECT_FALSE(alert());
  s.backend().advance(0.2);
  settle();
  ASSERT_TRUE(alert());
  alert()->triggerActionTitled("Allow");
  settle();
  EXPECT_TRUE(e->photoImportGranted());
  EXPECT_EQ(kit::PhotoLibrary::authorizationStatus(), PhotoAuthorizationStatus::Authorized);
}

// The four buttons lie inside the screen on every device; the spacing rule holds where it fits.
TEST_F(ExportTest, TheButtonRowFitsEveryScreen) {
  for (const auto& profile : kit::Device::profiles()) {
    SCOPED_TRACE(profile.name);
    // The device is chosen when a session is built, so every profile needs a session and an editor
    // of its own; the fixture's editor plays no part in this test.
    EditorSession session(profile.name);
    auto ed = session.open();
    session.backend().advance(3);
    kit::PhotoLibrary::setAuthorizationStatus(PhotoAuthorizationStatus::Authorized);
    ed->showSaveMenu(ed);
    // Longer than the 0.2 s slide, so the frames are measured at rest.
    session.backend().advance(0.3);
    const double W = ed->view()->frame().width();
    const kit::Ref<kit::Button> row[] = {ed->saveMenuButtonSave(), ed->saveMenuButtonFacebook(),
                                         ed->saveMenuButtonInstagram(), ed->saveMenuButtonLibrary()};
    const bool pad = profile.idiom == kit::UserInterfaceIdiom::Pad;
    for (int k = 0; k < 4; ++k) {
      const kit::Rect f = row[k]->frame();
      EXPECT_GE(f.x(), 0) << k;
      EXPECT_LE(f.maxX(), W) << k;
      EXPECT_GE(f.width(), 40) << "still a button a finger can hit";
      EXPECT_DOUBLE_EQ(f.midY(), row[0]->frame().midY());
      if (k) {
        // On a 375-point phone with 40-point buttons the room is (375 - 16 - 160) / 3 = 66.3, so
        // the gap is capped at 60. On a 320-point one it is (320 - 16 - 160) / 3 = 48, and 48 is
        // used. The first button has no left neighbour and is skipped.
        const double gap = f.x() - row[k - 1]->frame().maxX();
        // 80 on a tablet; 60 on a phone, less only where four finger-wide buttons leave less room.
        if (pad) EXPECT_DOUBLE_EQ(gap, 80);
        else EXPECT_NEAR(gap, std::min(60.0, (W - 16 - 4 * f.width()) / 3), 1e-9);
      }
      // The caption is found as the button's last subview, so a subview added after it would break
      // this lookup.
      auto caption = std::dynamic_pointer_cast<kit::Label>(row[k]->subviews().back());
      ASSERT_TRUE(caption);
      EXPECT_FALSE(caption->text().empty());
    }
  }
  // The spacing rule itself: 40-point buttons on a 375-point screen start at 7.5.
  EditorSession phone("iPhone6");
  auto ed = phone.open();
  phone.backend().advance(3);
  ed->saveMenuButtonSave()->setHidden(false);
  for (auto& b : {ed->saveMenuButtonSave(), ed->saveMenuButtonFacebook(), ed->saveMenuButtonInstagram(),
                  ed->saveMenuButtonLibrary()}) {
    b->setHidden(false);
    // All four start at the same x, so the positions checked below can only come from
    // centerSharingButtons, called directly and without the menu's own layout.
    b->setFrame(kit::Rect(0, 100, 40, 40));
  }
  ed->centerSharingButtons();
  // Each button starts 40 + 60 = 100 points after the one before it: 7.5, 107.5, 207.5 and 307.5.
  // The last ends at 347.5, inside the 375 points.
  EXPECT_DOUBLE_EQ(ed->saveMenuButtonSave()->frame().x(), 7.5);
  EXPECT_DOUBLE_EQ(ed->saveMenuButtonFacebook()->frame().x(), 107.5);
  EXPECT_DOUBLE_EQ(ed->saveMenuButtonLibrary()->frame().x(), 307.5);
  EXPECT_DOUBLE_EQ(ed->saveMenuButtonLibrary()->frame().width(), 40);
}

// ---- what is handed on

TEST_F(ExportTest, FullHDIsTheRenderedCanvasAndHDHasPassedThroughJPEG) {
  transparentCanvas();
  // Rendered without going through the editor's export methods, at scale 1 and not opaque, to have
  // something independent to compare both qualities with.
  auto reference = kit::renderViewToImage(*e->layerContainerViewMain(), 1.0, false);
  auto full = e->imagForBubbleShare();
  auto hd = e->jpegImagForBubbleShare();
  ASSERT_TRUE(reference && full && hd);
  for (auto& img : {full, hd}) {
    EXPECT_EQ(img->pixelWidth(), 1080);
    EXPECT_EQ(img->pixelHeight(), 1920);
  }
  // Equality of every byte rules out a lossy encoding or a resampling on the way.
  EXPECT_EQ(full->pixels().bytes, reference->pixels().bytes) << "Full HD is the rendered image itself";
  // The half-transparent corner and the empty rest: kept in Full HD, flattened in HD.
  EXPECT_LT(full->colorAt(100, 100).a, 255);
  // This point lies outside the 540x960 layer, where nothing was drawn.
  EXPECT_EQ(full->colorAt(900, 1800).a, 0);
  // A grid in place of all pixels: rows 0 to 1887 in steps of 37 and columns 0 to 1066 in steps of
  // 41, which is 52 x 27 = 1404 points. The odd steps land on changing positions within JPEG's 8x8
  // blocks.
  for (int y = 0; y < 1920; y += 37)
    for (int x = 0; x < 1080; x += 41) ASSERT_EQ(hd->colorAt(x, y).a, 255) << x << "," << y;
  // HD is exactly one pass: decoding the reference's JPEG gives the same pixels.
  auto once = kit::Image::decode(reference->jpegData(1.0));
  ASSERT_TRUE(once);
  EXPECT_EQ(hd->pixels().bytes, (*once)->pixels().bytes);
}

// The Library button writes what the switch chose: a PNG (Full HD) or a JPEG (HD), 1080x1920.
TEST_F(ExportTest, TheLibraryKeepsTheChosenQuality) {
  kit::PhotoLibrary::setAuthorizationStatus(PhotoAuthorizationStatus::Authorized);
  e->showSaveMenu(e);
  s.backend().advance(0.3);
  // No quality is picked before this tap: opening the menu has already set Full HD, so the first
  // file is the PNG.
  tap(e->saveMenuButtonLibrary());
  settle();
  tap(e->saveMenuHD());
  tap(e->saveMenuButtonLibrary());
  settle();
  const auto files = pictures();
  ASSERT_EQ(files.size(), 2u);
  std::map<std::string, std::string> byExtension;
  // Keyed by extension, since the file names are not known. Two files of the same kind would
  // collapse into one entry, and the check for both extensions below would fail.
  for (const auto& f : files) byExtension[fs::path(f).extension().string()] = f;
  ASSERT_TRUE(byExtension.count(".png") && byExtension.count(".jpg"));
  for (const auto& [ext, file] : byExtension) {
    auto decoded = kit::Image::contentsOfFile(file);
    ASSERT_TRUE(decoded) << file;
    EXPECT_EQ((*decoded)->pixelWidth(), 1080);
    EXPECT_EQ((*decoded)->pixelHeight(), 1920);
  }
  EXPECT_EQ(overlayText(), "Image saved to Photo Library");
  EXPECT_EQ(kit::StatusOverlay::shared()->kind(), kit::StatusOverlayKind::Success);
  // The message shows in the middle of the screen, and the overlay is back in its usual place
  // a second later.
  s.backend().advance(2);
  // Reports a success directly, with neither image nor context. The two seconds before it let the
  // earlier saves' own return of the overlay run out, so the second measured below starts with
  // this call: at 0.99 s the overlay is still centred, at 1.00 s it is back.
  e->imageDidFinishSavingWithErrorContextInfo(nullptr, std::nullopt, nullptr);
  EXPECT_EQ(kit::StatusOverlay::offsetFromCenter(), (kit::Point{0, 0}));
  s.backend().advance(0.99);
  EXPECT_EQ(kit::StatusOverlay::offsetFromCenter(), (kit::Point{0, 0}));
  s.backend().advance(0.01);
  EXPECT_EQ(kit::StatusOverlay::offsetFromCenter(), (kit::Point{0, 50}));
}

// What the Library stores is the very picture the quality names: Full HD the rendered canvas
// (every pixel, transparency too), HD the canvas passed once through JPEG, not twice.
TEST_F(ExportTest, TheLibraryStoresTheCanvasAsTheQualityMakesIt) {
  kit::PhotoLibrary::setAuthorizationStatus(PhotoAuthorizationStatus::Authorized);
  transparentCanvas();
  // Grain, which a second JPEG pass would change.
  kit::PixelBuffer grain(400, 300);
  // A fixed seed, so the grain is the same on every run and a difference can be reproduced.
  uint32_t v = 12345;
  for (int y = 0; y < grain.height; ++y)
    for (int x = 0; x < grain.width; ++x) {
      // A linear congruential step; the unsigned product wraps at 2^32, which is well defined.
      v = v * 1664525u + 1013904223u;
      // The lowest eight bits of such a generator repeat after short periods, so they are shifted
      // out and the 24 above them become the colour. The top byte is forced to 0xFF to keep the
      // grain opaque.
      grain.row(y)[x] = 0xFF000000u | (v >> 8 & 0xFFFFFFu);
    }
  e->addNewLayer();
  e->layers().front()->imageView()->setImage(kit::Image::fromPixels(std::move(grain)));
  // The frame has the grain's own size, 400x300, at whole coordinates, so it is drawn pixel for
  // pixel. Scaling or a fractional offset would smooth the noise that makes a second JPEG pass
  // visible.
  e->layers().front()->imageView()->setFrame(kit::Rect(300, 700, 400, 300));
  // Both expected pictures are taken before anything is saved, and each stored file is compared
  // with the one for its quality.
  auto full = e->imagForBubbleShare();
  auto hd = e->jpegImagForBubbleShare();
  ASSERT_TRUE(full && hd);
  for (bool fullHD : {true, false}) {
    SCOPED_TRACE(fullHD ? "Full HD" : "HD");
    // Emptied in each round, so that the single file found afterwards is the one this round wrote.
    for (const auto& f : pictures()) fs::remove(f);
    if (fullHD) e->switchToFullHDQuality();
    else e->switchToHDQuality();
    e->saveMenuActionLibrary();
    settle();
    const auto files = pictures();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(fs::path(files[0]).extension(), fullHD ? ".png" : ".jpg");
    auto stored = kit::Image::contentsOfFile(files[0]);
    ASSERT_TRUE(stored) << stored.error();
    // For HD the expected picture has been through JPEG once already. The stored file has to
    // decode to exactly those pixels; encoding that picture again would be a second pass and shift
    // the grain.
    EXPECT_TRUE((*stored)->pixels().bytes == (fullHD ? full : hd)->pixels().bytes);
  }
}

// The same design exported again and again, with the editor's frames drawn in between, is the
// same picture every time: exporting must not change what the screen keeps, nor how the next
// export draws it (layers at fractional places, with soft edges, kept still on screen).
TEST_F(ExportTest, ExportingAgainGivesTheSamePicture) {
  for (int k = 0; k < 3; ++k) {
    auto ctx = kit::GraphicsContext::createImage({300, 220}, false, 1);
    ctx->setFillColor(kit::Color(0.9 - 0.3 * k, 0.2 + 0.3 * k, 0.4, 1));
    ctx->fillEllipseInRect(kit::Rect(10.5, 12.25, 270.3, 190.6));
    e->addNewLayer();
    auto iv = e->layers().front()->imageView();
    iv->setImage(ctx->makeImage());
    // The three ellipses run down the canvas without overlapping: the frames start at (100.37,
    // 300.71), (310.37, 640.71) and (520.37, 980.71), and the last ends at (820.37, 1200.71), well
    // inside 1080x1920.
    iv->setFrame(kit::Rect(100.37 + 210 * k, 300.71 + 340 * k, 300, 220));
  }
  s.backend().advance(1);
  kit::Ref<kit::Image> first;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(testing::Message() << "export " << i + 1);
    s.backend().advance(0.5);
    // Draws a screen frame before each export, so that anything the renderer keeps for still
    // layers has a chance to leak into the picture.
    ASSERT_TRUE(s.backend().render());
    auto picture = e->imagForBubbleShare();
    ASSERT_TRUE(picture);
    // The first export becomes the yardstick for the other three.
    if (!first) first = picture;
    else EXPECT_TRUE(picture->pixels().bytes == first->pixels().bytes);
  }
}

// A Library write in each authorization state, as the user sees it.
TEST_F(ExportTest, TheLibraryInEachAuthorizationState) {
  // One state of the library access and what follows from it. The answer is the alert button to
  // press, or null where the status is already decided and no question is expected.
  struct Case {
    const char* name;
    PhotoAuthorizationStatus status;
    const char* answer;
    bool saved;
  };
  const Case cases[] = {
      {"authorized", PhotoAuthorizationStatus::Authorized, nullptr, true},
      {"denied", PhotoAuthorizationStatus::Denied, nullptr, false},
      {"not determined, allowed", PhotoAuthorizationStatus::NotDetermined, "Allow", true},
      {"not determined, refused", PhotoAuthorizationStatus::NotDetermined, "Don't Allow", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kit::PhotoLibrary::setAuthorizationStatus(c.status);
    kit::StatusOverlay::dismiss();
    // Leaves the library empty, so the count below tells about this case alone.
    for (const auto& f : pictures()) fs::remove(f);
    e->saveMenuActionLibrary();
    settle();
    if (c.answer) {
      ASSERT_TRUE(alert());
      alert()->triggerActionTitled(c.answer);
      settle();
    }
    EXPECT_EQ(pictures().size(), c.saved ? 1u : 0u);
    EXPECT_EQ(overlayText(), c.saved ? "Image saved to Photo Library"
                                     : "Image Cannot be saved. \n Go to Settings and allow Quillmark to access Photos");
    // The console line must appear exactly when the save failed. Its wording differs from the
    // overlay's, so the two texts are checked apart.
    EXPECT_EQ(s.loggedLine("Image Can not be saved"), !c.saved);
    // loggedLine looks through the lines collected so far, so a failure logged by this case would
    // otherwise count for the next one.
    s.logLines.clear();
  }
  // Any other failure says what went wrong, and never "saved".
  kit::PhotoLibrary::setAuthorizationStatus(PhotoAuthorizationStatus::Authorized);
  for (const auto& f : pictures()) fs::remove(f);
  // Access is granted, but the folder's place is taken by a plain file, so the write itself fails.
  // That reaches the failure that has nothing to do with permission.
  fs::remove_all(kit::Paths::photoLibrary());
  std::ofstream(kit::Paths::photoLibrary()) << "a file where the folder should be";
  e->saveMenuActionLibrary();
  settle();
  // rfind with position 0 only matches at the start, so this means "begins with". The rest, the
  // actual reason, is left open; only the advice about Settings is ruled out below.
  EXPECT_EQ(overlayText().rfind("Image Cannot be saved. \n ", 0), 0u);
  EXPECT_EQ(overlayText().find("Go to Settings"), std::string::npos);
  EXPECT_EQ(kit::StatusOverlay::shared()->kind(), kit::StatusOverlayKind::Error);
}

TEST_F(ExportTest, AFailedRenderExportsNothing) {
  kit::PhotoLibrary::setAuthorizationStatus(PhotoAuthorizationStatus::Authorized);
  // Photo access and both composers are in order, so the failed render is the only thing left that
  // can stop an export.
  opener->installed = {"instagram-stories", "facebook-stories"};
  // An empty canvas cannot be rendered, which makes the export image null for all three actions.
  e->layerContainerViewMain()->setBounds(kit::Rect(0, 0, 0, 0));
  // The list holds pointers to member functions, so the three actions must keep the same signature
  // for it to compile.
  for (auto action : {&QKDrawingViewController::saveMenuActionLibrary, &QKDrawingViewController::saveMenuActionInstagram,
                      &QKDrawingViewController::saveMenuActionFacebook}) {
    kit::StatusOverlay::dismiss();
    ((*e).*action)();
    settle();
    EXPECT_EQ(overlayText(), "The design could not be rendered.\nNothing was exported.");
    EXPECT_EQ(kit::StatusOverlay::shared()->kind(), kit::StatusOverlayKind::Error);
  }
  // Checks each way out: no file in the library, no change to the pasteboard, no app opened.
  EXPECT_TRUE(pictures().empty());
  EXPECT_TRUE(pasteboardUntouched());
  EXPECT_TRUE(opener->opened.empty());
}

// ---- story composers

// Every failure of the table: its domain, code and message; the pasteboard as it was (except
// when only the opening failed); the overlay only when the composer is missing.
TEST_F(ExportTest, StoryShareFailures) {
  // One row of the table. The flags say which share is called and which conditions hold; each row
  // breaks a single condition, so the error it expects can only come from that one.
  struct Case {
    const char* name;
    bool instagram, video, emptyData, installed, opens, appID;
    const char* domain;
    int64_t code;
    const char* message;
    bool pasteboardWritten;
    const char* overlay;
  };
  const Case cases[] = {
      {"IG empty image", true, false, true, true, true, true, "InstagramShareError", 4001, "Invalid image data", false, ""},
      {"IG empty video", true, true, true, true, true, true, "InstagramShareError", 4001, "Invalid video data", false, ""},
      {"IG missing", true, false, false, false, true, true, "InstagramShareError", 4004, "Instagram app is not installed",
       false, "Error.\nCheck if Instagram application is installed and try again."},
      {"IG does not open", true, false, false, true, false, true, "InstagramShareError", 4003,
       "Failed to open Instagram app", true, ""},
      {"FB empty image", false, false, true, true, true, true, "FacebookShareError", 3001, "Invalid image data", false, ""},
      {"FB empty video", false, true, true, true, true, true, "FacebookShareError", 3001, "Invalid video data", false, ""},
      {"FB no app ID", false, false, false, true, true, false, "FacebookShareError", 3002,
       "Facebook App ID not configured", false, ""},
      {"FB missing", false, true, false, false, true, true, "FacebookShareError", 3004, "Facebook app is not installed",
       false, "Error.\nCheck if Facebook application is installed and try again."},
      {"FB does not open", false, false, false, true, false, true, "FacebookShareError", 3003,
       "Failed to open Facebook app", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set again for each row, because the rows in which only the opening fails have replaced the
    // sentinel.
    kit::Pasteboard::general().setItems({{{"sentinel", std::string("before")}}});
    kit::StatusOverlay::dismiss();
    opener->installed = c.installed ? std::set<std::string>{"instagram-stories", "facebook-stories"} : std::set<std::string>{};
    opener->opens = c.opens;
    kit::Bundle::main().setInfoDictionary(c.appID ? std::map<std::string, std::string>{{"FacebookAppID", "1"}}
                                                  : std::map<std::string, std::string>{});
    ShareOutcome out;
    // Three bytes are enough, and they serve the video rows as well: the shares look at whether
    // there is data, not at what it contains.
    const Bytes data = c.emptyData ? Bytes{} : Bytes{0xFF, 0xD8, 0xFF};
    // Exactly one of these four conditions holds for a row, so one share runs and the outcome
    // belongs to it.
    if (c.instagram && !c.video) e->shareInstagramImageStoryWithCompletionImageData(out.completion(), data);
    if (c.instagram && c.video) e->shareInstagramVideoStoryWithCompletionVideoData(out.completion(), data);
    if (!c.instagram && !c.video) e->shareFBImageStoryWithCompletionImageData(out.completion(), data);
    if (!c.instagram && c.video) e->shareFBVideoStoryWithCompletionVideoData(out.completion(), data);
    EXPECT_FALSE(out.called) << "the work runs on the main queue";
    settle();
    ASSERT_TRUE(out.called);
    EXPECT_FALSE(out.success);
    ASSERT_TRUE(out.error);
    EXPECT_EQ(*out.error, (kit::Error{c.domain, c.code, c.message}));
    // The item is written before the app is asked to open, so a failed opening leaves it on the
    // pasteboard; the other failures are found before that step.
    EXPECT_EQ(pasteboardUntouched(), !c.pasteboardWritten);
    EXPECT_EQ(overlayText(), c.overlay);
    // True for a non-empty text. The missing-app message has two lines to read, so it has to stay
    // for at least two seconds.
    if (*c.overlay) {
      EXPECT_GE(kit::StatusOverlay::minimumDismissTimeInterval(), 2);
    }
  }
}

// A share that goes through: exactly one item with the right keys, gone 900 s later.
TEST_F(ExportTest, StorySharesLeaveOneExpiringItem) {
  opener->installed = {"instagram-stories", "facebook-stories"};
  // The keys are compared as a whole set, so an extra key fails the test just as a missing one
  // does. The Facebook shares carry the app ID next to the data, the Instagram ones only the data.
  struct Case {
    bool instagram, video;
    std::set<std::string> keys;
  };
  const Case cases[] = {
      {true, false, {"com.instagram.sharedSticker.backgroundImage"}},
      {true, true, {"com.instagram.sharedSticker.backgroundVideo"}},
      {false, false, {"com.facebook.sharedSticker.stickerImage", "com.facebook.sharedSticker.appID"}},
      {false, true, {"com.facebook.sharedSticker.backgroundVideo", "com.facebook.sharedSticker.appID"}},
  };
  const Bytes data{0xFF, 0xD8, 0xFF, 0xE0};
  for (const auto& c : cases) {
    SCOPED_TRACE(*c.keys.begin());
    kit::Pasteboard::general().setItems({{{"sentinel", std::string("before")}}});
    // Cleared so that the list compared below holds this share's URL alone.
    opener->opened.clear();
    ShareOutcome out;
    if (c.instagram && !c.video) e->shareInstagramImageStoryWithCompletionImageData(out.completion(), data);
    if (c.instagram && c.video) e->shareInstagramVideoStoryWithCompletionVideoData(out.completion(), data);
    if (!c.instagram && !c.video) e->shareFBImageStoryWithCompletionImageData(out.completion(), data);
    if (!c.instagram && c.video) e->shareFBVideoStoryWithCompletionVideoData(out.completion(), data);
    // Kept short because the expiry is already running. With 0.1 s spent here, 899 more make 899.1
    // and the item must still be there; one further second makes 900.1 and it must be gone.
    settle(0.1);
    ASSERT_TRUE(out.called);
    EXPECT_TRUE(out.success);
    EXPECT_FALSE(out.error);
    EXPECT_EQ(opener->opened, std::vector<std::string>{c.instagram ? "instagram-stories://share" : "facebook-stories://share"});
    auto items = kit::Pasteboard::general().items();
    ASSERT_EQ(items.size(), 1u);
    std::set<std::string> keys;
    for (const auto& [k, v] : items[0]) keys.insert(k);
    EXPECT_EQ(keys, c.keys);
    for (const auto& [k, v] : items[0]) {
      // std::get throws if the value holds the other type, so this also checks that the app ID is
      // text and the media is raw bytes.
      if (k == "com.facebook.sharedSticker.appID") EXPECT_EQ(std::get<std::string>(v), "1234567890");
      else EXPECT_EQ(std::get<Bytes>(v), data);
    }
    s.backend().advance(QKDrawingViewController::kStoryPasteboardExpiry - 1);
    EXPECT_EQ(kit::Pasteboard::general().numberOfItems(), 1u);
    s.backend().advance(1);
    EXPECT_EQ(kit::Pasteboard::general().numberOfItems(), 0u);
  }
}

// The menu's buttons send the rendered image as JPEG bytes, whichever quality; the default
// completions only write console lines.
TEST_F(ExportTest, TheMenuButtonsShareJPEGAndLogTheOutcome) {
  opener->installed = {"instagram-stories", "facebook-stories"};
  // Full HD would mean PNG for the library; the bytes checked below show that a story share uses
  // JPEG all the same.
  e->switchToFullHDQuality();
  tap(e->saveMenuButtonInstagram());
  settle(0.1);
  auto items = kit::Pasteboard::general().items();
  ASSERT_EQ(items.size(), 1u);
  // Throws if the key is absent, which fails the test at the place where the item is wrong.
  const Bytes jpeg = std::get<Bytes>(items[0].at("com.instagram.sharedSticker.backgroundImage"));
  ASSERT_GT(jpeg.size(), 3u);
  // 0xFF 0xD8 is the marker every JPEG stream begins with.
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);
  auto decoded = kit::Image::decode(jpeg);
  ASSERT_TRUE(decoded);
  EXPECT_EQ((*decoded)->pixelWidth(), 1080);
  EXPECT_TRUE(s.loggedLine("Instagram image share initiated successfully"));

  e->switchToHDQuality();
  tap(e->saveMenuButtonFacebook());
  settle(0.1);
  items = kit::Pasteboard::general().items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(std::get<Bytes>(items[0].at("com.facebook.sharedSticker.stickerImage"))[1], 0xD8);
  EXPECT_TRUE(s.loggedLine("Facebook image share initiated successfully"));

  opener->installed.clear();
  e->shareFBVideoStory({1});
  // Two things are wrong in this call, no app and no data, and the log names the data: the data is
  // checked before the app is looked for. The Facebook call above has one byte, so it gets as far
  // as the missing app.
  e->shareInstagramVideoStory({});
  settle(0.1);
  EXPECT_TRUE(s.loggedLine("Facebook video share error: Facebook app is not installed"));
  EXPECT_TRUE(s.loggedLine("Instagram video share error: Invalid video data"));
}

// ---- Snapchat

TEST_F(ExportTest, SnapchatScaling) {
  // Source size in points with its scale, and the expected size in pixels.
  struct Case {
    double w, h, scale;
    int outW, outH;
  };
  // The longer side is limited to 1080 and the other follows: 3000x2000 is scaled by 1080 / 3000 =
  // 0.36 to 1080x720, and 800x3000 by the same factor to 288x1080. Smaller images are not
  // enlarged. The 600x400 image at scale 2 has 1200x800 pixels, yet it is judged by its points and
  // comes out at 600x400.
  const Case cases[] = {
      {3000, 2000, 1, 1080, 720}, {500, 800, 1, 500, 800},   {2000, 2000, 1, 1080, 1080},
      {800, 3000, 1, 288, 1080},  {1080, 1080, 1, 1080, 1080}, {600, 400, 2, 600, 400},  // points, not pixels
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + "@" + std::to_string(c.scale));
    auto ctx = kit::GraphicsContext::createImage({c.w, c.h}, false, c.scale);
    ctx->setFillColor(kit::Color(0, 1, 0, 1));
    ctx->fillRect(kit::Rect(0, 0, c.w, c.h));
    auto out = QKDrawingViewController::processImageForSnapchat(ctx->makeImage());
    ASSERT_TRUE(out);
    EXPECT_EQ(out->pixelWidth(), c.outW);
    EXPECT_EQ(out->pixelHeight(), c.outH);
    // The middle pixel shows that the picture was really drawn and not just a blank image of the
    // right size returned.
    EXPECT_EQ(out->colorAt(c.outW / 2, c.outH / 2), (kit::RGBA8{0, 255, 0, 255}));
  }
  EXPECT_FALSE(QKDrawingViewController::processImageForSnapchat(nullptr));
  // The other scaler keeps the aspect when asked.
  auto ctx = kit::GraphicsContext::createImage({400, 200}, false, 1);
  // Fitting 400x200 into 100x100 uses the smaller of the factors 0.25 and 0.5, which gives 100x50.
  // The result is the fitted size, not a padded square.
  auto fitted = QKDrawingViewController::imageWithImageScaledToSizeIsAspectRation(ctx->makeImage(), {100, 100}, true);
  ASSERT_TRUE(fitted);
  EXPECT_EQ(fitted->pixelWidth(), 100);
  EXPECT_EQ(fitted->pixelHeight(), 50);
}

TEST_F(ExportTest, SnapchatFailuresBecomeAlerts) {
  // An error as the kit might report it and the alert it has to become. The error domain alone
  // does not decide: code 4 and code 1 share a domain and get different alerts. A failure without
  // any error still gets the general one.
  struct Case {
    const char* name;
    std::optional<kit::Error> error;
    const char* title;
    const char* message;
  };
  const Case cases[] = {
      {"kit busy", kit::Error{kit::SnapAPI::kErrorDomain, 4, "busy"}, "Snapchat Connection Issue",
       "Snapchat sharing temporarily unavailable. Please try again in a few moments or restart the Snapchat app."},
      {"encryption", kit::Error{"Other", 9, "encryption failed"}, "Snapchat Connection Issue",
       "There was a connection issue with Snapchat. Please try restarting the Snapchat app and try again."},
      {"other", kit::Error{kit::SnapAPI::kErrorDomain, 1, "Snapchat is not installed"}, "Snapchat Sharing Failed",
       "Please make sure Snapchat is installed and try again."},
      {"no error", std::nullopt, "Snapchat Sharing Failed", "Please make sure Snapchat is installed and try again."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    e->snapchatMenuCompletion(false, c.error);
    settle();
    auto a = alert();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->title(), c.title);
    EXPECT_EQ(a->message(), c.message);
    ASSERT_EQ(a->actions().size(), 1u);
    EXPECT_EQ(a->actions()[0]->title(), "OK");
    // Dismissed before the next row, since alert() returns whatever is on top and would find this
    // one again.
    a->triggerActionTitled("OK");
    settle();
  }
  e->snapchatMenuCompletion(true, std::nullopt);
  settle();
  EXPECT_FALSE(alert()) << "success shows nothing";
  EXPECT_TRUE(s.loggedLine("Snapchat sharing successful"));

  // Through the stand-in kit: no Snapchat here, so the menu's share ends in that alert, and the
  // editor takes touches again.
  e->saveMenuActionSnapchat();
  s.backend().advance(1.0);
  settle();
  ASSERT_TRUE(alert());
  EXPECT_EQ(alert()->title(), "Snapchat Sharing Failed");
  EXPECT_TRUE(e->view()->isUserInteractionEnabled());
  EXPECT_TRUE(s.loggedLine("Snapchat image share result - error: Snapchat is not installed"));
  alert()->triggerActionTitled("OK");
  settle();

  ShareOutcome noImage, noVideo;
  // Each call has its own outcome, so both can be queued and settled together. Missing input is
  // reported through the completion as an error and raises no alert.
  e->shareSnapchatImageStoryWithCompletionImage(noImage.completion(), nullptr);
  e->shareSnapchatVideoStoryWithCompletionUrl(noVideo.completion(), "file:///nonexistent/clip.mp4");
  settle();
  ASSERT_TRUE(noImage.error && noVideo.error);
  EXPECT_EQ(*noImage.error, (kit::Error{"SnapchatShareError", 1001, "Invalid image"}));
  EXPECT_EQ(*noVideo.error, (kit::Error{"SnapchatShareError", 2001, "Invalid video file"}));
}

// ---- leaving

// A file system on which nothing can be removed.
class NothingRemovable : public quillmark::QKProjectStore::FileOperations {
 public:
  // Only removal is replaced; the other operations are inherited.
  kit::FileStatus removeItem(const std::string&) override { return kit::FileStatus::failure("injected failure"); }
};

TEST_F(ExportTest, DeleteAsksUnlessTheProjectIsNewAndUntouched) {
  // One way through the delete button. A null press means that no dialog is expected and the
  // deletion goes ahead at once.
  struct Case {
    const char* name;
    bool saved, changed;
    const char* press;  // in the dialog, when it asks
    bool deleted;
    // Defaults to true, so only the last row has to name it. That row and the cancelled one both
    // keep the project, but only a refused removal shows a message.
    bool removable = true;  // the file system lets the project's folder go
  };
  const Case cases[] = {
      {"new, untouched", false, false, nullptr, true},
      {"new, changed, confirmed", false, true, "Delete Drawing", true},
      {"saved, confirmed", true, false, "Delete Drawing", true},
      {"saved, cancelled", true, false, "Cancel", false},
      {"saved, confirmed, the folder stays", true, false, "Delete Drawing", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kit::StatusOverlay::dismiss();
    // A fresh session for each row, so its opener starts without reports and its projects are not
    // mixed with the fixture's.
    EditorSession session;
    auto ed = session.open();
    session.backend().advance(3);
    if (c.saved) {
      // Marks the project as changed before saving it. Opening it again by its ID then gives an
      // editor on an existing project, not a new one.
      ed->setDidUserMakeChanges(true);
      ASSERT_TRUE(ed->saveCurrentDrawing());
      ed = session.open(ed->drawingID());
      session.backend().advance(3);
    }
    // Set after any reopening, so the row decides the final value. The saved rows have no changes
    // and are still asked about: being saved is reason enough.
    ed->setDidUserMakeChanges(c.changed);
    // Taken before the deletion, as it is needed afterwards to see whether the folder is gone.
    const std::string folder = session.projectFolder(ed->drawingID());
    // Through the export menu's delete button, at the right of its bar.
    kit::PhotoLibrary::setAuthorizationStatus(PhotoAuthorizationStatus::Authorized);
    EXPECT_TRUE(ed->saveMenuButtonDelete()->isHidden()) << "only with the menu";
    ed->showSaveMenu(ed);
    session.backend().advance(0.3);
    auto button = ed->saveMenuButtonDelete();
    ASSERT_FALSE(button->isHidden());
    EXPECT_TRUE(button->isDescendantOfView(ed->textBlackOverview().get()));
    // A touch at the button's place in the window, unlike tap(), so it passes through hit testing.
    // A view lying over the button, or a button outside its bar, would make the deletion fail to
    // start.
    session.backend().tap(button->convertRectToView(button->bounds(), nullptr).center());
    EXPECT_TRUE(session.loggedLine("Delete"));
    // Already cleared by the press itself, before any answer in the dialog, so this holds for a
    // cancelled deletion too.
    EXPECT_FALSE(kit::UserDefaults::standard().boolForKey("isStartedEditing"));
    if (c.press) {
      auto dialog = ed->activeDialog();
      ASSERT_TRUE(dialog);
      EXPECT_EQ(dialog->title(), "Deleting Drawing");
      EXPECT_EQ(dialog->subtitle(), "Are you sure?");
      EXPECT_EQ(dialog->style(), kit::AlertDialogStyle::Warning);
      EXPECT_FALSE(dialog->showCircularIcon());
      EXPECT_EQ(dialog->buttonTitles(), (std::vector<std::string>{"Delete Drawing", "Cancel"}));
      EXPECT_TRUE(session.opener->reports.empty()) << "nothing before the answer";
      // Put in place only now, so that creating, saving and opening the project above used the
      // ordinary file operations.
      if (!c.removable) quillmark::QKProjectStore::setDefaultFileOperations(std::make_shared<NothingRemovable>());
      ASSERT_TRUE(dialog->pressButton(c.press));
      // Back to the default at once. The removal has to be tried during pressButton itself for the
      // failing operations to take effect.
      quillmark::QKProjectStore::setDefaultFileOperations(nullptr);
    }
    // A project that stays keeps the editor on it and says why.
    EXPECT_EQ(kit::StatusOverlay::isVisible() && kit::StatusOverlay::shared()->status() == "The project could not be deleted",
              !c.removable);
    // The flag changes about two seconds after the deletion: not yet at 1.9 s, but at 2.1 s. Rows
    // that keep the project wait just as long, so a late report would be noticed.
    session.backend().advance(1.9);
    EXPECT_FALSE(ed->isClearingCash());
    session.backend().advance(0.2);
    if (c.deleted) {
      ASSERT_EQ(session.opener->reports.size(), 1u);
      EXPECT_EQ(session.opener->reports[0].what, "delete");
      EXPECT_FALSE(fs::exists(folder));
      EXPECT_TRUE(ed->isClearingCash());
    } else {
      EXPECT_TRUE(session.opener->reports.empty());
      EXPECT_TRUE(fs::exists(folder));
    }
  }
}

// ---- mail and the share sheet

TEST_F(ExportTest, MailAndTheShareSheet) {
  std::vector<std::vector<std::string>> launched;
  std::function<void(int)> mailDone;
  // Captured by reference below, so setting it later makes a mail program appear without
  // installing the hooks again.
  bool mailProgram = false;
  // Replaces the desktop side of the mail composer for the whole process: the first function
  // launches a program, the second looks up the handler for a scheme. Both refer to local
  // variables of this test, so they must be removed again before it ends.
  kit::MailComposeViewController::setDesktop(
      [&](const std::vector<std::string>& argv, std::function<void(int)> done) {
        launched.push_back(argv);
        // Kept and not called, so the program seems to run until the test decides how it ends.
        mailDone = std::move(done);
      },
      [&](const std::string& scheme) { return scheme == "mailto" && mailProgram ? "mail.desktop" : ""; });
  auto image = e->imagForBubbleShare();

  // No mail program: the user is told, nothing is presented.
  e->shareDrawingWithMail(image);
  settle();
  EXPECT_EQ(overlayText(), "Cannot send mail.\nNo mail program is set up.");
  EXPECT_FALSE(e->presentedViewController());

  // With one: the composer hands "Drawing.png" over and is dismissed, whatever the result.
  mailProgram = true;
  e->shareDrawingWithMail(image);
  settle();
  auto composer = std::dynamic_pointer_cast<kit::MailComposeViewController>(e->presentedViewController());
  ASSERT_TRUE(composer);
  ASSERT_EQ(composer->attachments().size(), 1u);
  EXPECT_EQ(composer->attachments()[0].fileName, "Drawing.png");
  EXPECT_EQ(composer->attachments()[0].mimeType, "image/png");
  ASSERT_EQ(launched.size(), 1u);
  // A non-zero exit status: the mail program failed. The composer still has to go away and its
  // temporary files with it.
  mailDone(1);
  settle();
  EXPECT_FALSE(e->presentedViewController());
  EXPECT_TRUE(kit::TemporaryFiles::pending().empty()) << "a failed hand-off leaves no files";
  // Empty functions take the hooks out while the variables they refer to still exist.
  kit::MailComposeViewController::setDesktop({}, {});

  // The share sheet: "Image Exported" only for a completed action.
  kit::StatusOverlay::dismiss();
  e->shareDrawingWithActivityView(image);
  settle();
  auto sheet = std::dynamic_pointer_cast<kit::ActivityViewController>(e->presentedViewController());
  ASSERT_TRUE(sheet);
  sheet->cancel();
  settle();
  EXPECT_FALSE(kit::StatusOverlay::isVisible());
  e->shareDrawingWithActivityView(image);
  settle();
  // Each share presents a new sheet; the pointer from before still names the cancelled one, so it
  // has to be fetched again.
  sheet = std::dynamic_pointer_cast<kit::ActivityViewController>(e->presentedViewController());
  ASSERT_TRUE(sheet);
  sheet->performActivity(kit::ActivityViewController::kActivityTypeCopyToPasteboard);
  settle();
  EXPECT_EQ(overlayText(), "Image Exported");
  // The overlay only claims an export; the image on the pasteboard shows that the action really
  // ran, at full size.
  ASSERT_TRUE(kit::Pasteboard::general().image());
  EXPECT_EQ(kit::Pasteboard::general().image()->pixelWidth(), 1080);
}

TEST_F(ExportTest, SuccessAnimationAndInfoOverlay) {
  // The animation is read from the source tree, so the bundle has to be told where to look before
  // showLottieSuccess asks for it. TearDown resets the bundle.
  kit::Bundle::main().setSearchPaths({QM_SOURCE_DIR "/Quillmark/resources/animations"});
  e->showLottieSuccess();
  // The animation's view is the last subview added, so it lies on top of the editor.
  auto host = std::dynamic_pointer_cast<quillmark::LottieReusableAnimationView>(e->view()->subviews().back());
  ASSERT_TRUE(host);
  const double W = e->view()->frame().width();
  // A square a third of the view's width on each side, for example 125 points on a 375-point
  // screen.
  EXPECT_EQ(host->bounds().size, (kit::Size{W / 3, W / 3}));
  EXPECT_EQ(host->center(), e->projectScrollView()->center());
  // It lies over the canvas, so it must let touches through while it plays.
  EXPECT_FALSE(host->isUserInteractionEnabled());
  EXPECT_EQ(host->animationName(), std::optional<std::string>("LoadingSuccess"));
  s.backend().advance(2.5);
  EXPECT_FALSE(host->superview()) << "gone by itself";

  e->showInfoHUD("Hello");
  // Holding this reference keeps the view alive after it is removed, so its superview can still be
  // asked for below.
  auto hud = e->view()->subviews().back();
  // It covers the entire editor, which is why its removal after at most 5.5 s matters.
  EXPECT_EQ(hud->frame(), e->view()->bounds());
  s.backend().advance(5.5);
  EXPECT_FALSE(hud->superview()) << "it does not stay over the editor";
}

}  // namespace
