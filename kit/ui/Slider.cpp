/*
 * Turns a touch position into a value, and a value into a thumb position on a horizontal track.
 * valueAt() inverts the sum in thumbRectForBoundsTrackRectValue(), so the two formulas have to
 * change together. A drag runs through begin, continue and end, which share grabOffset_ and
 * changedWhileTracking_.
 */
#include "kit/ui/Slider.h"

#include <algorithm>

namespace kit {

Slider::Slider() : Slider(Rect()) {}
Slider::Slider(const Rect& frame) : Control(frame) { setBackgroundColor(std::nullopt); }

void Slider::setValue(double v, bool) {
  // std::clamp needs a lower limit that is not above the upper one, hence the inner max.
  v = std::clamp(v, min_, std::max(min_, max_));
  if (v == value_) return;
  value_ = v;
  setNeedsDisplay();
}
void Slider::setMinimumValue(double v) {
  min_ = v;
  // The other limit gives way: a minimum of 2 over a maximum of 1 makes both 2, and setValue()
  // then moves the value to 2.
  if (max_ < min_) max_ = min_;
  setValue(value_);
  // setValue() skips the redraw when the value stays the same, but the thumb still moves within
  // the new range.
  setNeedsDisplay();
}
void Slider::setMaximumValue(double v) {
  max_ = v;
  if (min_ > max_) min_ = max_;
  setValue(value_);
  setNeedsDisplay();
}

Rect Slider::trackRectForBounds(const Rect& b) const {
  return Rect(b.x() + 2, b.midY() - kTrackHeight / 2, std::max(0.0, b.width() - 4), kTrackHeight);
}

Rect Slider::thumbRectForBoundsTrackRectValue(const Rect& b, const Rect& track, double value) const {
  double span = max_ - min_;
  double f = span > 0 ? (value - min_) / span : 0;
  // Bounds 118 wide give a track from 2 to 116 and 114 - 28 + 4 = 90 usable points, so the thumb's
  // left edge runs from 0 to 90 and its right edge ends at 118.
  double usable = std::max(0.0, track.width() - kThumbSize + 4);
  double x = track.x() - 2 + usable * f;
  return Rect(x, b.midY() - kThumbSize / 2, kThumbSize, kThumbSize);
}

double Slider::valueAt(double x) const {
  Rect track = trackRectForBounds(bounds());
  // The floor of 1 keeps the division below defined on a very narrow slider. In bounds 118 wide, x
  // = 59 gives (59 - 0 - 14) / 90 = 0.5.
  double usable = std::max(1.0, track.width() - kThumbSize + 4);
  double f = std::clamp((x - (track.x() - 2) - kThumbSize / 2) / usable, 0.0, 1.0);
  return min_ + f * (max_ - min_);
}

bool Slider::beginTrackingWithTouch(const Touch& touch, const Event*) {
  Point p = touch.locationInView(this);
  Rect thumb = thumbRectForBoundsTrackRectValue(bounds(), trackRectForBounds(bounds()), value_);
  changedWhileTracking_ = false;
  // Grabbing the thumb keeps it under the finger; a tap on the track jumps there.
  grabOffset_ = thumb.insetBy(-10, -10).contains(p) ? p.x - thumb.midX() : 0;
  // An offset of 0 also comes from grabbing the thumb at its exact centre, so the hit test is
  // repeated to tell that from a tap on the track.
  if (grabOffset_ == 0 && !thumb.insetBy(-10, -10).contains(p)) {
    double old = value_;
    setValue(valueAt(p.x));
    if (value_ != old) {
      changedWhileTracking_ = true;
      if (continuous_) sendActionsForControlEvents(ControlEventValueChanged);
    }
  }
  return true;
}

bool Slider::continueTrackingWithTouch(const Touch& touch, const Event*) {
  Point p = touch.locationInView(this);
  double old = value_;
  setValue(valueAt(p.x - grabOffset_));
  if (value_ != old) {
    changedWhileTracking_ = true;
    if (continuous_) sendActionsForControlEvents(ControlEventValueChanged);
  }
  return true;
}

void Slider::endTrackingWithTouch(const Touch*, const Event*) {
  // A continuous slider has already reported its changes during the drag.
  if (!continuous_ && changedWhileTracking_) sendActionsForControlEvents(ControlEventValueChanged);
  changedWhileTracking_ = false;
}

void Slider::draw(GraphicsContext& ctx, const Rect&) {
  Rect b = bounds();
  Rect track = trackRectForBounds(b);
  Rect thumb = thumbRectForBoundsTrackRectValue(b, track, value_);
  // Both track parts end at the thumb's centre, where the default thumb covers the join.
  double split = thumb.midX();
  ctx.setFillColor(minTint_.value_or(tintColor()));
  Path left;
  left.addRoundedRect(Rect(track.x(), track.y(), std::max(0.0, split - track.x()), track.height()), track.height() / 2);
  ctx.beginPath();
  ctx.addPath(left);
  ctx.fillPath();
  ctx.setFillColor(maxTint_.value_or(Color::rgba(0.71, 0.71, 0.71)));
  Path right;
  right.addRoundedRect(Rect(split, track.y(), std::max(0.0, track.maxX() - split), track.height()), track.height() / 2);
  ctx.beginPath();
  ctx.addPath(right);
  ctx.fillPath();
  if (thumbImage_) {
    Size s = thumbImage_->size();
    ctx.drawImage(*thumbImage_, Rect(thumb.midX() - s.width / 2, thumb.midY() - s.height / 2, s.width, s.height));
    return;
  }
  ctx.saveGState();
  ctx.setShadow({0, 2}, 4, Color::white(0, 0.25));
  ctx.setFillColor(thumbTint_.value_or(Color::whiteColor()));
  ctx.fillEllipseInRect(thumb.insetBy(1, 1));
  ctx.restoreGState();
}

Size Slider::sizeThatFits(Size s) const { return {s.width > 0 ? s.width : 118, 31}; }

}  // namespace kit
