/*
 * Draws a capsule track shaded from the lower brightness limit to full brightness and turns
 * touches on it into a brightness. Both tracking methods go through trackTo, which maps the
 * position along trackRect to a value; draw uses the inverse mapping to place the thumb.
 * brightness_ is kept between lower_ and 1 by every setter. Setters only redraw, while a touch
 * that changes the value also sends ValueChanged.
 */
#include "kit/components/BrightnessSlider.h"

#include <algorithm>

namespace kit {

BrightnessSlider::BrightnessSlider() : BrightnessSlider(Rect()) {}
BrightnessSlider::BrightnessSlider(const Rect& frame) : Control(frame) { setOpaque(false); }

Color BrightnessSlider::color() const { return Color::hsb(hue_, saturation_, brightness_); }

void BrightnessSlider::setColor(const Color& c) {
  double h = 0, s = 0, v = 0, a = 0;
  // A colour that yields no HSB values leaves the slider as it was.
  if (!c.getHSB(h, s, v, a)) return;
  hue_ = h;
  saturation_ = s;
  brightness_ = std::clamp(v, lower_, 1.0);
  setNeedsDisplay();
}

void BrightnessSlider::setBrightnessLowerLimit(double l) {
  lower_ = std::clamp(l, 0.0, 1.0);
  // Raising the limit pushes the brightness up with it; lowering it leaves the brightness alone.
  brightness_ = std::max(brightness_, lower_);
  setNeedsDisplay();
}

void BrightnessSlider::setBrightness(double b) {
  brightness_ = std::clamp(b, lower_, 1.0);
  setNeedsDisplay();
}

Rect BrightnessSlider::frameForAlignmentRect(const Rect& r) const {
  return Rect(r.x() - kAlignmentInsetX, r.y() - kAlignmentInsetY, r.width() + 2 * kAlignmentInsetX,
              r.height() + 2 * kAlignmentInsetY);
}

Rect BrightnessSlider::alignmentRectForFrame(const Rect& f) const {
  return Rect(f.x() + kAlignmentInsetX, f.y() + kAlignmentInsetY, std::max(0.0, f.width() - 2 * kAlignmentInsetX),
              std::max(0.0, f.height() - 2 * kAlignmentInsetY));
}

Rect BrightnessSlider::trackRect() const {
  Rect b = bounds();
  return Rect(kAlignmentInsetX, kAlignmentInsetY, std::max(0.0, b.width() - 2 * kAlignmentInsetX),
              std::max(0.0, b.height() - 2 * kAlignmentInsetY));
}

void BrightnessSlider::trackTo(Point p) {
  Rect t = trackRect();
  double u = t.width() > 0 ? std::clamp((p.x - t.minX()) / t.width(), 0.0, 1.0) : 1;
  // With a limit of 0.2 and a track 200 points wide, a touch 50 points in gives 0.2 + 0.8 * 0.25 =
  // 0.4. Touches beyond the ends count as the ends.
  double b = lower_ + (1 - lower_) * u;
  // A drag that stays on the same value sends no event.
  if (b == brightness_) return;
  brightness_ = b;
  setNeedsDisplay();
  sendActionsForControlEvents(ControlEventValueChanged);
}

bool BrightnessSlider::beginTrackingWithTouch(const Touch& touch, const Event*) {
  trackTo(touch.locationInView(this));
  return true;
}

bool BrightnessSlider::continueTrackingWithTouch(const Touch& touch, const Event*) {
  trackTo(touch.locationInView(this));
  return true;
}

void BrightnessSlider::draw(GraphicsContext& ctx, const Rect&) {
  Rect t = trackRect();
  if (t.width() <= 0) return;
  // The gradient in thin bands, clipped to a capsule.
  ctx.saveGState();
  Path capsule;
  capsule.addRoundedRect(t, t.height() / 2);
  ctx.clipToPath(capsule);
  const int bands = std::max(2, int(t.width() / 2));
  for (int i = 0; i < bands; ++i) {
    double u = (i + 0.5) / bands;
    ctx.setFillColor(Color::hsb(hue_, saturation_, lower_ + (1 - lower_) * u));
    // Each band runs half a point into the next to hide seams; the clip cuts off what the last one
    // has too much.
    ctx.fillRect(Rect(t.minX() + t.width() * i / bands, t.minY(), t.width() / bands + 0.5, t.height()));
  }
  ctx.restoreGState();
  // The thumb: a white disc with a soft shadow and the current colour inside.
  const double u = lower_ < 1 ? (brightness_ - lower_) / (1 - lower_) : 1;
  // With a limit of 1 there is no range to divide by, and the thumb rests at the right end.
  Point c{t.minX() + t.width() * u, t.midY()};
  Rect thumb(c.x - kThumbSize / 2, c.y - kThumbSize / 2, kThumbSize, kThumbSize);
  ctx.saveGState();
  ctx.setShadow({0, 1}, 3, Color::white(0, 0.4));
  ctx.setFillColor(Color::whiteColor());
  ctx.fillEllipseInRect(thumb);
  ctx.restoreGState();
  ctx.setFillColor(color());
  ctx.fillEllipseInRect(thumb.insetBy(4, 4));
}

}  // namespace kit
