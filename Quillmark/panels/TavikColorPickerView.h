#pragma once
#include "kit/components/BrightnessSlider.h"
#include "kit/components/ColorMapView.h"
#include "kit/ui/Control.h"

namespace quillmark {

// A colour control: a hue and saturation map with a brightness slider above it. Changes
// made by the user go out as ValueChanged, at most one per 66,666 microseconds: a change that
// comes sooner after the last report is dropped (not sent later).
class TavikColorPickerView : public kit::Control {
 public:
  // The minimum spacing of ValueChanged events, in seconds.
  static constexpr double kWaitTime = 0.066666;

  explicit TavikColorPickerView(const kit::Rect& frame = {});
  static kit::Ref<TavikColorPickerView> create(const kit::Rect& frame = {});

  // The colour of the current hue, saturation and brightness (alpha 1). Setting it passes it
  // on to the map and the slider where they exist; it makes neither and sends nothing.
  kit::Color color() const;
  void setColor(const kit::Color& c);

  // Made and added on first use. One given from outside is configured but not added.
  kit::Ref<kit::ColorMapView> colorMapView();
  void setColorMapView(kit::Ref<kit::ColorMapView> map);
  kit::Ref<kit::BrightnessSlider> brightnessSlider();
  void setBrightnessSlider(kit::Ref<kit::BrightnessSlider> slider);

  void brightnessChanged();
  void colorMapColorChanged();
  // Sends ValueChanged unless the last one went out 66,666 microseconds ago or less.
  void sendActions();

  void layoutSubviews() override;

 private:
  // Runs `handler` on each ValueChanged of one of the parts.
  void listenTo(kit::Control& part, void (TavikColorPickerView::*handler)());
  double h_ = 0, s_ = 0, v_ = 1;
  double lastReport_ = 0;
  kit::Ref<kit::ColorMapView> colorMapView_;
  kit::Ref<kit::BrightnessSlider> brightnessSlider_;
};

}  // namespace quillmark
