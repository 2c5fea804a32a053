/*
 * Recognises a quick, fairly straight stroke. touchesBegan() notes where and when it starts,
 * check() compares the current position with that on each move and at the lift, and reset() clears
 * both notes. The gesture ends as soon as the distance is reached, without waiting for the fingers
 * to lift.
 */
#include "kit/ui/SwipeGestureRecognizer.h"

#include <cmath>

#include "kit/foundation/RunLoop.h"

namespace kit {

void SwipeGestureRecognizer::touchesBegan(const TouchSet&, const Event* event) {
  if (state() != GestureRecognizerState::Possible) return;
  // Too many fingers fail at once, while too few leave the gesture possible so that more can join.
  // Each accepted finger restarts the position and the time.
  if (int(numberOfTouches()) > touchesRequired_) {
    setState(GestureRecognizerState::Failed);
    return;
  }
  start_ = locationInView(nullptr);
  startTime_ = event ? event->timestamp : RunLoop::main().now();
}

bool SwipeGestureRecognizer::check(bool final) {
  using S = GestureRecognizerState;
  if (int(numberOfTouches()) != touchesRequired_) return false;
  Point d = locationInView(nullptr) - start_;
  double now = RunLoop::main().now();
  if (now - startTime_ > kMaxDuration) {
    setState(S::Failed);
    return false;
  }
  struct Dir {
    unsigned bit;
    double along, across;
  };
  // Along is positive when moving in that direction. Up uses -d.y because y grows downwards.
  Dir dirs[] = {{SwipeDirectionRight, d.x, d.y},
                {SwipeDirectionLeft, -d.x, d.y},
                {SwipeDirectionUp, -d.y, d.x},
                {SwipeDirectionDown, d.y, d.x}};
  for (auto& dir : dirs) {
    if (!(direction_ & dir.bit)) continue;
    // A move of 60 along allows up to 30 across; 31 across does not count.
    if (dir.along >= kMinDistance && std::fabs(dir.across) <= dir.along * kMaxCrossRatio) {
      setState(S::Ended);
      return true;
    }
  }
  if (final) setState(S::Failed);
  return false;
}

void SwipeGestureRecognizer::touchesMoved(const TouchSet&, const Event*) {
  if (state() == GestureRecognizerState::Possible) check(false);
}

void SwipeGestureRecognizer::touchesEnded(const TouchSet&, const Event*) {
  if (state() == GestureRecognizerState::Possible) check(true);
  // check() returns without failing when the finger count is wrong, so that case is settled here.
  if (state() == GestureRecognizerState::Possible) setState(GestureRecognizerState::Failed);
}

void SwipeGestureRecognizer::touchesCancelled(const TouchSet& touches, const Event* event) {
  GestureRecognizer::touchesCancelled(touches, event);
}

void SwipeGestureRecognizer::reset() {
  start_ = {};
  startTime_ = 0;
}

}  // namespace kit
