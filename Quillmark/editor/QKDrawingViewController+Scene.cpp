// The editor's scene, built in code: every outlet with its resting frame, colours and
// artwork, and the bottom bar's actions. The load sequence and the device layout rules then
// move and size these views.
#include <cmath>

#include "Quillmark/canvas/OrvelDrawingView.h"
#include "Quillmark/editor/QKDrawingViewController.h"
#include "kit/components/PopOutMenu.h"
#include "kit/components/ValueBubbleSlider.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Renderer.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/Screen.h"

namespace quillmark {

namespace {

// The workspace colour when no "projectBackgroundColor" is stored.
const kit::Color kWorkspace = kit::Color::darkGray();
const kit::Color kPanel = kit::Color::fromRGB24(0x212121);
const kit::Color kBar = kit::Color::fromRGB24(0xFAFAFA);
const kit::Color kIcon = kit::Color::fromRGB24(0x212121);

kit::Ref<kit::Button> iconButton(const char* image, const kit::Rect& frame, std::optional<kit::Color> tint = kIcon) {
  auto b = kit::Button::create(kit::ButtonType::Custom, frame);
  auto img = kit::imageNamed(image);
  if (img && tint) img = kit::imageWithRenderingMode(img, kit::ImageRenderingMode::AlwaysTemplate);
  b->setImage(img);
  if (tint) b->setTintColor(*tint);
  b->setBackgroundColor(std::nullopt);
  return b;
}

kit::Ref<kit::Label> smallLabel(const std::string& text, const kit::Rect& frame, const kit::Color& color) {
  auto l = kit::Label::create(frame);
  l->setText(text);
  l->setFont(kit::Font::systemFont(12));
  l->setTextColor(color);
  l->setTextAlignment(kit::TextAlignment::Center);
  l->setBackgroundColor(std::nullopt);
  return l;
}

kit::Ref<kit::ValueBubbleSlider> slider(const kit::Rect& frame, double min, double max, double value) {
  auto s = kit::ValueBubbleSlider::create(frame);
  s->setMinimumValue(min);
  s->setMaximumValue(max);
  s->setValue(value);
  s->setMinimumTrackTintColor(kit::Color::fromRGB24(0xBDBDBD));
  s->setMaximumTrackTintColor(kit::Color::fromRGB24(0x616161));
  return s;
}

}  // namespace

void QKDrawingViewController::loadView() {
  const kit::Rect screen = kit::Screen::main().bounds();
  auto root = kit::View::create(screen);
  root->setBackgroundColor(kWorkspace);
  setView(root);
  buildScene();
}

void QKDrawingViewController::buildScene() {
  const double Ws = view()->bounds().width(), Hs = view()->bounds().height();
  buildCanvasViews(Ws, Hs);
  buildSelectionViews(Ws);
  buildCornerButtons(Ws);
  buildBrushSliders(Ws, Hs);
  buildNavigationItems(Ws);
  buildPanelBackdrops(Ws, Hs);
  buildBottomPanel(Ws, Hs);
  buildBottomBar(Ws, Hs);
  buildFloatingButtons(Hs);
  wireSceneActions();
}

// Behind everything: the full-screen touch view, then the canvas viewport.
void QKDrawingViewController::buildCanvasViews(double Ws, double Hs) {
  auto root = view();
  // Any size works before the load sequence sizes the canvas; the storyboard's was a poster.
  const double W0 = 1080, H0 = 1920;
  touchView_ = kit::View::create(kit::Rect(0, 0, Ws, Hs));
  touchView_->setBackgroundColor(std::nullopt);
  root->addSubview(touchView_);

  projectScrollView_ = kit::ScrollView::create(kit::Rect(0, 10, Ws, Hs - 130));
  projectScrollView_->setBackgroundColor(std::nullopt);
  projectScrollView_->setMinimumZoomScale(0.1);
  projectScrollView_->setMaximumZoomScale(10);
  projectScrollView_->setShowsHorizontalScrollIndicator(false);
  projectScrollView_->setShowsVerticalScrollIndicator(false);
  projectScrollView_->setClipsToBounds(false);
  root->addSubview(projectScrollView_);

  // The checkerboard lies behind the canvas, at the canvas's frame.
  checkerBoardImageView_ = kit::ImageView::create(kit::Rect(0, 0, W0, H0));
  checkerBoardImageView_->setBackgroundColor(kit::Color::fromRGB24(0xE0E0E0));
  checkerBoardImageView_->setHidden(true);
  projectScrollView_->addSubview(checkerBoardImageView_);
  layerContainerViewMain_ = kit::View::create(kit::Rect(0, 0, W0, H0));
  projectScrollView_->addSubview(layerContainerViewMain_);
  // Clear: the canvas's own colour is the project's background and must show.
  whiteProjectBackground_ = kit::ImageView::create(kit::Rect(0, 0, W0, H0));
  whiteProjectBackground_->setBackgroundColor(std::nullopt);
  layerContainerViewMain_->addSubview(whiteProjectBackground_);
  layerContainerView_ = kit::View::create(kit::Rect(0, 0, W0, H0));
  layerContainerView_->setBackgroundColor(std::nullopt);
  layerContainerViewMain_->addSubview(layerContainerView_);
  keepStillLayersFlattened();
  // Each save's flattened image starts from the layers below the lowest one that changed since
  // the last save, as they were drawn then.
  kit::Renderer::keepFilePrefix(layerContainerView_);
  auto drawing = OrvelDrawingView::initWithFrame(kit::Rect(0, 0, W0, H0));
  drawing->setBackgroundColor(std::nullopt);
  layerContainerViewMain_->addSubview(drawing);
  drawingView_ = drawing;
}

// The selection border with its two buttons, inside the layer container.
void QKDrawingViewController::buildSelectionViews(double Ws) {
  auto root = view();
  resizingBorderView_ = kit::ImageView::create(kit::Rect(0, 0, 200, 200));
  resizingBorderView_->setBackgroundColor(std::nullopt);
  resizingBorderView_->setUserInteractionEnabled(true);
  resizingBorderView_->setHidden(true);
  layerContainerView_->addSubview(resizingBorderView_);
  borderOkButton_ = iconButton("toolbarDone", kit::Rect(175, -25, 25, 25));
  borderDeleteButton_ = iconButton("menuClose", kit::Rect(0, -25, 25, 25));
  resizingBorderView_->addSubview(borderOkButton_);
  resizingBorderView_->addSubview(borderDeleteButton_);

  // The selection tab at the top of the screen.
  resizingTabView_ = kit::View::create(kit::Rect((Ws - 180) / 2, 20, 180, 40));
  resizingTabView_->setBackgroundColor(kit::Color::fromRGB24(0x212121, 0.85));
  resizeDeleteButton_ = iconButton("menuClose", kit::Rect(0, 0, 30, 30), kit::Color::whiteColor());
  sendBackButton_ = iconButton("arrowLeft", kit::Rect(0, 0, 30, 30), kit::Color::whiteColor());
  sendFrontButton_ = iconButton("arrowRight", kit::Rect(0, 0, 30, 30), kit::Color::whiteColor());
  resizeOkButton_ = iconButton("toolbarDone", kit::Rect(0, 0, 30, 30), kit::Color::whiteColor());
  for (auto& b : {resizeDeleteButton_, sendBackButton_, sendFrontButton_, resizeOkButton_}) resizingTabView_->addSubview(b);
  // Hidden until a layer is selected; the selection border shows it.
  resizingTabView_->setHidden(true);
  root->addSubview(resizingTabView_);
}

// Undo and redo in the top-left corner; zoom out, zoom in and the layers in the top-right.
void QKDrawingViewController::buildCornerButtons(double Ws) {
  auto root = view();
  undoButton_ = iconButton("toolbarUndo", kit::Rect(12, 24, 40, 40), kit::Color::whiteColor());
  redoButton_ = iconButton("toolbarRedo", kit::Rect(56, 24, 40, 40), kit::Color::whiteColor());
  zoomOutButton_ = iconButton("toolbarZoomOut", kit::Rect(Ws - 140, 24, 40, 40), kit::Color::whiteColor());
  zoomInButton_ = iconButton("toolbarZoomIn", kit::Rect(Ws - 96, 24, 40, 40), kit::Color::whiteColor());
  layersButton_ = iconButton("toolbarLayers", kit::Rect(Ws - 52, 24, 40, 40), kit::Color::whiteColor());
  // Shown by the zoom buttons' set-up.
  for (auto& b : {undoButton_, redoButton_, zoomOutButton_, zoomInButton_, layersButton_}) {
    b->setHidden(true);
    root->addSubview(b);
  }
}

// The brush's vertical size and transparency sliders at the sides (shown by the brush tool).
void QKDrawingViewController::buildBrushSliders(double Ws, double Hs) {
  auto root = view();
  sizeToolsSlider_ = slider(kit::Rect(-70, Hs / 2 - 120, 200, 31), 1, 100, 20);
  transparencyToolsSlider_ = slider(kit::Rect(Ws - 130, Hs / 2 - 120, 200, 31), 0, 1, 1);
  sizeToolsSliderLabel_ = smallLabel("Size", kit::Rect(0, 0, 60, 18), kit::Color::whiteColor());
  transparencyToolsSliderLabel_ = smallLabel("Opacity", kit::Rect(0, 0, 60, 18), kit::Color::whiteColor());
  for (kit::Ref<kit::View> v : {kit::Ref<kit::View>(sizeToolsSlider_), kit::Ref<kit::View>(transparencyToolsSlider_),
                                kit::Ref<kit::View>(sizeToolsSliderLabel_), kit::Ref<kit::View>(transparencyToolsSliderLabel_)}) {
    v->setHidden(true);
    root->addSubview(v);
  }
}

// Title, tool and background-colour items of the (hidden) navigation bar.
void QKDrawingViewController::buildNavigationItems(double Ws) {
  auto root = view();
  toolTitleLabel_ = smallLabel("", kit::Rect((Ws - 160) / 2, 24, 160, 24), kit::Color::whiteColor());
  toolTitleLabel_->setHidden(true);
  drawingToolButton_ = iconButton("toolbarBrush", kit::Rect(Ws - 96, 24, 40, 40), kit::Color::whiteColor());
  drawingToolButton_->setHidden(true);
  viewColorButton_ = iconButton("toolbarColor", kit::Rect(Ws - 52, 72, 40, 40), kit::Color::whiteColor());
  viewColorButton_->setHidden(true);
  root->addSubview(toolTitleLabel_);
  root->addSubview(drawingToolButton_);
  root->addSubview(viewColorButton_);
}

// The backdrop under the bottom panel, and the one laid over it (shown with the panels).
void QKDrawingViewController::buildPanelBackdrops(double Ws, double Hs) {
  auto root = view();
  blackExportOverView_ = kit::ImageView::create(kit::Rect(0, Hs - 214, Ws, 214));
  blackExportOverView_->setBackgroundColor(kPanel);
  blackExportOverView_->setHidden(true);
  configureAnimationsBG_ = kit::ImageView::create(kit::Rect(0, Hs - 214, Ws, 214));
  configureAnimationsBG_->setBackgroundColor(kPanel);
  configureAnimationsBG_->setHidden(true);
  root->addSubview(blackExportOverView_);
  root->addSubview(configureAnimationsBG_);
}

// The bottom panel: text tool controls and the export menu.
void QKDrawingViewController::buildBottomPanel(double Ws, double Hs) {
  auto root = view();
  textBlackOverview_ = kit::View::create(kit::Rect(0, Hs - 214, Ws, 214));
  textBlackOverview_->setBackgroundColor(kPanel);
  textBlackOverviewNavBar_ = kit::NavigationBar::create(kit::Rect(0, 0, Ws, kit::NavigationBar::kHeight));
  textBlackOverviewNavBar_->setBarTintColor(kit::Color::fromRGB24(0x111111));
  textBlackOverview_->addSubview(textBlackOverviewNavBar_);
  textBlackOverviewNavTitle_ = smallLabel("Text Options", kit::Rect((Ws - 200) / 2, 10, 200, 24), kit::Color::whiteColor());
  textBlackOverviewNavTitle_->setFont(kit::Font::boldSystemFont(15));
  textBlackOverviewNavBar_->addSubview(textBlackOverviewNavTitle_);
  buildTextControls(Ws);
  buildExportMenuButtons();
  // The panel starts closed: the text tool and the export menu each show their own controls.
  for (auto& v : textBlackOverview_->subviews())
    if (v != textBlackOverviewNavBar_) v->setHidden(true);
  root->addSubview(textBlackOverview_);
}

// The text tool's controls in the bottom panel.
void QKDrawingViewController::buildTextControls(double Ws) {
  textButtonAdd_ = iconButton("toolbarAdd", kit::Rect((Ws - 56) / 2, 60, 56, 56), kit::Color::whiteColor());
  titleEditButton_ = iconButton("toolbarText", kit::Rect(0, 0, 36, 36), std::nullopt);
  strokeEditButton_ = iconButton("rectangleStroke", kit::Rect(0, 0, 36, 36), std::nullopt);
  shadowEditButton_ = iconButton("rectangleStrokeFill", kit::Rect(0, 0, 36, 36), std::nullopt);
  textButtonAlignLeft_ = iconButton("text_align_left", kit::Rect(0, 0, 32, 32), std::nullopt);
  textButtonAlignCenter_ = iconButton("text_align_center", kit::Rect(0, 0, 32, 32), std::nullopt);
  textButtonAlignRight_ = iconButton("text_align_right", kit::Rect(0, 0, 32, 32), std::nullopt);
  underlineNone_ = iconButton("text_underline_none", kit::Rect(0, 0, 32, 32), std::nullopt);
  underlineSingle_ = iconButton("text_underline_single", kit::Rect(0, 0, 32, 32), std::nullopt);
  underlineDouble_ = iconButton("text_underline_double", kit::Rect(0, 0, 32, 32), std::nullopt);
  for (auto& b : {textButtonAdd_, titleEditButton_, strokeEditButton_, shadowEditButton_, textButtonAlignLeft_,
                  textButtonAlignCenter_, textButtonAlignRight_, underlineNone_, underlineSingle_, underlineDouble_})
    textBlackOverview_->addSubview(b);
  const double sliderW = std::round(Ws * 0.8);
  // The shared slider sits in the middle of the panel's bar; the stepper at its right.
  textSlider_ = slider(kit::Rect(12, (kit::NavigationBar::kHeight - 31) / 2, 190, 31), 0, 1, 1);
  offsetXSlider_ = slider(kit::Rect((Ws - sliderW) / 2, 176, sliderW / 2 - 10, 31), -20, 20, 0);
  offsetYSlider_ = slider(kit::Rect(Ws / 2 + 10, 176, sliderW / 2 - 10, 31), -20, 20, 0);
  textSliderLabel_ = smallLabel("Transparency", kit::Rect((Ws - 120) / 2, 124, 120, 16), kit::Color::white(0.8));
  offsetXSliderLabel_ = smallLabel("Offset X", kit::Rect(0, 160, 80, 16), kit::Color::white(0.8));
  offsetYSliderLabel_ = smallLabel("Offset Y", kit::Rect(Ws - 80, 160, 80, 16), kit::Color::white(0.8));
  for (kit::Ref<kit::View> v : {kit::Ref<kit::View>(textSlider_), kit::Ref<kit::View>(offsetXSlider_),
                                kit::Ref<kit::View>(offsetYSlider_), kit::Ref<kit::View>(textSliderLabel_),
                                kit::Ref<kit::View>(offsetXSliderLabel_), kit::Ref<kit::View>(offsetYSliderLabel_)})
    textBlackOverview_->addSubview(v);
  // In the bar's colour: while it shows, it stands in for the bar's title.
  textSlider_->setBackgroundColor(textBlackOverviewNavBar_->barTintColor());
  fontPickerLine_ = kit::View::create(kit::Rect(20, 124, Ws - 40, 2));
  fontPickerLine_->setBackgroundColor(kit::Color::white(0.6));
  textBlackOverview_->addSubview(fontPickerLine_);
}

// The export menu's quality switches and sharing buttons in the bottom panel.
void QKDrawingViewController::buildExportMenuButtons() {
  saveMenuHD_ = iconButton("saveSwitchHD", kit::Rect(0, 0, 128, 40), std::nullopt);
  saveMenuFullHD_ = iconButton("saveSwitchFullHD", kit::Rect(0, 0, 128, 40), std::nullopt);
  saveMenuButtonSave_ = iconButton("toolbarSave", kit::Rect(0, 0, 60, 60), kit::Color::whiteColor());
  saveMenuButtonFacebook_ = iconButton("exportIcon", kit::Rect(0, 0, 60, 60), kit::Color::fromRGB24(0x3B5998));
  saveMenuButtonInstagram_ = iconButton("exportIcon", kit::Rect(0, 0, 60, 60), kit::Color::fromRGB24(0xC13584));
  saveMenuButtonSnapchat_ = iconButton("exportIcon", kit::Rect(0, 0, 60, 60), kit::Color::fromRGB24(0xFFFC00));
  saveMenuButtonLibrary_ = iconButton("exportIcon", kit::Rect(0, 0, 60, 60), kit::Color::whiteColor());
  // Deleting the project: at the right of the menu's bar, apart from the sharing row.
  const double barWidth = textBlackOverview_->frame().width();
  saveMenuButtonDelete_ = iconButton("carouselDelete",
                                     kit::Rect(barWidth - 48, (kit::NavigationBar::kHeight - 44) / 2, 44, 44),
                                     kit::Color::fromRGB24(0xE57373));
  saveMenuButtonDelete_->setAutoresizingMask(kit::FlexibleLeftMargin);
  for (auto& b : {saveMenuHD_, saveMenuFullHD_, saveMenuButtonSave_, saveMenuButtonFacebook_,
                  saveMenuButtonInstagram_, saveMenuButtonSnapchat_, saveMenuButtonLibrary_, saveMenuButtonDelete_})
    textBlackOverview_->addSubview(b);
}

// The bottom bar ("top" tab view) with its five buttons.
void QKDrawingViewController::buildBottomBar(double Ws, double Hs) {
  auto root = view();
  topTabView_ = kit::View::create(kit::Rect(0, Hs - 90, Ws, 90));
  topTabView_->setBackgroundColor(kBar);
  backSoloButton_ = iconButton("toolbarBack", kit::Rect(0, 0, 44, 44));
  wallpaperSoloButton_ = iconButton("toolbarWallpaper", kit::Rect(0, 0, 44, 44));
  memeSoloButton_ = iconButton("toolbarStickers", kit::Rect(0, 0, 44, 44));
  textSoloButton_ = iconButton("toolbarText", kit::Rect(0, 0, 44, 44));
  saveSoloButton_ = iconButton("toolbarSave", kit::Rect(0, 0, 44, 44));
  for (auto& b : {backSoloButton_, wallpaperSoloButton_, memeSoloButton_, textSoloButton_, saveSoloButton_})
    topTabView_->addSubview(b);
  root->addSubview(topTabView_);
}

// Round buttons floating on the bar's top edge: import, background colour, the pop-out menu.
void QKDrawingViewController::buildFloatingButtons(double Hs) {
  auto root = view();
  importSoloButton_ = iconButton("toolbarImport", kit::Rect(0, Hs - 110, 48, 48));
  pickerSoloButton_ = iconButton("toolbarColor", kit::Rect(0, Hs - 110, 48, 48));
  roundMenu_ = kit::PopOutMenu::create(kit::Rect(0, Hs - 110, 48, 48));
  for (auto& b : {importSoloButton_, pickerSoloButton_}) {
    b->setBackgroundColor(kit::Color::whiteColor());
    b->layer().setCornerRadius(24);
    root->addSubview(b);
  }
  roundMenu_->setMainColor(kPanel);
  root->addSubview(roundMenu_);
  buildImportChoice();
}

// The scene's buttons call the editor through a weak reference: a button that outlives the
// editor does nothing.
void QKDrawingViewController::wireSceneActions() {
  kit::Weak<QKDrawingViewController> weak = editorSelf();
  auto on = [weak](void (QKDrawingViewController::*action)()) {
    return [weak, action](kit::Control&) {
      if (auto e = weak.lock()) ((*e).*action)();
    };
  };
  auto onSender = [weak](void (QKDrawingViewController::*action)(const kit::Ref<kit::Responder>&)) {
    return [weak, action](kit::Control& c) {
      if (auto e = weak.lock()) ((*e).*action)(std::static_pointer_cast<kit::Responder>(c.shared_from_this()));
    };
  };
  backSoloButton_->addTarget(this, onSender(&QKDrawingViewController::backButtonPressed), kit::ControlEventTouchUpInside);
  saveSoloButton_->addTarget(this, onSender(&QKDrawingViewController::showSaveMenu), kit::ControlEventTouchUpInside);
  textSoloButton_->addTarget(this, onSender(&QKDrawingViewController::showEmojiTextTool), kit::ControlEventTouchUpInside);
  wallpaperSoloButton_->addTarget(this, onSender(&QKDrawingViewController::showWallpapers), kit::ControlEventTouchUpInside);
  memeSoloButton_->addTarget(this, onSender(&QKDrawingViewController::showbrandDesigns), kit::ControlEventTouchUpInside);
  importSoloButton_->addTarget(this, on(&QKDrawingViewController::importAction), kit::ControlEventTouchUpInside);
  pickerSoloButton_->addTarget(this, on(&QKDrawingViewController::toolSettingsAction), kit::ControlEventTouchUpInside);
  saveMenuButtonSave_->addTarget(this, on(&QKDrawingViewController::saveMenuActionSave), kit::ControlEventTouchUpInside);
  // Leaving, and the way to Save, need none of the layer pictures still loading: they answer
  // at once while an open goes on (what else is touched waits for the pictures).
  for (const auto& b : {backSoloButton_, saveSoloButton_, saveMenuButtonSave_}) b->setAnswersBeforePendingWork(true);
  saveMenuHD_->addTarget(this, on(&QKDrawingViewController::switchToHDQuality), kit::ControlEventTouchUpInside);
  saveMenuFullHD_->addTarget(this, on(&QKDrawingViewController::switchToFullHDQuality), kit::ControlEventTouchUpInside);
  saveMenuButtonFacebook_->addTarget(this, on(&QKDrawingViewController::saveMenuActionFacebook), kit::ControlEventTouchUpInside);
  saveMenuButtonInstagram_->addTarget(this, on(&QKDrawingViewController::saveMenuActionInstagram), kit::ControlEventTouchUpInside);
  saveMenuButtonSnapchat_->addTarget(this, on(&QKDrawingViewController::saveMenuActionSnapchat), kit::ControlEventTouchUpInside);
  saveMenuButtonLibrary_->addTarget(this, on(&QKDrawingViewController::saveMenuActionLibrary), kit::ControlEventTouchUpInside);
  saveMenuButtonDelete_->addTarget(this, on(&QKDrawingViewController::saveMenuActionDelete), kit::ControlEventTouchUpInside);
  layersButton_->addTarget(this, onSender(&QKDrawingViewController::layerAction), kit::ControlEventTouchUpInside);
  // The zoom buttons repeat while held.
  for (auto& [b, start] : {std::pair{zoomInButton_, &QKDrawingViewController::zoomPlusAction},
                           std::pair{zoomOutButton_, &QKDrawingViewController::zoomMinusAction}}) {
    b->addTarget(this, on(start), kit::ControlEventTouchDown);
    b->addTarget(this, on(&QKDrawingViewController::zoomActionEnd),
                 kit::ControlEventTouchUpInside | kit::ControlEventTouchUpOutside | kit::ControlEventTouchCancel);
  }
  viewColorButton_->addTarget(this, on(&QKDrawingViewController::projectBackgroundColorPopUpChanger),
                              kit::ControlEventTouchUpInside);
  undoButton_->addTarget(this, on(&QKDrawingViewController::undoNew), kit::ControlEventTouchUpInside);
  redoButton_->addTarget(this, on(&QKDrawingViewController::redoNew), kit::ControlEventTouchUpInside);
  sendFrontButton_->addTarget(this, on(&QKDrawingViewController::sendLayerFront), kit::ControlEventTouchUpInside);
  sendBackButton_->addTarget(this, on(&QKDrawingViewController::sendLayerBack), kit::ControlEventTouchUpInside);
  for (auto& b : {resizeOkButton_, borderOkButton_})
    b->addTarget(this, on(&QKDrawingViewController::resizeOKButtonPressed), kit::ControlEventTouchUpInside);
  for (auto& b : {resizeDeleteButton_, borderDeleteButton_})
    b->addTarget(this, on(&QKDrawingViewController::resizeDeleteButtonPressed), kit::ControlEventTouchUpInside);
}

}  // namespace quillmark
