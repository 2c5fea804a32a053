/*
 * Holds one colour as hue, saturation and brightness and keeps a colour map and a slider in step
 * with it. A change in either part runs a handler that takes the new value into h_, s_ and v_,
 * passes it to the other part and lets sendActions decide whether listeners hear of it. The
 * getters make a missing part, so a layout pass or a handler may create one, while setColor leaves
 * a missing part missing.
 */
#include "Quillmark/panels/TavikColorPickerView.h"

#include <algorithm>

#include "Quillmark/canvas/CurrentDeviceCheck.h"
#include "Quillmark/panels/QKPanelSupport.h"
#include "kit/foundation/RunLoop.h"

namespace quillmark {

TavikColorPickerView::TavikColorPickerView(const kit::Rect& frame) : kit::Control(frame) {
  setBackgroundColor(kit::Color::whiteColor());
  // The spacing counts from construction, so a change in the first 66,666 microseconds goes
  // unreported as well.
  lastReport_ = kit::RunLoop::main().now();
}

kit::Ref<TavikColorPickerView> TavikColorPickerView::create(const kit::Rect& frame) {
  return std::make_shared<TavikColorPickerView>(frame);
}

void TavikColorPickerView::listenTo(kit::Control& part, void (TavikColorPickerView::*handler)()) {
  // The view owns its parts, so a strong capture here would keep both alive for good.
  kit::Weak<kit::View> weak = self();
  part.addTarget(
      this,
      [weak, handler](kit::Control&) {
        if (auto v = std::static_pointer_cast<TavikColorPickerView>(weak.lock())) (v.get()->*handler)();
      },
      kit::ControlEventValueChanged);
}

kit::Color TavikColorPickerView::color() const { return kit::Color::hsb(h_, s_, v_, 1); }

void TavikColorPickerView::setColor(const kit::Color& c) {
  double h = 0, s = 0, v = 0, a = 0;
  // When the colour can't be converted, the old values stay and the parts are refreshed with them.
  // The alpha read here is dropped.
  if (c.getHSB(h, s, v, a)) {
    h_ = h;
    s_ = s;
    v_ = v;
  }
  const kit::Color current = color();
  if (brightnessSlider_) brightnessSlider_->setColor(current);
  if (colorMapView_) {
    colorMapView_->setColor(current);
    colorMapView_->setBrightness(v_);
  }
}

kit::Ref<kit::ColorMapView> TavikColorPickerView::colorMapView() {
  if (colorMapView_) return colorMapView_;
  colorMapView_ = kit::ColorMapView::colorMapWithFrameSaturationUpperLimit(kit::Rect(), 0.9);
  colorMapView_->setTileSize(16);
  colorMapView_->setBrightness(v_);
  colorMapView_->setColor(color());
  // Attached after the starting values are set, so that setting them can't run the handler.
  listenTo(*colorMapView_, &TavikColorPickerView::colorMapColorChanged);
  colorMapView_->setBackgroundColor(kit::Color::darkGray());
  addSubview(colorMapView_);
  return colorMapView_;
}

void TavikColorPickerView::setColorMapView(kit::Ref<kit::ColorMapView> map) {
  // Null just empties the slot, and the next call of the getter makes a new map.
  colorMapView_ = std::move(map);
  if (!colorMapView_) return;
  colorMapView_->setBrightness(v_);
  colorMapView_->setColor(color());
  colorMapView_->layer().setBorderWidth(1);
  colorMapView_->layer().setBorderColor(kit::Color::lightGray());
  listenTo(*colorMapView_, &TavikColorPickerView::colorMapColorChanged);
}

kit::Ref<kit::BrightnessSlider> TavikColorPickerView::brightnessSlider() {
  if (brightnessSlider_) return brightnessSlider_;
  brightnessSlider_ = kit::BrightnessSlider::create();
  brightnessSlider_->setBrightnessLowerLimit(0.4);
  brightnessSlider_->setColor(color());
  listenTo(*brightnessSlider_, &TavikColorPickerView::brightnessChanged);
  addSubview(brightnessSlider_);
  return brightnessSlider_;
}

void TavikColorPickerView::setBrightnessSlider(kit::Ref<kit::BrightnessSlider> slider) {
  brightnessSlider_ = std::move(slider);
  if (!brightnessSlider_) return;
  brightnessSlider_->setColor(color());
  listenTo(*brightnessSlider_, &TavikColorPickerView::brightnessChanged);
}

void TavikColorPickerView::brightnessChanged() {
  // Goes through single precision: 0.7 is kept as about 0.69999999.
  v_ = double(float(brightnessSlider()->brightness()));
  auto map = colorMapView();
  map->setBrightness(v_);
  map->setColor(color());
  sendActions();
}

void TavikColorPickerView::colorMapColorChanged() {
  auto map = colorMapView();
  const kit::Color c = map->color();
  double a = 0;
  // Writes all three members, so it has to come before the hue is taken from the map.
  c.getHSB(h_, s_, v_, a);
  // A grey has no hue: keep the map's column.
  h_ = map->hue();
  brightnessSlider()->setColor(c);
  sendActions();
}

void TavikColorPickerView::sendActions() {
  const double now = kit::RunLoop::main().now();
  // Microseconds, as the spacing is defined; exactly the wait time is not enough.
  const long long elapsed = (long long)((now - lastReport_) * 1e6 + 0.5);
  // Rounded to whole microseconds, 0.0666664 s gives 66666 and is dropped, 0.0666666 s gives 66667
  // and is sent.
  if (elapsed <= 66666) return;
  // Moves only when a report goes out, so a steady drag still reports: with changes 50 ms apart,
  // every second one is sent. Dropped changes are already in color().
  lastReport_ = now;
  sendActionsForControlEvents(kit::ControlEventValueChanged);
}

void TavikColorPickerView::layoutSubviews() {
  const double W = frame().width(), H = frame().height();
  auto map = colorMapView();
  // A provisional frame, in place when the intrinsic size is read; the final one is cut from that
  // size below. Every pass sets the map's frame anew, so a height given from outside lasts until
  // the next pass.
  map->setFrame(kit::Rect(0, 104, W, std::max(W, H - 104)));
  const kit::Size in = map->intrinsicContentSize();
  const double w = in.width, h = in.height;
  if (isPadIdiom()) {
    const double b = keyWindowBottomInset();
    // A bottom inset of 20 leaves a height of 170; from 190 up the height is 0.
    map->setFrame(b != 0 ? kit::Rect(10, 60, w - 20, std::max(0.0, 190 - b)) : kit::Rect(5, 60, w - 10, 190));
  } else {
    const std::string name = CurrentDeviceCheck::getDeviceName();
    // A content height of 375 leaves 135 on "iPhoneX" and 145 for a name not listed.
    const double cut = name == "iPhoneX" ? 240 : name == "iPhoneXMax" ? 270 : name == "iPhone6Plus" ? 250 : 230;
    map->setFrame(kit::Rect(0, 50, w, std::max(0.0, h - cut)));
  }
  auto slider = brightnessSlider();
  // The aligned rectangle ends at 40 on a pad and 35 elsewhere, above the map's top at 60 or 50.
  slider->setFrame(slider->frameForAlignmentRect(kit::Rect(25, isPadIdiom() ? 20 : 15, W - 50, 20)));
}

}  // namespace quillmark
