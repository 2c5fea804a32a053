#pragma once
#include <memory>

namespace quillmark {

class QKBrushSettingsViewController;

// What the design picker reports.
class QKBrushSettingsViewControllerDelegate {
 public:
  virtual ~QKBrushSettingsViewControllerDelegate() = default;
  // A picture was chosen; its name is already stored under "DESIGN_PATTERN_IMAGE_NAME".
  virtual void viewControllerWasDismissed1(QKBrushSettingsViewController& picker, bool chosen) = 0;
  // The user asked to close the panel (downward swipe or the close control).
  virtual void closePickers() = 0;
  // Part of the protocol; the picker never sends it.
  virtual void nextButtonPressed(const std::shared_ptr<void>& sender) = 0;
};

}  // namespace quillmark
