// The layer stack: the ordered layers with their image views, naming, selection, order,
// visibility and the thumbnails the layers strip shows.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Quillmark/canvas/QKDrawingLayer.h"
#include "Quillmark/canvas/QKEditorRanges.h"
#include "Quillmark/canvas/UUIDString.h"
#include "Quillmark/canvas/VelaAttributedTextView.h"
#include "Quillmark/canvas/VelaStickerLabelView.h"
#include "Quillmark/editor/QKDrawingViewController.h"
#include "Quillmark/panels/QKLayersViewController.h"
#include "Quillmark/panels/QKPanelSupport.h"
#include "Quillmark/panels/SwatchColorPicker.h"
#include "kit/components/PopOutMenu.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/FileManager.h"
#include "kit/foundation/KeyedArchiver.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/OwnedFolder.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/foundation/WriteClaim.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Renderer.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Storyboard.h"
#include "kit/ui/TapGestureRecognizer.h"

namespace quillmark {

namespace {


// A name that can stand as one path component: no separators, no dot names, not empty.
bool isPlainIdentifier(const std::string& id) {
  // An embedded NUL is refused too: a std::string can carry one, but a C file call would stop
  // reading there and use a shorter name.
  return !id.empty() && id != "." && id != ".." && id.find('/') == std::string::npos &&
         id.find('\\') == std::string::npos && id.find('\0') == std::string::npos;
}

// Moves a subview to a position among its siblings, clamped to the list.
void moveSubviewTo(const kit::Ref<kit::View>& container, const kit::Ref<kit::View>& v, int64_t position) {
  // When the view is already a child, count includes it, so count - 1 is the front-most slot. The
  // inner max matters for an empty container: without it the upper bound would be -1, below the
  // lower one, which std::clamp does not allow.
  if (!container || !v) return;
  int64_t count = int64_t(container->subviews().size());
  position = std::clamp<int64_t>(position, 0, std::max<int64_t>(0, count - 1));
  container->insertSubviewAtIndex(v, size_t(position));
}

// Position 0 is the back-most sibling. A null argument or a view that is not a child gives -1, so
// callers that do arithmetic on the result test for that first, or leave it to the clamp in
// moveSubviewTo.
int64_t subviewPosition(const kit::Ref<kit::View>& container, const kit::View* v) {
  if (!container || !v) return -1;
  auto& subs = container->subviews();
  auto it = std::find_if(subs.begin(), subs.end(), [v](const kit::Ref<kit::View>& s) { return s.get() == v; });
  return it == subs.end() ? -1 : int64_t(it - subs.begin());
}

// Views of the container that are neither layer views nor stickers and lie behind all of
// them (the selection border before it is first shown). Absolute layer positions count
// from above them.
int64_t foreignViewsBehindLayers(const kit::Ref<kit::View>& container,
                                 const std::vector<kit::Ref<QKDrawingLayer>>& layers,
                                 const std::vector<kit::Ref<VelaStickerLabelView>>& labels) {
  if (!container) return 0;
  int64_t base = 0;
  // Counting stops at the first layer view or sticker, so a foreign view lying between or above
  // the layers does not shift the base. With subviews [border, picture, sticker] the result is 1;
  // with no layer view at all it is the full number of subviews.
  for (auto& sub : container->subviews()) {
    bool ours = std::any_of(layers.begin(), layers.end(), [&](const kit::Ref<QKDrawingLayer>& l) {
      return l->imageView() == sub;
    }) || std::any_of(labels.begin(), labels.end(), [&](const kit::Ref<VelaStickerLabelView>& l) {
      return l == sub;
    });
    if (ours) break;
    ++base;
  }
  return base;
}

}  // namespace

// ---- layer list ----

void QKDrawingViewController::initializeLayers() {
  // Just the two lists are emptied. Image views and stickers already in the container are not
  // taken out here.
  layers_.clear();
  labels_.clear();
}

// The list runs front to back while the container's subviews run back to front. So the new layer
// goes to index 0 and its image view is appended as the top sibling; three plain layers at list
// indexes 0, 1, 2 sit at subview positions 2, 1, 0. The order methods below rest on this reversal.
void QKDrawingViewController::addNewLayer() {
  auto layer = std::make_shared<QKDrawingLayer>();
  layers_.insert(layers_.begin(), layer);
  initializeNewLayer(layer);
  activeLayerIndex_ = 0;
  markChanged();
}

void QKDrawingViewController::addNewLayerVector() { addNewLayer(); }

void QKDrawingViewController::initializeNewLayer(const kit::Ref<QKDrawingLayer>& layer) {
  if (!layer) return;
  // The name doubles as the layer's kind: selection, ordering, visibility and thumbnails all
  // compare it with "Text" to decide whether a sticker belongs to the picture. A tab other than
  // the three below leaves the default.
  std::string name = "Wallpaper";
  if (activeTabName_ == "Wallpaper") name = "Wallpaper";
  else if (activeTabName_ == "Brand") name = "Brand";
  else if (activeTabName_ == "Text") name = currentlyEditingLabel() ? "Text" : "Extra";
  layer->setLayerName(name);
  // The identifier has to be set before setupImageViewForLayer runs, since it names the state file
  // looked up there. It later names the thumbnail file as well.
  layer->setLayerID(UUIDString());
  layer->setLayerAnimationName("Copy Last EFX");
  layer->setVisible(true);
  setupImageViewForLayer(layer);
}

void QKDrawingViewController::setupImageViewForLayer(const kit::Ref<QKDrawingLayer>& layer) {
  if (layer) setupImageViewForLayerFromState(layer, layer->layerID());
}

// Without a container the layer is left with no image view, which is why the other methods test
// imageView() for null. The view is added on top of its siblings, so the order in which layers are
// set up decides how they are stacked.
kit::Ref<kit::ImageView> QKDrawingViewController::addImageViewForLayer(const kit::Ref<QKDrawingLayer>& layer) {
  if (!layer || !layerContainerView_) return nullptr;
  auto imageView = kit::ImageView::create(layerContainerView_->bounds());
  imageView->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);
  imageView->setUserInteractionEnabled(true);
  layerContainerView_->addSubview(imageView);
  layer->setImageView(imageView);
  return imageView;
}

void QKDrawingViewController::setupImageViewForLayerFromState(const kit::Ref<QKDrawingLayer>& layer,
                                                              const std::string& stateFileName) {
  // The image view is made before any file is looked at. When the folder, the name or the file is
  // missing, the method returns and the layer simply covers the whole container; a freshly named
  // layer has no state file and ends that way.
  auto imageView = addImageViewForLayer(layer);
  if (!imageView) return;

  // The layer state file: geometry and, for the first layer read, the project background.
  std::string folder = photoDirectory();
  if (folder.empty() || !isPlainIdentifier(stateFileName)) return;
  std::string path = kit::pathByAppendingComponent(folder, stateFileName);
  if (!kit::FileManager::defaultManager().fileExistsAtPath(path)) return;
  kit::ArchiveValue root = kit::KeyedUnarchiver::unarchiveObjectWithFile(path);
  // A root that is not a dictionary is passed on as null, so it takes the same path as an
  // unreadable state.
  applyLayerState(imageView, root.kind() == kit::ArchiveValue::Kind::Dictionary ? &root.dictionary() : nullptr, path);
}

