/*
 * Builds the layer settings panel in code and turns its controls into delegate calls. loadView
 * runs buildScene first and then adjusts the finished views for the device, so viewDidLoad can
 * count on the upper tab being there. After that a touch runs a handler that locks a weak
 * reference to the panel and calls one action method, which passes the request to the delegate if
 * one is set. The slider and the visibility button also keep their last state here and update
 * their own display, with or without a delegate.
 */
#include "Quillmark/panels/QKLayersSettingsVC.h"

#include <cmath>

#include "Quillmark/canvas/CurrentDeviceCheck.h"
#include "Quillmark/panels/QKPanelSupport.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Slider.h"

namespace quillmark {

namespace {
constexpr double kPanelHeight = 170;
constexpr double kTabHeight = 56;
}  // namespace

// The scene: title bar, the upper tab with the hide/show button, the slider and its
// percentage, and a row of the four commands.
void QKLayersSettingsVC::buildScene() {
  const kit::Rect screen = kit::Screen::main().bounds();
  const double W = screen.width();
  auto root = kit::View::create(kit::Rect(0, screen.height() - kPanelHeight, W, kPanelHeight));
  bgView_ = kit::View::create(kit::Rect(0, 0, W, kPanelHeight));
  bgView_->setBackgroundColor(kit::Color::fromRGB24(0x212121));
  bgView_->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);
  root->addSubview(bgView_);
  titleBar_ = kit::NavigationBar::create(kit::Rect(0, 0, W, kit::NavigationBar::kHeight));
  titleBar_->setBarTintColor(kit::Color::fromRGB24(0x111111));
  titleBarBackground_ = kit::ImageView::create(titleBar_->bounds());
  titleBarBackground_->setBackgroundColor(kit::Color::fromRGB24(0x111111));
  titleBar_->addSubview(titleBarBackground_);
  titleLabel_ = kit::Label::create(kit::Rect(0, 0, W, kit::NavigationBar::kHeight));
  titleLabel_->setText("Layer Settings");
  titleLabel_->setTextAlignment(kit::TextAlignment::Center);
  titleLabel_->setTextColor(kit::Color::whiteColor());
  titleLabel_->setFont(kit::Font::boldSystemFont(15));
  titleBar_->addSubview(titleLabel_);
  root->addSubview(titleBar_);

  upperTabBG_ = kit::ImageView::create(kit::Rect(0, kit::NavigationBar::kHeight, W, kTabHeight));
  upperTabBG_->setBackgroundColor(kit::Color::fromRGB24(0x2C2C2C));
  root->addSubview(upperTabBG_);
  // The panel holds the controls and the controls hold these handlers, so a strong reference here
  // would keep the panel alive for good. A handler that runs after the panel is gone does nothing.
  kit::Weak<kit::ViewController> weak = self();
  auto on = [weak](void (QKLayersSettingsVC::*fn)()) {
    return [weak, fn](kit::Control&) {
      if (auto vc = std::static_pointer_cast<QKLayersSettingsVC>(weak.lock())) (vc.get()->*fn)();
    };
  };
  // Middle line of the tab. Button, slider and label each start half their height above it (18, 15
  // and 12) and so share one centre.
  const double rowY = kit::NavigationBar::kHeight + kTabHeight / 2;
  visabilityButton_ = kit::Button::create(kit::ButtonType::Custom, kit::Rect(12, rowY - 18, 36, 36));
  visabilityButton_->setImage(kit::imageNamed("layer_unHidden", "png"));
  visabilityButton_->addTarget(this, on(&QKLayersSettingsVC::visabilityChanged), kit::ControlEventTouchUpInside);
  root->addSubview(visabilityButton_);
  // With W = 320 the slider runs from 60 to 240 and the percentage from 248 to 310, which leaves 8
  // points between them.
  sliderOpacity_ = kit::Slider::create(kit::Rect(60, rowY - 15, W - 140, 30));
  sliderOpacity_->setValue(1);
  sliderOpacity_->setMinimumTrackTintColor(kit::Color::fromRGB24(0x13BEEC));
  sliderOpacity_->addTarget(
      this,
      [weak](kit::Control& c) {
        if (auto vc = std::static_pointer_cast<QKLayersSettingsVC>(weak.lock()))
          vc->opacitySliderChanged(static_cast<kit::Slider&>(c));
      },
      kit::ControlEventValueChanged);
  root->addSubview(sliderOpacity_);
  opacityValueLabel_ = kit::Label::create(kit::Rect(W - 72, rowY - 12, 62, 24));
  opacityValueLabel_->setText("100 %");
  opacityValueLabel_->setTextAlignment(kit::TextAlignment::Right);
  opacityValueLabel_->setTextColor(kit::Color::whiteColor());
  opacityValueLabel_->setFont(kit::Font::systemFont(15));
  root->addSubview(opacityValueLabel_);

