/*
 * Drives the settings screen through a headless window, from the gallery's settings button to the
 * effect of each row. The fixture swaps the shared review prompt and URL opener for recorders, so
 * a tap is judged by what they recorded. openSettings() sets nav_ and gallery_ and must run before
 * anything reads them; pressRow() then taps a row by its title and waits for background work to
 * report. Mail goes through a replaceable desktop hook, which one test fills in to see the command
 * that would be launched.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Quillmark/app/AppConfig.h"
#include "Quillmark/app/AppSettingsViewController.h"
#include "Quillmark/app/HeaderAnimationView.h"
#include "Quillmark/app/QKDrawingsViewController.h"
#include "Quillmark/app/TapActionCell.h"
#include "Quillmark/resources/Storyboards.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/services/ReviewPrompt.h"
#include "kit/services/URLOpener.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Button.h"
#include "kit/foundation/Device.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Storyboard.h"

namespace {

using quillmark::AppConfig;
using quillmark::AppSettingsViewController;
using quillmark::QKDrawingsViewController;
using quillmark::Storyboards;

// Home folder, user defaults, storyboard registry, review prompt and URL opener are process-wide,
// so SetUp gives each test its own and TearDown clears them or puts the earlier ones back.
class SettingsScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's folder; the
    // removal below clears what an earlier process with the same id may have left.
    home_ = std::filesystem::temp_directory_path() / ("qk-settings-" + std::to_string(::getpid()));
    std::filesystem::remove_all(home_);
    kit::Paths::setHome(home_.string());
    kit::UserDefaults::resetStandard();
    backend_ = std::make_unique<kit::HeadlessBackend>();
    kit::Storyboard::resetRegistry();
    // Fills the registry in which openSettings() looks up the main storyboard.
    Storyboards::registerAll();
    prompt_ = std::make_shared<kit::RecordingReviewPrompt>();
    // setShared() hands back the object it replaces, which is kept so that TearDown can restore
    // it.
    previousPrompt_ = kit::ReviewPrompt::setShared(prompt_);
    opener_ = std::make_shared<kit::RecordingURLOpener>();
    previousOpener_ = kit::URLOpener::setShared(opener_);
    // Has to be repeated whenever the backend is rebuilt, as TheWheelScrollsTheRows does.
    kit::URLOpener::installInApplication();
  }
  void TearDown() override {
    // The backend goes first, so that whatever its destruction triggers still meets this test's
    // services and home folder.
    backend_.reset();
    kit::ReviewPrompt::setShared(previousPrompt_);
    kit::URLOpener::setShared(previousOpener_);
    kit::Storyboard::resetRegistry();
    kit::UserDefaults::resetStandard();
    std::filesystem::remove_all(home_);
  }

  // The main storyboard in the window, then the gallery's settings button (on its carousel)
  // pressed.
  kit::Ref<AppSettingsViewController> openSettings() {
    nav_ = kit::cast<kit::NavigationController>(kit::Storyboard::named(Storyboards::kMain)->instantiateInitialViewController());
    backend_->setRootViewController(nav_);
    // Gives the gallery time to appear before its carousel is asked for the button.
    backend_->step(0.5);
    gallery_ = kit::cast<QKDrawingsViewController>(nav_->topViewController());
    // A null result means the gallery or its settings button did not come up; callers assert on it
    // before going on.
    if (!gallery_ || !gallery_->carousel()->settingsButton()) return nullptr;
    tapView(gallery_->carousel()->settingsButton());
    backend_->step(1);
    return kit::cast<AppSettingsViewController>(nav_->topViewController());
  }
  // Taps the window at the middle of the view instead of calling its handler, so the touch takes
  // the route a user's would. Converting to a null view gives window coordinates.
  void tapView(const kit::Ref<kit::View>& v) {
    backend_->tap(v->convertRectToView(v->bounds(), nullptr).center());
  }
  // Presses the row with that title in the window; false when there is none.
  bool pressRow(const AppSettingsViewController& settings, const std::string& title) {
    auto table = settings.tableView();
    for (int64_t s = 0; s < table->numberOfSections(); ++s)
      for (int64_t r = 0; r < table->numberOfRowsInSection(s); ++r) {
        const auto ip = kit::IndexPath::forRow(r, s);
        auto cell = table->cellForRowAtIndexPath(ip);
        // Rows for which the table has no cell are skipped, so a title is found only among rows
        // that have one. The first match in section and row order wins.
        if (!cell || cell->textLabel()->text() != title) continue;
        backend_->tap(table->convertRectToView(table->rectForRowAtIndexPath(ip), nullptr).center());
        // Delivers the tap and runs the row's action, which may start background work.
        backend_->step(1);
        // What the row asked the desktop (on the background queue) answers on the main run loop.
        kit::DispatchQueue::global().waitIdle();
        // Runs the answers that the background work posted to the main loop; without this step the
        // caller would check too early.
        backend_->step(1);
        // True says that the row was found and tapped, not that it did anything: the version row
        // also returns true.
        return true;
      }
    return false;
  }

  // Scratch folder for this process, deleted with its contents in TearDown.
  std::filesystem::path home_;
  std::unique_ptr<kit::HeadlessBackend> backend_;
  std::shared_ptr<kit::RecordingReviewPrompt> prompt_;
  // The prompt that was shared before the test, put back in TearDown.
  kit::Ref<kit::ReviewPrompt> previousPrompt_;
  std::shared_ptr<kit::RecordingURLOpener> opener_;
  kit::Ref<kit::URLOpener> previousOpener_;
  // Null until openSettings() has run. A test that builds its own navigation controller must not
  // read it.
  kit::Ref<kit::NavigationController> nav_;
  // Set by openSettings(), and null if the top controller was not the gallery.
  kit::Ref<QKDrawingsViewController> gallery_;
};

// The back button, or Escape as the desktop's way to press it.
TEST_F(SettingsScreenTest, BackReturnsToTheGalleryWithoutTheBar) {
  for (bool byEscape : {false, true}) {
    SCOPED_TRACE(byEscape ? "Escape" : "the back button");
    // Instantiates the storyboard again on each pass, so the Escape pass does not depend on the
    // state the back button left.
    auto settings = openSettings();
    ASSERT_TRUE(settings);
    EXPECT_FALSE(nav_->isNavigationBarHidden());
    auto back = nav_->navigationBar()->backButton();
    ASSERT_TRUE(back);
    if (byEscape) backend_->pressKey(kit::KeyCode::Escape);
    else tapView(back);
    backend_->step(1);
    EXPECT_EQ(nav_->topViewController(), gallery_);
    EXPECT_TRUE(nav_->isNavigationBarHidden());
    EXPECT_TRUE(nav_->navigationBar()->isHidden());
    // With the bar hidden, the gallery must cover the whole window and not leave a gap where the
    // bar was.
    EXPECT_EQ(gallery_->view()->convertRectToView(gallery_->view()->bounds(), nullptr), backend_->window()->bounds());
    // Another Escape on the gallery leaves it where it is.
    backend_->pressKey(kit::KeyCode::Escape);
    backend_->step(1);
    EXPECT_EQ(nav_->topViewController(), gallery_);
  }
}

TEST_F(SettingsScreenTest, ThreeSectionsOfRowsUnderTheAnimatedBand) {
  auto settings = openSettings();
  ASSERT_TRUE(settings);
  const auto& sections = settings->tableContents();
  ASSERT_EQ(sections.size(), 3u);
  struct Expected {
    std::optional<std::string> title, footer;
    std::vector<std::string> rows;
    std::vector<std::optional<std::string>> icons;
  };
  // An empty title is not the same as an absent one: the first two sections have the title "" and
  // no footer at all. An absent icon in a row is written as nullopt.
  const Expected expected[] = {
      {"", std::nullopt, {"Rate App", "Send Feedback"}, {"settingsrowicon5", "settingsrowicon3"}},
      {"", std::nullopt, {"More Apps", "Report a Problem"}, {std::nullopt, std::nullopt}},
      {"ABOUT", AppConfig::kLegalNotice, {"Credits", "Quillmark v3.5"}, {std::nullopt, std::nullopt}},
  };
  auto table = settings->tableView();
  for (size_t s = 0; s < 3; ++s) {
    SCOPED_TRACE(s);
    EXPECT_EQ(sections[s]->title(), expected[s].title);
    EXPECT_EQ(sections[s]->footer(), expected[s].footer);
    auto rows = sections[s]->rows();
    ASSERT_EQ(rows.size(), 2u);
    for (size_t r = 0; r < 2; ++r) {
      EXPECT_EQ(rows[r]->title(), expected[s].rows[r]);
      auto icon = rows[r]->icon();
      // A row without an icon and an icon without an image name both compare as nullopt here.
      EXPECT_EQ(icon ? icon->imageName() : std::nullopt, expected[s].icons[r]);
      auto cell = table->cellForRowAtIndexPath(kit::IndexPath::forRow(int64_t(r), int64_t(s)));
      ASSERT_TRUE(cell);
      EXPECT_EQ(cell->textLabel()->text(), expected[s].rows[r]);
      // Section 2, row 1 is the version line, the one row that is neither shown in a TapActionCell
      // nor selectable.
      const bool version = s == 2 && r == 1;
      EXPECT_EQ(bool(std::dynamic_pointer_cast<quillmark::TapActionCell>(cell)), !version);
      EXPECT_EQ(rows[r]->isSelectable(), !version);
      // The icons come from the application's images.
      if (expected[s].icons[r]) {
        EXPECT_TRUE(cell->imageView()->image());
      }
    }
  }
  // The screen shows the bar, styled dark, and the header animation plays.
  EXPECT_FALSE(nav_->isNavigationBarHidden());
  EXPECT_EQ(nav_->navigationBar()->title(), "Settings");
  EXPECT_TRUE(nav_->navigationBar()->backgroundImage());
  EXPECT_FALSE(nav_->navigationBar()->isTranslucent());
  // One animated band is expected, and it must already be playing without any further input.
  auto animations = settings->animationViews();
  ASSERT_EQ(animations.size(), 1u);
  EXPECT_TRUE(animations[0]->isAnimationPlaying());
}

TEST_F(SettingsScreenTest, EveryRowPressedInTheWindow) {
  auto settings = openSettings();
  ASSERT_TRUE(settings);

  ASSERT_TRUE(pressRow(*settings, "Rate App"));
  // The recorder counts the request, so no real prompt is needed; the next check makes sure the
  // row put nothing on screen itself.
  EXPECT_EQ(prompt_->requests, 1);
  EXPECT_FALSE(nav_->presentedViewController());

  // The desktop has no mail program here: nothing shows.
  std::optional<bool> canSend;
  // The answer comes later, through the background queue and the main loop. canSend stays empty
  // until then, so the comparison with false below also fails if no answer arrived.
  kit::MailComposeViewController::canSendMail([&](bool ok) { canSend = ok; });
  kit::DispatchQueue::global().waitIdle();
  backend_->step(1);
  ASSERT_EQ(canSend, false);
  ASSERT_TRUE(pressRow(*settings, "Send Feedback"));
  ASSERT_TRUE(pressRow(*settings, "Report a Problem"));
  EXPECT_FALSE(nav_->presentedViewController());

  ASSERT_TRUE(pressRow(*settings, "More Apps"));
  EXPECT_EQ(opener_->opened, std::vector<std::string>{AppConfig::kDeveloperPageAddress});

  ASSERT_TRUE(pressRow(*settings, "Credits"));
  auto alert = kit::cast<kit::AlertController>(nav_->presentedViewController());
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "Credits");
  EXPECT_EQ(alert->message(), AppConfig::kCreditText);
  ASSERT_EQ(alert->actions().size(), 1u);
  EXPECT_EQ(alert->actions()[0]->title(), "Close");
  EXPECT_EQ(alert->actions()[0]->style(), kit::AlertActionStyle::Default);
  // Runs the alert's action by its title rather than by a tap; the step after it lets the
  // dismissal finish.
  alert->triggerActionTitled("Close");
  backend_->step(1);
  EXPECT_FALSE(nav_->presentedViewController());

  // The version row is not selectable: no highlight, no selection, nothing runs.
  ASSERT_TRUE(pressRow(*settings, "Quillmark v3.5"));
  EXPECT_FALSE(settings->tableView()->indexPathForSelectedRow());
  EXPECT_FALSE(nav_->presentedViewController());
  // Still the single request from "Rate App" and the single address from "More Apps", so the later
  // rows added nothing.
  EXPECT_EQ(prompt_->requests, 1);
  EXPECT_EQ(opener_->opened.size(), 1u);

  // Every tapped row let go of its selection.
  EXPECT_FALSE(settings->tableView()->indexPathForSelectedRow());
}

// Keeps the mails it prepares.
struct MailKeepingSettings : AppSettingsViewController {
  std::vector<kit::Ref<kit::MailComposeViewController>> mails;
  // Calls the base method, so the mail under test is the one the screen really prepares. Holding a
  // reference lets the test read it after the row has been handled.
  kit::Ref<kit::MailComposeViewController> makeFeedbackMail() override {
    mails.push_back(AppSettingsViewController::makeFeedbackMail());
    return mails.back();
  }
};

TEST_F(SettingsScreenTest, FeedbackAndProblemReportAreTheSameMail) {
  // Built directly because the storyboard would create the base class. openSettings() is not used,
  // so nav_ and gallery_ stay null in this test.
  auto settings = std::make_shared<MailKeepingSettings>();
  auto nav = kit::NavigationController::create(settings);
  backend_->setRootViewController(nav);
  backend_->step(1);
  ASSERT_TRUE(pressRow(*settings, "Send Feedback"));
  ASSERT_TRUE(pressRow(*settings, "Report a Problem"));
  ASSERT_EQ(settings->mails.size(), 2u);
  for (const auto& mail : settings->mails) {
    EXPECT_EQ(mail->toRecipients(), std::vector<std::string>{AppConfig::kFeedbackAddress});
    EXPECT_EQ(mail->subject(), "My feedback for Quillmark");
    EXPECT_EQ(mail->messageBody(), "Hi, Here's my feedback. ");
    EXPECT_TRUE(mail->attachments().empty());
    // The delegate is a base of the controller, and with several bases its address can differ from
    // the controller's own. The cast makes both sides point at the same subobject.
    EXPECT_EQ(mail->mailComposeDelegate().get(), static_cast<kit::MailComposeViewControllerDelegate*>(settings.get()));
  }
}

TEST_F(SettingsScreenTest, WithAMailProgramTheFeedbackMailIsShownAndHandedOn) {
  std::vector<std::vector<std::string>> launched;
  // The first function takes the place of launching a program: it records the arguments and
  // answers 0 at once. The second names a handler for "mailto" and none for other schemes, which
  // is what makes mail available here.
  kit::MailComposeViewController::setDesktop(
      [&](const std::vector<std::string>& argv, std::function<void(int)> done) {
        launched.push_back(argv);
        done(0);
      },
      [](const std::string& scheme) { return scheme == "mailto" ? std::string("mail.desktop") : std::string(); });
  // The destructor restores the hook even when a failed ASSERT leaves the test early. This matters
  // because the launcher refers to the local launched list; as restore is declared after that
  // list, it is destroyed before it.
  struct Restore {
    ~Restore() { kit::MailComposeViewController::setDesktop(nullptr, nullptr); }
  } restore;
  auto settings = openSettings();
  ASSERT_TRUE(settings);
  ASSERT_TRUE(pressRow(*settings, "Report a Problem"));
  // Time for the composer to appear and hand the mail on. The wait and the step that follow let
  // the background work finish and its report reach the main loop.
  backend_->step(3);
  kit::DispatchQueue::global().waitIdle();
  backend_->step(1);
  // The composer was shown: it hands the mail on once it has appeared.
  ASSERT_EQ(launched.size(), 1u);
  // Each argument is its own element, so the spaces and the apostrophe in the texts need no shell
  // quoting.
  const std::vector<std::string> expected{"xdg-email", "--utf8", "--subject", "My feedback for Quillmark", "--body",
                                          "Hi, Here's my feedback. ", "--to", AppConfig::kFeedbackAddress};
  EXPECT_EQ(launched[0], expected);
  // The composer's report dismisses it.
  EXPECT_FALSE(nav_->presentedViewController());
}

TEST_F(SettingsScreenTest, RowActionsDoNothingOnceTheScreenIsGone) {
  // Keeps the rows, and with them their actions, alive beyond the screen that made them.
  std::vector<kit::Ref<quillmark::StyledRow>> rows;
  {
    // This reference ends with the inner scope. Together with the pop it lets the controller go
    // before the actions run below.
    auto settings = openSettings();
    ASSERT_TRUE(settings);
    for (const auto& section : settings->tableContents())
      for (const auto& row : section->rows()) rows.push_back(row);
    nav_->popViewControllerAnimated(false);
    backend_->step(1);
  }
  // Three sections of two rows; the count shows that the loop below really has actions to try.
  ASSERT_EQ(rows.size(), 6u);
  for (const auto& row : rows)
    if (auto action = row->action()) action(*row);
  backend_->step(1);
  EXPECT_EQ(prompt_->requests, 0);
  EXPECT_TRUE(opener_->opened.empty());
  EXPECT_FALSE(nav_->presentedViewController());
}

// The mouse wheel scrolls the settings where they do not fit (the smallest phone): the last rows
// come into view.
TEST_F(SettingsScreenTest, TheWheelScrollsTheRows) {
  kit::HeadlessBackend::Options small;
  small.device = *kit::Device::profileNamed("iPhone5");
  // Destroys the old backend before the new one is built. Assigning alone would construct the
  // second while the first still existed.
  backend_.reset();
  backend_ = std::make_unique<kit::HeadlessBackend>(small);
  kit::Storyboard::resetRegistry();
  Storyboards::registerAll();
  kit::URLOpener::installInApplication();
  auto settings = openSettings();
  ASSERT_TRUE(settings);
  auto table = settings->tableView();
  // Guards the final check: if the rows fitted, the maximum offset would be 0 and the comparison
  // would hold without any scrolling.
  ASSERT_GT(table->maximumContentOffset().y, 0);
  // The wheel amount is meant to overshoot, so the offset must stop exactly at the maximum instead
  // of running past the last row.
  EXPECT_TRUE(backend_->wheel(table->convertPointToView(table->bounds().center(), nullptr), 20));
  backend_->step(1);
  EXPECT_DOUBLE_EQ(table->contentOffset().y, table->maximumContentOffset().y);
}

}  // namespace