// The same set-up for a state that is already in memory; path serves just for the log line. An
// absent state leaves the view at the container's bounds.
void QKDrawingViewController::setupImageViewForLayerWithState(const kit::Ref<QKDrawingLayer>& layer,
                                                              const QKStateFiles::State& state,
                                                              const std::string& path) {
  auto imageView = addImageViewForLayer(layer);
  if (imageView && state.present()) applyLayerState(imageView, state.dictionary(), path);
}

void QKDrawingViewController::applyLayerState(const kit::Ref<kit::ImageView>& imageView,
                                              const kit::ArchiveValue::Dictionary* saved, const std::string& path) {
  // A null state is replaced by one shared empty dictionary, so the code below needs no separate
  // null case. It is static because state is a reference that must stay valid for the whole call.
  static const kit::ArchiveValue::Dictionary kNoState;
  const auto& state = saved ? *saved : kNoState;
  // A missing key and a value of another kind both come back as an empty string, so the parsers
  // below have a single failure case to deal with.
  auto stringFor = [&state](const char* key) -> std::string {
    auto it = state.find(key);
    return it == state.end() || it->second.kind() != kit::ArchiveValue::Kind::String ? std::string()
                                                                                     : it->second.string();
  };
  // A state that cannot be read counts as a missing one: the view keeps the full canvas rather
  // than collapse to nothing (and be saved so).
  kit::Rect bounds = imageView->bounds();
  kit::Point center = imageView->center();
  kit::AffineTransform transform = kit::AffineTransform::identity();
  const auto savedBounds = kit::tryRectFromString(stringFor("bounds"));
  const auto savedCenter = kit::tryPointFromString(stringFor("center"));
  const auto savedTransform = kit::tryAffineTransformFromString(stringFor("transform"));
  // All or nothing: one unreadable value or a negative size discards the other two as well, so a
  // saved center is not combined with default bounds. The accepted values still pass through
  // QKEditorRanges before use.
  if (savedBounds && savedCenter && savedTransform && savedBounds->width() >= 0 && savedBounds->height() >= 0) {
    bounds = QKEditorRanges::rect(*savedBounds);
    center = QKEditorRanges::point(*savedCenter);
    transform = QKEditorRanges::transform(*savedTransform);
  } else {
    kit::log("Layer state unreadable, the layer keeps the full canvas: " + path);
  }
  // The values are captured by copy because the closure runs a second time after this method has
  // returned. Geometry is set as bounds, center and transform rather than as a frame, since the
  // frame of a turned view is merely its enclosing box.
  auto apply = [bounds, center, transform](kit::ImageView& v) {
    v.setBounds(bounds);
    v.setCenter(center);
    v.setTransform(transform);
  };
  apply(*imageView);
  // Again a moment later: a template load zeroes the bounds after this.
  kit::Weak<kit::ImageView> weakView = imageView;
  kit::MainQueue::after(0.3, [weakView, apply] {
    if (auto v = weakView.lock()) apply(*v);
  });
  // Leaving here keeps setUpBackgroundColor_ unset, so an empty state does not use up the one
  // chance to set the background; the next layer with a real state decides it.
  if (state.empty()) return;

  // The first non-empty state settles the background for the whole project. One without a color
  // paints the default and leaves userDidChangeBackgroundColor_ untouched, so a default is not
  // recorded as the user's choice.
  if (!setUpBackgroundColor_) {
    std::string hex = stringFor("layerBackgroundColor");
    if (layerContainerViewMain_) {
      if (!hex.empty()) {
        layerContainerViewMain_->setBackgroundColor(getUIColorObjectFromHexStringAlpha(hex, 1));
        userDidChangeBackgroundColor_ = true;
      } else {
        layerContainerViewMain_->setBackgroundColor(getUIColorObjectFromHexStringAlpha("#fafafa", 1));
      }
    }
    setUpBackgroundColor_ = true;
  }
}

void QKDrawingViewController::setupLayerVisibility(const kit::Ref<QKDrawingLayer>& layer) {
  if (!layer) return;
  auto v = layer->imageView();
  if (!v) return;
  v->setHidden(!layer->visible());
  // Transparency is a percentage and alpha its complement: 25 gives 0.75. updateAllLayersBounds
  // does the reverse when it copies the views back into the records.
  v->setAlpha(1.0 - layer->transparency() / 100.0);
}

kit::Ref<kit::ImageView> QKDrawingViewController::activeImageView() const {
  auto layer = activeLayer();
  return layer ? layer->imageView() : nullptr;
}

kit::Ref<QKDrawingLayer> QKDrawingViewController::activeLayer() const {
  // Index 0 is also the resting value when the list is empty, so the bounds test is what turns "no
  // layers" into null. Callers have to check the result.
  return activeLayerIndex_ < layers_.size() ? layers_[activeLayerIndex_] : nullptr;
}

// The one parking rule, shared with the layers strip.
bool QKDrawingViewController::isParkedView(const kit::View* view) { return quillmark::isParkedView(view); }

std::vector<kit::Ref<VelaStickerLabelView>> QKDrawingViewController::stickersOfLayer(
    const kit::Ref<QKDrawingLayer>& layer) const {
  std::vector<kit::Ref<VelaStickerLabelView>> out;
  // By the layer's own link: every new sticker starts at the same spot, and deleted ones all
  // share the parking point, so a position names no owner.
  auto sticker = layer ? layer->textSticker() : nullptr;
  // The link alone is not enough: the sticker must still be in labels_. The result holds at most
  // one sticker, and returning a vector lets callers loop over it without a null test.
  if (sticker && std::find(labels_.begin(), labels_.end(), sticker) != labels_.end()) out.push_back(sticker);
  return out;
}

void QKDrawingViewController::updateLayerTapGestures() {
  kit::Weak<QKDrawingViewController> weak = editorSelf();
  auto action = [weak](kit::GestureRecognizer& g) {
    if (auto self = weak.lock()) self->highlightLayerWithTap(g);
  };
  // The tag repeats the list index, so it goes stale when layers are added, removed or moved until
  // this method runs again.
  for (size_t i = 0; i < layers_.size(); ++i) {
    auto v = layers_[i]->imageView();
    if (!v) continue;
    v->addGestureRecognizer(std::make_shared<kit::TapGestureRecognizer>(action));
    v->setTag(int(i));
    v->setUserInteractionEnabled(true);
  }
  // labels_ is read when the second is over, not now, so stickers added in the meantime get a
  // recognizer as well. The loop walks a copy of the list, which stays valid if labels_ changes
  // during it.
  kit::MainQueue::after(1.0, [weak, action] {
    auto self = weak.lock();
    if (!self) return;
    for (auto& sticker : std::vector<kit::Ref<VelaStickerLabelView>>(self->labels_))
      if (sticker) sticker->addGestureRecognizer(std::make_shared<kit::TapGestureRecognizer>(action));
  });
}

