#include "Quillmark/panels/CapsuleProgressBar.h"

#include <algorithm>
#include <cmath>

namespace quillmark {

CapsuleProgressBar::CapsuleProgressBar(const kit::Rect& frame) : kit::View(frame) {}

kit::Ref<CapsuleProgressBar> CapsuleProgressBar::create(const kit::Rect& frame) {
  auto bar = std::make_shared<CapsuleProgressBar>(frame);
  // The bar's view tree owns the inner bar; the bar only refers to it.
  auto inner = kit::View::create();
  inner->setBackgroundColor(bar->progressColor_);
  bar->addSubview(inner);
  bar->progress_ = inner;
  bar->updateUI();
  return bar;
}

void CapsuleProgressBar::setRoundedCorners(bool r) {
  roundedCorners_ = r;
  updateUI();
}
void CapsuleProgressBar::setSpacing(double s) {
  spacing_ = s < 0 ? 0 : s;
  updateUI();
}
void CapsuleProgressBar::setOutlineWidth(double w) {
  outlineWidth_ = w < 0 ? 0 : w;
  updateUI();
}
void CapsuleProgressBar::setOutlineColor(const kit::Color& c) {
  outlineColor_ = c;
  updateUI();
}
void CapsuleProgressBar::setProgressColor(const kit::Color& c) {
  progressColor_ = c;
  updateUI();
}
void CapsuleProgressBar::setValue(double v) {
  value_ = std::isnan(v) ? 0 : std::clamp(v, 0.0, 1.0);
  updateUI();
}

void CapsuleProgressBar::layoutSubviews() { updateUI(); }

// The inner bar starts (outline + spacing) in from the leading edge, top and bottom, and is
// `value` of the bar's width less that inset on both sides (never negative).
void CapsuleProgressBar::updateUI() {
  const double inset = outlineWidth_ + spacing_;
  const kit::Size s = bounds().size;
  if (auto inner = progress_.lock()) {
    const double width = std::max(0.0, s.width * value_ - 2 * inset);
    const double height = std::max(0.0, s.height - 2 * inset);
    inner->setFrame(kit::Rect(inset, inset, width, height));
    inner->layer().setCornerRadius(roundedCorners_ ? height / 2 : 0);
    inner->setBackgroundColor(progressColor_);
  }
  layer().setCornerRadius(roundedCorners_ ? frame().height() / 2 : 0);
  layer().setBorderWidth(outlineWidth_);
  layer().setBorderColor(outlineColor_);
}

}  // namespace quillmark
