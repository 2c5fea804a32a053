#pragma once
#include <functional>
#include <string>

#include "kit/graphics/Color.h"
#include "kit/ui/Label.h"
#include "kit/ui/Slider.h"

namespace kit {

// A slider that shows its value in a rounded bubble floating above the thumb while the thumb
// is dragged. The thick-track style draws a 5-point track 13 points below the top of the
// bounds (instead of the plain 2-point track through the middle) with the thumb centred on it.
class ValueBubbleSlider : public Slider {
 public:
  static constexpr double kThickTrackHeight = 5;
  static constexpr double kThickTrackTop = 13;
  static constexpr double kBubbleHeight = 26;
  static constexpr double kBubbleGap = 4;
  // How long the bubble takes to fade in and out.
  static constexpr double kBubbleFade = 0.15;

  ValueBubbleSlider();
  explicit ValueBubbleSlider(const Rect& frame);
  static Ref<ValueBubbleSlider> create(const Rect& frame = {}) { return std::make_shared<ValueBubbleSlider>(frame); }

  bool isThickTrack() const { return thick_; }
  void setThickTrack(bool thick);

  Color bubbleColor() const { return bubbleColor_; }
  void setBubbleColor(const Color& c);
  Color bubbleTextColor() const { return bubbleTextColor_; }
  void setBubbleTextColor(const Color& c);
  // Turns the value into the bubble's text; the default shows whole numbers for ranges wider
  // than 2 and two decimals otherwise.
  void setBubbleTextFormatter(std::function<std::string(double)> f);
  std::string bubbleText() const;
  // True while the bubble is shown (between touch-down and touch-up on the slider).
  bool isBubbleVisible() const { return bubbleShown_; }
  // Shows the bubble even when the slider is not being dragged.
  bool alwaysShowsBubble() const { return alwaysShow_; }
  void setAlwaysShowsBubble(bool a);
  // The bubble, laid out above the thumb (for tests and styling).
  Ref<View> bubbleView() const { return bubble_; }

  Rect trackRectForBounds(const Rect& bounds) const override;
  Rect thumbRectForBoundsTrackRectValue(const Rect& bounds, const Rect& track, double value) const override;
  bool beginTrackingWithTouch(const Touch& touch, const Event* event) override;
  bool continueTrackingWithTouch(const Touch& touch, const Event* event) override;
  void endTrackingWithTouch(const Touch* touch, const Event* event) override;
  void cancelTrackingWithEvent(const Event* event) override;
  void layoutSubviews() override;
  void draw(GraphicsContext& ctx, const Rect& dirty) override;

 private:
  void setup();
  void attachBubble();
  void refreshBubble();
  void showBubble(bool show);
  bool thick_ = false;
  bool alwaysShow_ = false;
  bool bubbleShown_ = false;
  Color bubbleColor_ = Color::fromRGB24(0x212121, 0.9);
  Color bubbleTextColor_ = Color::fromRGB24(0xFAFAFA);
  std::function<std::string(double)> formatter_;
  Ref<View> bubble_;
  Ref<Label> bubbleLabel_;
};

}  // namespace kit