// Despite the name, the index may be that of any layer, and an index past the end is ignored. The
// local reference keeps the layer alive after it leaves the list.
void QKDrawingViewController::removeActiveLayer(uint64_t index) {
  if (index >= layers_.size()) return;
  auto layer = layers_[index];
  auto v = layer->imageView();
  std::vector<kit::Ref<VelaStickerLabelView>> stickers = stickersOfLayer(layer);
  if (v) v->removeFromSuperview();
  layers_.erase(layers_.begin() + int64_t(index));
  if (currentlyEditingLabel()) {
    for (auto& s : stickers) s->removeFromSuperview();
    nilTextEditingLabel();
  }
  // The selection falls back to the front layer whichever one was removed. If that was the last
  // layer, index 0 points at nothing and activeLayer() returns null until the check below has run.
  activeLayerIndex_ = 0;
  markChanged();
  updateLayerTapGestures();
  if (projectScrollView_ && dragGestureR_) projectScrollView_->removeGestureRecognizer(dragGestureR_);
  kit::Weak<QKDrawingViewController> weak = editorSelf();
  // The list may stay empty for this half second; checkIfAnyLayerPresent then puts a fresh layer
  // in, so the editor does not remain without one.
  kit::MainQueue::after(0.5, [weak] {
    if (auto self = weak.lock()) self->checkIfAnyLayerPresent();
  });
}

void QKDrawingViewController::checkIfAnyLayerPresent() {
  if (!layers_.empty()) return;
  addNewLayer();
  hideResizeBorder();
  // This must follow addNewLayer, which calls markChanged: set any earlier, the flag could be
  // raised again by the automatically added layer.
  didUserMakeChanges_ = false;
}

// ---- selection ----

int64_t QKDrawingViewController::layerIndexAtPoint(kit::Point point) const {
  // The point is in the container's coordinates. The list is walked from the front, so the first
  // match is the top-most layer at that point; -1 means empty canvas.
  if (!layerContainerView_) return -1;
  for (size_t i = 0; i < layers_.size(); ++i) {
    auto v = layers_[i] ? layers_[i]->imageView() : nullptr;
    // Hidden, almost fully transparent and parked layers are passed over, so a tap reaches the
    // visible layer behind them.
    if (!v || v->superview() != layerContainerView_ || v->isHidden() || v->alpha() <= 0.01 || isParkedView(v.get()))
      continue;
    // An empty picture shows nothing, except on a text layer, whose sticker lies over it.
    if (!v->image() && layers_[i]->layerName() != "Text") continue;
    // Converting the point into the view's own coordinates undoes its rotation and scale. The test
    // is therefore against the turned rectangle itself, and a tap in the empty corner of its
    // upright enclosing box does not select it.
    if (v->bounds().contains(v->convertPointFromView(point, layerContainerView_))) return int64_t(i);
  }
  return -1;
}

void QKDrawingViewController::highlightLayerWithTap(kit::GestureRecognizer& sender) {
  // While vectors are being drawn, taps belong to the drawing and the selection stays as it is.
  if (isDrawingVectors_) return;
  auto tapped = sender.view();
  if (!tapped || !layerContainerView_) return;
  // A tap on a button (the selection border's, the corner handles) is that button's.
  for (auto v = tapped->hitTest(sender.locationInView(tapped), nullptr); v && v != tapped; v = v->superview())
    if (dynamic_cast<kit::Control*>(v.get())) return;
  if (layers_.empty()) {
    kit::log("ZERO LAYERS");
    return;
  }
  // The layer under the finger; empty canvas selects nothing (and ends a selection).
  const int64_t found = layerIndexAtPoint(sender.locationInView(layerContainerView_));
  if (found < 0) {
    if (resizingBorderView_ && !resizingBorderView_->isHidden()) resizeOKButtonPressed();
    // The tap's dot on the drawing view is not a stroke.
    isOnlyTap_ = true;
    kit::Weak<QKDrawingViewController> weak = editorSelf();
    kit::MainQueue::after(0.1, [weak] {
      if (auto self = weak.lock()) self->isOnlyTap_ = false;
    });
    return;
  }
  setUpGestures();
  // Raised before any panel or border work starts, so it covers the whole selection; the finish
  // closure below lowers it again 0.1 s after the work is done.
  isOnlyTap_ = true;
  updateLayerTapGestures();
  if (currentlyEditingLabel()) {
    closeAllViewsFast();
    nilTextEditingLabel();
  }
  const int tag = int(found);
  auto layer = layers_[size_t(tag)];

  kit::Weak<QKDrawingViewController> weak = editorSelf();
  // The closure uses this directly, which is fine because it is called just from within this
  // method. The part that runs later goes through the weak reference instead, as the editor may be
  // gone by then.
  auto finish = [this, weak] {
    updateStrokeBorder();
    kit::MainQueue::after(0.1, [weak] {
      if (auto self = weak.lock()) {
        self->isOnlyTap_ = false;
        self->updateLayerTapGestures();
      }
    });
  };

  if (layer->layerName() == "Text") {
    if (textBlackOverview_ && !textBlackOverview_->isHidden()) closeResizeOptions();
    // The index has to change before setUpResizingStrokeBorder is called below, which takes no
    // layer argument. If the layer has no live sticker the loop is skipped, and the tap merely
    // makes it active and refreshes the border.
    activeLayerIndex_ = uint64_t(tag);
    for (auto& sticker : stickersOfLayer(layer)) {
      closeAllViewsFast();
      setUpResizingStrokeBorder();
      if (resizingTabView_) {
        resizingTabView_->setHidden(true);
        resizingTabView_->setTransform(kit::AffineTransform::scale(0.3, 0.3));
      }
      if (borderOkButton_) borderOkButton_->setHidden(true);
      if (borderDeleteButton_) borderDeleteButton_->setHidden(true);
      setCurrentlyEditingLabel(sticker);
      sticker->setUserInteractionEnabled(true);
      if (auto text = sticker->labelTextView()) text->becomeFirstResponder();
      setUpResizingStrokeBorderOnly();
      sticker->setDelegate(stickerReports());
      // The three tints mirror the flags set below them: a newly selected text starts in title
      // editing, so that button gets the highlight color and the other two are white. Change the
      // flags and the tints together.
      if (titleEditButton_) titleEditButton_->setTintColor(getUIColorObjectFromHexStringAlpha("#13beec", 1));
      if (strokeEditButton_) strokeEditButton_->setTintColor(getUIColorObjectFromHexStringAlpha("#ffffff", 1));
      if (shadowEditButton_) shadowEditButton_->setTintColor(getUIColorObjectFromHexStringAlpha("#ffffff", 1));
      titleEditingActive_ = true;
      titleAnimationsActive_ = false;
      shadowEditingActive_ = false;
      strokeEditingActive_ = false;
    }
    finish();
    return;
  }

  closeAllViewsFast();
  // Every way out ends the tap's flag 0.1 s later: left set, it would drop the next stroke.
  if (disableTapGestures_) {
    finish();
    return;
  }
  // With no border on screen this is a first selection and nothing has to be undone. Otherwise the
  // code below takes the border off the layer selected before, hides its buttons and switches
  // resizing off before it moves on to the new one.
  if (!resizingBorderView_ || resizingBorderView_->isHidden()) {
    activeLayerIndex_ = uint64_t(tag);
    setUpResizingStrokeBorder();
    finish();
    return;
  }
  if (currentlyEditingLabel()) nilTextEditingLabel();
  resizingBorderView_->setHidden(true);
  if (borderOkButton_) borderOkButton_->setHidden(true);
  if (borderDeleteButton_) borderDeleteButton_->setHidden(true);
  disableResizeGestures_ = true;
  activeLayerIndex_ = uint64_t(tag);
  setUpResizingStrokeBorder();
  finish();
}

