#pragma once
#include <string>

#include "kit/foundation/RunLoop.h"
#include "kit/ui/Button.h"
#include "kit/ui/Control.h"
#include "kit/ui/Label.h"
#include "kit/ui/ShapeLayer.h"

namespace quillmark {

// A self-drawn stepper (minus, value, plus) in a rounded tint-coloured frame. A tap on a
// button changes the value by one step within the limits; holding it repeats the step every
// 0.1 s. Each accepted change sends ValueChanged.
//
// A button never stays highlighted, and the repetition never runs on, once its touch has
// ended, been cancelled or slid off the button, or once the button was disabled at a limit.
// A cancelled touch ends as a release does, with one step; one that slid off takes none.
class QKValueStepper : public kit::Control {
 public:
  // Decimal text of a number with at most `maximumFractionDigits` fraction digits (rounded
  // half to even), a point as decimal separator and commas between thousands.
  struct NumberFormatter {
    int maximumFractionDigits = 2;
    std::string stringFromNumber(double v) const;
  };
  static constexpr double kRepeatInterval = 0.1;

  explicit QKValueStepper(const kit::Rect& frame = {});
  static kit::Ref<QKValueStepper> create(const kit::Rect& frame);

  double value() const { return value_; }
  // Outside the limits, or equal to the current value: stored without an event (the label
  // shows it at the next layout).
  void setValue(double v);
  double minimumValue() const { return minimumValue_; }
  void setMinimumValue(double v);
  double maximumValue() const { return maximumValue_; }
  void setMaximumValue(double v);
  double stepValue() const { return stepValue_; }
  void setStepValue(double v) { stepValue_ = v; }
  bool autorepeat() const { return autorepeat_; }
  void setAutorepeat(bool a) { autorepeat_ = a; }
  const NumberFormatter& numberFormatter() const { return formatter_; }
  void setNumberFormatter(const NumberFormatter& f);
  double defaultWidth() const { return defaultWidth_; }
  double defaultHeight() const { return defaultHeight_; }
  kit::Ref<kit::Button> decreaseButton() const { return decreaseButton_; }
  kit::Ref<kit::Button> increaseButton() const { return increaseButton_; }
  kit::Ref<kit::Label> valueLabel() const { return valueLabel_; }
  bool isRepeating() const { return continuousTimer_ != nullptr; }

  // One step up or down, from the value rounded to the formatter's fraction digits; a step
  // that would leave the limits is not taken.
  void increaseValue();
  void decreaseValue();

  kit::Size intrinsicContentSize() const override { return {defaultWidth_, defaultHeight_}; }
  void layoutSubviews() override;
  void draw(kit::GraphicsContext& ctx, const kit::Rect& dirty) override;
  void tintColorDidChange() override;

  // Rounds a number to `digits` decimal places as decimal text, halves to the even neighbour.
  static double roundedHalfEven(double v, int digits);

 private:
  void setUp();
  void setState();
  void selected(kit::Button& sender);
  void released(kit::Button& sender, bool step);
  void stopContinuous();
  void continuousIncrement(kit::Timer& timer);
  void step(int direction);
  void clearPressed(kit::Button& b);

  double value_ = 0;
  double minimumValue_ = 0;
  double maximumValue_ = 1;
  double stepValue_ = 0.1;
  bool autorepeat_ = true;
  NumberFormatter formatter_;
  double defaultWidth_ = 141;
  double defaultHeight_ = 29;
  kit::Ref<kit::Button> decreaseButton_, increaseButton_;
  kit::Ref<kit::Label> valueLabel_;
  kit::Ref<kit::ShapeLayer> decreaseLayer_, increaseLayer_, leftSeparator_, rightSeparator_;
  kit::Ref<kit::Timer> continuousTimer_;
  kit::Weak<kit::Button> repeating_;
};

}  // namespace quillmark
