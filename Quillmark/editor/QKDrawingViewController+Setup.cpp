// Set-up and life cycle: what the editor builds while its view loads, the appearance calls,
// the ways out (save, don't save) and the release of its content afterwards.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Quillmark/canvas/CurrentDeviceCheck.h"
#include "Quillmark/canvas/DragGestureRecognizer.h"
#include "Quillmark/canvas/OrvelDrawingView.h"
#include "Quillmark/canvas/QKDrawingLayer.h"
#include "Quillmark/canvas/QKToolSettings.h"
#include "Quillmark/editor/QKDrawingViewController.h"
#include "Quillmark/canvas/HexColor.h"
#include "Quillmark/panels/SwatchColorPicker.h"
#include "kit/components/AlertDialog.h"
#include "kit/components/StatusOverlay.h"
#include "kit/components/ValueBubbleSlider.h"
#include "kit/foundation/FileManager.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/OwnedFiles.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/UndoManager.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/ColorCoding.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/services/ReviewPrompt.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/PanGestureRecognizer.h"
#include "kit/ui/PinchGestureRecognizer.h"
#include "kit/ui/RotationGestureRecognizer.h"
#include "kit/ui/Screen.h"
#include "kit/ui/SwipeGestureRecognizer.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "kit/ui/Window.h"