void QKDrawingViewController::setActiveLayerWithIndex(int64_t index) {
  kit::log(std::to_string(index));
  if (index < 0 || size_t(index) >= layers_.size()) return;
  // Remembered so that tapping the already active row can be told from a real change: a text layer
  // whose sticker is still being edited is not started again.
  uint64_t previous = activeLayerIndex_;
  activeLayerIndex_ = uint64_t(index);
  auto layer = layers_[size_t(index)];
  if (layer->layerName() == "Text") {
    // Its sticker is the one the gestures act on, also when the layer was already the active
    // one (its sticker let go by OK): a strip selection is a selection like a tap.
    if (previous != activeLayerIndex_ || !currentlyEditingLabel()) {
      for (auto& sticker : stickersOfLayer(layer)) {
        // A parked or hidden sticker cannot be edited on the canvas, so the layer becomes active
        // without it.
        if (isParkedView(sticker.get()) || sticker->isHidden()) continue;
        triggerTransformAction();
      }
    }
    enableTextSettingsInteraction(true);
  } else {
    // Going to a picture layer ends any text editing first, so that later gestures and order
    // changes do not still act on the old sticker.
    if (currentlyEditingLabel()) nilTextEditingLabel();
    enableTextSettingsInteraction(false);
  }
  setUpResizingStrokeBorder();
  // Selected from the strip as by a tap: its gestures move, scale and turn it, and a pinch
  // over it no longer zooms the canvas.
  if (resizingBorderView_ && !resizingBorderView_->isHidden()) setUpGestures();
  updateStrokeBorder();
}

void QKDrawingViewController::changeVisabilityAtIndex(int64_t index) {
  if (index < 0 || size_t(index) >= layers_.size()) return;
  // The layer is made active just for this call, since quickTransformAction takes no layer
  // argument. The old index is put back before updateLayerViewPreviews, which reads the active
  // layer to choose the strip's selected cell.
  uint64_t remembered = activeLayerIndex_;
  activeLayerIndex_ = uint64_t(index);
  auto layer = layers_[size_t(index)];
  auto v = layer->imageView();
  if (v) {
    v->setHidden(!v->isHidden());
    // The record follows, so a save keeps the layer hidden (or shown) as the user left it.
    layer->setVisible(!v->isHidden());
    markChanged();
    if (layer->layerName() == "Text") {
      // A sticker is a sibling of its layer's picture, not a child of it, so hiding the picture
      // does not hide the text; it has to be switched separately.
      for (auto& sticker : stickersOfLayer(layer)) {
        if (v->isHidden()) {
          sticker->setHidden(true);
        } else {
          sticker->setHidden(false);
          quickTransformAction();
        }
      }
    }
  }
  activeLayerIndex_ = remembered;
  updateLayerViewPreviews();
}

void QKDrawingViewController::activateLayerAtPoint(double) {}

// The strip's add and transform buttons are wired to nothing; accepting them does nothing.
void QKDrawingViewController::addNewLayerAndUpdate() {}
void QKDrawingViewController::quickTransformActionCall() {}

// ---- order ----

void QKDrawingViewController::sendLayerFront() {
  // Moves the active layer one step towards the front, which is one index lower in the list. The
  // front layer (index 0) has nowhere to go.
  uint64_t a = activeLayerIndex_;
  if (a == 0 || a >= layers_.size()) return;
  auto n = layers_[a - 1];
  auto layer = layers_[a];
  layers_.erase(layers_.begin() + int64_t(a));
  layers_.insert(layers_.begin() + int64_t(a - 1), layer);
  auto v = layer->imageView();
  bool editing = currentlyEditingLabel() != nullptr;
  // The target is one step up, plus one more if the layer passed has a sticker lying over its
  // picture, plus one if this layer's own sticker is being edited and lies in between. With
  // subviews [B, B's sticker, A] and B moving over plain A, p is 0 and the target 0 + 1 + 0 + 1 =
  // 2, the top slot.
  int64_t p = subviewPosition(layerContainerView_, v.get());
  if (p >= 0)
    moveSubviewTo(layerContainerView_, v, p + 1 + (n->layerName() == "Text" ? 1 : 0) + (editing ? 1 : 0));
  activeLayerIndex_ = a - 1;
  markChanged();
  if (editing && v) {
    // The picture is now above its sticker. Giving the sticker the picture's current position
    // pushes the picture down by one and leaves the text directly over it, so no + 1 is needed
    // here, unlike in sendLayerBack.
    for (auto& sticker : stickersOfLayer(layer))
      moveSubviewTo(layerContainerView_, sticker, subviewPosition(layerContainerView_, v.get()));
  }
}

void QKDrawingViewController::sendLayerBack() {
  uint64_t a = activeLayerIndex_;
  if (a >= layers_.size()) return;
  // The back-most layer cannot go further, but the sticker step after this block still runs for
  // it.
  if (a + 1 < layers_.size()) {
    auto n = layers_[a + 1];
    auto layer = layers_[a];
    layers_.erase(layers_.begin() + int64_t(a));
    layers_.insert(layers_.begin() + int64_t(a + 1), layer);
    auto v = layer->imageView();
    // Two steps down pass a text neighbour's sticker and picture, one step passes a plain picture:
    // from [A, A's sticker, B], B goes from 2 to 0; from [A, B], it goes from 1 to 0. A result
    // below zero is clamped by moveSubviewTo.
    int64_t p = subviewPosition(layerContainerView_, v.get());
    if (p >= 0) moveSubviewTo(layerContainerView_, v, p - 2 + (n->layerName() != "Text" ? 1 : 0));
    activeLayerIndex_ = a + 1;
    markChanged();
  }
  if (currentlyEditingLabel()) {
    // Asked for again because the index has moved with the layer. Here the sticker was left above
    // its picture, so the slot just over the picture is its position + 1.
    auto layer = activeLayer();
    auto v = layer ? layer->imageView() : nullptr;
    if (v)
      for (auto& sticker : stickersOfLayer(layer))
        moveSubviewTo(layerContainerView_, sticker, subviewPosition(layerContainerView_, v.get()) + 1);
  }
}

