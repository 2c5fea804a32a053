#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Quillmark/app/AppConfig.h"
#include "Quillmark/app/AppSettingsViewController.h"
#include "Quillmark/app/QKDrawingsViewController.h"
#include "Quillmark/resources/Storyboards.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/services/ReviewPrompt.h"
#include "kit/services/URLOpener.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Button.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Storyboard.h"

namespace {

using quillmark::AppSettingsViewController;
using quillmark::QKDrawingsViewController;
using quillmark::Storyboards;

class SettingsScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::filesystem::temp_directory_path() / ("qk-settings-" + std::to_string(::getpid()));
    std::filesystem::remove_all(home_);
    kit::Paths::setHome(home_.string());
    kit::UserDefaults::resetStandard();
    backend_ = std::make_unique<kit::HeadlessBackend>();
    kit::Storyboard::resetRegistry();
    Storyboards::registerAll();
    prompt_ = std::make_shared<kit::RecordingReviewPrompt>();
    previousPrompt_ = kit::ReviewPrompt::setShared(prompt_);
    opener_ = std::make_shared<kit::RecordingURLOpener>();
    previousOpener_ = kit::URLOpener::setShared(opener_);
    kit::URLOpener::installInApplication();
  }
  void TearDown() override {
    backend_.reset();
    kit::ReviewPrompt::setShared(previousPrompt_);
    kit::URLOpener::setShared(previousOpener_);
    kit::Storyboard::resetRegistry();
    kit::UserDefaults::resetStandard();
    std::filesystem::remove_all(home_);
  }

  // The main storyboard in the window, then the gallery's settings button pressed.
  kit::Ref<AppSettingsViewController> openSettings() {
    nav_ = kit::cast<kit::NavigationController>(kit::Storyboard::named(Storyboards::kMain)->instantiateInitialViewController());
    backend_->setRootViewController(nav_);
    backend_->step(0.5);
    gallery_ = kit::cast<QKDrawingsViewController>(nav_->topViewController());
    if (!gallery_ || !gallery_->settingsButton()) return nullptr;
    tapView(gallery_->settingsButton());
    backend_->step(1);
    return kit::cast<AppSettingsViewController>(nav_->topViewController());
  }
  void tapView(const kit::Ref<kit::View>& v) {
    backend_->tap(v->convertRectToView(v->bounds(), nullptr).center());
  }

  std::filesystem::path home_;
  std::unique_ptr<kit::HeadlessBackend> backend_;
  std::shared_ptr<kit::RecordingReviewPrompt> prompt_;
  kit::Ref<kit::ReviewPrompt> previousPrompt_;
  std::shared_ptr<kit::RecordingURLOpener> opener_;
  kit::Ref<kit::URLOpener> previousOpener_;
  kit::Ref<kit::NavigationController> nav_;
  kit::Ref<QKDrawingsViewController> gallery_;
};

TEST_F(SettingsScreenTest, BackReturnsToTheGalleryWithoutTheBar) {
  auto settings = openSettings();
  ASSERT_TRUE(settings);
  EXPECT_FALSE(nav_->isNavigationBarHidden());
  auto back = nav_->navigationBar()->backButton();
  ASSERT_TRUE(back);
  tapView(back);
  backend_->step(1);
  EXPECT_EQ(nav_->topViewController(), gallery_);
  EXPECT_TRUE(nav_->isNavigationBarHidden());
  EXPECT_TRUE(nav_->navigationBar()->isHidden());
  EXPECT_EQ(gallery_->view()->convertRectToView(gallery_->view()->bounds(), nullptr), backend_->window()->bounds());
}

}  // namespace
