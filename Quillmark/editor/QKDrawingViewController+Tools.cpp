// Zoom, scroll, brush and shape input: the shape menu and the tool sliders, shapes and brush
// strokes that land in layers of their own, the two-finger scroll, the stepped pinch zoom,
// the zoom buttons and the centring of the canvas.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Quillmark/canvas/OrvelDrawingView.h"
#include "Quillmark/canvas/QKBrushTool.h"
#include "Quillmark/canvas/QKDrawingLayer.h"
#include "Quillmark/canvas/QKToolSettings.h"
#include "Quillmark/editor/QKDrawingViewController.h"
#include "kit/components/PopOutMenu.h"
#include "kit/components/ValueBubbleSlider.h"
#include "kit/foundation/Log.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/PanGestureRecognizer.h"
#include "kit/ui/PinchGestureRecognizer.h"
#include "kit/ui/Renderer.h"
#include "kit/ui/Screen.h"

namespace quillmark {

namespace {

constexpr double kPark = QKDrawingViewController::kParkedCoordinate;
// The layout angle of the shape menu: seven eighths of a turn, as a float.
constexpr float kShapeMenuLayoutAngle = 5.497787f;
constexpr double kZoomButtonInterval = 0.05;
constexpr double kZoomButtonStep = 0.01;

bool isRunning(kit::GestureRecognizerState s) {
  return s == kit::GestureRecognizerState::Began || s == kit::GestureRecognizerState::Changed;
}

}  // namespace

const std::vector<QKDrawingViewController::ShapeMenuEntry>& QKDrawingViewController::shapeMenuEntries() {
  static const std::vector<ShapeMenuEntry> entries = {
      {"ellipseStroke", 5},   {"ellipseStrokeFill", 6},   {"rectangleStroke", 3}, {"rectangleStrokeFill", 4},
      {"triangleStroke", 11}, {"triangleStrokeFill", 10}, {"pentagonStroke", 13}, {"pentagonStrokeFill", 12},
      {"hexagoneStroke", 15}, {"hexagoneStrokeFill", 14}, {"arrow", 2},           {"lineTool", 1},
      {"colorSettings", -1},
  };
  return entries;
}

// ---- tools and sliders ----

void QKDrawingViewController::initializeTools() {
  auto brush = QKBrushTool::initWithCompletion([] {});
  brush->setToolName("Brush");
  drawingTools_ = {brush};
}

kit::Ref<QKDrawingTool> QKDrawingViewController::activeTool() const {
  if (!toolSettings_) return nullptr;
  for (const auto& tool : drawingTools_)
    if (tool && tool->toolName() == toolSettings_->drawingTool()) return tool;
  return nullptr;
}

void QKDrawingViewController::sizeToolsSliderChanged(kit::Slider& slider) {
  const double v = slider.value();
  if (auto dv = drawingView()) dv->setLineWidth(v);
  if (toolSettings_) toolSettings_->setLineWidth(v > 0 ? uint64_t(v) : 0);
}

void QKDrawingViewController::transparencyToolsSliderChanged(kit::Slider& slider) {
  const double v = slider.value();
  // The live look of a shape being drawn.
  if (auto dv = drawingView()) dv->setAlpha(v);
  const float t = 100.0f - 100.0f * float(v);
  if (toolSettings_) toolSettings_->setTransparency(t > 0 ? uint64_t(t) : 0);
}

void QKDrawingViewController::setToolColor(const kit::Color& color) {
  if (auto dv = drawingView()) dv->setLineColor(color);
  markChanged();
}

void QKDrawingViewController::setSliderAndCaptionsHidden(bool hidden) {
  auto root = view();
  for (kit::Ref<kit::View> v : {kit::Ref<kit::View>(sizeToolsSlider_), kit::Ref<kit::View>(transparencyToolsSlider_),
                                kit::Ref<kit::View>(sizeToolsSliderLabel_),
                                kit::Ref<kit::View>(transparencyToolsSliderLabel_)}) {
    if (!v) continue;
    v->setHidden(hidden);
    // Over the bottom bar, which they reach into while the menu is open.
    if (!hidden && root && v->superview() == root) root->bringSubviewToFront(v);
  }
}

void QKDrawingViewController::setUpToolsMenu() {
  auto menu = roundMenu_;
  auto root = view();
  if (!menu || !root) return;
  // The round menu's centre button and how it opens.
  menu->setCenterButtonSize({44, 44});
  menu->setCenterIconType(2);
  menu->setMainColor(getUIColorObjectFromHexStringAlpha("#212121", 1));
  menu->setOffsetAfterOpened({0, -menu->frame().height() / 1.9});
  menu->setShowsButtonsOneByOne(true);
  menu->setCenterIcon(kit::imageNamed("lineTool"));
  // One button per shape, fanned out over the bar.
  std::vector<kit::Ref<kit::Image>> icons;
  for (const auto& entry : shapeMenuEntries()) icons.push_back(kit::imageNamed(entry.icon));
  menu->loadButtonsWithIcons(icons, 0, kShapeMenuLayoutAngle);
  kit::Weak<QKDrawingViewController> weak = editorSelf();
  menu->setClickHandler([weak](int64_t index) {
    if (auto e = weak.lock()) e->shapeMenuChose(index);
  });
  // The sliders beside the open menu.
  const kit::Rect mf = menu->frame();
  const double x = isPad() ? mf.x() - 100 : mf.x() / 2;
  sizeToolsSlider_->setCenter({x, menu->center().y + menu->offsetAfterOpened().y});
  const kit::Point sizeCenter = sizeToolsSlider_->center();
  transparencyToolsSlider_->setCenter({root->frame().width() - sizeCenter.x, sizeCenter.y});
  sizeToolsSliderLabel_->setCenter({sizeToolsSlider_->center().x, sizeToolsSlider_->frame().y() - 20});
  transparencyToolsSliderLabel_->setCenter({transparencyToolsSlider_->center().x, sizeToolsSliderLabel_->center().y});
  // Captions readable over any canvas: the sliders' bubble colours.
  for (auto& caption : {sizeToolsSliderLabel_, transparencyToolsSliderLabel_}) {
    caption->setBackgroundColor(getUIColorObjectFromHexStringAlpha("212121", 0.9));
    caption->setTextColor(getUIColorObjectFromHexStringAlpha("fafafa", 1));
    caption->layer().setCornerRadius(caption->frame().height() / 2);
    caption->setClipsToBounds(true);
  }
  // The sliders and their captions show only while the menu is open.
  menu->setOpenHandler([weak](bool open) {
    if (auto e = weak.lock()) e->setSliderAndCaptionsHidden(!open);
  });
  // The sliders' actions.
  sizeToolsSlider_->addTarget(
      this,
      [weak](kit::Control& c) {
        if (auto e = weak.lock()) e->sizeToolsSliderChanged(static_cast<kit::Slider&>(c));
      },
      kit::ControlEventValueChanged);
  transparencyToolsSlider_->addTarget(
      this,
      [weak](kit::Control& c) {
        if (auto e = weak.lock()) e->transparencyToolsSliderChanged(static_cast<kit::Slider&>(c));
      },
      kit::ControlEventValueChanged);
}

void QKDrawingViewController::shapeMenuChose(int64_t index) {
  char line[64];
  std::snprintf(line, sizeof line, "button %lld clicked !", static_cast<long long>(index));
  kit::log(line);
  const auto& entries = shapeMenuEntries();
  if (index >= 0 && size_t(index) < entries.size()) {
    const auto& entry = entries[size_t(index)];
    if (entry.toolCode >= 0) {
      if (auto dv = drawingView()) dv->setDrawTool(entry.toolCode);
      if (roundMenu_) roundMenu_->setCenterIcon(kit::imageNamed(entry.icon));
    } else {
      showColorPicker(true);
    }
  }
  setSliderAndCaptionsHidden(true);
}

// ---- strokes and shapes into layers ----

std::optional<QKDrawingViewController::CroppedDrawing> QKDrawingViewController::cropDrawing(
    const kit::Ref<kit::Image>& drawn) {
  if (!drawn) return std::nullopt;
  const kit::Rect r = cropRectForImage(drawn);
  // A drawing without a single visible pixel has no extent: it makes nothing.
  if (!(r.width() >= 0) || !(r.height() >= 0)) return std::nullopt;
  // Three pixels of margin, kept inside the picture so the frame matches the pixels shown.
  const kit::Rect whole(0, 0, drawn->pixelWidth(), drawn->pixelHeight());
  const kit::Rect grown = kit::Rect(r.x() - 3, r.y() - 3, r.width() + 6, r.height() + 6).intersection(whole);
  if (grown.isNull() || grown.isEmpty()) return std::nullopt;
  auto cropped = cropImageRect(drawn, grown);
  if (!cropped) return std::nullopt;
  const double s = drawn->scale() > 0 ? drawn->scale() : 1;
  return CroppedDrawing{cropped, kit::Rect(grown.x() / s, grown.y() / s, grown.width() / s, grown.height() / s)};
}

// What the drawing view shows, cut to its pixels: a small picture finds where they lie, and only
// that part is drawn at the screen's scale (a shape is small next to the whole canvas).
std::optional<QKDrawingViewController::CroppedDrawing> QKDrawingViewController::drawnPartOf(OrvelDrawingView& dv) {
  constexpr double kProbeScale = 0.125, kProbeMargin = 16;
  const kit::Rect b = dv.bounds();
  const auto probe = kit::renderViewToImage(dv, kProbeScale, false);
  const kit::Rect found = probe ? cropRectForImage(probe) : kit::Rect();
  // Nothing seen that small (a faint hairline at most): the whole canvas is looked at.
  if (!probe || !(found.width() >= 0) || !(found.height() >= 0)) return cropDrawing(dv.image());
  const double scale = kit::GraphicsContext::mainScreenScale();
  const double x = std::floor(b.x() + found.x() / kProbeScale - kProbeMargin);
  const double y = std::floor(b.y() + found.y() / kProbeScale - kProbeMargin);
  const double w = std::ceil((found.width() + 1) / kProbeScale + 2 * kProbeMargin);
  const double h = std::ceil((found.height() + 1) / kProbeScale + 2 * kProbeMargin);
  const kit::Rect region = kit::Rect(x, y, w, h).intersection(b);
  auto ctx = region.isEmpty() ? nullptr : kit::GraphicsContext::createImage(region.size, false, scale);
  if (!ctx) return cropDrawing(dv.image());
  ctx->translateCTM(-region.x(), -region.y());
  kit::Renderer::renderView(dv, *ctx);
  const auto picture = ctx->makeImage();
  // A drawing that reaches the part's edge inside the canvas goes on beyond it (too faint for
  // the small picture there): the whole canvas is looked at.
  const kit::Rect r = picture ? cropRectForImage(picture) : kit::Rect();
  if (r.width() >= 0 && r.height() >= 0 &&
      ((r.minX() <= 0 && region.minX() > b.minX()) || (r.minY() <= 0 && region.minY() > b.minY()) ||
       (r.maxX() >= picture->pixelWidth() - 1 && region.maxX() < b.maxX()) ||
       (r.maxY() >= picture->pixelHeight() - 1 && region.maxY() < b.maxY())))
    return cropDrawing(dv.image());
  auto part = cropDrawing(picture);
  if (part) part->frame = part->frame.offsetBy(region.x() - b.x(), region.y() - b.y());
  return part;
}

void QKDrawingViewController::showCroppedDrawing(const kit::Ref<kit::ImageView>& view, const CroppedDrawing& drawing) {
  view->setTransform(kit::AffineTransform::identity());
  // A drawing as large as the canvas, at the screen's density, is more than a layer keeps.
  view->setImage(withinLayerBudget(drawing.image));
  view->setFrame(drawing.frame);
}

void QKDrawingViewController::registerCreationUndoLater(const kit::Ref<kit::View>& view, bool refitBorderWhenZoomed) {
  kit::Weak<QKDrawingViewController> weak = editorSelf();
  kit::Weak<kit::View> weakView = view;
  kit::RunLoop::main().post(
      [weak, weakView, refitBorderWhenZoomed] {
        auto e = weak.lock();
        auto v = weakView.lock();
        if (!e || !v || e->isClearingCash_) return;
        e->originalImageViewCenter_ = v->center();
        e->setTranslateOfViewUndoTranslate(e->originalImageViewCenter_, v, {kPark, kPark});
        e->deletedUndoLayerCenterPoint_ = {kPark, kPark};
        if (refitBorderWhenZoomed && e->projectScrollView_ &&
            e->projectScrollView_->zoomScale() > e->originalZoomScale_) {
          if (e->resizingBorderView_) e->resizingBorderView_->setHidden(true);
          e->updateStrokeBorder();
          if (e->resizingBorderView_) e->resizingBorderView_->setHidden(false);
          v->setHidden(false);
        } else {
          v->setCenter(e->originalImageViewCenter_);
        }
      },
      this);
}

unsigned QKDrawingViewController::implementedDrawingViewMessages() const {
  return OrvelDrawingViewDelegate::DidEndDraw;
}

void QKDrawingViewController::drawingViewDidEndDrawUsingTool(OrvelDrawingView& dv, const kit::Ref<OrvelDrawingTool>&) {
  // Part of a zoom or a scroll: dropped, also from the drawing view.
  if (isZooming_) {
    isZooming_ = false;
    dv.clear();
    return;
  }
  // A tap selects; it draws nothing.
  if (isOnlyTap_) {
    isOnlyTap_ = false;
    kit::log("dsadas");
    // A tap on empty canvas ended the selection: the canvas stays ready for strokes.
    if (resizingBorderView_ && !resizingBorderView_->isHidden()) setUpGestures();
    updateLayerTapGestures();
    dv.clear();
    return;
  }
  // A stroke: what was drawn becomes a picture layer.
  kit::log("END DRAWING");
  const auto drawing = drawnPartOf(dv);
  if (!drawing) {
    dv.clear();
    return;
  }
  markChanged();
  // A layer that holds something, a text layer, or one not shown on the canvas keeps what it
  // has: the shape gets a new layer in front.
  if (activeLayerTakesPicture()) activeLayer()->setLayerName(layerNameForOpenTab());
  else addNewLayerVector();
  auto iv = activeImageView();
  if (!iv) return;
  showCroppedDrawing(iv, *drawing);
  // The drawing view is empty again; the new layer can be undone.
  dv.clear();
  updateLayerTapGestures();
  hideResizeBorder();
  isExportedVideoUsable_ = false;
  registerCreationUndoLater(iv, false);
}

// ---- the brush (brush mode only) ----

unsigned QKDrawingViewController::implementedDragMessages() const {
  return DragGestureRecognizerDelegate::Began | DragGestureRecognizerDelegate::Moved |
         DragGestureRecognizerDelegate::Ended | DragGestureRecognizerDelegate::Cancelled;
}

void QKDrawingViewController::gestureRecognizerBeganWithTouchesAndEvent(DragGestureRecognizer&,
                                                                        const kit::TouchSet& touches,
                                                                        const kit::Event*) {
  if (touches.empty() || !layerContainerView_) return;
  activeLayerBeforeStroke_ = activeLayerIndex_;
  changesBeforeStroke_ = didUserMakeChanges_;
  addNewLayerVector();
  isDrawingVectors_ = true;
  auto layer = activeLayer();
  auto iv = layer ? layer->imageView() : nullptr;
  strokeLayer_ = layer;
  if (!iv) return;
  iv->setFrame(layerContainerView_->frame());
  layer->setLayerAnimationName("None");
  if (auto tool = activeTool()) tool->touchBeganInImageViewWithSettings(*touches.front(), iv, toolSettings_);
}

void QKDrawingViewController::gestureRecognizerMovedWithTouchesAndEvent(DragGestureRecognizer&,
                                                                        const kit::TouchSet& touches,
                                                                        const kit::Event*) {
  if (touches.empty() || strokeLayer_.expired()) return;
  if (auto tool = activeTool()) tool->touchMoved(*touches.front());
}

void QKDrawingViewController::gestureRecognizerEndedWithTouchesAndEvent(DragGestureRecognizer&,
                                                                        const kit::TouchSet& touches,
                                                                        const kit::Event*) {
  auto layer = strokeLayer_.lock();
  if (touches.empty() || !layer) return;
  if (auto tool = activeTool()) tool->touchEnded(*touches.front());
  auto iv = layer->imageView();
  const auto drawing = iv ? cropDrawing(iv->image()) : std::nullopt;
  if (drawing) {
    showCroppedDrawing(iv, *drawing);
    updateLayerTapGestures();
    hideResizeBorder();
    isExportedVideoUsable_ = false;
    registerCreationUndoLater(iv, false);
  } else {
    dropStrokeLayer();
  }
  strokeLayer_.reset();
  kit::performAfterDelay<QKDrawingViewController>(editorSelf(), 0.2,
                                                  [](QKDrawingViewController& e) { e.isDrawingVectors_ = false; });
}

void QKDrawingViewController::gestureRecognizerCancelledWithTouchesAndEvent(DragGestureRecognizer&, const kit::TouchSet&,
                                                                           const kit::Event*) {
  if (strokeLayer_.expired()) return;
  if (auto tool = activeTool()) tool->touchCancelled();
  dropStrokeLayer();
  strokeLayer_.reset();
  kit::performAfterDelay<QKDrawingViewController>(editorSelf(), 0.2,
                                                  [](QKDrawingViewController& e) { e.isDrawingVectors_ = false; });
}

// A stroke that painted nothing leaves no layer behind.
void QKDrawingViewController::dropStrokeLayer() {
  auto layer = strokeLayer_.lock();
  if (!layer) return;
  auto it = std::find(layers_.begin(), layers_.end(), layer);
  if (it == layers_.end()) return;
  if (auto iv = layer->imageView()) iv->removeFromSuperview();
  layers_.erase(it);
  activeLayerIndex_ = layers_.empty() ? 0 : std::min<uint64_t>(activeLayerBeforeStroke_, layers_.size() - 1);
  didUserMakeChanges_ = changesBeforeStroke_;
}

void QKDrawingViewController::pressed(kit::GestureRecognizer&) {}

bool QKDrawingViewController::canvasTakesStrokes() const { return !setCustomToolActive_; }

void QKDrawingViewController::setSetCustomToolActive(bool on) {
  setCustomToolActive_ = on;
  if (projectScrollView_ && dragGestureR_ && !on) projectScrollView_->removeGestureRecognizer(dragGestureR_);
  // In transform mode the canvas input comes back when the selection ends.
  if (!resizingBorderView_ || resizingBorderView_->isHidden()) restoreCanvasInput();
}

// ---- scroll and zoom ----

// After a scroll or a zoom: the drawing view empty and back, unless a layer is selected
// (its gestures then keep the canvas).
void QKDrawingViewController::canvasInputAfterZoom() {
  auto dv = drawingView();
  if (!dv) return;
  dv->clear();
  if (resizingBorderView_ && !resizingBorderView_->isHidden()) {
    dv->setHidden(true);
    dv->setUserInteractionEnabled(false);
    return;
  }
  restoreCanvasInput();
}

void QKDrawingViewController::scrollPan(kit::GestureRecognizer& sender) {
  auto* pan = dynamic_cast<kit::PanGestureRecognizer*>(&sender);
  auto sv = projectScrollView_;
  if (!pan || !sv) return;
  const kit::Point t = pan->translationInView(sv);
  const kit::Point o = sv->contentOffset();
  sv->setContentOffset({o.x - t.x, o.y - t.y}, false);
  pan->setTranslationInView({0, 0}, sv);
  const auto state = sender.state();
  if (state == kit::GestureRecognizerState::Began) {
    if (auto dv = drawingView()) {
      dv->setHidden(true);
      dv->setUserInteractionEnabled(false);
    }
    isZooming_ = true;
  } else if (!isRunning(state)) {
    canvasInputAfterZoom();
    kit::performAfterDelay<QKDrawingViewController>(editorSelf(), 0.01,
                                                    [](QKDrawingViewController& e) { e.isZooming_ = false; });
  }
}

void QKDrawingViewController::zoomPinch(kit::GestureRecognizer& sender) {
  auto* pinch = dynamic_cast<kit::PinchGestureRecognizer*>(&sender);
  auto sv = projectScrollView_;
  auto canvas = layerContainerViewMain_;
  if (!pinch || !sv || !canvas) return;
  const auto state = sender.state();
  if (state == kit::GestureRecognizerState::Began) {
    // The scroll view's own pinch is on; it takes no part in this pinch (it did not start
    // with it), and none in later ones while the zoom limits are back at 0 between steps.
    if (auto own = sv->pinchGestureRecognizer()) own->setEnabled(true);
    sv->setMaximumZoomScale(maximumZoomScale_);
    sv->setMinimumZoomScale(minimumZoomScale_);
    if (auto dv = drawingView()) {
      dv->setHidden(true);
      dv->setUserInteractionEnabled(false);
    }
    isZooming_ = true;
  } else if (state == kit::GestureRecognizerState::Changed) {
    if (checkerBoardImageView_) checkerBoardImageView_->setHidden(true);
    const double s = pinch->scale();
    const kit::Size content = sv->contentSize();
    const double cw = content.width, ch = content.height;
    const kit::Point o = sv->contentOffset();
    const double z = sv->zoomScale();
    const double W = view()->frame().width(), H = view()->frame().height();
    if (z > 0 && (s < 0.99 || s > 1.01)) {
      double x, y, zoom;
      if (s < 0.99) {
        x = o.x <= -W ? -W : o.x - cw / W / z;
        y = o.y <= -H ? -H : o.y - ch / H / z;
        if (o.x >= cw) x = cw;
        if (o.y >= ch) y = ch;
        zoom = z - s / 60;
      } else {
        x = o.x + cw / W / z;
        y = o.y + ch / W / z;
        zoom = z + s / 60;
      }
      sv->setZoomScale(zoom);
      sv->setContentOffset({x, y}, false);
    }
    pinch->setScale(1);
    if (checkerBoardImageView_) {
      checkerBoardImageView_->setFrame(canvas->frame());
      checkerBoardImageView_->setCenter(canvas->center());
      checkerBoardImageView_->setHidden(false);
    }
  } else {
    sv->setMinimumZoomScale(0);
    sv->setMaximumZoomScale(0);
    if (checkerBoardImageView_) checkerBoardImageView_->setFrame(canvas->frame());
    canvasInputAfterZoom();
    kit::performAfterDelay<QKDrawingViewController>(editorSelf(), 0.01,
                                                    [](QKDrawingViewController& e) { e.isZooming_ = false; });
  }
}

void QKDrawingViewController::zoomPlusAction() { startZoomRepeat(&QKDrawingViewController::zoomPlus); }
void QKDrawingViewController::zoomMinusAction() { startZoomRepeat(&QKDrawingViewController::zoomMinus); }

void QKDrawingViewController::startZoomRepeat(void (QKDrawingViewController::*step)()) {
  zoomActionEnd();
  zoomRepeat_ = true;
  kit::Weak<QKDrawingViewController> weak = editorSelf();
  zoomTimer_ = kit::Timer::scheduled(kZoomButtonInterval, true, [weak, step](kit::Timer& t) {
    if (auto e = weak.lock()) ((*e).*step)();
    else t.invalidate();
  });
}

void QKDrawingViewController::zoomPlus() { zoomStep(kZoomButtonStep); }
void QKDrawingViewController::zoomMinus() { zoomStep(-kZoomButtonStep); }

void QKDrawingViewController::zoomStep(double delta) {
  auto sv = projectScrollView_;
  if (!zoomRepeat_ || !sv || isClearingCash_) {
    if (zoomTimer_) zoomTimer_->invalidate();
    zoomTimer_.reset();
    return;
  }
  sv->setMaximumZoomScale(maximumZoomScale_);
  sv->setMinimumZoomScale(minimumZoomScale_);
  const double z = sv->zoomScale();
  kit::Weak<QKDrawingViewController> weak = editorSelf();
  kit::View::animate(
      kZoomButtonInterval,
      [weak, z, delta] {
        auto e = weak.lock();
        if (!e || !e->projectScrollView_) return;
        e->projectScrollView_->setZoomScale(z + delta);
        e->centerScrollViewContents(0);
      },
      [weak](bool) {
        auto e = weak.lock();
        if (!e || !e->projectScrollView_) return;
        e->projectScrollView_->setMinimumZoomScale(0);
        e->projectScrollView_->setMaximumZoomScale(0);
      });
  if (checkerBoardImageView_ && layerContainerViewMain_)
    checkerBoardImageView_->setFrame(layerContainerViewMain_->frame());
}

void QKDrawingViewController::zoomActionEnd() {
  zoomRepeat_ = false;
  if (zoomTimer_) zoomTimer_->invalidate();
  zoomTimer_.reset();
}

void QKDrawingViewController::centerScrollViewContents(double animated) {
  if (!projectScrollView_ || !layerContainerViewMain_) return;
  const kit::Size s = projectScrollView_->bounds().size;
  auto canvas = layerContainerViewMain_;
  const kit::Rect f = canvas->frame();
  const double x = f.width() < s.width ? (s.width - f.width()) / 2 : 0;
  const double y = f.height() < s.height ? (s.height - f.height()) / 2 : f.y();
  auto place = [canvas, x, y, f] { canvas->setFrame(kit::Rect(x, y, f.width(), f.height())); };
  // The load centres the canvas at once (0): its first frame shows it in place.
  if (animated != 0) {
    kit::View::animate(0.2, place);
  } else {
    place();
  }
}

void QKDrawingViewController::scrollViewDidEndZoomingWithViewAtScale(kit::ScrollView&, const kit::Ref<kit::View>&,
                                                                     double) {
  kit::Weak<QKDrawingViewController> weak = editorSelf();
  kit::View::animate(0.1, [weak] {
    if (auto e = weak.lock()) e->centerScrollViewContents(0);
  });
}

// ---- buttons ----

void QKDrawingViewController::setUpZoomButtons() {
  auto root = view();
  // On dark discs: the canvas may lie under them.
  for (auto& b : {undoButton_, redoButton_, zoomInButton_, zoomOutButton_, layersButton_}) {
    if (!b) continue;
    b->setHidden(false);
    b->setUserInteractionEnabled(true);
    b->setBackgroundColor(getUIColorObjectFromHexStringAlpha("212121", 0.55));
    b->layer().setCornerRadius(b->frame().height() / 2);
    root->bringSubviewToFront(b);
  }
  // The workspace colour's button: a light disc for its dark tint; shown with the export menu.
  viewColorButton_->setBackgroundColor(getUIColorObjectFromHexStringAlpha("fafafa", 0.9));
  viewColorButton_->layer().setCornerRadius(viewColorButton_->frame().height() / 2);
  root->bringSubviewToFront(viewColorButton_);
  for (auto& b : {borderDeleteButton_, borderOkButton_}) {
    b->setBackgroundColor(getUIColorObjectFromHexStringAlpha("000000", 1));
    b->setTintColor(kit::Color::whiteColor());
    b->layer().setCornerRadius(borderDeleteButton_->frame().height() / 2);
    b->layer().setShadowOffset({0, 0});
    b->layer().setShadowRadius(2);
    b->layer().setShadowOpacity(0.8);
  }
  borderOkButton_->setClipsToBounds(true);
  tempUndoCenter_ = undoButton_->center();
  tempRedoCenter_ = redoButton_->center();
  if (importView_) {
    importView_->layer().setCornerRadius(15);
    importView_->setCenter(root->bounds().center());
  }
}

}  // namespace quillmark
