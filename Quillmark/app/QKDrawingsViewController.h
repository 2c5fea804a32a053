#pragma once
#include <any>
#include <cstdint>
#include <string>
#include <vector>

#include "Quillmark/editor/QKDrawingViewControllerDelegate.h"
#include "kit/ui/ViewController.h"

namespace kit {
class Button;
class ImageView;
class Label;
class ScrollView;
}  // namespace kit

namespace quillmark {

// The projects gallery, the application's first screen. For now a minimal stand-in so that a
// project can be made, saved and reopened in the real window: the application's name, a
// "New Project" button, one row of tiles showing each saved project's "flat.png" (newest
// first), and the settings button in the top corner. It opens the editor through the storyboard segue, answers the editor's
// project parameters and takes its reports, and relays the two messages the application
// delegate sends to the visible gallery.
class QKDrawingsViewController : public kit::ViewController, public QKDrawingViewControllerDelegate {
 public:
  static constexpr const char* kStoryboardIdentifier = "QKDrawingsViewController";
  // The size of a new project, in pixels.
  static constexpr uint64_t kNewProjectWidth = 1080;
  static constexpr uint64_t kNewProjectHeight = 1920;

  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  void viewDidAppear(bool animated) override;
  // For the editor segues: sets the editor's drawingID (sender n >= 1: the n-th listed project;
  // 0, anything else, or a position past the list: a new project) and makes this screen its
  // delegate.
  void prepareForSegue(kit::StoryboardSegue& segue, const std::any& sender) override;

  // Two seconds later asks the review prompt to appear, then resets "rateValueCounter" to 0.
  virtual void displayReviewControllerX();
  virtual void setupBGAnimation();

  // Opens a new 1080x1920 "BlankProject" in the editor.
  void newProject();
  // Opens the n-th listed project (counting from 1), sized by its "flat.png"; false when
  // there is no such project.
  bool openProjectAtIndex(size_t n);
  // Lists the project folders again (newest first) and rebuilds the tiles.
  void populateDrawings();
  // Removes the editor: dismissed when presented, else popped; never animated.
  void dismissDrawing();

  // Full paths of the listed project folders, newest first.
  const std::vector<std::string>& drawings() const { return drawings_; }
  static std::string drawingsDirectory();
  // The segue that opens the editor: pushed when the user default "NAVIGATE_TO_DRAW" is set,
  // else presented.
  static std::string editorSegueIdentifier();

  kit::Ref<kit::Button> newProjectButton() const { return newProjectButton_; }
  // Opens the settings screen ("ShowSettingsSegue").
  kit::Ref<kit::Button> settingsButton() const { return settingsButton_; }
  // One tile per listed project, in the order of drawings().
  const std::vector<kit::Ref<kit::ImageView>>& projectTiles() const { return tiles_; }

  // QKDrawingViewControllerDelegate
  void viewControllerDidSaveDrawing(QKDrawingViewController& editor) override;
  void viewControllerDidCancelDrawing(QKDrawingViewController& editor) override;
  void viewControllerDidDeleteDrawing(QKDrawingViewController& editor) override;
  uint64_t projectWidthValue() const override { return projectWidthValue_; }
  void setProjectWidthValue(uint64_t v) override { projectWidthValue_ = v; }
  uint64_t projectHeightValue() const override { return projectHeightValue_; }
  void setProjectHeightValue(uint64_t v) override { projectHeightValue_ = v; }
  std::string projectModeName() const override { return projectModeName_; }
  void setProjectModeName(const std::string& v) override { projectModeName_ = v; }
  int64_t templateNumber() const override { return templateNumber_; }
  void setTemplateNumber(int64_t v) override { templateNumber_ = v; }

 private:
  void layoutTiles();
  void returnFromEditor();

  kit::Ref<kit::Label> titleLabel_;
  kit::Ref<kit::Button> newProjectButton_;
  kit::Ref<kit::Button> settingsButton_;
  kit::Ref<kit::ScrollView> tilesView_;
  std::vector<kit::Ref<kit::ImageView>> tiles_;
  std::vector<std::string> drawings_;
  uint64_t projectWidthValue_ = kNewProjectWidth;
  uint64_t projectHeightValue_ = kNewProjectHeight;
  std::string projectModeName_ = "BlankProject";
  int64_t templateNumber_ = 0;
};

}  // namespace quillmark