void QKDrawingViewController::sendLayerBackOnIndex(int64_t index) {
  // The index is checked against the full list, yet the insert happens after the erase. That still
  // fits: the largest allowed index then equals the shortened list's size, which inserts at the
  // end.
  if (index < 0 || size_t(index) >= layers_.size() || activeLayerIndex_ >= layers_.size()) return;
  auto layer = layers_[activeLayerIndex_];
  layers_.erase(layers_.begin() + int64_t(activeLayerIndex_));
  layers_.insert(layers_.begin() + index, layer);
  int64_t count = int64_t(layers_.size());
  int64_t base = foreignViewsBehindLayers(layerContainerView_, layers_, labels_);
  // List index and subview position run in opposite directions, offset by the foreign views at the
  // bottom. With 4 layers, base 1 and index 1 the target is 1 + 4 - 1 - 1 = 3, one below the front
  // layer's position 4.
  moveSubviewTo(layerContainerView_, layer->imageView(), base + count - 1 - index);
  activeLayerIndex_ = uint64_t(index);
  markChanged();
}

void QKDrawingViewController::reorderLayersFromTo(int64_t f, int64_t t) {
  int64_t count = int64_t(layers_.size());
  auto parked = [this](int64_t k) {
    auto v = layers_[size_t(k)]->imageView();
    return v && isParkedView(v.get());
  };
  // Strip positions leave parked layers out; find the list indexes they stand for.
  int64_t pt = 0, pf = 0;
  // Each parked layer found at or before the target pushes that target one further. For the list
  // [A, parked, B, C] with f = 2 and t = 1, pf and pt both become 1, so F = 3 (C) and T = 2 (B).
  for (int64_t k = 0; k < count; ++k) {
    if (k <= t + pt && parked(k)) ++pt;
    if (k <= f + pf && parked(k)) ++pf;
  }
  int64_t F = f + pf, T = t + pt;
  if (f >= 0 && t >= 0 && t < count && T >= 0 && T < count && F < count) {
    // d counts the parked layers up to T. s counts the text layers that will lie behind the moved
    // one, each adding a sticker to the subviews. Moving towards the front, the layer now at T
    // ends up behind and is counted; moving towards the back, it ends up in front and is not.
    int64_t d = 0, s = 0;
    for (int64_t k = 0; k <= T; ++k)
      if (parked(k)) ++d;
    for (int64_t k = (t <= f ? T : T + 1); k < count; ++k)
      if (layers_[size_t(k)]->layerName() == "Text") ++s;
    // Measured before the list changes, while the layers and views still match one to one.
    int64_t base = foreignViewsBehindLayers(layerContainerView_, layers_, labels_);
    auto layer = layers_[size_t(F)];
    layers_.erase(layers_.begin() + F);
    // t + d is the same slot as T. In the example above it is 1 + 1 = 2, giving [A, parked, C, B];
    // the clamp covers the list being one shorter after the erase.
    int64_t dest = std::clamp<int64_t>(t + d, 0, int64_t(layers_.size()));
    layers_.insert(layers_.begin() + dest, layer);
    // In that example, without text layers, the position is base + 0 + (4 - 1) - 1 - 1 = base + 1:
    // just B lies behind C, while the parked view and A lie in front.
    moveSubviewTo(layerContainerView_, layer->imageView(), base + s + (count - t) - d - 1);
    activeLayerIndex_ = uint64_t(T);
    if (F != dest) markChanged();
    auto atT = layers_[size_t(T)];
    if (atT->layerName() == "Text") {
      // Moving up, s already includes the layer's own sticker, which still lies below the picture,
      // so both get the same slot and the picture drops by one. For [B, B's sticker, A] with B
      // going to the front, both targets are 2 and the result is [A, B, B's sticker]. Moving down,
      // the sticker is still above and needs the next higher slot.
      int64_t position = base + (t > f ? s + (count - t) - d : s + (count - t) - d - 1);
      for (auto& sticker : stickersOfLayer(atT)) moveSubviewTo(layerContainerView_, sticker, position);
    }
  }
  kit::Weak<QKDrawingViewController> weak = editorSelf();
  // This runs for a refused move as well, so the strip is reloaded from the real list and cannot
  // go on showing an order that was not carried out.
  kit::MainQueue::after(0.3, [weak] {
    auto self = weak.lock();
    if (!self) return;
    self->reloadLayersStrip(self->stripSectionOfActiveLayer());
    self->updateLayerViewPreviews();
    self->hideResizeBorder();
    auto active = self->activeLayer();
    if (active && active->layerName() == "Text") self->quickTransformAction();
  });
}

// ---- thumbnails and the strip ----

std::string QKDrawingViewController::layerPreviewDirectory() {
  return kit::pathByAppendingComponent(kit::pathByAppendingComponent(kit::Paths::documents(), "drawings"),
                                       "layerPreview");
}

namespace {
// What the thumbnail writers put in their folder.
bool isThumbnailEntry(const std::string& name, bool isDirectory) {
  // The size test asks for at least one character before the extension, so a file named just
  // ".jpg" does not count. The comparison is case-sensitive.
  return !isDirectory && name.size() > 4 && name.compare(name.size() - 4, 4, ".jpg") == 0;
}
}  // namespace

bool QKDrawingViewController::makeLayerPreviewDirectory() {
  auto made = kit::OwnedFolder::make(layerPreviewDirectory(), isThumbnailEntry);
  if (!made) kit::log("No layer thumbnails: " + made.error());
  return made.ok();
}

void QKDrawingViewController::removeLayerPreviewDirectory() {
  // An earlier version's folder is taken over first, so that it goes too.
  const std::string folder = layerPreviewDirectory();
  // The directory test comes first so that make is not called for a folder that does not exist,
  // just to have it removed again.
  if (kit::FileManager::defaultManager().isDirectory(folder) && kit::OwnedFolder::make(folder, isThumbnailEntry)) {
    kit::OwnedFolder::remove(folder);
  }
}

std::string QKDrawingViewController::layerPreviewPath(const std::string& layerID) {
  // The identifier becomes a file name, so one with a separator could lead out of the preview
  // folder. It yields an empty path instead, which the writers treat as "skip this layer".
  if (!isPlainIdentifier(layerID)) return {};
  return kit::pathByAppendingComponent(layerPreviewDirectory(), layerID + ".jpg");
}

// Turns a list index into a strip position, the opposite of what reorderLayersFromTo does. With
// the active layer at index 3 and one parked layer before it, the section is 2.
int64_t QKDrawingViewController::stripSectionOfActiveLayer() const {
  int64_t parkedBefore = 0;
  for (uint64_t k = 0; k < activeLayerIndex_ && k < layers_.size(); ++k) {
    auto v = layers_[k]->imageView();
    if (v && isParkedView(v.get())) ++parkedBefore;
  }
  return int64_t(activeLayerIndex_) - parkedBefore;
}