namespace quillmark {

namespace {

constexpr uint64_t kFallbackWidth = 1080;
constexpr uint64_t kFallbackHeight = 1920;

kit::EdgeInsets safeArea() {
  if (auto w = kit::Application::shared().keyWindow()) return w->windowSafeAreaInsets();
  return kit::Screen::main().safeAreaInsets();
}

// Runs fn on the editor `seconds` later if the editor still exists.
void later(const kit::Ref<QKDrawingViewController>& editor, double seconds,
           std::function<void(QKDrawingViewController&)> fn) {
  kit::performAfterDelay<QKDrawingViewController>(editor, seconds, std::move(fn));
}

// A corner handle's touch area: its square around the corner, while a layer is selected. On a
// layer smaller than that square the part over the layer is left to the layer, so a drag that
// starts on the layer moves it; the part outside stays the handle's.
class CornerHandleButton : public kit::Button {
 public:
  using kit::Button::Button;
  kit::Weak<kit::View> layerArea;  // the selection border, which lies over the selected layer
  bool pointInside(kit::Point p, const kit::Event* event) const override {
    if (!kit::Button::pointInside(p, event)) return false;
    auto area = layerArea.lock();
    if (!area) return true;
    // Without a selection there is no handle: the canvas under it takes the touch.
    if (area->isHidden()) return false;
    const kit::Rect layer = area->bounds();
    const kit::Size square = bounds().size;
    if (layer.width() >= square.width && layer.height() >= square.height) return true;
    return !layer.contains(area->convertPointFromView(convertPointToView(p, nullptr), nullptr));
  }
};

// Delayed messages of the leaving paths keep their receiver alive until they ran, so the
// release still happens when the opener has already let go of the editor.
void laterRetained(const kit::Ref<QKDrawingViewController>& editor, double seconds,
                   std::function<void(QKDrawingViewController&)> fn) {
  kit::RunLoop::main().after(seconds, [editor, fn = std::move(fn)] { fn(*editor); }, editor.get());
}

void setupStartedEditing(bool on) {
  auto& d = kit::UserDefaults::standard();
  d.setBool("isStartedEditing", on);
  d.synchronize();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Project parameters from the opener

// The opener's size; a missing opener, an empty side (which would divide by zero below) or a
// size no poster has (read from a damaged or hostile file: every layer and the flattened
// image would be that big) falls back to a new poster's size.
namespace {
constexpr uint64_t kMaxCanvasSide = 8192;
constexpr uint64_t kMaxCanvasPixels = 4096 * 4096;
bool usableCanvasSize(uint64_t w, uint64_t h) {
  return w > 0 && h > 0 && w <= kMaxCanvasSide && h <= kMaxCanvasSide && w * h <= kMaxCanvasPixels;
}
}  // namespace

uint64_t QKDrawingViewController::projectWidth() const {
  auto d = delegate();
  if (!d || !usableCanvasSize(d->projectWidthValue(), d->projectHeightValue())) return kFallbackWidth;
  return d->projectWidthValue();
}

uint64_t QKDrawingViewController::projectHeight() const {
  auto d = delegate();
  if (!d || !usableCanvasSize(d->projectWidthValue(), d->projectHeightValue())) return kFallbackHeight;
  return d->projectHeightValue();
}

bool QKDrawingViewController::isPad() const { return kit::Screen::main().idiom() == kit::UserInterfaceIdiom::Pad; }

// ---------------------------------------------------------------------------------------------
// viewDidLoad: the editor is built in this order. Later steps read the frames the earlier ones
// set, so the order matters.

void QKDrawingViewController::viewDidLoad() {
  // An editor being released builds nothing.
  if (isClearingCash_) return;
  auto d = delegate();
  // The mode; the template number is read and not used.
  modeName_ = d ? d->projectModeName() : "BlankProject";
  if (d) (void)d->templateNumber();
  const LoadSizes sizes = loadSizes();

  styleFontLineAndPanelTitle();
  layOutTouchViewAndBottomBar(sizes);
  layOutSelectionTab();
  layOutCanvasViewport(sizes);
  prepareCanvasContainer(sizes);
  // No panel is open and no text is being edited.
  activeTabName_.clear();
  currentlyEditingLabel_.reset();
  addCanvasRecognizers();
  loadProjectAndTools();
  sizeCanvasToProject(sizes);
  logProjectSizeAndSetZoomLimits(sizes);
  openCameraPromptIfAsked();

  setUpMenusAndButtons();
  // Nothing to undo yet.
  undoButton_->setEnabled(false);
  redoButton_->setEnabled(false);
  viewCenterPoint_ = layerContainerView_->bounds().center();
  viewFrameRect_ = layerContainerView_->bounds();
  styleSelectionBorder(sizes);
  undoManager_ = std::make_shared<kit::UndoManager>();
  undoManager_->setLevelsOfUndo(99);
  disableResizeGestures_ = true;
  setUpZoomButtons();
  setUpColorPicker();
  setUpFontStrip();
  resetTextDefaults();
  placeBackdropAndBrushSliderLabels();
  markEditingStartedAndCopyVoiceOver();
  resetBrushDefaults();
  makeTransformAndZoomRecognizers();
  pickFirstDrawingColorAndShowDrawingView();
  prepareCheckerboardAndZoomLimits();
  if (pickerViewToolsMenu_) pickerViewToolsMenu_->setHidden(true);
  fitCanvasIntoViewport(sizes);

  // Only the project load sees the opener's mode.
  kit::log("Project Mode Name: " + (d ? d->projectModeName() : std::string("BlankProject")));
  modeName_ = "BlankProject";

  addPanelSwipeDown();
  makeCornerHandles(sizes);
  projectScrollView_->addGestureRecognizer(zoomGesture_);
  projectScrollView_->addGestureRecognizer(scrollPanGesture_);
  styleSliders();
  styleTextOptionsRow();
  shadeCanvasAndScheduleLateChecks();
  styleExportSwitches();
  resetDrawingViewAndTools();
  kit::StatusOverlay::dismiss();
  // The canvas laid out: the pictures of the front layers, at least those that show.
  putInShownLayerPictures();
}

QKDrawingViewController::LoadSizes QKDrawingViewController::loadSizes() const {
  const kit::Rect screen = kit::Screen::main().bounds();
  const kit::EdgeInsets safe = safeArea();
  return {static_cast<double>(projectWidth()), static_cast<double>(projectHeight()), screen.width(), screen.height(),
          safe.top, safe.bottom};
}

void QKDrawingViewController::styleFontLineAndPanelTitle() {
  fontPickerLine_->layer().setCornerRadius(fontPickerLine_->frame().height() / 2);
  fontPickerLine_->setClipsToBounds(true);
  textBlackOverviewNavBar_->setTitleTextColor(getUIColorObjectFromHexStringAlpha("ffffff", 1));
  textBlackOverviewNavBar_->titleLabel()->setFont(kit::Font::systemFont(15));
}

// Full-screen touch view; the bottom bar at the bottom, half the bottom inset taller.
void QKDrawingViewController::layOutTouchViewAndBottomBar(const LoadSizes& s) {
  auto root = view();
  touchView_->setFrame(kit::Rect(0, 0, s.Ws, s.Hs));
  topTabView_->setFrame(kit::Rect(0, root->frame().height() - 90, root->frame().width(), 90));
  touchView_->setFrame(kit::Rect(0, 0, touchView_->frame().width(), touchView_->frame().height()));
  if (s.safeB / 2 != 0) {
    const double th = topTabView_->frame().height();
    topTabView_->setFrame(
        kit::Rect(0, root->frame().height() - (s.safeB / 2 + th), root->frame().width(), s.safeB / 2 + th));
  }
}

// The selection tab and its four buttons, smaller on every phone but the largest.
void QKDrawingViewController::layOutSelectionTab() {
  auto root = view();
  if (CurrentDeviceCheck::getDeviceName() != "iPhoneXMax") {
    for (auto& b : {sendFrontButton_, sendBackButton_, resizeDeleteButton_, resizeOkButton_})
      b->setFrame(kit::Rect(0, 0, 25, 25));
  }
  resizingTabView_->setCenter({root->center().x, 1.25 * resizingTabView_->frame().height()});
  resizingTabView_->layer().setCornerRadius(5);
  resizingTabView_->setClipsToBounds(true);
  const double q = resizingTabView_->frame().width() / 5, y = resizingTabView_->frame().height() / 2;
  resizeDeleteButton_->setCenter({q - 10, y});
  sendBackButton_->setCenter({2 * q - 5, y});
  sendFrontButton_->setCenter({3 * q + 5, y});
  resizeOkButton_->setCenter({4 * q + 10, y});
}

// The canvas viewport above the bottom bar, below the top inset (the selection tab moves
// down with it).
void QKDrawingViewController::layOutCanvasViewport(const LoadSizes& s) {
  projectScrollView_->setDelegate(editorSelf());
  projectScrollView_->setFrame(kit::Rect(touchView_->frame().x(), 10, s.Ws, topTabView_->frame().y() - 40));
  if (s.safeT != 0) {
    projectScrollView_->setFrame(
        kit::Rect(touchView_->frame().x(), s.safeT + 10, s.Ws, topTabView_->frame().y() - 40 - s.safeT));
    resizingTabView_->setCenter({resizingTabView_->center().x, 1.25 * resizingTabView_->frame().height() + s.safeT});
  }
}

// The layer container at the project's size, the selection tab see-through until the load
// has settled, and the canvas's default colour unless a colour was set before the load.
void QKDrawingViewController::prepareCanvasContainer(const LoadSizes& s) {
  layerContainerView_->setFrame(kit::Rect(0, 0, s.W, s.H));
  setUpResizeAlpha(false);
  if (!setUpBackgroundColor_) layerContainerViewMain_->setBackgroundColor(getUIColorObjectFromHexStringAlpha("#fafafa", 1));
}

// The drag recogniser is kept for the brush; taps on the canvas select layers.
void QKDrawingViewController::addCanvasRecognizers() {
  auto self = editorSelf();
  kit::Weak<QKDrawingViewController> weak = self;
  dragGestureR_ = std::make_shared<DragGestureRecognizer>();
  dragGestureR_->addTarget(this, [weak](kit::GestureRecognizer& g) {
    if (auto e = weak.lock()) e->pressed(g);
  });
  dragGestureR_->setDelegate(self);
  auto tap = std::make_shared<kit::TapGestureRecognizer>();
  tap->addTarget(this, [weak](kit::GestureRecognizer& g) {
    if (auto e = weak.lock()) e->highlightLayerWithTap(g);
  });
  projectScrollView_->addGestureRecognizer(tap);
}

// The layers, the tools and their stored settings, then the project itself (opened or made).
void QKDrawingViewController::loadProjectAndTools() {
  hideResizeBorder();
  initializeLayers();
  initializeTools();
  toolSettings_ = std::make_shared<QKToolSettings>();
  toolSettings_->loadFromUserDefaults();
  setupViewBackground();
  initializeDrawing();
  updateDrawingToolButton();
  updateDrawingToolTitle();
  textBlackOverview_->setHidden(true);
}

// The canvas at the project's size; the workspace in the stored colour.
void QKDrawingViewController::sizeCanvasToProject(const LoadSizes& s) {
  projectScrollView_->setDelegate(editorSelf());
  layerContainerViewMain_->setFrame(kit::Rect(0, 0, s.W, s.H));
  layerContainerView_->setFrame(kit::Rect(0, 0, s.W, s.H));
  if (auto stored =
          kit::ColorCoding::colorFromArchivedData(kit::UserDefaults::standard().dataForKey("projectBackgroundColor")))
    view()->setBackgroundColor(*stored);
  whiteProjectBackground_->setFrame(layerContainerViewMain_->frame());
  layerContainerView_->setClipsToBounds(true);
}

// The zoom limits: zoomed out to half the fit of the project's longer side, zoomed in as far
// as the viewport allows.
void QKDrawingViewController::logProjectSizeAndSetZoomLimits(const LoadSizes& s) {
  auto root = view();
  char line[96];
  std::snprintf(line, sizeof line, "PROJECT SIZE: %lu %lu ", static_cast<unsigned long>(s.W),
                static_cast<unsigned long>(s.H));
  kit::log(line);
  minimumZoomScale_ = 0.5 * (s.W < s.H ? root->frame().height() / s.H : root->frame().width() / s.W);
  maximumZoomScale_ = projectScrollView_->maximumZoomScale();
}

// A project started from the camera choice opens the camera prompt once.
void QKDrawingViewController::openCameraPromptIfAsked() {
  if (kit::UserDefaults::standard().boolForKey("openCameraScreen")) {
    later(editorSelf(), 0.3, [](QKDrawingViewController& e) { e.showCameraPrompt(); });
    kit::UserDefaults::standard().setBool("openCameraScreen", false);
    kit::UserDefaults::standard().synchronize();
  }
}

// The selection border: thicker and shadowed on large projects so it stays visible.
void QKDrawingViewController::styleSelectionBorder(const LoadSizes& s) {
  resizingBorderView_->layer().setBorderWidth(1);
  resizingBorderView_->layer().setBorderColor(getUIColorObjectFromHexStringAlpha("000000", 1));
  if (s.W > 1000 || s.H > 1000) {
    const double m = std::max(s.W, s.H);
    resizingBorderView_->layer().setBorderWidth(m <= 3000 ? 4 : m <= 4000 ? 2 : 3);
    resizingBorderView_->layer().setShadowOffset({0, 0});
    resizingBorderView_->layer().setShadowRadius(2);
    resizingBorderView_->layer().setShadowOpacity(0.8);
  }
}

// The font strip (and the text panel's actions). New text starts centred from here on: set at
// once, as a later setting would undo an alignment the user picked meanwhile. The text controls
// settle a second later, unless the user has opened the text panel by then.
void QKDrawingViewController::setUpFontStrip() {
  setUpTextTool();
  currentTextAligment_ = 1;
  later(editorSelf(), 1.0, [](QKDrawingViewController& e) {
    if (e.activeTabName_ != "Text") e.enableTextSettingsInteraction(false);
  });
  fontPickerLine_->setHidden(true);
}

// What a new text starts with.
void QKDrawingViewController::resetTextDefaults() {
  defaultLabelColor_ = kit::Color::black();
  defaultStrokeLabelColor_ = kit::Color::whiteColor();
  defaultShadowLabelColor_ = kit::Color::clear();
  defaultLabelColorIndex_ = 9;
  defaultStrokeLabelColorIndex_ = 0;
  defaultShadowLabelColorIndex_ = -1;
  defaultLabelTransparency_ = 100;
  defaultShadowTransparency_ = 100;
  strokeLabelWidth_ = 0;
  defaultFontName_ = "Helvetica";
  defaultUnderlineStyle_ = 0;
  currentlyEditingLabel_.reset();
}

// The second backdrop over the bottom one, as tall as the bottom panel; the brush sliders'
// captions above them.
void QKDrawingViewController::placeBackdropAndBrushSliderLabels() {
  configureAnimationsBG_->setFrame(kit::Rect(0, blackExportOverView_->frame().y(), blackExportOverView_->frame().width(),
                                             textBlackOverview_->frame().height()));
  sizeToolsSliderLabel_->setCenter({sizeToolsSlider_->center().x,
                                    sizeToolsSlider_->center().y - sizeToolsSliderLabel_->frame().height()});
  transparencyToolsSliderLabel_->setCenter({transparencyToolsSlider_->center().x,
                                            transparencyToolsSlider_->center().y - sizeToolsSliderLabel_->frame().height()});
}

// The project's voice-over is worked on as a copy in Documents.
void QKDrawingViewController::markEditingStartedAndCopyVoiceOver() {
  setupStartedEditing(true);
  if (!drawingID_.empty() && !photoDirectory().empty()) {
    // A failure (no voice-over, or a file already in Documents) is ignored; a copy made is
    // noted as the program's, so that only it is ever taken back or removed.
    const std::string copy = kit::pathByAppendingComponent(kit::Paths::documents(), "VoiceOver.aif");
    if (kit::FileManager::defaultManager()
            .copyItemAtPathToPath(kit::pathByAppendingComponent(photoDirectory(), "VoiceOver.aif"), copy)
            .ok()) {
      kit::OwnedFiles::noteWritten(copy);
    }
  }
}

void QKDrawingViewController::resetBrushDefaults() {
  sizeToolsSlider_->setValue(20);
  transparencyToolsSlider_->setValue(1);
  if (auto dv = drawingView()) {
    dv->setAlpha(1);
    dv->setLineWidth(20);
  }
  toolSettings_->setLineWidth(static_cast<uint64_t>(sizeToolsSlider_->value()));
}

// Transform and zoom recognisers (attached later by the transform and zoom families).
void QKDrawingViewController::makeTransformAndZoomRecognizers() {
  auto self = editorSelf();
  kit::Weak<QKDrawingViewController> weak = self;
  auto bind = [weak](void (QKDrawingViewController::*handler)(kit::GestureRecognizer&)) {
    return [weak, handler](kit::GestureRecognizer& g) {
      if (auto e = weak.lock()) ((*e).*handler)(g);
    };
  };
  pan_ = std::make_shared<kit::PanGestureRecognizer>(bind(&QKDrawingViewController::handlePan));
  pinch_ = std::make_shared<kit::PinchGestureRecognizer>(bind(&QKDrawingViewController::handlePinch));
  rotate_ = std::make_shared<kit::RotationGestureRecognizer>(bind(&QKDrawingViewController::handleRotate));
  rotate_->setDelegate(self);
  zoomGesture_ = std::make_shared<kit::PinchGestureRecognizer>(bind(&QKDrawingViewController::zoomPinch));
  zoomGesture_->setCancelsTouchesInView(false);
  auto scrollPan = std::make_shared<kit::PanGestureRecognizer>(bind(&QKDrawingViewController::scrollPan));
  scrollPan->setMinimumNumberOfTouches(2);
  scrollPan->setCancelsTouchesInView(false);
  scrollPanGesture_ = scrollPan;
}

// The drawing colour strip picks the tools' first colour; the drawing view lies clear over
// the layers.
void QKDrawingViewController::pickFirstDrawingColorAndShowDrawingView() {
  toolsMenuActive_ = true;
  if (pickerViewToolsMenu_) pickerViewToolsMenu_->selectCellAtIndex(111);
  if (auto dv = drawingView()) {
    dv->setFrame(layerContainerView_->frame());
    dv->clear();
    layerContainerViewMain_->bringSubviewToFront(dv);
    dv->setHidden(false);
    dv->setDelegate(editorSelf());
    dv->setUserInteractionEnabled(canvasTakesStrokes());
  }
  toolsMenuActive_ = false;
}

// The scroll view keeps its own zoom limits only until the load has settled: from then on the
// editor zooms and scrolls through its own recognisers.
void QKDrawingViewController::prepareCheckerboardAndZoomLimits() {
  viewColorButton_->setTintColor(kit::Color::clear());
  checkerBoardImageView_->setFrame(layerContainerViewMain_->frame());
  projectScrollView_->setMaximumZoomScale(maximumZoomScale_);
  projectScrollView_->setMinimumZoomScale(minimumZoomScale_);
  checkerBoardImageView_->setHidden(true);
  later(editorSelf(), 0.1, [](QKDrawingViewController& e) {
    if (!e.checkerBoardImageView_ || !e.projectScrollView_) return;
    e.checkerBoardImageView_->setFrame(e.layerContainerViewMain_->frame());
    e.disableTapGestures_ = false;
    e.projectScrollView_->setMinimumZoomScale(0);
    e.projectScrollView_->setMaximumZoomScale(0);
    e.projectScrollView_->setScrollEnabled(false);
    e.setUpResizeAlpha(true);
  });
}

// The whole canvas in view: a landscape canvas by its width; a portrait one by whichever side
// is tighter (on a tablet with a top inset, less the bottom bar and the inset).
void QKDrawingViewController::fitCanvasIntoViewport(const LoadSizes& s) {
  const double sw = projectScrollView_->frame().width(), sh = projectScrollView_->frame().height();
  const double mw = layerContainerViewMain_->frame().width(), mh = layerContainerViewMain_->frame().height();
  double zoom;
  if (mh < mw) {
    zoom = std::min(sh, sw) / mw;
  } else {
    zoom = sw / mw;
    if (sw / mw >= sh / mh) {
      zoom = sh / mh;
      if (isPad() && s.safeT != 0) zoom = (sh - topTabView_->frame().height() - s.safeT) / mh;
    }
  }
  projectScrollView_->setZoomScale(zoom);
  centerScrollViewContents(0);
  originalZoomScale_ = projectScrollView_->zoomScale();
}

// A swipe down on the bottom panel closes it.
void QKDrawingViewController::addPanelSwipeDown() {
  auto self = editorSelf();
  auto swipe = std::make_shared<kit::SwipeGestureRecognizer>();
  swipe->setDirection(kit::SwipeDirectionDown);
  kit::Weak<QKDrawingViewController> weak = self;
  swipe->addTarget(this, [weak](kit::GestureRecognizer& g) {
    if (auto e = weak.lock()) e->swipeDownMenuClose(g);
  });
  swipe->setDelegate(self);
  textBlackOverview_->addGestureRecognizer(swipe);
}

// Corner dots of the selection border and their larger touch buttons. The dots keep about ten
// screen points at the fitted zoom.
void QKDrawingViewController::makeCornerHandles(const LoadSizes& sizes) {
  auto self = editorSelf();
  auto root = view();
  const double zoom = projectScrollView_->zoomScale();
  const kit::Size content = projectScrollView_->contentSize();
  const double ratio =
      sizes.W < sizes.H ? content.height / root->frame().height() : content.width / root->frame().width();
  const double s = zoom > 0 ? ratio / zoom * 10 : 10;
  resizingBorderView_->setClipsToBounds(false);
  resizingCircleLeftDown_ = kit::ImageView::create(kit::Rect(0, 0, s, s));
  resizingCircleRightDown_ = kit::ImageView::create(kit::Rect(0, 0, s, s));
  for (auto& dot : {resizingCircleLeftDown_, resizingCircleRightDown_}) {
    dot->setBackgroundColor(getUIColorObjectFromHexStringAlpha("000000", 1));
    dot->layer().setCornerRadius(dot->frame().height() / 2);
    resizingBorderView_->addSubview(dot);
  }
  // The touch square is at least a fingertip wide on screen, so the part of it outside the
  // layer stays easy to grab.
  const double touch = std::max(2 * s, zoom > 0 ? kMinimumHandleTouch / zoom : 2 * s);
  kit::Weak<QKDrawingViewController> weak = self;
  auto wire = [&](kit::Ref<kit::Button>& b, void (QKDrawingViewController::*handler)(kit::GestureRecognizer&)) {
    auto handle = std::make_shared<CornerHandleButton>(kit::Rect(0, 0, touch, touch));
    handle->layerArea = resizingBorderView_;
    b = handle;
    b->setBackgroundColor(kit::Color::clear());
    layerContainerViewMain_->addSubview(b);
    auto panHandle = std::make_shared<kit::PanGestureRecognizer>([weak, handler](kit::GestureRecognizer& g) {
      if (auto e = weak.lock()) ((*e).*handler)(g);
    });
    panHandle->setDelegate(self);
    b->addGestureRecognizer(panHandle);
    b->addTarget(
        this,
        [weak](kit::Control&) {
          if (auto e = weak.lock()) e->removeTwoFingerGestures();
        },
        kit::ControlEventTouchDown);
  };
  wire(resizingCircleLeftDownButton_, &QKDrawingViewController::circleViewDidPanLeftDown);
  wire(resizingCircleRightDownButton_, &QKDrawingViewController::circleViewDidPanRightDown);
}

// Thick-track sliders; the brush sliders stand upright at the sides.
void QKDrawingViewController::styleSliders() {
  for (auto& s : {textSlider_, offsetXSlider_, offsetYSlider_, transparencyToolsSlider_, sizeToolsSlider_})
    s->setThickTrack(true);
  for (auto& s : {textSlider_, offsetXSlider_, offsetYSlider_}) {
    s->setBubbleColor(getUIColorObjectFromHexStringAlpha("BDBDBD", 0.9));
    s->setBubbleTextColor(getUIColorObjectFromHexStringAlpha("212121", 1));
  }
  for (auto& s : {transparencyToolsSlider_, sizeToolsSlider_}) {
    s->setBubbleColor(getUIColorObjectFromHexStringAlpha("212121", 0.9));
    s->setBubbleTextColor(getUIColorObjectFromHexStringAlpha("fafafa", 1));
  }
  transparencyToolsSlider_->setTransform(kit::AffineTransform::rotation(-M_PI / 2));
  sizeToolsSlider_->setTransform(kit::AffineTransform::rotation(M_PI / 2));
}

// The text options row, its three mode buttons tinted like the rest of the panel.
void QKDrawingViewController::styleTextOptionsRow() {
  layoutTextOptionsRow();
  for (auto& b : {titleEditButton_, strokeEditButton_, shadowEditButton_}) {
    if (auto img = b->imageForState(kit::ControlStateNormal))
      b->setImage(kit::imageWithRenderingMode(img, kit::ImageRenderingMode::AlwaysTemplate), kit::ControlStateNormal);
  }
}

// The canvas's soft shadow; two seconds later, once the stickers have settled, the texts are
// centred and layers that never got a picture are put away.
void QKDrawingViewController::shadeCanvasAndScheduleLateChecks() {
  auto self = editorSelf();
  later(self, 2.0, [](QKDrawingViewController& e) { e.checkCenterTextValues(e.editorSelf()); });
  layerContainerViewMain_->layer().setShadowOffset({0, 0});
  layerContainerViewMain_->layer().setShadowRadius(15);
  layerContainerViewMain_->layer().setShadowOpacity(0.15);
  later(self, 2.0, [](QKDrawingViewController& e) {
    // Once the pictures still loading are in, without waiting for them here: the window
    // answers meanwhile.
    kit::Weak<QKDrawingViewController> weak = e.editorSelf();
    e.afterLayerPicturesAreIn([weak] {
      auto editor = weak.lock();
      if (!editor) return;
      // Layers that never got a picture (other than text layers) count as deleted.
      const auto snapshot = editor->layers_;
      for (const auto& layer : snapshot) {
        if (!layer || layer->layerName() == "Text") continue;
        auto iv = layer->imageView();
        if (iv && !iv->image()) iv->setCenter({kParkedCoordinate, kParkedCoordinate});
      }
    });
  });
}

// The export menu's quality switches, framed; the sharing buttons centred.
void QKDrawingViewController::styleExportSwitches() {
  for (auto& b : {saveMenuHD_, saveMenuFullHD_}) {
    b->imageView()->setContentMode(kit::ContentMode::ScaleAspectFit);
    b->layer().setBorderWidth(2);
    b->layer().setBorderColor(getUIColorObjectFromHexStringAlpha("#9d9d9d", 1));
  }
  centerSharingButtons();
}

// The drawing view over the layer container again, with the pen; then the tools menu.
void QKDrawingViewController::resetDrawingViewAndTools() {
  if (auto dv = drawingView()) {
    dv->setFrame(layerContainerView_->frame());
    dv->setDrawTool(0);
  }
  setUpToolsMenu();
}

// ---------------------------------------------------------------------------------------------
// Appearance

void QKDrawingViewController::viewWillAppear(bool animated) {
  kit::ViewController::viewWillAppear(animated);
  // There is no status bar on this platform; the navigation bar goes.
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
  later(editorSelf(), 0.5, [](QKDrawingViewController& e) { e.setUpLoadingHub(); });
}

void QKDrawingViewController::viewDidAppear(bool animated) {
  kit::ViewController::viewDidAppear(animated);
  addStartingPictures();
  if (projectLoadFailed() && !loadFailureShown_ && !isClearingCash_) {
    loadFailureShown_ = true;
    showProjectCouldNotBeOpenedAlert();
  } else if ((!keptLayers_.empty() || titleKept_) && !keptLayersTold_ && !isClearingCash_) {
    keptLayersTold_ = true;
    showKeptLayersAlert();
  }
}

void QKDrawingViewController::viewWillDisappear(bool animated) {
  kit::ViewController::viewWillDisappear(animated);
  dismissCurrentPopover();
  if (toolSettings_) toolSettings_->saveToUserDefaults();
  auto& d = kit::UserDefaults::standard();
  if (d.integerForKey("BrushTagValue") != 0) {
    d.setInteger("BrushTagValue", 0);
    d.synchronize();
  }
}

void QKDrawingViewController::viewDidUnload() {
  fileSizeLabel_.reset();
  shareButton_.reset();
  labels_.clear();
  layers_.clear();
  if (layerContainerView_) layerContainerView_->removeFromSuperview();
  if (touchView_) touchView_->removeFromSuperview();
}

// ---------------------------------------------------------------------------------------------
// Small operations

void QKDrawingViewController::setupViewBackground() {
  if (CurrentDeviceCheck::getIPadDeviceName() == "iPadProDevice11")
    textSlider_->setCenter({textSlider_->center().x, textSlider_->center().y + 5});
  if (toolSettings_) toolSettings_->setDrawingTool("Brush");
  updateDrawingToolTitle();
  updateDrawingToolButton();
}

void QKDrawingViewController::updateDrawingToolTitle() {
  if (toolTitleLabel_ && toolSettings_) toolTitleLabel_->setText(toolSettings_->drawingTool());
}

// No tool names its image, so the scene's image stays.
void QKDrawingViewController::updateDrawingToolButton() {}

// One hexadecimal unsigned number after any leading "#"s ("0x" allowed); digits stop at the
// first other character; no digits give 0 and more than 32 bits give all ones. (The app
// layer's hex helper reads the same way but lives above the editor in the link order.)
uint32_t QKDrawingViewController::intFromHexString(const std::string& hexStr) {
  return hexColorValue(std::string_view(hexStr));
}

kit::Color QKDrawingViewController::getUIColorObjectFromHexStringAlpha(const std::string& hexStr, double alpha) const {
  const uint32_t v = intFromHexString(hexStr);
  return kit::Color::rgba(((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0, alpha);
}

void QKDrawingViewController::dismissCurrentPopover() {
  if (popoverController_) popoverController_->dismissViewControllerAnimated(true);
  popoverController_.reset();
}

void QKDrawingViewController::displayReviewControllerX() {
  kit::MainQueue::after(2.0, [] {
    kit::ReviewPrompt::shared().requestReview();
    auto& defaults = kit::UserDefaults::standard();
    defaults.setInteger("rateValueCounter", 0);
    defaults.synchronize();
  });
}

void QKDrawingViewController::setupBGAnimation() {}

void QKDrawingViewController::setUpLoadingHub() {
  kit::StatusOverlay::setDefaultStyle(kit::StatusOverlayStyle::Light);
  kit::StatusOverlay::setOffsetFromCenter({0, 50});
}

void QKDrawingViewController::backButtonPressed(const kit::Ref<kit::Responder>&) { saveMenuActionExit(); }

void QKDrawingViewController::nextButtonPressed(const kit::Ref<kit::Responder>&) { showSaveMenu(editorSelf()); }

void QKDrawingViewController::removeAfterLayerViewDismiss() {
  if (auto v = view()->viewWithTag(kDesignPickerViewTag); v && v != view()) v->removeFromSuperview();
}

void QKDrawingViewController::removeSubViewsOfView(const kit::Ref<kit::View>& v) {
  if (!v) return;
  const auto snapshot = v->subviews();
  for (const auto& sub : snapshot) sub->removeFromSuperview();
}

void QKDrawingViewController::removeSubViewsOfCell(const kit::Ref<kit::View>& cell) { removeSubViewsOfView(cell); }

// ---------------------------------------------------------------------------------------------
// Leaving

void QKDrawingViewController::deleyedSaveView() {
  hideResizeBorder();
  auto self = editorSelf();
  if (!didUserMakeChanges_) {
    // Nothing to write: a never-saved project goes, and the opener hears "cancelled".
    stopLoadingLayerPictures();
    if (isNewDrawing_) deleteCurrentDrawing();
    if (auto d = delegate()) d->viewControllerDidCancelDrawing(*this);
    laterRetained(self, 2.0, [](QKDrawingViewController& e) { e.clearCacheTemp(); });
    quitIfAsked();
    return;
  }
  setupStartedEditing(false);
  // The save runs as the next main-queue task; the opener hears of it only once it has run
  // and succeeded (a phone at once, a tablet a second later).
  kit::RunLoop::main().post(
      [self] {
        if (self->isClearingCash_) return;
        if (!self->saveCurrentDrawing()) {
          // The work is still only here: the program stays open whatever asked to close it.
          self->quitsAfterLeaving_ = false;
          self->saveByKeyRunning_ = false;
          setupStartedEditing(true);
          std::string reason =
              "Your changes could not be written to the project folder. The last saved version is kept.";
          // The pictures on screen were reduced all the same.
          if (self->picturesReducedBySave()) reason += std::string("\n") + kPicturesReducedNotice;
          if (!self->saveFailureNote().empty()) reason += "\n" + self->saveFailureNote();
          self->showSaveFailedAlert(reason);
          return;
        }
        if (self->isPad()) {
          laterRetained(self, 1.0, [](QKDrawingViewController& e) { e.delayedSaveForiPad(); });
        } else {
          if (auto d = self->delegate()) d->viewControllerDidSaveDrawing(*self);
          laterRetained(self, 2.0, [](QKDrawingViewController& e) { e.clearCacheTemp(); });
          self->quitIfAsked();
        }
      },
      this);
}

void QKDrawingViewController::delayedSaveForiPad() {
  hideResizeBorder();
  if (auto d = delegate()) d->viewControllerDidSaveDrawing(*this);
  laterRetained(editorSelf(), 3.0, [](QKDrawingViewController& e) { e.clearCacheTemp(); });
  setupStartedEditing(false);
  quitIfAsked();
}

void QKDrawingViewController::quitIfAsked() {
  if (!quitsAfterLeaving_) return;
  quitsAfterLeaving_ = false;
  kit::Application::shared().quit();
}

void QKDrawingViewController::showSaveFailedAlert(const std::string& reason) {
  dismissActiveDialog();
  auto dialog = kit::AlertDialog::create();
  activeDialog_ = dialog;
  kit::log("Save failed: " + reason);
  dialog->show(kit::AlertDialogStyle::Error, "Save failed", reason, "OK");
}

void QKDrawingViewController::leaveWithoutSaving() {
  setupStartedEditing(false);
  removeVideoAndVoiceOverFromDocuments();
  if (isNewDrawing_) deleteCurrentDrawing();
  if (auto d = delegate()) d->viewControllerDidCancelDrawing(*this);
  laterRetained(editorSelf(), 2.0, [](QKDrawingViewController& e) { e.clearCacheTemp(); });
  quitIfAsked();
}

void QKDrawingViewController::showProjectCouldNotBeOpenedAlert() {
  dismissActiveDialog();
  auto dialog = kit::AlertDialog::create();
  activeDialog_ = dialog;
  kit::Weak<QKDrawingViewController> weak = editorSelf();
  // Back to the projects without writing anything: the folder stays as it was.
  dialog->addButton("OK", [weak] {
    if (auto e = weak.lock()) e->leaveWithoutSaving();
  });
  dialog->show(kit::AlertDialogStyle::Error, "This project could not be opened",
               "Its list of layers cannot be read. The project is left as it is.", "");
}

void QKDrawingViewController::showKeptLayersAlert() {
  dismissActiveDialog();
  auto dialog = kit::AlertDialog::create();
  activeDialog_ = dialog;
  dialog->show(kit::AlertDialogStyle::Notice,
               keptLayers_.empty() ? "The title could not be read" : "Some layers could not be shown",
               keptPartsMessage(), "OK");
}

void QKDrawingViewController::dismissActiveDialog() {
  if (activeDialog_ && activeDialog_->isShowing()) activeDialog_->hide();
  activeDialog_.reset();
}

void QKDrawingViewController::cancelConfirmation() {
  dismissActiveDialog();
  auto dialog = kit::AlertDialog::create();
  activeDialog_ = dialog;
  dialog->setShowCircularIcon(false);
  dialog->setIconTintColor(getUIColorObjectFromHexStringAlpha("f0f0f0", 1));
  kit::Weak<QKDrawingViewController> weak = editorSelf();
  dialog->addButton("Save", [weak] {
    if (auto e = weak.lock()) e->saveMenuActionSave();
  });
  dialog->addButton("Don't Save", [weak] {
    if (auto e = weak.lock()) e->leaveWithoutSaving();
  });
  dialog->setCloseAction([weak] {
    if (auto e = weak.lock()) e->quitsAfterLeaving_ = false;
  });
  dialog->show(kit::AlertDialogStyle::Warning, "Canceling Changes", "Are you sure you want to exit without saving?",
               "Cancel");
}

void QKDrawingViewController::clearCacheTemp() {
  if (isClearingCash_) return;
  // From now on this instance builds nothing again.
  isClearingCash_ = true;
  stopLoadingLayerPictures();
  // The pictures go first, then every view the editor built.
  for (auto it = layers_.rbegin(); it != layers_.rend(); ++it)
    if (*it)
      if (auto iv = (*it)->imageView()) iv->setImage(nullptr);
  removeSubViewsOfView(layerContainerViewMain_);
  removeSubViewsOfView(touchView_);
  removeSubViewsOfView(activeImageView());
  layers_.clear();
  labels_.clear();
  removeSubViewsOfView(projectScrollView_);
  if (isViewLoaded()) removeSubViewsOfView(view());
  if (isViewLoaded())
    if (auto picker = view()->viewWithTag(kDesignPickerViewTag); picker && picker != view()) picker->removeFromSuperview();
  if (undoManager_) undoManager_->removeAllActions();
  // Every object the editor held, and its timers' and recognisers' references.
  zoomActionEnd();
  drawingView_.reset();
  docController_.reset();
  toolSettings_.reset();
  textBlackOverview_.reset();
  drawingTools_.clear();
  if (infoImageView_) infoImageView_->removeFromSuperview();
  recorder_.reset();
  player_.reset();
  timer_ = 0;
  fadeOutTimer_ = 0;
  pan_.reset();
  pinch_.reset();
  rotate_.reset();
  dismissActiveDialog();
  dismissViewControllerAnimated(false);
  kit::log("Old Views released from memory");
}

}  // namespace quillmark
