// Layout by device class: the bottom panel and its backdrop, the export buttons, the bottom
// bar, separator lines, the progress bar, the colour strips and the text options row.
#include <cmath>

#include "Quillmark/canvas/CurrentDeviceCheck.h"
#include "Quillmark/editor/QKDrawingViewController.h"
#include "Quillmark/panels/CapsuleProgressBar.h"
#include "Quillmark/panels/QKValueStepper.h"
#include "Quillmark/panels/SwatchColorPicker.h"
#include "kit/components/PopOutMenu.h"
#include "kit/components/ValueBubbleSlider.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"

namespace quillmark {

namespace {

// Distance to keep clear at the bottom of the screen. The key window's insets are used when there
// is one, otherwise the main screen's, so a layout that runs before a window is key still gets a
// value.
double bottomInset() {
  if (auto w = kit::Application::shared().keyWindow()) return w->windowSafeAreaInsets().bottom;
  return kit::Screen::main().safeAreaInsets().bottom;
}

// The width is fixed when the line is made: a later change of the owner's width does not stretch
// it.
kit::Ref<kit::Layer> separatorLine(double y, double width) {
  auto line = kit::Layer::create();
  line->setFrame(kit::Rect(0, y, width, 0.7));
  line->setBackgroundColor(kit::Color::white(0, 0.6));
  return line;
}

}  // namespace

// Both rectangles are in the coordinates of textBlackOverview_, where setUpColorPicker adds the
// strips, but their width comes from blackExportOverView_. On a phone whose panel is navH + 170
// high they cover nearly the same band, navH + 130 to navH + 165 and navH + 125 to navH + 160, so
// the two strips are not meant to show together.
QKDrawingViewController::ColorStripFrames QKDrawingViewController::colorStripFrames() const {
  const bool pad = isPad();
  const double height = pad ? 40 : 35, offset = pad ? 173 : 130;
  const double navH = textBlackOverviewNavBar_->frame().height();
  const double w = blackExportOverView_->frame().width();
  // The second strip is placed from the panel's bottom edge: in a panel 214 high it runs from 169
  // to 204, which leaves 10 points below it.
  return {kit::Rect(0, navH + offset, w, height), kit::Rect(0, textBlackOverview_->frame().height() - 45, w, 35)};
}

void QKDrawingViewController::setUpColorPicker() {
  colorStrips_ = colorStripFrames();
  pickerView_ = SwatchColorPicker::create(colorStrips_.text);
  pickerViewToolsMenu_ = SwatchColorPicker::create(colorStrips_.toolsMenu);
  textBlackOverview_->addSubview(pickerView_);
  textBlackOverview_->addSubview(pickerViewToolsMenu_);
  // Only this strip starts hidden, because it lies over the band of the other one.
  pickerView_->setHidden(true);
  for (auto& strip : {pickerView_, pickerViewToolsMenu_}) {
    strip->setDelegate(colorStripReports());
    strip->setShuffleColors(false);
    strip->setSelectionColor(kit::Color::darkGray());
    strip->setSelectedBorderWidth(2);
    strip->setCellSpacing(0);
  }
  pickerView_->selectCellAtIndex(0);
}

// The order matters, since each step reads frames set by earlier ones. The export buttons are
// measured from the panel that layOutBottomPanel sizes, and the progress bar takes its height on
// screen from the import button, which layOutBottomBarButtons places.
void QKDrawingViewController::setUpMenusAndButtons() {
  layOutBottomPanel();
  shadeFloatingButtons();
  layOutExportButtons();
  // The text panel's add button rests at the panel's centre; the zoom the canvas opened at.
  const double navH = textBlackOverviewNavBar_->frame().height();
  const double tw = textBlackOverview_->frame().width(), th = textBlackOverview_->frame().height();
  tempButtonTxtAddCenter_ = {tw / 2, navH + th / 2};
  originalZoomScale_ = projectScrollView_->zoomScale();
  layOutBottomBarButtons();
  addSeparatorsAndBarShadow();
  buildProgressBar();
}

// The bottom panel above the bottom bar, by device class, and its backdrop at the bottom of
// the screen.
void QKDrawingViewController::layOutBottomPanel() {
  // The device name only tells phones apart; the iPad is tested first and does not look at it.
  const std::string phone = CurrentDeviceCheck::getDeviceName();
  const double navH = textBlackOverviewNavBar_->frame().height();
  const double safeB = bottomInset();
  const double vw = view()->frame().width();
  const double tvH = touchView_->frame().height();
  if (isPad()) {
    kit::Rect f(0, tvH - 220 - navH, vw, navH + 220);
    // The panel grows upward by the inset while its bottom edge stays at tvH. With tvH 1000, navH
    // 44 and an inset of 20, the top moves from 736 to 716 and the height from 264 to 284.
    if (safeB != 0) f = kit::Rect(f.x(), f.y() - safeB, f.width(), f.height() + safeB);
    textBlackOverview_->setFrame(f);
  } else if (phone == "iPhoneXMax") {
    textBlackOverview_->setFrame(kit::Rect(0, tvH - 190 - navH, vw, navH + 190));
  } else if (phone == "iPhoneX") {
    // The top is as high as on the iPhoneXMax, but the panel is 20 points shorter, so its bottom
    // edge ends at tvH - 20 instead of tvH.
    textBlackOverview_->setFrame(kit::Rect(0, tvH - 190 - navH, vw, navH + 170));
  } else {
    textBlackOverview_->setFrame(kit::Rect(0, tvH - 170 - navH, vw, navH + 170));
  }
  const kit::Rect screen = kit::Screen::main().bounds();
  // The fraction is dropped so that the backdrop has a whole height, 214 for a panel of 214.6. It
  // is anchored to the bottom of the screen, not to touchView_, so its top need not match the
  // panel's.
  const double t = std::trunc(textBlackOverview_->frame().height());
  blackExportOverView_->setFrame(kit::Rect(0, screen.height() - t, screen.width(), t));
  // Recorded after the frame is set, as the centre follows from it.
  tempTextBlackOverviewCenter_ = textBlackOverview_->center();
}

// The round import and colour buttons cast a soft shadow on the bar.
void QKDrawingViewController::shadeFloatingButtons() {
  importSoloButton_->layer().setShadowOffset({0, 1});
  importSoloButton_->layer().setShadowRadius(2);
  importSoloButton_->layer().setShadowOpacity(0.4);
  // The shadow is drawn outside the layer's bounds, so clipping to them would cut it off.
  importSoloButton_->layer().setMasksToBounds(false);
  pickerSoloButton_->layer().setShadowOffset({-1, 1});
  pickerSoloButton_->layer().setShadowRadius(2);
  pickerSoloButton_->layer().setShadowOpacity(0.4);
  pickerSoloButton_->layer().setMasksToBounds(false);
}

// Export buttons, left to right: Library, Instagram, Facebook, Snapchat, Save; the HD and Full
// HD switches centred above them.
void QKDrawingViewController::layOutExportButtons() {
  const bool pad = isPad();
  const std::string phone = CurrentDeviceCheck::getDeviceName();
  const double Ws = kit::Screen::main().bounds().width();
  const double navH = textBlackOverviewNavBar_->frame().height();
  const double safeB = bottomInset();
  const double tw = textBlackOverview_->frame().width(), th = textBlackOverview_->frame().height();
  {
    // On a phone the five buttons share the width: with tw 390 each is 68 wide, the row takes 340,
    // and 25 points remain on either side. On the iPad the row is 5 * 80 + 4 * 20 = 480.
    const double Z = pad ? 80 : tw / 5 - 10;
    const double g = pad ? 20 : 0;
    const double r = th - navH - (safeB != 0 ? safeB : 0);
    // Only the height and the size count here; x is set further down. The row's centre falls one
    // switch height below the middle of the free area, which makes room for the switches above.
    // With navH 44, r 170 and a switch 30 high, the centre is at 44 + 85 + 30 = 159.
    saveMenuButtonSave_->setFrame(kit::Rect(0, navH + r / 2 + saveMenuFullHD_->frame().height() - Z / 2, Z, Z));
    for (auto& b : {saveMenuButtonFacebook_, saveMenuButtonInstagram_, saveMenuButtonSnapchat_, saveMenuButtonLibrary_})
      b->setFrame(kit::Rect(0, 0, Z, Z));
    const double y = saveMenuButtonSave_->center().y;
    // The row is built outward from the middle, and each centre is read from the button placed
    // just before, so these lines cannot be reordered. With tw 390 and Z 68 the centres are 59,
    // 127, 195, 263 and 331.
    saveMenuButtonFacebook_->setCenter({tw / 2, y});
    saveMenuButtonInstagram_->setCenter({saveMenuButtonFacebook_->center().x - Z - g, y});
    saveMenuButtonLibrary_->setCenter({saveMenuButtonInstagram_->center().x - Z - g, y});
    saveMenuButtonSnapchat_->setCenter({saveMenuButtonFacebook_->center().x + Z + g, y});
    saveMenuButtonSave_->setCenter({saveMenuButtonSnapchat_->center().x + Z + g, y});
  }
  // The iPad and the iPhoneXMax keep the switches' own widths; on other phones a screen 390 wide
  // gives 150 each.
  if (!pad && phone != "iPhoneXMax") {
    for (auto& b : {saveMenuHD_, saveMenuFullHD_})
      b->setFrame(kit::Rect(0, 0, Ws / 2.6, b->frame().height()));
  }
  // Half of one switch plus 5 leaves 10 points between the two, provided both have the same width,
  // as only the HD switch is measured.
  const double half = saveMenuHD_->frame().width() / 2 + 5;
  // Halfway between the navigation bar's bottom edge and the top of the button row, so the row
  // must already be placed: (44 + 125) / 2 = 84.5.
  const double y = navH / 2 + saveMenuButtonFacebook_->frame().y() / 2;
  saveMenuHD_->setCenter({tw / 2 - half, y});
  saveMenuFullHD_->setCenter({tw / 2 + half, y});
}

// The bottom bar's buttons, all of the back button's size, spread evenly; the round buttons
// and the pop-out menu float on the bar's top edge.
void QKDrawingViewController::layOutBottomBarButtons() {
  auto root = view();
  const double safeB = bottomInset();
  const double vw = root->frame().width();
  const double bw = backSoloButton_->frame().width(), bh = backSoloButton_->frame().height();
  const kit::Rect tab = topTabView_->frame();
  // Half of the bottom inset is taken off the bar's height before it is halved. Subtracting a
  // third of the button's height, not half, leaves its centre a sixth of that height below the
  // middle. For a bar 83 high, an inset of 34 and a button 30 high, top is 33 - 10 = 23.
  const double top = safeB / 2 == 0 ? tab.height() / 2 - bh / 3 : (tab.height() - safeB / 2) / 2 - bh / 3;
  // Must be worked out before the wallpaper button is resized below, because it uses that button's
  // earlier width. A bar 390 wide and a button 40 wide give a gap of 150 / 9, about 16.7.
  const double a = (tab.width() - 6 * wallpaperSoloButton_->bounds().width()) / 9;
  backSoloButton_->setFrame(kit::Rect(a, top, bw, bh));
  memeSoloButton_->setFrame(kit::Rect(root->center().x - bw / 2, top, bw, bh));
  const double mx = memeSoloButton_->frame().x();
  wallpaperSoloButton_->setFrame(kit::Rect(mx - bw - a, top, bw, bh));
  textSoloButton_->setFrame(kit::Rect(mx + bw + a, top, bw, bh));
  // Mirrors the back button, so the gap on the right equals the one on the left.
  saveSoloButton_->setFrame(kit::Rect(vw - backSoloButton_->frame().x() - bw, top, bw, bh));
  const kit::Rect back = backSoloButton_->frame();
  // The centre lies a tenth of the button's height above the bar's top edge, 5 points for a button
  // 50 high. The colour button and the round menu below copy this height.
  importSoloButton_->setCenter({back.x() + back.width() + a, tab.y() - importSoloButton_->frame().height() / 10});
  pickerSoloButton_->setCenter({vw - importSoloButton_->center().x, importSoloButton_->center().y});
  roundMenu_->setCenter({root->center().x, importSoloButton_->center().y});
}

// Separator lines and the bar's shadow.
void QKDrawingViewController::addSeparatorsAndBarShadow() {
  const double vw = view()->frame().width();
  // Lies just above the bar's top edge, outside its bounds, so it shows only while the bar does
  // not clip. Each call of this method adds new lines on top of the earlier ones.
  topTabView_->layer().addSublayer(separatorLine(-0.7, vw));
  textBlackOverview_->layer().addSublayer(separatorLine(0, vw));
  blackExportOverView_->layer().addSublayer(separatorLine(0, vw));
  topTabView_->layer().setShadowOffset({0, 0});
  topTabView_->layer().setShadowRadius(2);
  topTabView_->layer().setShadowOpacity(0.65);
  topTabView_->layer().setMasksToBounds(false);
}

// The progress bar in the bottom bar, level with the round buttons, and its close button;
// both hidden until an export runs.
void QKDrawingViewController::buildProgressBar() {
  auto root = view();
  const double vw = root->frame().width();
  {
    const double y = importSoloButton_->frame().y();
    // On a phone 390 wide the bar runs from 75 to 335, which leaves room for the close button on
    // its left. The iPad's x of 0 is a placeholder, as the bar is centred through cx.
    kit::Rect f = isPad() ? kit::Rect(0, y, vw / 3.2, 3) : kit::Rect(75, y, vw - 130, 3);
    const double cx = isPad() ? root->center().x : f.midX();
    progressBarFrame_ = kit::Rect(cx - f.width() / 2, importSoloButton_->center().y - f.height() / 2, f.width(), f.height());
    progressBar_ = CapsuleProgressBar::create(progressBarFrame_);
    topTabView_->addSubview(progressBar_);
    progressBar_->layer().setCornerRadius(1);
    progressBar_->setOutlineColor(kit::Color::black());
    progressBar_->setOutlineWidth(0);
    progressBar_->setSpacing(0);
    progressBar_->setProgressColor(kit::Color::darkGray());
    progressBar_->setBackgroundColor(kit::Color::lightGray());
    progressBar_->setValue(0);
    progressBar_->setHidden(true);
  }
  progressBarClose_ = kit::Button::create(kit::ButtonType::Custom, kit::Rect(15, 0, 35, 35));
  // Only the height changes: x stays at 32.5, so the button ends at 50, clear of the phone's bar.
  progressBarClose_->setCenter({progressBarClose_->center().x, importSoloButton_->center().y});
  progressBarClose_->setImage(kit::imageNamed("previewClose", "png"));
  progressBarClose_->setHidden(true);
  topTabView_->addSubview(progressBarClose_);
}

void QKDrawingViewController::layoutTextOptionsRow() {
  auto root = view();
  const double navH = textBlackOverviewNavBar_->frame().height();
  const double tw = textBlackOverview_->frame().width();
  const double aw = textButtonAdd_->frame().width();
  // The middle of the space left of the centred add button. With tw 390 and aw 50 it is (195 - 25)
  // / 2 = 85.
  const double c = (tw / 2 - aw / 2) / 2;
  auto w = [](const kit::Ref<kit::Button>& b) { return b->frame().width(); };

  if (isPad()) {
    offsetXSliderLabel_->setCenter({offsetXSlider_->center().x, offsetXSliderLabel_->center().y});
    offsetYSliderLabel_->setCenter({offsetYSlider_->center().x, offsetYSliderLabel_->center().y});
    // A quarter and three quarters of the view's width, 256 and 768 for a view 1024 wide.
    const double lx = root->center().x * 0.5, rx = root->center().x * 1.5;
    offsetXSlider_->setCenter({lx, offsetXSlider_->center().y});
    offsetXSliderLabel_->setCenter({lx, offsetXSliderLabel_->center().y});
    offsetYSlider_->setCenter({rx, offsetXSlider_->center().y});
    offsetYSliderLabel_->setCenter({rx, offsetYSliderLabel_->center().y});
    // Saved once sliders and captions have their final places; the phone branch does not set
    // these.
    tempOffsetXSliderCenter_ = offsetXSlider_->center();
    tempOffsetYSliderCenter_ = offsetYSlider_->center();
    tempOffsetXSliderLabelCenter_ = offsetXSliderLabel_->center();
    tempOffsetYSliderLabelCenter_ = offsetYSliderLabel_->center();

    // The mirror of c in the right half: with tw 1024 and aw 60, c is 241 and r is 783. The title
    // button ends at r and the stroke button starts e after it.
    const double r = c + tw / 2 + aw / 2;
    const double e = CurrentDeviceCheck::getIPadDeviceName() == "iPadProDevice" ? 20 : 10;
    const double y = 10 + textButtonAdd_->frame().height() / 2 + navH;
    titleEditButton_->setCenter({r - w(titleEditButton_) / 2, y});
    strokeEditButton_->setCenter({e + r + w(strokeEditButton_) / 2, y});
    shadowEditButton_->setCenter({e + strokeEditButton_->center().x + w(shadowEditButton_), y});
    textButtonAlignCenter_->setCenter({c, y});
    textButtonAlignLeft_->setCenter({c - w(textButtonAlignLeft_) - e, y});
    textButtonAlignRight_->setCenter({e + c + w(textButtonAlignRight_), y});
    // The underline buttons take the same three places as the alignment buttons, so only one of
    // the two sets can be on show at a time.
    underlineSingle_->setCenter({c, y});
    underlineNone_->setCenter({c - w(underlineNone_) - e, y});
    underlineDouble_->setCenter({e + c + w(underlineDouble_), y});
    layoutTextPanelBar();
    return;
  }

  // Phones: the controls at 0.8 of their size, packed without gaps.
  const auto small = kit::AffineTransform::scale(0.8, 0.8);
  for (kit::Ref<kit::View> v : {kit::Ref<kit::View>(textSlider_), kit::Ref<kit::View>(offsetXSlider_),
                                kit::Ref<kit::View>(offsetYSlider_)})
    v->setTransform(small);
  // Scaled before any centre is computed, because w() reads the frame's width and the packing
  // needs the reduced one. The transform is set, not multiplied, so running the layout again does
  // not shrink the buttons further.
  for (auto& b : {titleEditButton_, strokeEditButton_, shadowEditButton_, textButtonAlignLeft_, textButtonAlignCenter_,
                  textButtonAlignRight_, underlineNone_, underlineSingle_, underlineDouble_})
    b->setTransform(small);
  // A quarter of the add button's width is used here, not half, which shifts the group left: with
  // tw 390 and aw 50, r is 292.5 instead of 305.
  const double r = c + tw / 2 + aw / 4;
  const double y = textButtonAdd_->frame().height() / 2 + 5 + navH;
  titleEditButton_->setCenter({r - w(titleEditButton_) / 2, y});
  strokeEditButton_->setCenter({r + w(strokeEditButton_) / 2, y});
  shadowEditButton_->setCenter({strokeEditButton_->center().x + w(shadowEditButton_), y});
  textButtonAlignLeft_->setCenter({c - w(textButtonAlignLeft_), y});
  textButtonAlignCenter_->setCenter({c, y});
  textButtonAlignRight_->setCenter({c + w(textButtonAlignRight_), y});
  underlineNone_->setCenter({c - w(underlineNone_), y});
  underlineSingle_->setCenter({c, y});
  underlineDouble_->setCenter({c + w(underlineDouble_), y});

  // The shadow offsets take the font strip's band (the strip is hidden in Shadow mode), above
  // the colour strip; each caption on the left of its slider.
  const double fontStripY = root->frame().height() - 70 - (bottomInset() != 0 ? bottomInset() / 2 : 0);
  // The strip's height is known in the root view's coordinates; taking off the panel's top turns
  // it into the panel's own. With a root 844 high and an inset of 34 the strip is at 757, and a
  // panel starting at 610 gives 147.
  const double bandY = fontStripY - textBlackOverview_->frame().y();
  const double half = tw / 2;
  const double captionW = 56;
  offsetXSliderLabel_->setFrame(kit::Rect(6, bandY - 8, captionW, 16));
  offsetYSliderLabel_->setFrame(kit::Rect(half + 6, bandY - 8, captionW, 16));
  const double sliderW = offsetXSlider_->frame().width();
  // The slider starts where its caption ends, at 6 + 56 = 62; the second pair repeats this from
  // the panel's middle.
  offsetXSlider_->setCenter({6 + captionW + sliderW / 2, bandY});
  offsetYSlider_->setCenter({half + 6 + captionW + sliderW / 2, bandY});
  layoutTextPanelBar();
}

// The panel's bar: the shared slider in its middle (over the title, which it hides while the
// style controls show), the transparency stepper at its right.
void QKDrawingViewController::layoutTextPanelBar() {
  const double navH = textBlackOverviewNavBar_->frame().height();
  const double tw = textBlackOverview_->frame().width();
  const double scale = isPad() ? 1 : 0.8;
  textSlider_->setCenter({tw / 2, textSlider_->center().y});
  // Without a stepper only the slider is centred.
  if (auto stepper = textTransparencyStepper()) {
    kit::Ref<kit::View> v = stepper;
    v->setTransform(kit::AffineTransform::scale(scale, scale));
    // The width is read after the scaling, so the right edge stays 8 points from the panel's edge:
    // a stepper 100 wide becomes 80 on a phone, and with tw 390 its centre is at 342.
    v->setCenter({tw - 8 - v->frame().width() / 2, navH / 2});
  }
}

}  // namespace quillmark
