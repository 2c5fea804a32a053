/*
 * Checks that the registered storyboards build the expected controllers and that the gallery leads
 * to the editor. The fixture registers them against a fresh headless backend, and showMain() puts
 * the main scene in the window. The tests then perform a segue or tap the gallery's add button,
 * and read from the navigation controller whether the editor was pushed or presented.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Quillmark/app/AppSettingsViewController.h"
#include "Quillmark/app/QKDrawingsViewController.h"
#include "Quillmark/editor/QKDrawingViewController.h"
#include "Quillmark/resources/Storyboards.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Button.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Storyboard.h"

namespace {

using quillmark::QKDrawingsViewController;
using quillmark::QKDrawingViewController;
using quillmark::Storyboards;

// The home folder, user defaults and storyboard registry are process-wide, so each test sets its
// own and clears up afterwards.
class StoryboardsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::filesystem::temp_directory_path() / ("qk-storyboards-" + std::to_string(::getpid()));
    kit::Paths::setHome(home_.string());
    kit::UserDefaults::resetStandard();
    backend_ = std::make_unique<kit::HeadlessBackend>();
    kit::Storyboard::resetRegistry();
    Storyboards::registerAll();
  }
  void TearDown() override {
    // Destroyed first, while the registry and the home folder it was running with are still there.
    backend_.reset();
    kit::Storyboard::resetRegistry();
    kit::UserDefaults::resetStandard();
    std::filesystem::remove_all(home_);
  }

  // The main storyboard's initial scene in the window, the gallery in front.
  std::pair<kit::Ref<kit::NavigationController>, kit::Ref<QKDrawingsViewController>> showMain() {
    auto nav = kit::cast<kit::NavigationController>(kit::Storyboard::named(Storyboards::kMain)->instantiateInitialViewController());
    // An empty pair holds two null references, which the callers' assertions catch. The gallery
    // alone can also be null, when the top controller is of another class.
    if (!nav) return {};
    backend_->setRootViewController(nav);
    backend_->step(0.5);
    return {nav, kit::cast<QKDrawingsViewController>(nav->topViewController())};
  }

  std::filesystem::path home_;
  std::unique_ptr<kit::HeadlessBackend> backend_;
};

TEST_F(StoryboardsTest, ScenesByIdentifier) {
  auto main = kit::Storyboard::named(Storyboards::kMain);
  ASSERT_TRUE(main);
  EXPECT_TRUE(kit::cast<QKDrawingsViewController>(main->instantiateViewControllerWithIdentifier("QKDrawingsViewController")));
  EXPECT_TRUE(kit::cast<QKDrawingViewController>(main->instantiateViewControllerWithIdentifier("QKDrawingViewController")));
  EXPECT_TRUE(kit::cast<quillmark::AppSettingsViewController>(
      main->instantiateViewControllerWithIdentifier("AppSettingsViewController")));
  for (const char* id : {"LayerViewSidebar", "ToolSettingsBarView", "EmojiBarView"}) {
    SCOPED_TRACE(id);
    // Both controllers are held at the same time, so equal addresses could only mean the same
    // object.
    auto a = main->instantiateViewControllerWithIdentifier(id);
    auto b = main->instantiateViewControllerWithIdentifier(id);
    ASSERT_TRUE(a);
    EXPECT_NE(a, b) << "each look-up makes a new controller";
  }
  // The file browser has a storyboard of its own, whose initial scene is a navigation controller
  // that must already hold a root.
  auto files = kit::Storyboard::storyboardWithName("FSFileSystemView");
  ASSERT_TRUE(files);
  auto filesNav = kit::cast<kit::NavigationController>(files->instantiateInitialViewController());
  ASSERT_TRUE(filesNav);
  EXPECT_TRUE(filesNav->topViewController());
}

TEST_F(StoryboardsTest, GallerySeguesOpenTheEditor) {
  struct Case {
    const char* segue;
    bool pushed;
  };
  for (const Case c : {Case{"ShowDrawingInNavSegue", true}, Case{"ShowDrawingModalSegue", false}}) {
    SCOPED_TRACE(c.segue);
    // Shows a new main scene on each pass, so the editor opened by the first segue is not on
    // screen for the second.
    auto [nav, gallery] = showMain();
    ASSERT_TRUE(nav);
    ASSERT_TRUE(gallery);
    EXPECT_EQ(nav->visibleViewController(), gallery);
    // std::any matches the exact type, so the argument is made a uint64_t; a plain 0 would be
    // stored as an int and a cast to uint64_t would fail.
    gallery->performSegueWithIdentifier(c.segue, std::any(uint64_t(0)));
    backend_->step(1);
    auto editor = kit::cast<QKDrawingViewController>(nav->visibleViewController());
    ASSERT_TRUE(editor);
    // A push makes the editor the top controller; a modal presentation leaves the gallery on top.
    // Comparing with the flag checks both directions.
    EXPECT_EQ(nav->topViewController() == editor, c.pushed);
    // Presented by the outermost container, as the platform does.
    EXPECT_EQ(nav->presentedViewController() == editor, !c.pushed);
  }
}

TEST_F(StoryboardsTest, StartButtonOpensTheEditor) {
  auto [nav, gallery] = showMain();
  ASSERT_TRUE(gallery);
  auto button = gallery->addButton();
  ASSERT_TRUE(button);
  // Window coordinates, which is what tap() expects.
  kit::Rect frame = button->convertRectToView(button->bounds(), nullptr);
  backend_->tap(frame.center());
  backend_->step(1);
  auto editor = kit::cast<QKDrawingViewController>(nav->visibleViewController());
  ASSERT_TRUE(editor);
  EXPECT_EQ(gallery->projectModeName(), "BlankProject");
  // Bounds are in the view's own coordinates, so scaling the canvas to fit the screen does not
  // alter this size.
  EXPECT_EQ(editor->layerContainerView()->bounds().size, kit::Size(1080, 1920));
}

}  // namespace
