/*
 * Flips a fixed-size switch when a touch ends on or near it, and draws it from on_.
 */
#include "kit/ui/Switch.h"

namespace kit {

Switch::Switch() : Switch(Rect()) {}
// Keeps the origin of the frame and replaces its size.
Switch::Switch(const Rect& frame) : Control(Rect(frame.origin, {kWidth, kHeight})) {}

void Switch::setOn(bool on, bool) {
  if (on == on_) return;
  on_ = on;
  setNeedsDisplay();
}

void Switch::endTrackingWithTouch(const Touch* touch, const Event*) {
  if (!touch) return;
  if (!bounds().insetBy(-kTouchSlop, -kTouchSlop).contains(touch->locationInView(this))) return;
  // The state changes before the action is sent, so handlers read the new value. A call to setOn()
  // from code sends no action.
  setOn(!on_, true);
  sendActionsForControlEvents(ControlEventValueChanged);
}

void Switch::draw(GraphicsContext& ctx, const Rect&) {
  Rect b = Rect(0, 0, kWidth, kHeight);
  Path track;
  track.addRoundedRect(b, kHeight / 2);
  ctx.beginPath();
  ctx.addPath(track);
  ctx.setFillColor(on_ ? onTint_.value_or(Color::rgba(0.2, 0.78, 0.35)) : Color::white(0.9));
  ctx.fillPath();
  double d = kHeight - 4;
  // The knob is 31 - 4 = 27 across, so its left edge is at 2 when off and at 51 - 27 - 2 = 22 when
  // on.
  Rect knob(on_ ? kWidth - d - 2 : 2, 2, d, d);
  ctx.saveGState();
  ctx.setShadow({0, 2}, 3, Color::white(0, 0.2));
  ctx.setFillColor(thumbTint_.value_or(Color::whiteColor()));
  ctx.fillEllipseInRect(knob);
  ctx.restoreGState();
}

}  // namespace kit
