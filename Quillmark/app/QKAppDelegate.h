#pragma once
#include <string>

#include "Quillmark/app/AppConfig.h"
#include "kit/ui/Application.h"

namespace quillmark {

class QKDrawingViewController;
class QKDrawingsViewController;
class AppSettingsViewController;

// The application's delegate: launch bookkeeping in the standard user defaults (first-launch
// defaults, the review and cross-promotion counters and prompts) and, on every return to the
// foreground, the background animation of the visible gallery, editor or settings screen.
// Other screens reach it as the shared application's delegate.
class QKAppDelegate : public kit::ApplicationDelegate {
 public:
  // The maker's developer page in the application store.
  static constexpr const char* kDeveloperPageAddress = AppConfig::kDeveloperPageAddress;

  // The shared application's delegate, when it is a QKAppDelegate.
  static kit::Ref<QKAppDelegate> shared();

  bool applicationDidFinishLaunchingWithOptions(kit::Application& app, const kit::LaunchOptions& options) override;
  void applicationWillEnterForeground(kit::Application& app) override;
  // Handles no URL.
  bool applicationOpenURLOptions(kit::Application& app, const std::string& url,
                                 const kit::LaunchOptions& options) override;
  void applicationWillResignActive(kit::Application&) override {}
  void applicationDidEnterBackground(kit::Application&) override {}
  void applicationDidBecomeActive(kit::Application&) override {}
  void applicationWillTerminate(kit::Application&) override {}
  // Closing the window is one more way out of the editor: with unsaved changes it asks what
  // the back button asks ("Canceling Changes") and the window stays until that is answered.
  bool applicationShouldQuit(kit::Application& app) override;
  // The editor, wherever it is in the window's screens (under a sheet it presented, too).
  kit::Ref<QKDrawingViewController> openEditor() const;

  bool runLaunchRoutine();
  void runForegroundRoutine();
  // Schedules the cross-promotion prompt one second later.
  void showMoreAppsPrompt();
  void openDeveloperPage();

  // The screens found visible at the last look-up (each empty unless it was the visible one).
  kit::Ref<QKDrawingViewController> vc() const { return vc_; }
  void setVc(kit::Ref<QKDrawingViewController> v) { vc_ = std::move(v); }
  kit::Ref<QKDrawingsViewController> vcs() const { return vcs_; }
  void setVcs(kit::Ref<QKDrawingsViewController> v) { vcs_ = std::move(v); }
  kit::Ref<AppSettingsViewController> vcSettings() const { return vcSettings_; }
  void setVcSettings(kit::Ref<AppSettingsViewController> v) { vcSettings_ = std::move(v); }

  // The visible controller of the shared delegate's window's root navigation controller, when
  // it is of class T; empty when any link is missing or it is another class.
  template <class T>
  static kit::Ref<T> visibleScreen();

 private:
  void reviewPromptStep();
  void crossPromotionStep();

  kit::Ref<QKDrawingViewController> vc_;
  kit::Ref<QKDrawingsViewController> vcs_;
  kit::Ref<AppSettingsViewController> vcSettings_;
};

}  // namespace quillmark
