// Transform mode: the selection border with its tab and corner handles, move, scale and
// rotate gestures with one undo step each, deleting by parking, and the undo buttons.
#include <algorithm>
#include <cmath>

#include "Quillmark/canvas/OrvelDrawingView.h"
#include "Quillmark/canvas/QKDrawingLayer.h"
#include "Quillmark/canvas/VelaAttributedTextView.h"
#include "Quillmark/canvas/VelaStickerLabelView.h"
#include "Quillmark/editor/QKDrawingViewController.h"
#include "kit/components/AlertDialog.h"
#include "kit/components/PopOutMenu.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UndoManager.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/PanGestureRecognizer.h"
#include "kit/ui/PinchGestureRecognizer.h"
#include "kit/ui/Renderer.h"
#include "kit/ui/RotationGestureRecognizer.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/Window.h"

namespace quillmark {

namespace {

constexpr double kTransformPark = QKDrawingViewController::kParkedCoordinate;

bool sameCenter(kit::Point a, kit::Point b) { return a.x == b.x && a.y == b.y; }

bool transformRunning(kit::GestureRecognizerState s) {
  return s == kit::GestureRecognizerState::Began || s == kit::GestureRecognizerState::Changed;
}

// What the undo setters register: for a view, a call that reapplies `apply` to it while both
// the editor and the view still exist.
using ViewUndo = std::function<void(QKDrawingViewController&, const kit::Ref<kit::View>&)>;
std::function<void()> undoFor(const kit::Weak<QKDrawingViewController>& editor, const kit::Ref<kit::View>& view,
                              ViewUndo apply) {
  kit::Weak<kit::View> weakView = view;
  return [editor, weakView, apply = std::move(apply)] {
    auto self = editor.lock();
    auto target = weakView.lock();
    if (self && target) apply(*self, target);
  };
}

// The calls `add` registers make one undo step.
void registerAsOneStep(kit::UndoManager* undo, const std::function<void(kit::UndoManager&)>& add) {
  if (!undo) return;
  undo->setGroupsByEvent(false);
  undo->beginUndoGrouping();
  add(*undo);
  undo->endUndoGrouping();
}

}  // namespace

// ---- transform mode ----

void QKDrawingViewController::quickTransformAction() {
  if (resizingBorderView_ && !resizingBorderView_->isHidden()) {
    resizeOKButtonPressed();
    return;
  }
  auto v = activeImageView();
  if (v && !v->isHidden()) {
    triggerTransformAction();
    return;
  }
  auto dialog = kit::AlertDialog::create();
  dialog->setShowCircularIcon(false);
  dialog->setIconTintColor(kit::Color::whiteColor());
  dialog->show(kit::AlertDialogStyle::Warning, "Warning", "Please select visible Layer to apply Transform", "Ok");
}

void QKDrawingViewController::triggerTransformAction() {
  nilTextEditingLabel();
  auto layer = activeLayer();
  if (layer && layer->layerName() == "Text") {
    for (auto& sticker : stickersOfLayer(layer)) {
      if (resizingTabView_) resizingTabView_->setHidden(true);
      setCurrentlyEditingLabel(sticker);
      sticker->setUserInteractionEnabled(true);
      setUpResizingStrokeBorderOnly();
      sticker->setDelegate(stickerReports());
      if (titleEditButton_) titleEditButton_->setTintColor(getUIColorObjectFromHexStringAlpha("#13beec", 1));
      if (strokeEditButton_) strokeEditButton_->setTintColor(kit::Color::whiteColor());
      if (shadowEditButton_) shadowEditButton_->setTintColor(kit::Color::whiteColor());
    }
  } else {
    setUpResizingStrokeBorderOnly();
  }
  setUpResizingStrokeBorder();
  setUpGestures();
  updateLayerTapGestures();
  updateStrokeBorder();
}

void QKDrawingViewController::setUpGestures() {
  if (auto v = activeImageView()) v->setUserInteractionEnabled(true);
  if (projectScrollView_) {
    for (auto& g : {pan_, pinch_, rotate_})
      if (g) projectScrollView_->addGestureRecognizer(g);
    if (dragGestureR_) projectScrollView_->removeGestureRecognizer(dragGestureR_);
  }
  // Both pinches sit on the scroll view; while a layer is selected a pinch scales the layer,
  // so the canvas zoom waits until transform mode ends.
  if (zoomGesture_) zoomGesture_->setEnabled(false);
  // As on the platform, a scroll view whose zoom range is one value does not pinch.
  if (projectScrollView_)
    if (auto own = projectScrollView_->pinchGestureRecognizer())
      own->setEnabled(projectScrollView_->minimumZoomScale() < projectScrollView_->maximumZoomScale());
  // The drawing view stops taking touches. Strokes on it stay visible; an empty one is left
  // out of the frames drawn while the layer moves.
  if (auto dv = drawingView()) {
    dv->setUserInteractionEnabled(false);
    dv->setHidden(dv->pathArray().empty() && !dv->backgroundImage() && dv->subviews().empty());
  }
}

void QKDrawingViewController::restoreCanvasInput() {
  if (auto dv = drawingView()) {
    dv->setHidden(false);
    dv->setUserInteractionEnabled(canvasTakesStrokes());
  }
  // In brush mode the strokes come through the drag recogniser instead.
  if (setCustomToolActive_ && projectScrollView_ && dragGestureR_) projectScrollView_->addGestureRecognizer(dragGestureR_);
}

void QKDrawingViewController::endTransformInput() {
  if (projectScrollView_)
    for (auto& g : {pan_, pinch_, rotate_})
      if (g) projectScrollView_->removeGestureRecognizer(g);
  if (zoomGesture_) zoomGesture_->setEnabled(true);
  restoreCanvasInput();
}

void QKDrawingViewController::removeTwoFingerGestures() {
  if (!projectScrollView_ || !pan_) return;
  // Only the move could take a handle's one-finger drag. A pinch or a turn needs two fingers,
  // so they stay: one of their fingers may land on a handle of a small layer (the desktop's
  // Ctrl + wheel puts its two fingers either side of the pointer).
  projectScrollView_->removeGestureRecognizer(pan_);
  kit::Weak<QKDrawingViewController> weak = editorSelf();
  kit::MainQueue::after(0.05, [weak] {
    auto self = weak.lock();
    if (!self || !self->projectScrollView_ || !self->pan_) return;
    // Only while transform mode lasts: a selection that ended meanwhile keeps it detached.
    if (self->pinch_ && self->pinch_->view() == self->projectScrollView_)
      self->projectScrollView_->addGestureRecognizer(self->pan_);
  });
}

bool QKDrawingViewController::cornerHandlesAct() {
  // The handles are the border's dots: they act whenever it shows, however the layer was
  // selected, and not while two fingers pinch or turn it.
  if (!resizingBorderView_ || resizingBorderView_->isHidden() || disableResizeGestures_) return false;
  auto w = isViewLoaded() ? view()->window() : nullptr;
  return !w || w->activeTouchCount() < 2;
}

// ---- selection border ----

void QKDrawingViewController::updateStrokeBorder() {
  auto v = activeImageView();
  if (!resizingBorderView_ || !v) return;
  // Loading a project empties the layer container, the border with it; it belongs there.
  if (layerContainerView_ && !resizingBorderView_->superview()) layerContainerView_->addSubview(resizingBorderView_);
  resizingBorderView_->setFrame(v->frame());
  kit::Rect f = resizingBorderView_->frame();
  // The corners are in the border's superview; the buttons may live elsewhere.
  auto place = [this](const kit::Ref<kit::Button>& b, kit::Point corner) {
    if (!b) return;
    auto from = resizingBorderView_->superview();
    auto to = b->superview();
    b->setCenter(from && to && from != to ? from->convertPointToView(corner, to) : corner);
  };
  place(borderDeleteButton_, {f.x(), f.y()});
  place(borderOkButton_, {f.maxX(), f.y()});
  updateResizeBorderDots();
}

void QKDrawingViewController::updateResizeBorderDots() {
  if (!resizingBorderView_) return;
  double b = resizingBorderView_->layer().borderWidth() / 2;
  kit::Rect f = resizingBorderView_->frame();
  kit::Point left{b, f.height() - b}, right{f.width() - b, f.height() - b};
  if (resizingCircleLeftDown_) resizingCircleLeftDown_->setCenter(left);
  if (resizingCircleRightDown_) resizingCircleRightDown_->setCenter(right);
  auto from = resizingBorderView_->superview();
  auto place = [&from](const kit::Ref<kit::Button>& b, kit::Point p) {
    if (!b) return;
    auto to = b->superview();
    b->setCenter(from && to && from != to ? from->convertPointToView(p, to) : p);
  };
  place(resizingCircleLeftDownButton_, {f.x() + left.x, f.y() + left.y});
  place(resizingCircleRightDownButton_, {f.x() + right.x, f.y() + right.y});
}

void QKDrawingViewController::setUpResizingStrokeBorder() {
  if (!resizingBorderView_ || !resizingBorderView_->isHidden()) return;
  updateStrokeBorder();
  for (kit::Ref<kit::View> v : {kit::Ref<kit::View>(resizingBorderView_), resizingTabView_,
                                kit::Ref<kit::View>(borderOkButton_), kit::Ref<kit::View>(borderDeleteButton_)}) {
    if (!v) continue;
    v->setHidden(false);
    v->setUserInteractionEnabled(true);
    if (layerContainerView_ && v->superview() == layerContainerView_) layerContainerView_->bringSubviewToFront(v);
  }
  disableResizeGestures_ = false;
  if (auto tab = resizingTabView_)
    kit::View::animate(0.2, [tab] { tab->setTransform(kit::AffineTransform::identity()); });
}

void QKDrawingViewController::setUpResizingStrokeBorderOnly() {
  if (!resizingBorderView_ || !resizingBorderView_->isHidden()) return;
  updateStrokeBorder();
  resizingBorderView_->setHidden(false);
  resizingBorderView_->setUserInteractionEnabled(true);
  if (layerContainerView_ && resizingBorderView_->superview() == layerContainerView_)
    layerContainerView_->bringSubviewToFront(resizingBorderView_);
  disableResizeGestures_ = false;
}

void QKDrawingViewController::setUpResizeAlpha(bool visible) {
  double a = visible ? 1 : 0;
  if (resizingTabView_) resizingTabView_->setAlpha(a);
  if (borderOkButton_) borderOkButton_->setAlpha(a);
  if (borderDeleteButton_) borderDeleteButton_->setAlpha(a);
}

// Hides the border at once and, after a 0.2 s fade, the border buttons (and the tab).
void QKDrawingViewController::hideBorderAnimated(bool hideTab) {
  resizingBorderView_->setHidden(true);
  disableResizeGestures_ = true;
  kit::Weak<QKDrawingViewController> weak = editorSelf();
  kit::View::animate(
      0.2, [weak] {
        if (auto self = weak.lock()) self->enableTextSettingsInteraction(false);
      },
      [weak, hideTab](bool) {
        auto self = weak.lock();
        if (!self) return;
        if (hideTab && self->resizingTabView_) self->resizingTabView_->setHidden(true);
        if (self->borderOkButton_) self->borderOkButton_->setHidden(true);
        if (self->borderDeleteButton_) self->borderDeleteButton_->setHidden(true);
      });
}

void QKDrawingViewController::hideResizeBorder() {
  nilTextEditingLabel();
  if (resizingBorderView_ && !resizingBorderView_->isHidden()) hideBorderAnimated(false);
  updateLayerTapGestures();
}

void QKDrawingViewController::closeResizeOptions() {
  nilTextEditingLabel();
  if (resizingBorderView_ && !resizingBorderView_->isHidden()) {
    resizingBorderView_->setHidden(true);
    disableResizeGestures_ = true;
    kit::Weak<QKDrawingViewController> weak = editorSelf();
    auto tab = resizingTabView_;
    kit::View::animate(
        0.2, [tab] {
          if (tab) tab->setTransform(kit::AffineTransform::scale(0.3, 0.3));
        },
        [weak](bool) {
          auto self = weak.lock();
          if (!self) return;
          for (kit::Ref<kit::View> v : {self->resizingTabView_, kit::Ref<kit::View>(self->borderOkButton_),
                                        kit::Ref<kit::View>(self->borderDeleteButton_)})
            if (v) v->setHidden(true);
          self->endTransformInput();
          self->disableResizeGestures_ = false;
          self->updateLayerTapGestures();
        });
  }
}

void QKDrawingViewController::resizeOKButtonPressed() {
  if (currentlyEditingLabel()) {
    dismissTextSegment();
    nilTextEditingLabel();
  }
  if (resizingBorderView_ && !resizingBorderView_->isHidden()) {
    hideBorderAnimated(true);
    updateLayerTapGestures();
  }
  // Confirming a selection is not an edit: the edits themselves were counted.
  endTransformInput();
}

void QKDrawingViewController::resizeDeleteButtonPressed() {
  auto iv = activeImageView();
  if (!iv) return;
  kit::Point park{kTransformPark, kTransformPark};
  kit::Point home = iv->center();
  double followUp = 0.01;
  if (auto sticker = currentlyEditingLabel()) {
    // One step holds both inverses (the sticker's registers its layer's too): undo brings
    // sticker and layer back together.
    setTranslateOfViewUndoTranslate(park, sticker, home);
    sticker->setCenter(park);
    iv->setCenter(park);
    dismissTextSegment();
    followUp = 0.31;
  } else {
    setTranslateOfViewUndoTranslate(park, iv, home);
  }
  nilTextEditingLabel();
  markChanged();
  activeLayerIndex_ = 0;
  kit::Weak<QKDrawingViewController> weak = editorSelf();
  kit::MainQueue::after(0.1, [weak] {
    if (auto self = weak.lock()) self->updateLayerViewPreviews();
  });
  endTransformInput();
  kit::MainQueue::after(followUp, [weak] {
    auto self = weak.lock();
    if (!self) return;
    if (self->resizingBorderView_ && !self->resizingBorderView_->isHidden()) self->hideBorderAnimated(true);
    self->updateLayerTapGestures();
  });
}

// ---- undo ----

void QKDrawingViewController::setTranslateOfViewUndoTranslate(kit::Point p, const kit::Ref<kit::View>& v,
                                                              kit::Point u) {
  if (!v) return;
  kit::Weak<QKDrawingViewController> weak = editorSelf();
  const ViewUndo inverse = [p, u](QKDrawingViewController& e, const kit::Ref<kit::View>& target) {
    e.setTranslateOfViewUndoTranslate(u, target, p);
  };
  registerAsOneStep(undoManager_.get(), [&](kit::UndoManager& undo) {
    // Only a sticker moves with its layer's image view (matched by identity: stickers may
    // share a position); any other view is a step of its own, also while a sticker is edited.
    const bool sticker = currentlyEditingLabel() && std::find(labels_.begin(), labels_.end(), v) != labels_.end();
    undo.registerUndo(this, undoFor(weak, v, inverse));
    if (sticker)
      if (auto active = activeImageView(); active && active != v) undo.registerUndo(this, undoFor(weak, active, inverse));
  });
  v->setCenter(p);
  updateUndoRedoButtons();
}

void QKDrawingViewController::setTransformOfViewUndoTransform(const kit::AffineTransform& t,
                                                              const kit::Ref<kit::View>& v,
                                                              const kit::AffineTransform& u) {
  if (!v) return;
  kit::Weak<QKDrawingViewController> weak = editorSelf();
  const ViewUndo inverse = [t, u](QKDrawingViewController& e, const kit::Ref<kit::View>& target) {
    e.setTransformOfViewUndoTransform(u, target, t);
  };
  registerAsOneStep(undoManager_.get(), [&](kit::UndoManager& undo) {
    undo.registerUndo(this, undoFor(weak, v, inverse));
    if (currentlyEditingLabel())
      if (auto active = activeImageView(); active && active != v) undo.registerUndo(this, undoFor(weak, active, inverse));
  });
  v->setTransform(t);
  // A scale or a turn is a step like any other: the buttons must offer it.
  updateUndoRedoButtons();
}

void QKDrawingViewController::updateUndoRedoButtons() {
  if (undoButton_) undoButton_->setEnabled(undoManager_ && undoManager_->canUndo());
  if (redoButton_) redoButton_->setEnabled(undoManager_ && undoManager_->canRedo());
}

void QKDrawingViewController::undoNew() {
  resizeOKButtonPressed();
  if (undoManager_) undoManager_->undo();
  updateStrokeBorder();
  isUserTriggeringUndo_ = true;
  updateUndoRedoButtons();
}

void QKDrawingViewController::redoNew() {
  if (undoManager_) undoManager_->redo();
  updateStrokeBorder();
  updateUndoRedoButtons();
}

// Parked views stay in the canvas: a parked layer may be one deleted earlier whose undo step
// is still to come, and undoing it must bring it back where it was, visible and saved.
void QKDrawingViewController::deleteLayersOnDeleteLocation() {
  for (size_t i = layers_.size(); i-- > 0;) {
    auto v = layers_[i]->imageView();
    if (!v || !sameCenter(v->center(), deletedUndoLayerCenterPoint_)) continue;
    kit::log("Find And Delete Old Layers " + std::to_string(i));
  }
  isUserTriggeringUndo_ = false;
}

// ---- gestures ----

kit::Ref<kit::View> QKDrawingViewController::transformTarget() const {
  auto layer = activeLayer();
  if (!layer) return nullptr;
  if (layer->layerName() == "Text") return currentlyEditingLabel();
  return layer->imageView();
}

std::vector<kit::Ref<kit::View>> QKDrawingViewController::selectionViews() const {
  return {transformTarget(), activeImageView(), resizingBorderView_, borderOkButton_, borderDeleteButton_};
}

// On screen the layers are drawn from kept images: all of them from one while nothing is
// selected (a new stroke's layer is drawn over it); around a selection, the layers behind and
// in front of it from one each, made when it is selected, so that moving it starts at once.
void QKDrawingViewController::keepStillLayersFlattened() {
  if (!layerContainerView_) return;
  kit::Weak<QKDrawingViewController> weak = editorSelf();
  kit::Renderer::keepRuns(layerContainerView_, [weak]() -> std::vector<kit::Ref<kit::View>> {
    auto e = weak.lock();
    if (!e || !e->resizingBorderView_ || e->resizingBorderView_->isHidden()) return {};
    return e->selectionViews();
  });
}

// While a layer moves, the still layers are drawn from two flattened images (behind and in
// front of it), so a frame costs the same with 3 layers or 30.
void QKDrawingViewController::beginTransformGesture() {
  if (runningTransformGestures_++ > 0 || !layerContainerView_) return;
  kit::Renderer::beginFlattening(layerContainerView_, selectionViews());
}

void QKDrawingViewController::endTransformGesture() {
  if (runningTransformGestures_ == 0) return;
  if (--runningTransformGestures_ == 0 && layerContainerView_) kit::Renderer::endFlattening(*layerContainerView_);
}

void QKDrawingViewController::refitActiveImageViewToSticker(const kit::Ref<VelaStickerLabelView>& sticker) {
  auto iv = activeImageView();
  if (!iv || !sticker) return;
  iv->setTransform(kit::AffineTransform::identity());
  if (auto text = sticker->labelTextView()) iv->setFrame(text->frame());
  iv->setTransform(sticker->transform());
  iv->setCenter(sticker->center());
}

void QKDrawingViewController::handlePan(kit::GestureRecognizer& sender) {
  auto state = sender.state();
  if (!transformRunning(state)) endTransformGesture();
  if (disableResizeGestures_) {
    kit::log("Touch disabled");
    return;
  }
  auto layer = activeLayer();
  auto V = transformTarget();
  if (!layer || !V) return;
  bool isText = layer->layerName() == "Text";
  if (!isText && (!layer->imageView() || !layer->imageView()->image())) {
    kit::log("No image in the active layer to transform");
    return;
  }
  auto* pan = dynamic_cast<kit::PanGestureRecognizer*>(&sender);
  if (!pan) return;
  if (state == kit::GestureRecognizerState::Ended) {
    // The whole drag is one step, also when the finger lifts outside the touch area.
    setTranslateOfViewUndoTranslate(V->center(), V, originalImageViewCenter_);
    return;
  }
  if (touchView_) {
    kit::Point loc = sender.locationInView(touchView_);
    if (!touchView_->bounds().contains(loc)) return;
  }
  if (state == kit::GestureRecognizerState::Began) {
    markChanged();
    if (isUserTriggeringUndo_) deleteLayersOnDeleteLocation();
    originalImageViewCenter_ = V->center();
    beginTransformGesture();
  }
  kit::Ref<kit::View> space = isText ? layerContainerView_ : layerContainerViewMain_;
  kit::Point t = pan->translationInView(space);
  kit::Point c = V->center();
  V->setCenter({c.x + t.x, c.y + t.y});
  pan->setTranslationInView({0, 0}, space);
  if (isText)
    if (auto iv = activeImageView()) iv->setCenter(V->center());
  updateStrokeBorder();
}

void QKDrawingViewController::handlePinch(kit::GestureRecognizer& sender) {
  auto* pinch = dynamic_cast<kit::PinchGestureRecognizer*>(&sender);
  handleTransformGesture(
      sender, pinch != nullptr, originalImageViewPinchTransform_,
      [pinch](const kit::AffineTransform& t) { return t.scaled(pinch->scale(), pinch->scale()); },
      [pinch] { pinch->setScale(1); });
}

void QKDrawingViewController::handleRotate(kit::GestureRecognizer& sender) {
  auto* rotation = dynamic_cast<kit::RotationGestureRecognizer*>(&sender);
  handleTransformGesture(
      sender, rotation != nullptr, originalImageViewTransform_,
      [rotation](const kit::AffineTransform& t) { return t.rotated(rotation->rotation()); },
      [rotation] { rotation->setRotation(0); });
}

// Pinch and rotate share one flow: `step` applies the recogniser's value to a transform and
// `reset` returns the recogniser to its neutral value, so each event applies only its change.
void QKDrawingViewController::handleTransformGesture(
    kit::GestureRecognizer& sender, bool recognised, kit::AffineTransform& original,
    const std::function<kit::AffineTransform(const kit::AffineTransform&)>& step, const std::function<void()>& reset) {
  auto state = sender.state();
  if (!transformRunning(state)) endTransformGesture();
  if (disableResizeGestures_) {
    kit::log("Touch disabled");
    return;
  }
  auto layer = activeLayer();
  auto V = transformTarget();
  if (!layer || !V || !recognised) return;
  bool isText = layer->layerName() == "Text";
  if (!isText && (!layer->imageView() || !layer->imageView()->image())) {
    kit::log("No image in the active layer to transform");
    return;
  }
  if (state == kit::GestureRecognizerState::Ended) {
    setTransformOfViewUndoTransform(step(V->transform()), V, original);
    return;
  }
  if (state == kit::GestureRecognizerState::Began) {
    markChanged();
    if (isUserTriggeringUndo_) deleteLayersOnDeleteLocation();
    original = V->transform();
    beginTransformGesture();
  }
  V->setTransform(step(V->transform()));
  reset();
  if (isText) {
    auto sticker = currentlyEditingLabel();
    sticker->updateFont();
    refitActiveImageViewToSticker(sticker);
  }
  updateStrokeBorder();
}

namespace {

// The sticker corner scale: the view's own coordinates are scaled about its bounds' origin.
kit::AffineTransform stickerCornerScale(const kit::AffineTransform& t, const kit::Rect& o, double fx, double fy) {
  double ox = o.x(), oy = o.y(), w = o.width(), h = o.height();
  return t.translated(-ox, -oy).scaled(1 / w, 1 / h).scaled(fx, fy).translated(ox * w / fx, oy * h / fy);
}

}  // namespace

void QKDrawingViewController::circleViewDidPanLeftDown(kit::GestureRecognizer& sender) {
  if (!cornerHandlesAct()) return;
  auto layer = activeLayer();
  auto V = transformTarget();
  auto iv = activeImageView();
  if (!layer || !V || !iv) return;
  bool isText = layer->layerName() == "Text";
  kit::Point p = sender.locationInView(iv);
  if (sender.state() == kit::GestureRecognizerState::Began) originalFrame_ = V->bounds();
  if (sender.state() != kit::GestureRecognizerState::Changed) return;
  double w = originalFrame_.width(), h = originalFrame_.height();
  if (w <= 0 || h <= 0) return;
  if (isText) {
    // Past the right edge the factor would reach zero and collapse the sticker.
    if (p.x > w || w - p.x <= 0) return;
    double fx = w - p.x, fy = h - h * p.x / w;
    V->setTransform(stickerCornerScale(V->transform(), originalFrame_, fx, fy));
    auto sticker = currentlyEditingLabel();
    sticker->updateFont();
    refitActiveImageViewToSticker(sticker);
  } else {
    double s = 1 - p.x / (2 * w);
    if (s <= 0) return;
    V->setTransform(V->transform().scaled(s, s));
  }
  markChanged();
  updateStrokeBorder();
}

void QKDrawingViewController::circleViewDidPanRightDown(kit::GestureRecognizer& sender) {
  if (!cornerHandlesAct()) return;
  auto layer = activeLayer();
  auto V = transformTarget();
  auto iv = activeImageView();
  if (!layer || !V || !iv) return;
  bool isText = layer->layerName() == "Text";
  kit::Point p = sender.locationInView(iv);
  if (sender.state() == kit::GestureRecognizerState::Began) originalFrame_ = V->bounds();
  if (sender.state() != kit::GestureRecognizerState::Changed) return;
  double w = originalFrame_.width(), h = originalFrame_.height();
  if (w <= 0 || h <= 0) return;
  if (isText) {
    if (p.x < 0 || p.y < 0 || p.x == 0) return;
    double fx = p.x, fy = h * p.x / w;
    V->setTransform(stickerCornerScale(V->transform(), originalFrame_, fx, fy));
    auto sticker = currentlyEditingLabel();
    sticker->updateFont();
    refitActiveImageViewToSticker(sticker);
  } else {
    double s = (w + p.x) / (2 * w);
    if (s <= 0) return;
    V->setTransform(V->transform().scaled(s, s));
  }
  markChanged();
  updateStrokeBorder();
}

// ---- keyboard ----

namespace {
// Shown, opaque enough to see and taking touches, up to its window.
bool isOnScreen(const kit::Ref<kit::View>& view) {
  if (!view || !view->window()) return false;
  for (auto v = view; v; v = v->superview())
    if (v->isHidden() || v->alpha() <= 0.01 || !v->isUserInteractionEnabled()) return false;
  return true;
}
}  // namespace

bool QKDrawingViewController::canDeleteSelection() const {
  auto v = activeImageView();
  if (!v || isParkedView(v.get()) || !resizingBorderView_ || resizingBorderView_->isHidden()) return false;
  return isOnScreen(resizeDeleteButton_) || isOnScreen(borderDeleteButton_);
}

bool QKDrawingViewController::closeOpenPanel() {
  if (roundMenu_ && roundMenu_->isOpen()) {
    roundMenu_->close();
    return true;
  }
  if (importView_ && importView_->alpha() > 0) {
    importCloseAction();
    return true;
  }
  if (panelViewWithTag(kColorPanelViewTag)) {
    closeToolSettings();
    return true;
  }
  if (!activeTabName_.empty() || panelViewWithTag(kDesignPickerViewTag)) {
    closeAllViews();
    return true;
  }
  return false;
}

bool QKDrawingViewController::keyPressed(const kit::KeyEvent& key) {
  const bool ours = key.key == kit::KeyCode::Undo || key.key == kit::KeyCode::Redo ||
                    key.key == kit::KeyCode::Delete || key.key == kit::KeyCode::Backspace ||
                    key.key == kit::KeyCode::Escape || key.key == kit::KeyCode::Save;
  if (!ours || isClearingCash_ || !isViewLoaded()) return kit::ViewController::keyPressed(key);
  if (!key.down) return true;
  // A dialog over the editor waits for its own buttons.
  if (!kit::AlertDialog::visibleDialogs().empty()) return true;
  if (key.key == kit::KeyCode::Escape) return closeOpenPanel() || kit::ViewController::keyPressed(key);
  switch (key.key) {
    case kit::KeyCode::Save:
      // As the save button; a held key (its repeats) or a second press while that save runs
      // starts no other.
      if (!saveByKeyRunning_) {
        saveByKeyRunning_ = true;
        saveMenuActionSave();
      }
      break;
    case kit::KeyCode::Undo:
      if (undoManager_ && undoManager_->canUndo()) undoNew();
      break;
    case kit::KeyCode::Redo:
      if (undoManager_ && undoManager_->canRedo()) redoNew();
      break;
    default:
      if (canDeleteSelection()) resizeDeleteButtonPressed();
      break;
  }
  return true;
}

bool QKDrawingViewController::answersKeyBeforePendingWork(const kit::KeyEvent& key) const {
  return key.key == kit::KeyCode::Save;
}

// ---- gesture delegate ----

bool QKDrawingViewController::gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
    kit::GestureRecognizer&, kit::GestureRecognizer&) {
  return true;
}

bool QKDrawingViewController::gestureRecognizerShouldReceiveTouch(kit::GestureRecognizer&, const kit::Touch&) {
  return true;
}

}  // namespace quillmark
