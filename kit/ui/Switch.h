/*
 * Declares a switch of one fixed size whose state changes through setOn(), from code or at the end
 * of a touch.
 */
#pragma once
#include "kit/ui/Control.h"

namespace kit {

// An on/off control; a tap flips it and sends ValueChanged.
class Switch : public Control {
 public:
  // Size in points, used for the frame, the drawing and sizeThatFits() alike.
  static constexpr double kWidth = 51, kHeight = 31;
  Switch();
  explicit Switch(const Rect& frame);
  static Ref<Switch> create(const Rect& frame = {}) { return std::make_shared<Switch>(frame); }

  bool isOn() const { return on_; }
  void setOn(bool on, bool animated = false);
  std::optional<Color> onTintColor() const { return onTint_; }
  void setOnTintColor(std::optional<Color> c) { onTint_ = c; setNeedsDisplay(); }
  std::optional<Color> thumbTintColor() const { return thumbTint_; }
  void setThumbTintColor(std::optional<Color> c) { thumbTint_ = c; setNeedsDisplay(); }

  void endTrackingWithTouch(const Touch* touch, const Event* event) override;
  void draw(GraphicsContext& ctx, const Rect& dirty) override;
  Size sizeThatFits(Size) const override { return {kWidth, kHeight}; }

 private:
  bool on_ = false;
  // Empty means the default: green for the track when on, white for the knob. The track when off
  // has a fixed grey.
  std::optional<Color> onTint_, thumbTint_;
};

}  // namespace kit
