#pragma once
#include "kit/graphics/Color.h"
#include "kit/ui/Control.h"

namespace kit {

// A slider for the brightness of one hue and saturation: its track runs from the colour at
// the lower brightness limit to the colour at full brightness. Dragging sends ValueChanged.
// Its frame reaches 20 points beyond its alignment rectangle on each side and 10 above and
// below, so the thumb can be grabbed at the ends.
class BrightnessSlider : public Control {
 public:
  static constexpr double kAlignmentInsetX = 20;
  static constexpr double kAlignmentInsetY = 10;
  static constexpr double kThumbSize = 26;

  BrightnessSlider();
  explicit BrightnessSlider(const Rect& frame);
  static Ref<BrightnessSlider> create(const Rect& frame = {}) { return std::make_shared<BrightnessSlider>(frame); }

  // The colour's hue and saturation colour the track; its brightness moves the thumb.
  Color color() const;
  void setColor(const Color& c);
  double brightnessLowerLimit() const { return lower_; }
  void setBrightnessLowerLimit(double l);
  double brightness() const { return brightness_; }
  void setBrightness(double b);

  Rect frameForAlignmentRect(const Rect& alignment) const;
  Rect alignmentRectForFrame(const Rect& frame) const;

  bool beginTrackingWithTouch(const Touch& touch, const Event* event) override;
  bool continueTrackingWithTouch(const Touch& touch, const Event* event) override;
  void draw(GraphicsContext& ctx, const Rect& dirty) override;

 private:
  // The track in bounds coordinates (the alignment rectangle).
  Rect trackRect() const;
  void trackTo(Point p);
  double hue_ = 0, saturation_ = 0, brightness_ = 1, lower_ = 0;
};

}  // namespace kit
