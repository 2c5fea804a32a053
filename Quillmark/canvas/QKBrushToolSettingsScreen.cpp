// The brush's settings screen: the scene of the interface file named after it, made once.
#include "Quillmark/canvas/QKBrushTool.h"
#include "kit/ui/Storyboard.h"

namespace quillmark {

kit::Ref<kit::ViewController> QKBrushTool::settingsViewController() {
  if (!settingsController_)
    if (auto file = kit::Storyboard::named(kSettingsInterfaceName)) settingsController_ = file->instantiateInitialViewController();
  return settingsController_;
}

}  // namespace quillmark