namespace {
// A JPEG has no transparency: the thumbnail is the picture laid over the strip's cell, as the
// cell would show it (a transparent picture would otherwise come out black).
std::vector<uint8_t> thumbnailJPEG(const kit::Ref<kit::Image>& image) {
  if (!image || image->pixelWidth() <= 0 || image->pixelHeight() <= 0) return {};
  // The canvas is sized in pixels and drawn at scale 1, so the thumbnail has exactly the picture's
  // pixel dimensions whatever the screen scale.
  const kit::Size size{double(image->pixelWidth()), double(image->pixelHeight())};
  auto ctx = kit::GraphicsContext::createImage(size, true, 1);
  if (!ctx) return {};
  ctx->setFillColor(QKLayersViewController::cellBackgroundColor());
  ctx->fillRect(kit::Rect({0, 0}, size));
  ctx->drawImage(*image, kit::Rect({0, 0}, size));
  auto flat = ctx->makeImage();
  return flat ? flat->jpegData(0.0) : std::vector<uint8_t>{};
}
}  // namespace

void QKDrawingViewController::writeLayerThumbnails() {
  auto& fm = kit::FileManager::defaultManager();
  // Held while the folder is made and filled: the clean-up never removes it half written.
  kit::WriteClaim claim;
  // A fresh home has no drawings folder yet; the thumbnails must not vanish for that.
  if (!makeLayerPreviewDirectory()) return;
  double scale = kit::GraphicsContext::mainScreenScale();
  double containerX = layerContainerView_ ? layerContainerView_->frame().x() : 0;
  auto write = [&fm](const std::string& path, const kit::Ref<kit::Image>& image) {
    if (path.empty() || !image) return;
    auto jpeg = thumbnailJPEG(image);
    if (!jpeg.empty()) fm.createFileAtPathContents(path, jpeg);
  };
  // A copy of the list is walked, so the loop stays valid should the list change during it.
  for (auto& layer : std::vector<kit::Ref<QKDrawingLayer>>(layers_)) {
    std::string path = layerPreviewPath(layer->layerID());
    if (path.empty()) {
      kit::log("Skipping a layer whose identifier is not a plain name: " + layer->layerID());
      continue;
    }
    auto v = layer->imageView();
    if (!v) continue;
    auto image = v->image();
    // A layer without a picture gets its thumbnail elsewhere: a text layer from its rendered
    // sticker, any other from the bundled blank image. Without that, its cell in the strip would
    // have no file to show.
    if (!image || image->size().width == 0) {
      if (layer->layerName() == "Text") {
        for (auto& sticker : stickersOfLayer(layer)) {
          if (isParkedView(sticker.get())) continue;
          // The sticker of a hidden layer is shown just for the render and put back at once, so
          // the strip still has a picture for a layer switched off by the user.
          bool hidden = sticker->isHidden();
          sticker->setHidden(false);
          auto shot = kit::renderViewToImage(*sticker, 1, false);
          sticker->setHidden(hidden);
          write(path, shot);
        }
      } else {
        auto blank = kit::Bundle::main().pathForResource("blankLayer", "png");
        if (blank) {
          auto img = kit::Image::contentsOfFile(*blank);
          if (img.ok()) write(path, img.value());
        }
      }
      continue;
    }
    if (isParkedView(v.get())) continue;
    // The crop starts where the container's left edge leaves the screen, turned from points into
    // pixels: a container at x = -20 on a scale 2 screen gives 40.
    write(path, cropImageRect(image, kit::Rect(-containerX * scale, 0, image->size().width, image->size().height)));
  }
}

void QKDrawingViewController::savePreviewLayers2() {
  kit::Weak<QKDrawingViewController> weak = editorSelf();
  kit::MainQueue::async([weak] {
    if (auto self = weak.lock()) self->writeLayerThumbnails();
  });
}

// Writes the thumbnails and then toggles the strip. Both happen in one queued block, in that
// order, so the strip finds its files when it loads.
void QKDrawingViewController::savePreviewLayers() {
  kit::Weak<QKDrawingViewController> weak = editorSelf();
  kit::MainQueue::async([weak] {
    auto self = weak.lock();
    if (!self) return;
    self->writeLayerThumbnails();
    if (!self->isLayerViewShowing_) {
      self->isLayerViewShowing_ = true;
      kit::log("Layers: " + std::to_string(self->layers_.size()));
      self->showLayersStrip();
    } else {
      self->isLayerViewShowing_ = false;
      // layerAction sets this default to true when the strip is opened;
      // removeAfterLayerViewDismiss2 sets it back to false.
      self->dismissLayersStrip(kit::UserDefaults::standard().boolForKey("AnimateView"));
    }
  });
}

void QKDrawingViewController::updatePreviewLayers() {
  kit::Weak<QKDrawingViewController> weak = editorSelf();
  kit::MainQueue::async([weak] {
    auto self = weak.lock();
    if (!self) return;
    auto& fm = kit::FileManager::defaultManager();
    kit::WriteClaim claim;
    if (!makeLayerPreviewDirectory()) return;
    double scale = kit::GraphicsContext::mainScreenScale();
    // Negative values become 0 and fractions are dropped, which keeps the crop on whole pixels
    // inside the picture. For a container at x = -12.7 and scale 3 the crop starts at 12 * 3 = 36.
    auto trunc0 = [](double v) { return std::max(0.0, std::trunc(v)); };
    double x = self->layerContainerView_ ? self->layerContainerView_->frame().x() : 0;
    kit::Size touch = self->touchView_ ? self->touchView_->bounds().size : kit::Size{};
    kit::Rect crop(std::trunc(scale * trunc0(-x)), 0, std::trunc(scale * trunc0(touch.width)),
                   std::trunc(scale * trunc0(touch.height)));
    for (auto& layer : std::vector<kit::Ref<QKDrawingLayer>>(self->layers_)) {
      auto v = layer->imageView();
      std::string path = layerPreviewPath(layer->layerID());
      // Just layers with a picture are refreshed here; the files of text and empty layers stay as
      // writeLayerThumbnails left them.
      if (!v || isParkedView(v.get()) || !v->image() || path.empty()) continue;
      auto img = cropImageRect(v->image(), crop);
      if (!img) continue;
      auto jpeg = thumbnailJPEG(img);
      if (!jpeg.empty()) fm.createFileAtPathContents(path, jpeg);
    }
    kit::log("All background tasks are done!!");
    // Posted after the last file is written, so whoever reloads on it reads the new thumbnails. If
    // the folder could not be made, the block has already returned and nothing is posted.
    kit::NotificationCenter::defaultCenter().postNotificationName("RefreshTable");
  });
}

void QKDrawingViewController::resetLayerPreviewDirectory() {
  // One claim spans both steps, so no clean-up falls between them. Starting from an empty folder
  // also drops the thumbnails of deleted layers; the callers write the current ones afterwards.
  kit::WriteClaim claim;
  removeLayerPreviewDirectory();
  makeLayerPreviewDirectory();
}

