/*
 * Turns the angle of the line between the first two tracked touches into a continuous rotation and
 * a velocity. touchesBegan takes a reference angle, touchesMoved adds each change to accumulated_,
 * and the reported rotation is rotationAtBase_ plus what has accumulated since baseAngle_. Setting
 * a rotation only moves that base, so later moves count on from the new value.
 */
#include "kit/ui/RotationGestureRecognizer.h"

#include <cmath>

#include "kit/foundation/RunLoop.h"

namespace kit {

double RotationGestureRecognizer::angle() const {
  const auto& ts = trackedTouches();
  if (ts.size() < 2) return 0;
  Point a = ts[0]->windowLocation(), b = ts[1]->windowLocation();
  return std::atan2(b.y - a.y, b.x - a.x);
}

void RotationGestureRecognizer::setRotation(double r) {
  rotation_ = r;
  rotationAtBase_ = r;
  baseAngle_ = accumulated_;
}

void RotationGestureRecognizer::touchesBegan(const TouchSet&, const Event* event) {
  lastTime_ = event ? event->timestamp : RunLoop::main().now();
  if (trackedTouches().size() >= 2) {
    lastAngle_ = angle();
    if (state() == GestureRecognizerState::Possible) {
      accumulated_ = baseAngle_ = 0;
      rotation_ = rotationAtBase_ = 0;
    } else {
      baseAngle_ = accumulated_;
      rotationAtBase_ = rotation_;
    }
  }
}

void RotationGestureRecognizer::touchesMoved(const TouchSet&, const Event* event) {
  using S = GestureRecognizerState;
  if (trackedTouches().size() < 2) return;
  double now = event ? event->timestamp : RunLoop::main().now();
  double a = angle();
  // atan2 jumps at half a turn, so the step is wrapped to the short way round: from 3.1 to -3.1
  // gives -6.2, which becomes about 0.083.
  double step = a - lastAngle_;
  while (step > M_PI) step -= 2 * M_PI;
  while (step < -M_PI) step += 2 * M_PI;
  lastAngle_ = a;
  accumulated_ += step;
  if (state() == S::Possible && std::fabs(accumulated_) < kHysteresis) return;
  double newRotation = rotationAtBase_ + (accumulated_ - baseAngle_);
  double dt = now - lastTime_;
  // A move with no time passed keeps the previous velocity, as there is nothing to divide by.
  if (dt > 0) velocity_ = (newRotation - rotation_) / dt;
  lastTime_ = now;
  rotation_ = newRotation;
  if (state() == S::Possible) setState(S::Began);
  else if (isActive()) setState(S::Changed);
}

void RotationGestureRecognizer::touchesEnded(const TouchSet& touches, const Event*) {
  using S = GestureRecognizerState;
  // The min keeps the unsigned subtraction from wrapping.
  size_t left = trackedTouches().size() - std::min(trackedTouches().size(), touches.size());
  if (left >= 2) return;
  if (isActive()) setState(S::Ended);
  else if (state() == S::Possible) setState(S::Failed);
}

void RotationGestureRecognizer::touchesCancelled(const TouchSet& touches, const Event* event) {
  GestureRecognizer::touchesCancelled(touches, event);
}

void RotationGestureRecognizer::reset() {
  rotation_ = velocity_ = baseAngle_ = rotationAtBase_ = lastAngle_ = accumulated_ = 0;
}

}  // namespace kit
