/*
 * Manages one movable text label on behalf of the drawing view. A touch point creates the label
 * there, configuration gives it the tool's colour and the view's font and images, and drawing
 * merely adds it as a subview. Placement snapshots travel between two stacks: undo and redo each
 * save the current placement on the opposite stack before animating to the stored one. The view is
 * held weakly, so it is locked and checked at every use.
 */
#include "Quillmark/canvas/OrvelDrawingDraggableTextTool.h"

#include "kit/graphics/Font.h"
#include "Quillmark/canvas/OrvelDrawingView.h"

namespace quillmark {

void OrvelDrawingDraggableTextTool::setInitialPoint(kit::Point p) {
  labelView_ = OrvelDrawingLabelView::initWithFrame({p.x, p.y, 50, 100});
  configureLabelView();
  labelView_->beginEditing();
}

void OrvelDrawingDraggableTextTool::configureLabelView() {
  if (!labelView_) return;
  auto view = drawingView();
  if (view) labelView_->setDelegate(view);
  labelView_->setFontSize(18);
  labelView_->setTextColor(lineColor_);
  // The size is set first because the fallback looks up the system font at the label's current
  // size.
  const std::string name = view && !view->draggableTextFontName().empty()
                               ? view->draggableTextFontName()
                               : kit::Font::systemFont(labelView_->fontSize())->fontName();
  labelView_->setFontName(name);
  if (view) {
    labelView_->setCloseImage(view->draggableTextCloseImage());
    labelView_->setRotateImage(view->draggableTextRotateImage());
  }
  // The delegate is asked after the defaults are in place, so its choices win, and the layout
  // below picks up offsets or sizes it changed.
  if (auto d = labelView_->delegate(); d && d->respondsTo(OrvelDrawingLabelViewDelegate::NeedsConfiguration)) {
    d->labelViewNeedsConfiguration(*labelView_);
  }
  labelView_->applyLayout();
}

void OrvelDrawingDraggableTextTool::draw(kit::GraphicsContext&) { showLabel(); }

void OrvelDrawingDraggableTextTool::showLabel() {
  auto view = drawingView();
  if (labelView_ && view && !labelView_->superview()) view->addSubview(labelView_);
}

kit::Ref<OrvelDrawingLabelViewTransform> OrvelDrawingDraggableTextTool::capturePositionObject() {
  if (!labelView_) return nullptr;
  return OrvelDrawingLabelViewTransform::transformAtCenterWithBounds(labelView_->transform(), labelView_->center(),
                                                                     labelView_->bounds());
}

void OrvelDrawingDraggableTextTool::applyToolState(const OrvelDrawingToolState& state) {
  if (state.hasPositionObject()) applyTransform(*state.positionObject());
  showLabel();
}

void OrvelDrawingDraggableTextTool::applyTransform(const OrvelDrawingLabelViewTransform& t) {
  if (!labelView_) return;
  auto label = labelView_;
  // The closure owns a label reference and a copy of the snapshot, since undo and redo pop the
  // entry behind t right after this call.
  kit::View::animate(0.3, [label, t] {
    label->setCenter(t.center);
    label->setTransform(t.transform);
    label->setBounds(t.bounds);
    // A snapshot has no font size, so the font is fitted again to the restored box.
    label->resizeInRect(t.bounds);
  });
}

void OrvelDrawingDraggableTextTool::hideHandle() {
  if (labelView_) labelView_->hideEditingHandles();
}

void OrvelDrawingDraggableTextTool::undraw() {
  if (labelView_) labelView_->removeFromSuperview();
}

void OrvelDrawingDraggableTextTool::capturePosition() {
  if (auto p = capturePositionObject()) undoPositions_.push_back(p);
  redoPositions_.clear();
}

void OrvelDrawingDraggableTextTool::undo() {
  // With A and B captured and the label now at C, undo moves it to B, leaving A to undo and C to
  // redo.
  if (undoPositions_.empty()) return;
  if (auto p = capturePositionObject()) redoPositions_.push_back(p);
  applyTransform(*undoPositions_.back());
  undoPositions_.pop_back();
}

bool OrvelDrawingDraggableTextTool::canRedo() const {
  return !redoPositions_.empty() && labelView_ && labelView_->superview();
}

bool OrvelDrawingDraggableTextTool::redo() {
  // The result says whether redo is used up, not whether anything moved: with two entries and a
  // visible label, the first call returns false and the second true.
  if (redoPositions_.empty()) return !canRedo();
  if (auto p = capturePositionObject()) undoPositions_.push_back(p);
  applyTransform(*redoPositions_.back());
  redoPositions_.pop_back();
  return !canRedo();
}

}  // namespace quillmark