void QKDrawingViewController::updateLayerViewPreviews() {
  resetLayerPreviewDirectory();
  savePreviewLayers2();
  // Worked out now, while the caller's index is in place. The reload waits 0.5 s so that the
  // thumbnails, which are written by a block queued just before, are there to be read.
  int64_t section = stripSectionOfActiveLayer();
  kit::Weak<QKDrawingViewController> weak = editorSelf();
  kit::MainQueue::after(0.5, [weak, section] {
    auto self = weak.lock();
    if (self && self->isLayerViewShowing_) self->reloadLayersStrip(section);
  });
  auto v = activeImageView();
  // A border around a layer that has just been hidden would frame nothing.
  if (v && v->isHidden()) hideResizeBorder();
}

void QKDrawingViewController::layerUpdate() {
  resetLayerPreviewDirectory();
  savePreviewLayers2();
}

// The same button opens and closes the strip. Pressed while another panel is open, it closes that
// panel and calls itself again 0.25 s later, just after the 0.24 s closing animation whose end
// clears the flags tested here. Lengthening that animation means lengthening this delay.
void QKDrawingViewController::layerAction(const kit::Ref<kit::Responder>& sender) {
  if (activeTabName_ == "Layers") {
    closeAllViews();
    return;
  }
  if (!isChildViewShowing_ && !isRightTabsShowing_) {
    player_.reset();
    activeTabName_ = "Layers";
    isChildViewShowing_ = true;
    auto& defaults = kit::UserDefaults::standard();
    defaults.setBool("AnimateView", true);
    defaults.synchronize();
    // The folder is emptied before savePreviewLayers fills it and shows the strip.
    resetLayerPreviewDirectory();
    savePreviewLayers();
    return;
  }
  closeAllViews();
  kit::Weak<QKDrawingViewController> weak = editorSelf();
  kit::MainQueue::after(0.25, [weak, sender] {
    if (auto self = weak.lock()) self->layerAction(sender);
  });
}

// The last step of a closing strip, reached when the slide ends or from the timer in
// dismissLayersStrip. If the strip has already gone, dismissLayersStrip returns at once, so a
// second call does no harm.
void QKDrawingViewController::removeAfterLayerViewDismiss2() {
  auto& defaults = kit::UserDefaults::standard();
  defaults.setBool("AnimateView", false);
  defaults.synchronize();
  dismissLayersStrip(false);
}

// Copies the views' current geometry and transparency back into the layer records, since moving,
// scaling and turning act on the views. Layers without an image view keep their old values.
void QKDrawingViewController::updateAllLayersBounds() {
  for (auto it = layers_.rbegin(); it != layers_.rend(); ++it) {
    auto& layer = *it;
    auto v = layer->imageView();
    if (!v) continue;
    layer->setLayerFrame(v->frame());
    layer->setLayerCenter(v->center());
    layer->setLayerBounds(v->bounds());
    layer->setLayerTransform(v->transform());
    layer->setTransparency(int32_t(100 * (1 - v->alpha())));
    if (layer->layerName() == "Text") {
      for (auto& sticker : stickersOfLayer(layer)) {
        layer->setLayerCenterTxt(sticker->center());
        layer->setLayerBoundsTxt(sticker->bounds());
        layer->setLayerTransformTxt(sticker->transform());
        // For a text layer the sticker's value replaces the one just taken from the picture: the
        // sticker is what the user sees.
        layer->setTransparency(int32_t(100 * (1 - sticker->alpha())));
      }
    }
  }
}

// ---- the strips' reports ----

// Passes what the strips report to the editor. The strips keep their delegate; holding the
// editor only weakly here keeps an open strip from keeping a released editor alive.
class EditorPanelReports : public QKLayersViewControllerDelegate, public SwatchColorPickerDelegate {
 public:
  explicit EditorPanelReports(kit::Weak<QKDrawingViewController> editor) : editor_(std::move(editor)) {}
  void setActiveLayerWithIndex(int64_t i) override {
    if (auto e = editor_.lock()) e->setActiveLayerWithIndex(i);
  }
  void addNewLayerAndUpdate() override {
    if (auto e = editor_.lock()) e->addNewLayerAndUpdate();
  }
  void activateLayerAtPoint(double x) override {
    if (auto e = editor_.lock()) e->activateLayerAtPoint(x);
  }
  void reorderLayersFromTo(int64_t from, int64_t to) override {
    if (auto e = editor_.lock()) e->reorderLayersFromTo(from, to);
  }
  void quickTransformActionCall() override {
    if (auto e = editor_.lock()) e->quickTransformActionCall();
  }
  void changeVisabilityAtIndex(int64_t i) override {
    if (auto e = editor_.lock()) e->changeVisabilityAtIndex(i);
  }
  void didSelectColorAtIndexIndexColor(SwatchColorPicker& picker, int64_t index, const kit::Color& color) override {
    if (auto e = editor_.lock()) e->didSelectColorAtIndexIndexColor(picker, index, color);
  }

 private:
  kit::Weak<QKDrawingViewController> editor_;
};

kit::Ref<QKLayersViewControllerDelegate> QKDrawingViewController::layersStripReports() {
  // Made on first use and kept. The layers strip and the color strip share this one object, and
  // after the editor is gone its calls find no editor and do nothing.
  if (!panelReports_) panelReports_ = std::make_shared<EditorPanelReports>(editorSelf());
  return panelReports_;
}

kit::Ref<SwatchColorPickerDelegate> QKDrawingViewController::colorStripReports() {
  if (!panelReports_) panelReports_ = std::make_shared<EditorPanelReports>(editorSelf());
  return panelReports_;
}

// ---- the layers strip ----

namespace {
// The strip reads the editor's own list. It lives as the editor's child and goes with it, so
// it refers to the list without owning the editor.
std::shared_ptr<QKLayersViewController::LayerList> sharedList(QKLayersViewController::LayerList& list) {
  // The aliasing constructor with an empty owner gives a non-null pointer that owns nothing and
  // deletes nothing. The strip must therefore not read the list after the editor is destroyed.
  return std::shared_ptr<QKLayersViewController::LayerList>(std::shared_ptr<void>(), &list);
}
}  // namespace

