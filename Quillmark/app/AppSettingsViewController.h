#pragma once
#include "kit/ui/ViewController.h"

namespace quillmark {

// The settings screen. For now a minimal stand-in with the header-animation entry point that
// the application delegate calls when the application returns with this screen visible.
class AppSettingsViewController : public kit::ViewController {
 public:
  static constexpr const char* kStoryboardIdentifier = "AppSettingsViewController";

  void viewDidLoad() override;
  // Adds and starts the header animation.
  virtual void setupBGAnimation();
};

}  // namespace quillmark
