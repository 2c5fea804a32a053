#pragma once
#include "kit/ui/ViewController.h"

namespace kit {
class Button;
class Label;
}  // namespace kit

namespace quillmark {

// The projects gallery, the application's first screen. For now a minimal stand-in: the
// application's name and a "New Project" button that opens the editor, plus the two messages
// the application delegate sends to the visible gallery.
class QKDrawingsViewController : public kit::ViewController {
 public:
  static constexpr const char* kStoryboardIdentifier = "QKDrawingsViewController";

  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;

  // Two seconds later asks the review prompt to appear, then resets "rateValueCounter" to 0.
  virtual void displayReviewControllerX();
  virtual void setupBGAnimation();

  // Opens a new project in the editor.
  void newProject();

  kit::Ref<kit::Button> newProjectButton() const { return newProjectButton_; }

 private:
  kit::Ref<kit::Label> titleLabel_;
  kit::Ref<kit::Button> newProjectButton_;
};

}  // namespace quillmark
