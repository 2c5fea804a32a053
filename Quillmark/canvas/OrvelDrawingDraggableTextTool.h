#pragma once
#include <vector>

#include "Quillmark/canvas/OrvelDrawingLabelView.h"
#include "Quillmark/canvas/OrvelDrawingLabelViewTransform.h"
#include "Quillmark/canvas/OrvelDrawingTool.h"

namespace quillmark {

class OrvelDrawingView;

// Places a text label on the drawing view where the touch ends. It draws nothing into the
// context: its label lives on the view as a subview.
class OrvelDrawingDraggableTextTool : public OrvelDrawingTool {
 public:
  void setInitialPoint(kit::Point p) override;
  void moveFromPointToPoint(kit::Point, kit::Point) override {}
  void draw(kit::GraphicsContext& ctx) override;
  kit::Ref<OrvelDrawingToolState> captureToolState() override {
    return OrvelDrawingToolState::stateForToolCapturePosition(shared_from_this(), true);
  }
  bool respondsToApplyToolState() const override { return true; }
  void applyToolState(const OrvelDrawingToolState& state) override;
  bool respondsToCapturePositionObject() const override { return true; }
  kit::Ref<OrvelDrawingLabelViewTransform> capturePositionObject() override;

  kit::Ref<OrvelDrawingView> drawingView() const { return drawingView_.lock(); }
  void setDrawingView(const kit::Ref<OrvelDrawingView>& v) { drawingView_ = v; }
  const kit::Ref<OrvelDrawingLabelView>& labelView() const { return labelView_; }

  void configureLabelView();
  void hideHandle();
  void undraw();
  void applyTransform(const OrvelDrawingLabelViewTransform& t);

  // A position history of its own, apart from the drawing view's undo.
  void capturePosition();
  bool canUndo() const { return !undoPositions_.empty(); }
  void undo();
  bool canRedo() const;
  bool redo();

 private:
  // What `draw` does: puts the label on the drawing view when it is not on screen.
  void showLabel();
  kit::Weak<OrvelDrawingView> drawingView_;
  kit::Ref<OrvelDrawingLabelView> labelView_;
  std::vector<kit::Ref<OrvelDrawingLabelViewTransform>> undoPositions_;
  std::vector<kit::Ref<OrvelDrawingLabelViewTransform>> redoPositions_;
};

}  // namespace quillmark
