/*
 * Turns the touches a view receives into control events and keeps the enabled, selected and
 * highlighted flags. A touch passes through touchesBegan, touchesMoved and then touchesEnded or
 * touchesCancelled, which share tracking_ and touchInside_. Each of them updates the highlight and
 * calls its tracking hook before it sends events, so actions see the new highlight.
 */
#include "kit/ui/Control.h"

#include <algorithm>

#include "kit/ui/TapGestureRecognizer.h"

namespace kit {

void Control::addTarget(const void* target, Action action, unsigned events) {
  if (action && events) actions_.push_back({target, std::move(action), events});
}

void Control::removeTarget(const void* target, unsigned events) {
  // Clears only the given bits: an entry for 0x41 (down and up inside) keeps 0x01 when 0x40 is
  // removed, and goes once nothing is left.
  for (auto& e : actions_)
    if (!target || e.target == target) e.events &= ~events;
  actions_.erase(std::remove_if(actions_.begin(), actions_.end(), [](const Entry& e) { return e.events == 0; }),
                 actions_.end());
}

bool Control::hasActionsForEvents(unsigned events) const {
  for (auto& e : actions_)
    if (e.events & events) return true;
  return false;
}

void Control::sendActionsForControlEvents(unsigned events) {
  // An action may drop the last outside reference to this control.
  Ref<View> keep = self();
  // Actions may add or remove targets while the loop runs; an entry removed midway still gets this
  // event.
  auto copy = actions_;
  for (auto& e : copy)
    if (e.events & events) e.action(*this);
}

unsigned Control::state() const {
  unsigned s = ControlStateNormal;
  if (highlighted_) s |= ControlStateHighlighted;
  if (!enabled_) s |= ControlStateDisabled;
  if (selected_) s |= ControlStateSelected;
  return s;
}

void Control::setEnabled(bool e) {
  if (e == enabled_) return;
  enabled_ = e;
  // Written directly so that stateDidChange runs once for both changes.
  if (!e) highlighted_ = false;
  stateDidChange();
}
void Control::setSelected(bool s) {
  if (s == selected_) return;
  selected_ = s;
  stateDidChange();
}
void Control::setHighlighted(bool h) {
  if (h == highlighted_) return;
  highlighted_ = h;
  stateDidChange();
}
void Control::setContentHorizontalAlignment(ControlContentHorizontalAlignment a) {
  hAlign_ = a;
  setNeedsLayout();
}
void Control::setContentVerticalAlignment(ControlContentVerticalAlignment a) {
  vAlign_ = a;
  setNeedsLayout();
}

bool Control::beginTrackingWithTouch(const Touch&, const Event*) { return true; }
bool Control::continueTrackingWithTouch(const Touch&, const Event*) { return true; }
void Control::endTrackingWithTouch(const Touch*, const Event*) {}
void Control::cancelTrackingWithEvent(const Event*) {}

Ref<View> Control::hitTest(Point p, const Event* event) {
  // A disabled control is still hit (it ignores the touch), so what lies under it gets nothing.
  return View::hitTest(p, event);
}

bool Control::gestureRecognizerShouldBegin(GestureRecognizer& g) {
  // A single tap recogniser of a view above must not steal the control's own tap.
  if (auto* tap = dynamic_cast<TapGestureRecognizer*>(&g)) {
    // Recognisers on the control itself, double taps and two-finger taps pass, as does any tap
    // when the control is disabled or has no touch actions.
    if (g.view().get() != this && tap->numberOfTapsRequired() == 1 && tap->numberOfTouchesRequired() == 1 &&
        enabled_ && hasActionsForEvents(ControlEventAllTouchEvents))
      return false;
  }
  return true;
}

void Control::touchesBegan(const TouchSet& touches, const Event* event) {
  if (!enabled_ || touches.empty()) return;
  const Touch& t = *touches.front();
  touchInside_ = true;
  tracking_ = beginTrackingWithTouch(t, event);
  setHighlighted(true);
  unsigned ev = ControlEventTouchDown;
  if (t.tapCount() > 1) ev |= ControlEventTouchDownRepeat;
  sendActionsForControlEvents(ev);
}

void Control::touchesMoved(const TouchSet& touches, const Event* event) {
  if (!enabled_ || touches.empty()) return;
  const Touch& t = *touches.front();
  bool wasInside = touchInside_;
  // Negative insets grow the bounds: on a control 100 wide, x = -60 is still inside and x = 180 is
  // not.
  touchInside_ = bounds().insetBy(-kTouchSlop, -kTouchSlop).contains(t.locationInView(this));
  setHighlighted(touchInside_);
  // Once the hook returns false it is not asked again for this touch, but drag events still go
  // out.
  if (tracking_) tracking_ = continueTrackingWithTouch(t, event);
  unsigned ev = touchInside_ ? ControlEventTouchDragInside : ControlEventTouchDragOutside;
  if (wasInside && !touchInside_) ev |= ControlEventTouchDragExit;
  if (!wasInside && touchInside_) ev |= ControlEventTouchDragEnter;
  sendActionsForControlEvents(ev);
}

void Control::touchesEnded(const TouchSet& touches, const Event* event) {
  if (!enabled_ || touches.empty()) return;
  const Touch& t = *touches.front();
  touchInside_ = bounds().insetBy(-kTouchSlop, -kTouchSlop).contains(t.locationInView(this));
  setHighlighted(false);
  if (tracking_) endTrackingWithTouch(&t, event);
  tracking_ = false;
  sendActionsForControlEvents(touchInside_ ? ControlEventTouchUpInside | ControlEventPrimaryActionTriggered
                                           : ControlEventTouchUpOutside);
  // Cleared after the actions, so isTouchInside still answers for the lift while they run.
  touchInside_ = false;
}

// Has no enabled check, so a control disabled during a touch still drops its tracking state.
void Control::touchesCancelled(const TouchSet&, const Event* event) {
  setHighlighted(false);
  if (tracking_) cancelTrackingWithEvent(event);
  tracking_ = false;
  touchInside_ = false;
  sendActionsForControlEvents(ControlEventTouchCancel);
}

}  // namespace kit