void QKDrawingViewController::showLayersStrip() {
  kit::Ref<QKLayersViewController> strip;
  if (auto board = storyboard())
    strip = std::dynamic_pointer_cast<QKLayersViewController>(
        board->instantiateViewControllerWithIdentifier(QKLayersViewController::kStoryboardIdentifier));
  // Used when there is no storyboard or when it yields a controller of another type.
  if (!strip) strip = std::make_shared<QKLayersViewController>();
  // The old strip goes before the new one is stored, so there is one strip at a time and
  // removeLayersStrip clears the member for the old one.
  if (layersViewController_) removeLayersStrip(layersViewController_);
  layersViewController_ = strip;
  auto me = editorSelf();
  auto root = view();
  strip->willMoveToParentViewController(me);
  root->addSubview(strip->view());
  addChildViewController(strip);
  strip->didMoveToParentViewController(me);
  const double safeB = keyWindowBottomInset();
  // The strip is 100 points high plus half of the bottom inset: an inset of 34 gives 117.
  const int64_t height = int64_t(std::floor(safeB / 2 + 100));
  strip->setHeightValue(height);
  // Just above the bottom bar and the buttons that stand out of it, so they stay usable (the
  // Layers button closes the strip again).
  double top = topTabView_ ? topTabView_->frame().minY() : root->frame().height();
  // The smallest top edge wins. With the bar at 700 and a button standing out to 680, a strip 117
  // high is placed at y = 563.
  for (kit::Ref<kit::View> b : {kit::Ref<kit::View>(roundMenu_), kit::Ref<kit::View>(importSoloButton_),
                                kit::Ref<kit::View>(pickerSoloButton_)})
    if (b) top = std::min(top, b->frame().minY());
  strip->setYValue(int64_t(std::floor(top)) - height);
  strip->setXValue(0);
  strip->setWidthValue(root->frame().width());
  strip->setLayers(sharedList(layers_));
  strip->setDelegate(layersStripReports());
  // List, delegate and selection are set before reloadLayers, so the first load already shows the
  // right cell selected.
  strip->setSelectedPickerItemIndexPath(kit::IndexPath{stripSectionOfActiveLayer(), 0});
  strip->reloadLayers();
}

void QKDrawingViewController::slideLayersStripAway(const kit::Ref<QKLayersViewController>& strip,
                                                   std::function<void()> then) {
  // With no strip the callback is not called either, so a caller must not depend on it for its own
  // clean-up.
  if (!strip) return;
  auto v = strip->view();
  const double screenH = kit::Screen::main().bounds().height();
  kit::View::animate(
      0.2,
      [strip, v, screenH] {
        strip->setIsClosingView(true);
        // The center moves down by a full screen height, so the strip ends below the edge from any
        // starting place; the cast drops the fraction.
        v->setCenter({v->center().x, double(uint64_t(screenH + v->center().y))});
        v->setAlpha(0);
      },
      [then = std::move(then)](bool) {
        if (then) then();
      });
}

void QKDrawingViewController::removeLayersStrip(const kit::Ref<QKLayersViewController>& strip) {
  if (!strip) return;
  strip->willMoveToParentViewController(nullptr);
  // viewIfLoaded avoids loading a view just to take it out again.
  if (auto v = strip->viewIfLoaded()) v->removeFromSuperview();
  strip->removeFromParentViewController();
  strip->didMoveToParentViewController(nullptr);
  strip->setDelegate(nullptr);
  // Keep this last. showLayersStrip passes the member itself by reference, so the reset also
  // empties the parameter. The comparison protects a newer strip when an older one is removed
  // late.
  if (layersViewController_ == strip) layersViewController_.reset();
}

void QKDrawingViewController::dismissLayersStrip(bool animated) {
  auto strip = layersViewController_;
  if (!strip) return;
  if (!animated) {
    removeLayersStrip(strip);
    return;
  }
  slideLayersStripAway(strip, nullptr);
  kit::Weak<QKDrawingViewController> weak = editorSelf();
  kit::Weak<kit::ViewController> weakStrip = strip;
  // The strip is taken out 1 s later, well after the 0.2 s slide. It is held weakly, so if it has
  // been released by then nothing is left to do.
  kit::MainQueue::after(1.0, [weak, weakStrip] {
    auto self = weak.lock();
    auto s = std::static_pointer_cast<QKLayersViewController>(weakStrip.lock());
    if (!self || !s) return;
    // A strip opened again in the meantime stays.
    if (self->layersViewController_ == s) self->removeAfterLayerViewDismiss2();
    else self->removeLayersStrip(s);
  });
}

void QKDrawingViewController::reloadLayersStrip(int64_t selectedSection) {
  auto strip = layersViewController_;
  if (!strip) return;
  strip->setDelegate(layersStripReports());
  strip->setLayers(sharedList(layers_));
  strip->setSelectedPickerItemIndexPath(kit::IndexPath{selectedSection, 0});
  strip->reloadLayers();
}

// ---- closing panels ----

void QKDrawingViewController::closeAllViews() {
  kit::Weak<QKDrawingViewController> weak = editorSelf();
  if (activeTabName_ == "Layers") {
    kit::View::animate(
        0.24,
        [weak] {
          // The showing flag is tested and cleared before the slide starts, so a second close
          // during the animation does not slide the strip again.
          auto self = weak.lock();
          if (!self || !self->isLayerViewShowing_) return;
          self->isLayerViewShowing_ = false;
          self->slideLayersStripAway(self->layersViewController_, [weak] {
            if (auto e = weak.lock()) e->removeAfterLayerViewDismiss2();
          });
        },
        [weak](bool) {
          if (auto self = weak.lock()) {
            self->isRightTabsShowing_ = false;
            self->activeTabTitle_.clear();
            self->activeTabName_.clear();
          }
        });
    return;
  }
  if (activeTabName_ == "Save") {
    closeSaveMenu(true);
    return;
  }
  if (activeTabName_ == "Text") {
    closeTextPanel(true);
    return;
  }
  closeColorPanel(true);
  auto picker = isViewLoaded() ? view()->viewWithTag(kDesignPickerViewTag) : nullptr;
  // viewWithTag can return the view it is called on. Without this test the root view itself could
  // be slid away and removed.
  if (picker == view()) picker.reset();
  const double h = isViewLoaded() ? view()->frame().height() : 0;
  kit::View::animate(
      0.24,
      [picker, h] {
        if (picker) picker->setCenter({picker->center().x, picker->center().y + h});
      },
      [weak, picker](bool) {
        if (picker) picker->removeFromSuperview();
        // The tab name and flags are cleared when the animation ends, so until then the old panel
        // still counts as open; layerAction's repeat relies on this timing.
        if (auto self = weak.lock()) {
          self->activeTabTitle_.clear();
          self->activeTabName_.clear();
          self->isChildViewShowing_ = false;
        }
      });
}

// The same branches as closeAllViews, but the tab state the method clears itself is cleared before
// it returns, so a caller such as highlightLayerWithTap can go straight on. The layers strip still
// slides out, with its removal following in the callback.
void QKDrawingViewController::closeAllViewsFast() {
  if (activeTabName_ == "Layers") {
    if (isLayerViewShowing_) {
      isLayerViewShowing_ = false;
      kit::Weak<QKDrawingViewController> weak = editorSelf();
      slideLayersStripAway(layersViewController_, [weak] {
        if (auto e = weak.lock()) e->removeAfterLayerViewDismiss2();
      });
    }
    isRightTabsShowing_ = false;
    activeTabTitle_.clear();
    activeTabName_.clear();
    return;
  }
  if (activeTabName_ == "Save") {
    closeSaveMenu(false);
    return;
  }
  if (activeTabName_ == "Text") {
    closeTextPanel(false);
    return;
  }
  closeColorPanel(false);
  if (isViewLoaded())
    if (auto picker = view()->viewWithTag(kDesignPickerViewTag); picker && picker != view()) picker->removeFromSuperview();
  activeTabTitle_.clear();
  activeTabName_.clear();
  isChildViewShowing_ = false;
}

}  // namespace quillmark
