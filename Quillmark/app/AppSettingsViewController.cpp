#include "Quillmark/app/AppSettingsViewController.h"

namespace quillmark {

void AppSettingsViewController::viewDidLoad() {
  view()->setBackgroundColor(kit::Color::fromRGB24(0xEFEFF4));
  setTitle("Settings");
}

void AppSettingsViewController::setupBGAnimation() {}

}  // namespace quillmark
