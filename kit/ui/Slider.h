/*
 * Declares the slider's settings, its tracking overrides and the geometry hooks that drawing and
 * touch handling share. The limits and the value are kept in step by the setters, so code inside
 * the class should change them through those.
 */
#pragma once
#include "kit/ui/Control.h"

namespace kit {

// A value between a minimum and a maximum picked by dragging a thumb along a track.
// Sends ValueChanged while dragging (continuous) or once at the end.
class Slider : public Control {
 public:
  // Side of the square thumb rectangle in points. The drawn circle is inset by 1, and a custom
  // image is centred on the rectangle at its own size.
  static constexpr double kThumbSize = 28;
  static constexpr double kTrackHeight = 2;
  Slider();
  explicit Slider(const Rect& frame);
  static Ref<Slider> create(const Rect& frame = {}) { return std::make_shared<Slider>(frame); }

  double value() const { return value_; }
  void setValue(double v, bool animated = false);
  double minimumValue() const { return min_; }
  void setMinimumValue(double v);
  double maximumValue() const { return max_; }
  void setMaximumValue(double v);
  bool isContinuous() const { return continuous_; }
  void setContinuous(bool c) { continuous_ = c; }
  // An empty tint falls back when drawing: tintColor() for this part, a light grey for the maximum
  // part and white for the thumb.
  std::optional<Color> minimumTrackTintColor() const { return minTint_; }
  void setMinimumTrackTintColor(std::optional<Color> c) { minTint_ = c; setNeedsDisplay(); }
  std::optional<Color> maximumTrackTintColor() const { return maxTint_; }
  void setMaximumTrackTintColor(std::optional<Color> c) { maxTint_ = c; setNeedsDisplay(); }
  std::optional<Color> thumbTintColor() const { return thumbTint_; }
  void setThumbTintColor(std::optional<Color> c) { thumbTint_ = c; setNeedsDisplay(); }
  Ref<Image> thumbImage() const { return thumbImage_; }
  void setThumbImage(Ref<Image> i) { thumbImage_ = std::move(i); setNeedsDisplay(); }

  // Geometry subclasses may override (a thick track, a moved thumb).
  virtual Rect trackRectForBounds(const Rect& bounds) const;
  virtual Rect thumbRectForBoundsTrackRectValue(const Rect& bounds, const Rect& track, double value) const;

  bool beginTrackingWithTouch(const Touch& touch, const Event* event) override;
  bool continueTrackingWithTouch(const Touch& touch, const Event* event) override;
  void endTrackingWithTouch(const Touch* touch, const Event* event) override;
  void draw(GraphicsContext& ctx, const Rect& dirty) override;
  Size sizeThatFits(Size s) const override;

 private:
  // Takes the x of the wanted thumb centre in the slider's own coordinates, and limits the result
  // to the range.
  double valueAt(double x) const;
  double value_ = 0, min_ = 0, max_ = 1;
  bool continuous_ = true;
  // Set when a drag alters the value, so that a slider that is not continuous sends nothing after
  // a drag without effect.
  bool changedWhileTracking_ = false;
  // Distance from the thumb's centre to the finger, kept for the whole drag.
  double grabOffset_ = 0;
  std::optional<Color> minTint_, maxTint_, thumbTint_;
  Ref<Image> thumbImage_;
};

}  // namespace kit