  const std::pair<const char*, void (QKLayersSettingsVC::*)()> commands[] = {
      {"Effects", &QKLayersSettingsVC::efxLayerAction},
      {"Transform", &QKLayersSettingsVC::transformLayerAction},
      {"Clear", &QKLayersSettingsVC::clearLayerAction},
      {"Delete", &QKLayersSettingsVC::deleteLayerAction}};
  const double top = kit::NavigationBar::kHeight + kTabHeight;
  const double w = W / 4, h = kPanelHeight - top;
  // The index also picks the red tint for the last entry, and commands_ takes the buttons in table
  // order, which commandButtons() promises. Reordering the table affects both.
  for (size_t i = 0; i < 4; ++i) {
    auto b = kit::Button::create(kit::ButtonType::System, kit::Rect(w * double(i), top, w, h));
    b->setTitle(commands[i].first);
    b->setTintColor(i == 3 ? kit::Color::fromRGB24(0xE9433B) : kit::Color::whiteColor());
    b->addTarget(this, on(commands[i].second), kit::ControlEventTouchUpInside);
    root->addSubview(b);
    commands_.push_back(b);
  }
  setView(root);
}

void QKLayersSettingsVC::loadView() {
  buildScene();
  if (!isPadIdiom()) {
    // The slider keeps its place and extent; its track and thumb are drawn at 70 %.
    const kit::Rect before = sliderOpacity_->frame();
    // The frame is read before the scaling and set again after it, because the transform alone
    // would shrink the frame.
    sliderOpacity_->setTransform(sliderOpacity_->transform().scaled(0.7, 0.7));
    sliderOpacity_->setFrame(before);
    return;
  }
  const auto pad = classifyPadScreen();
  const kit::Rect screen = kit::Screen::main().bounds();
  // 1112 is tested against both sides, so the match holds in either orientation.
  if (pad == PadScreenClass::iPadProDevice || pad == PadScreenClass::iPadProDevice11 || screen.height() == 1112 ||
      screen.width() == 1112) {
    titleAdjustment_ = 4;
    titleLabel_->setCenter(titleLabel_->center() + kit::Point{0, titleAdjustment_});
  }
}

void QKLayersSettingsVC::viewDidLoad() {
  // A hairline along the bottom of the upper tab.
  const double t = isPadIdiom() ? 0.6 : 0.2;
  auto line = kit::Layer::create();
  line->setBackgroundColor(kit::Color::darkGray());
  // The frame is in the tab's own coordinates, so a y equal to its height puts the line directly
  // below its lower edge.
  line->setFrame(kit::Rect(0, upperTabBG_->frame().height(), upperTabBG_->frame().width(), t));
  upperTabBG_->layer().addSublayer(line);
}

void QKLayersSettingsVC::opacitySliderChanged(kit::Slider& slider) {
  const float value = float(slider.value());
  // The delegate is told before layerOpacityValue_ changes, so reading layerOpacityValue() during
  // this call still gives the previous value.
  if (delegate_) delegate_->changeLayerOpacity(value);
  layerOpacityValue_ = value;
  // The cast cuts off the fraction: 0.996 shows as 99 %, not 100 %.
  const int percent = int(value * 100.0f);
  opacityValueLabel_->setText(std::to_string(percent) + " %");
}

void QKLayersSettingsVC::visabilityChanged() {
  // The flag holds the state before the tap: false means shown, so the tap picks the hidden icon
  // and sends true. It flips only after the delegate call, so a delegate that reads
  // isLayerHidden() meanwhile sees the old state.
  if (isLayerHidden_) {
    visabilityButton_->setImage(kit::imageNamed("layer_unHidden", "png"));
    if (delegate_) delegate_->changeLayerVisibility(false);
    isLayerHidden_ = false;
  } else {
    visabilityButton_->setImage(kit::imageNamed("layer_hidden", "png"));
    if (delegate_) delegate_->changeLayerVisibility(true);
    isLayerHidden_ = true;
  }
}

void QKLayersSettingsVC::efxLayerAction() {
  if (delegate_) delegate_->applyLayerEffects();
}
void QKLayersSettingsVC::transformLayerAction() {
  if (delegate_) delegate_->transformLayer();
}
void QKLayersSettingsVC::clearLayerAction() {
  if (delegate_) delegate_->clearLayer();
}
void QKLayersSettingsVC::deleteLayerAction() {
  if (delegate_) delegate_->deleteLayer();
}

}  // namespace quillmark
