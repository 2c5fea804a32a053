/*
 * Turns the distance between the first two tracked touches into a scale and its rate of change.
 * Scale is kept as scaleAtBase_ times the current distance over baseDistance_, so moving the base
 * pair lets the scale continue without a jump.
 */
#include "kit/ui/PinchGestureRecognizer.h"

#include <cmath>

#include "kit/foundation/RunLoop.h"

namespace kit {

double PinchGestureRecognizer::distance() const {
  const auto& ts = trackedTouches();
  if (ts.size() < 2) return 0;
  Point a = ts[0]->windowLocation(), b = ts[1]->windowLocation();
  return std::hypot(a.x - b.x, a.y - b.y);
}

// Makes the present distance stand for s, so later moves multiply it.
void PinchGestureRecognizer::setScale(double s) {
  scale_ = s;
  scaleAtBase_ = s;
  baseDistance_ = distance();
}

void PinchGestureRecognizer::touchesBegan(const TouchSet&, const Event* event) {
  lastTime_ = event ? event->timestamp : RunLoop::main().now();
  if (trackedTouches().size() >= 2) {
    double d = distance();
    if (state() == GestureRecognizerState::Possible) {
      startDistance_ = baseDistance_ = d;
      scaleAtBase_ = scale_ = 1;
    } else {
      // A further finger during a pinch may change the distance, so the current scale is tied to
      // the new one.
      baseDistance_ = d;
      scaleAtBase_ = scale_;
    }
  }
}

void PinchGestureRecognizer::touchesMoved(const TouchSet&, const Event* event) {
  using S = GestureRecognizerState;
  if (trackedTouches().size() < 2 || baseDistance_ <= 0) return;
  double now = event ? event->timestamp : RunLoop::main().now();
  double d = distance();
  double newScale = scaleAtBase_ * d / baseDistance_;
  if (state() == S::Possible) {
    // From a start of 100, a distance of 104 is ignored, while 106 begins the pinch with a scale
    // of 1.06.
    if (std::fabs(d / startDistance_ - 1) < kHysteresis) return;
    // Scale counts from the distance at which the pinch was recognised.
    baseDistance_ = startDistance_;
    scaleAtBase_ = 1;
    newScale = d / baseDistance_;
  }
  double dt = now - lastTime_;
  // Events with equal timestamps keep the previous velocity, avoiding a division by zero.
  if (dt > 0) velocity_ = (newScale - scale_) / dt;
  lastTime_ = now;
  scale_ = newScale;
  if (state() == S::Possible) setState(S::Began);
  else if (isActive()) setState(S::Changed);
}

void PinchGestureRecognizer::touchesEnded(const TouchSet& touches, const Event*) {
  using S = GestureRecognizerState;
  // The ending touches are subtracted from the tracked ones; the minimum keeps the unsigned result
  // from wrapping.
  size_t left = trackedTouches().size() - std::min(trackedTouches().size(), touches.size());
  if (left >= 2) return;
  if (isActive()) setState(S::Ended);
  else if (state() == S::Possible) setState(S::Failed);
}

void PinchGestureRecognizer::touchesCancelled(const TouchSet& touches, const Event* event) {
  GestureRecognizer::touchesCancelled(touches, event);
}

void PinchGestureRecognizer::reset() {
  scale_ = 1;
  velocity_ = 0;
  baseDistance_ = startDistance_ = 0;
  scaleAtBase_ = 1;
}

}  // namespace kit
