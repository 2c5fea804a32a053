#pragma once
#include "kit/graphics/Color.h"
#include "kit/ui/View.h"

namespace quillmark {

// A small horizontal progress bar: an outlined track, capsule-shaped by default, with an
// inner bar as wide as `value` (0...1) of the track, inset by the outline and the spacing.
// Every change of a property redraws it at once.
class CapsuleProgressBar : public kit::View {
 public:
  explicit CapsuleProgressBar(const kit::Rect& frame);
  static kit::Ref<CapsuleProgressBar> create(const kit::Rect& frame);

  bool roundedCorners() const { return roundedCorners_; }
  void setRoundedCorners(bool r);
  // Negative values become 0.
  double spacing() const { return spacing_; }
  void setSpacing(double s);
  double outlineWidth() const { return outlineWidth_; }
  void setOutlineWidth(double w);
  kit::Color outlineColor() const { return outlineColor_; }
  void setOutlineColor(const kit::Color& c);
  kit::Color progressColor() const { return progressColor_; }
  void setProgressColor(const kit::Color& c);
  // Clamped to 0...1; anything that is not a number becomes 0.
  double value() const { return value_; }
  void setValue(double v);

  // The inner bar (for tests and styling).
  kit::Ref<kit::View> progressView() const { return progress_.lock(); }

  void layoutSubviews() override;

 private:
  void updateUI();
  kit::Weak<kit::View> progress_;
  bool roundedCorners_ = true;
  double spacing_ = 2;
  double outlineWidth_ = 2;
  kit::Color outlineColor_ = kit::Color::whiteColor();
  kit::Color progressColor_ = kit::Color::whiteColor();
  double value_ = 0;
};

}  // namespace quillmark
