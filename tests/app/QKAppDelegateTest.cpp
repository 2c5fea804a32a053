/*
 * Runs the application delegate on a headless backend and checks how counters kept in the user
 * defaults decide when a launch or a return to the foreground leads to a review request or a
 * cross-promotion prompt. A test puts a screen in front with show(), stores the counters, runs the
 * routines and moves a virtual clock, so delayed effects can be looked at just before and just
 * after they fall due. The screens count the calls they get, while the review prompt, the URL
 * opener and the log are recorders. Those are shared by the process, so TearDown has to put the
 * old ones back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Quillmark/app/AppSettingsViewController.h"
#include "Quillmark/app/QKAppDelegate.h"
#include "Quillmark/app/QKDrawingsViewController.h"
#include "Quillmark/editor/QKDrawingViewController.h"
#include "Quillmark/resources/Storyboards.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/components/AlertDialog.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/ColorCoding.h"
#include "kit/services/ReviewPrompt.h"
#include "kit/services/URLOpener.h"
#include "kit/ui/Application.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Storyboard.h"
#include "kit/ui/Window.h"

namespace {

using quillmark::QKAppDelegate;

// The screens, counting the messages the delegate sends them.
struct Gallery : quillmark::QKDrawingsViewController {
  // A review request is counted and then passed on to the real screen, so it still reaches
  // prompt_; an animation restart is counted and goes no further.
  int reviews = 0, animations = 0;
  void displayReviewControllerX() override {
    ++reviews;
    QKDrawingsViewController::displayReviewControllerX();
  }
  void setupBGAnimation() override { ++animations; }
};
struct Editor : quillmark::QKDrawingViewController {
  int reviews = 0, animations = 0;
  void displayReviewControllerX() override {
    ++reviews;
    QKDrawingViewController::displayReviewControllerX();
  }
  void setupBGAnimation() override { ++animations; }
};
struct Settings : quillmark::AppSettingsViewController {
  int animations = 0;
  void setupBGAnimation() override { ++animations; }
};

// EditorModal presents the editor over the gallery where Editor pushes it, RootNotNavigation makes
// the gallery itself the window's root, and NoWindow gives the delegate no window: different ways
// for its search to find a screen, or none.
enum class Visible { Gallery, Editor, EditorModal, Settings, OtherScreen, NoWindow, RootNotNavigation };

// SetUp replaces the shared services with recorders and TearDown puts the old ones back. Both can
// be called again within a test, which the table tests use to give each row a fresh application
// and empty defaults.
class QKAppDelegateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The counter sets apart the folders of repeated SetUp calls in one process, the process id
    // those of processes running side by side.
    home_ = std::filesystem::temp_directory_path() /
            ("qk-delegate-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    std::filesystem::remove_all(home_);
    kit::Paths::setHome(home_.string());
    kit::UserDefaults::resetStandard();
    // The new backend brings a fresh application, so the URL opener and the delegate are installed
    // after it.
    backend_ = std::make_unique<kit::HeadlessBackend>();  // virtual clock, fresh application
    kit::Storyboard::resetRegistry();
    quillmark::Storyboards::registerAll();
    prompt_ = std::make_shared<kit::RecordingReviewPrompt>();
    previousPrompt_ = kit::ReviewPrompt::setShared(prompt_);
    opener_ = std::make_shared<kit::RecordingURLOpener>();
    previousOpener_ = kit::URLOpener::setShared(opener_);
    kit::URLOpener::installInApplication();
    previousLog_ = kit::setLogSink([this](const std::string& line) { logLines_.push_back(line); });
    delegate_ = std::make_shared<QKAppDelegate>();
    kit::Application::shared().setDelegate(delegate_);
  }

  void TearDown() override {
    // Dialogs go first, while the window they lie in still exists, and the delegate is released
    // before the backend it works with.
    for (auto& d : kit::AlertDialog::visibleDialogs()) d->hide();
    kit::setLogSink(previousLog_);
    kit::ReviewPrompt::setShared(previousPrompt_);
    kit::URLOpener::setShared(previousOpener_);
    delegate_.reset();
    backend_.reset();
    kit::UserDefaults::resetStandard();
    std::filesystem::remove_all(home_);
  }

  // Puts the window in front with the given screen visible.
  void show(Visible visible) {
    gallery_ = std::make_shared<Gallery>();
    editor_ = std::make_shared<Editor>();
    settings_ = std::make_shared<Settings>();
    // Returns before setWindow, so the delegate has no window at all to look in.
    if (visible == Visible::NoWindow) return;
    auto window = backend_->window();
    if (visible == Visible::RootNotNavigation) {
      window->setRootViewController(gallery_);
    } else {
      auto nav = kit::NavigationController::create(gallery_);
      window->setRootViewController(nav);
      if (visible == Visible::Editor) nav->pushViewController(editor_, false);
      if (visible == Visible::Settings) nav->pushViewController(settings_, false);
      if (visible == Visible::OtherScreen) nav->pushViewController(std::make_shared<kit::ViewController>(), false);
      if (visible == Visible::EditorModal) gallery_->presentViewController(editor_, false);
    }
    delegate_->setWindow(window);
    backend_->step(1);  // transitions settle
    // The screens start their own animations when their views load; only the delegate's count.
    gallery_->animations = 0;
    settings_->animations = 0;
  }

  kit::UserDefaults& defaults() { return kit::UserDefaults::standard(); }
  void advance(double s) { backend_->advance(s); }

  static inline int counter_ = 0;
  std::filesystem::path home_;
  std::unique_ptr<kit::HeadlessBackend> backend_;
  std::shared_ptr<QKAppDelegate> delegate_;
  std::shared_ptr<Gallery> gallery_;
  std::shared_ptr<Editor> editor_;
  std::shared_ptr<Settings> settings_;
  std::shared_ptr<kit::RecordingReviewPrompt> prompt_;
  std::shared_ptr<kit::RecordingURLOpener> opener_;
  kit::Ref<kit::ReviewPrompt> previousPrompt_;
  kit::Ref<kit::URLOpener> previousOpener_;
  kit::LogSink previousLog_;
  std::vector<std::string> logLines_;
};

TEST_F(QKAppDelegateTest, FirstLaunchWritesDefaultsAndShowsNoPrompt) {
  show(Visible::Gallery);
  // Planted here so that the check for its absence proves the launch removed it.
  defaults().setInteger("BrushTagValue", 3);
  EXPECT_TRUE(delegate_->applicationDidFinishLaunchingWithOptions(kit::Application::shared(), {}));
  // Five virtual seconds outlast both the prompt's 1 second delay and the counter reset at 2.1
  // seconds, so "no prompt" does not just mean "not yet".
  advance(5);

  // What a restart reads back from the file.
  kit::UserDefaults::resetStandard();
  auto& d = defaults();
  EXPECT_TRUE(d.boolForKey("HasLaunchedOnce"));
  // A missing key could read as false as well, so its presence is checked first.
  ASSERT_TRUE(d.hasKey("openSimpleScreen"));
  EXPECT_FALSE(d.boolForKey("openSimpleScreen"));
  auto color = kit::ColorCoding::colorFromArchivedData(d.dataForKey("projectBackgroundColor"));
  ASSERT_TRUE(color.has_value());
  EXPECT_EQ(*color, kit::Color::darkGray());
  EXPECT_TRUE(color->grey);
  EXPECT_EQ(d.integerForKey("rateValueCounter"), 1);
  EXPECT_EQ(d.integerForKey("moreAppsValue"), 1);
  EXPECT_FALSE(d.hasKey("BrushTagValue"));
  EXPECT_EQ(prompt_->requests, 0);
  EXPECT_EQ(gallery_->reviews, 0);
  EXPECT_TRUE(kit::AlertDialog::visibleDialogs().empty());
  EXPECT_EQ(logLines_, std::vector<std::string>{"1"});

  // A later launch keeps a colour the user chose and writes no brush tag that was 0.
  d.setData("projectBackgroundColor", kit::ColorCoding::archivedData(kit::Color::red()));
  d.setInteger("BrushTagValue", 0);
  d.removeObjectForKey("BrushTagValue");
  delegate_->runLaunchRoutine();
  EXPECT_EQ(kit::ColorCoding::colorFromArchivedData(d.dataForKey("projectBackgroundColor")), kit::Color::red());
  EXPECT_FALSE(d.hasKey("BrushTagValue"));
  EXPECT_EQ(d.integerForKey("rateValueCounter"), 2);
}

// One row: the stored counters, the screen in front, the routines run (L = launch,
// F = return to the foreground, 3 s apart), and what follows.
TEST_F(QKAppDelegateTest, CounterCycles) {
  struct Row {
    const char* what;
    int64_t rate, more;
    bool block;
    Visible visible;
    std::string routines;
    int64_t rateRightAfter;  // just after the last routine
    int64_t rateAfter;       // 3 s later
    int64_t moreAfter;
    int reviewsGallery, reviewsEditor;
    bool prompt;
    int animGallery, animEditor, animSettings;  // after the last routine
  };
  // A launch adds 1 and then looks: 4 becomes 5 and the review follows. A return adds 1 below 5
  // and from 5 on asks for the review instead: from 3, FFF gives 4, then 5, then a review with the
  // counter still at 5 until its reset. Without a gallery or editor to ask, a return leaves 5 or 7
  // as it is, while a launch goes on adding, 7 to 8.
  const Row rows[] = {
      {"5th launch, gallery: review, counter reset", 4, 0, false, Visible::Gallery, "L", 5, 0, 1, 1, 0, false, 0, 0, 0},
      {"5th launch, editor in the stack", 4, 0, false, Visible::Editor, "L", 5, 0, 1, 0, 1, false, 0, 0, 0},
      {"editor presented over the gallery", 4, 0, false, Visible::EditorModal, "L", 5, 0, 1, 0, 1, false, 0, 0, 0},
      {"launch with settings visible keeps counting", 7, 0, false, Visible::Settings, "L", 8, 8, 1, 0, 0, false, 0, 0, 0},
      {"launch without a window", 7, 0, false, Visible::NoWindow, "L", 8, 8, 1, 0, 0, false, 0, 0, 0},
      {"root is not a navigation controller", 7, 0, false, Visible::RootNotNavigation, "L", 8, 8, 1, 0, 0, false, 0, 0, 0},
      {"foreground at 3 counts to 4, no review", 3, 0, false, Visible::Gallery, "F", 4, 4, 1, 0, 0, false, 1, 0, 0},
      {"from 3, the third foreground reviews", 3, 0, false, Visible::Gallery, "FFF", 5, 0, 3, 1, 0, false, 3, 0, 0},
      {"foreground, settings visible, counter stays", 7, 0, false, Visible::Settings, "F", 7, 7, 1, 0, 0, false, 0, 0, 1},
      {"foreground, other screen, counter stays", 5, 0, false, Visible::OtherScreen, "F", 5, 5, 1, 0, 0, false, 0, 0, 0},
      {"foreground, editor visible", 5, 0, false, Visible::Editor, "F", 5, 0, 1, 0, 1, false, 0, 1, 0},
      {"foreground, editor presented", 5, 0, false, Visible::EditorModal, "F", 5, 0, 1, 0, 1, false, 0, 1, 0},
      {"cross-promotion counts up to 12", 0, 11, false, Visible::Gallery, "L", 1, 1, 12, 0, 0, false, 0, 0, 0},
      {"cross-promotion at 12 shows the prompt", 0, 12, false, Visible::Gallery, "L", 1, 1, 0, 0, 0, true, 0, 0, 0},
      {"blocked prompt: counter stays 12", 0, 12, true, Visible::Gallery, "LFF", 3, 3, 12, 0, 0, false, 2, 0, 0},
      {"13th routine from 0 prompts", 0, 0, false, Visible::OtherScreen, "LFFFFFFFFFFFF", 5, 5, 0, 0, 0, true, 0, 0, 0},
      {"12 routines from 0 do not", 0, 0, false, Visible::OtherScreen, "LFFFFFFFFFFF", 5, 5, 12, 0, 0, false, 0, 0, 0},
  };
  // The other counter, moreAppsValue, grows by 1 per routine up to 12, and a routine that finds 12
  // prompts and stores 0. So from 0 twelve routines end at 12 and the thirteenth prompts; a
  // blocked prompt leaves it at 12.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // The first row undoes the SetUp that the framework ran, and the framework's own TearDown
    // undoes the last row's SetUp, so the calls stay paired.
    TearDown();
    SetUp();
    show(r.visible);
    auto& d = defaults();
    // Marks the run as a later one, so a launch routine is not taken for the first launch.
    d.setBool("HasLaunchedOnce", true);
    d.setInteger("rateValueCounter", r.rate);
    d.setInteger("moreAppsValue", r.more);
    d.setBool("BlockShowMoreApps", r.block);
    for (size_t i = 0; i < r.routines.size(); ++i) {
      // The wait comes between routines and not after the last, so the delayed effects of earlier
      // ones are done while those of the last can still be caught before and after.
      if (i > 0) advance(3);
      if (r.routines[i] == 'L') {
        delegate_->runLaunchRoutine();
      } else {
        delegate_->runForegroundRoutine();
      }
    }
    EXPECT_EQ(d.integerForKey("rateValueCounter"), r.rateRightAfter);
    // The settings screen's animation restarts at once; the gallery's and the editor's 0.1 s later.
    const bool lastIsForeground = r.routines.back() == 'F';
    EXPECT_EQ(settings_->animations, r.animSettings);
    // A last return's restart is still pending here: in the FFF row, 2 of the 3 expected have run.
    EXPECT_EQ(gallery_->animations, r.animGallery - (lastIsForeground && r.visible == Visible::Gallery ? 1 : 0));
    const bool editorVisible = r.visible == Visible::Editor || r.visible == Visible::EditorModal;
    EXPECT_EQ(editor_->animations, r.animEditor - (lastIsForeground && editorVisible ? 1 : 0));
    if (lastIsForeground) {
      // The look-ups keep the visible screen and only that one.
      EXPECT_EQ(delegate_->vcs().get(),
                r.visible == Visible::Gallery ? static_cast<quillmark::QKDrawingsViewController*>(gallery_.get()) : nullptr);
      EXPECT_EQ(delegate_->vc().get(),
                editorVisible ? static_cast<quillmark::QKDrawingViewController*>(editor_.get()) : nullptr);
      EXPECT_EQ(delegate_->vcSettings().get(),
                r.visible == Visible::Settings ? static_cast<quillmark::AppSettingsViewController*>(settings_.get())
                                               : nullptr);
    }
    // A requested review resets the counter 2.1 s after the routine, not before.
    advance(2.05);
    EXPECT_EQ(d.integerForKey("rateValueCounter"), r.rateRightAfter);
    advance(0.1);
    EXPECT_EQ(d.integerForKey("rateValueCounter"), r.rateAfter);
    advance(1);
    EXPECT_EQ(d.integerForKey("moreAppsValue"), r.moreAfter);
    EXPECT_EQ(gallery_->reviews, r.reviewsGallery);
    EXPECT_EQ(editor_->reviews, r.reviewsEditor);
    EXPECT_EQ(prompt_->requests, r.reviewsGallery + r.reviewsEditor);
    EXPECT_EQ(gallery_->animations, r.animGallery);
    EXPECT_EQ(editor_->animations, r.animEditor);
    EXPECT_EQ(settings_->animations, r.animSettings);
    auto dialogs = kit::AlertDialog::visibleDialogs();
    EXPECT_EQ(!dialogs.empty(), r.prompt);
    EXPECT_EQ(d.hasKey("ShowMoreApps"), false);
    // Everything was written through.
    kit::UserDefaults::resetStandard();
    EXPECT_EQ(defaults().integerForKey("moreAppsValue"), r.moreAfter);
  }
}

TEST_F(QKAppDelegateTest, CrossPromotionPromptAnswers) {
  struct Row {
    const char* button;
    bool opensPage;
    bool answered;  // "ShowMoreApps" YES and the counter at 11
  };
  const Row rows[] = {
      {"Check it Out", true, true},
      {"No,Thanks", false, true},
      {"Cancel", false, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.button);
    TearDown();
    SetUp();
    show(Visible::Gallery);
    auto& d = defaults();
    d.setBool("HasLaunchedOnce", true);
    // At 12 the next routine brings up the prompt. That routine sets the counter to 0 itself,
    // before the dialog is on screen and whatever the answer will be.
    d.setInteger("moreAppsValue", 12);
    delegate_->runForegroundRoutine();
    EXPECT_EQ(d.integerForKey("moreAppsValue"), 0);
    advance(0.95);
    EXPECT_TRUE(kit::AlertDialog::visibleDialogs().empty()) << "the prompt waits one second";
    // Now 1.05 seconds after the routine, so the two looks at the dialogs lie either side of the
    // delay.
    advance(0.1);
    auto dialogs = kit::AlertDialog::visibleDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    auto dialog = dialogs[0];
    EXPECT_EQ(dialog->style(), kit::AlertDialogStyle::Info);
    EXPECT_EQ(dialog->title(), "Like this app?");
    EXPECT_EQ(dialog->subtitle(), "Check out some of our other cool apps and return to create.");
    EXPECT_EQ(dialog->buttonTitles(), (std::vector<std::string>{"Check it Out", "No,Thanks", "Cancel"}));
    EXPECT_EQ(dialog->iconTintColor(), kit::Color::whiteColor());
    EXPECT_EQ(dialog->superview(), delegate_->window());
    advance(30);
    ASSERT_EQ(kit::AlertDialog::visibleDialogs().size(), 1u) << "stays until answered";

    ASSERT_TRUE(dialog->pressButton(r.button));
    EXPECT_TRUE(kit::AlertDialog::visibleDialogs().empty());
    EXPECT_FALSE(d.hasKey("ShowMoreApps")) << "answers are written from the main queue";
    // A very short advance is enough to run the queued answer without letting longer delays come
    // due.
    advance(0.01);
    EXPECT_EQ(d.boolForKey("ShowMoreApps"), r.answered);
    // "Check it Out" and "No,Thanks" store 11, one short of the 12 that prompts; "Cancel" leaves
    // the 0 the routine wrote.
    EXPECT_EQ(d.integerForKey("moreAppsValue"), r.answered ? 11 : 0);
    EXPECT_EQ(opener_->opened, r.opensPage ? std::vector<std::string>{QKAppDelegate::kDeveloperPageAddress}
                                           : std::vector<std::string>{});
    kit::UserDefaults::resetStandard();
    EXPECT_EQ(defaults().integerForKey("moreAppsValue"), r.answered ? 11 : 0);
  }
}

// Does without show(): the launch itself builds the window, so the gallery in front is the
// storyboard's and not the counting one, and is recognised by its type.
TEST_F(QKAppDelegateTest, HandlesNoURLsAndLaunchesFromTheMainStoryboard) {
  // The application builds the window from the main storyboard: the gallery in front.
  EXPECT_TRUE(backend_->launch(delegate_, quillmark::Storyboards::kMain));
  auto window = delegate_->window();
  ASSERT_TRUE(window);
  auto nav = std::dynamic_pointer_cast<kit::NavigationController>(window->rootViewController());
  ASSERT_TRUE(nav);
  EXPECT_TRUE(std::dynamic_pointer_cast<quillmark::QKDrawingsViewController>(nav->visibleViewController()));
  EXPECT_EQ(QKAppDelegate::shared(), delegate_);
  EXPECT_EQ(defaults().integerForKey("rateValueCounter"), 1);

  // Taken after the launch, so the checks below measure just what the addresses and the return
  // add.
  auto before = defaults().integerForKey("moreAppsValue");
  EXPECT_FALSE(delegate_->applicationOpenURLOptions(kit::Application::shared(), "https://example.org", {}));
  EXPECT_FALSE(delegate_->applicationOpenURLOptions(kit::Application::shared(), "quillmark://open", {}));
  // A refused address must not run a routine, which would have added 1 here.
  EXPECT_EQ(defaults().integerForKey("moreAppsValue"), before);
  EXPECT_TRUE(opener_->opened.empty());

  // Returning to the foreground runs the foreground routine.
  backend_->enterBackground();
  backend_->enterForeground();
  // A single return counts once, from 1 to 2; a routine run both on the way out and on the way
  // back would give 3.
  EXPECT_EQ(defaults().integerForKey("rateValueCounter"), 2);
  EXPECT_EQ(defaults().integerForKey("moreAppsValue"), before + 1);
}

}  // namespace
