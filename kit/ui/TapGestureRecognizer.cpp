/*
 * Recognises taps by tracking how many fingers are down. touchesBegan records the peak count of
 * the current tap, and touchesEnded judges the tap once the last finger lifts, then either ends
 * the gesture or waits for another tap. Timers bound both the press and the wait, and reset clears
 * the counters for the next attempt.
 */
#include "kit/ui/TapGestureRecognizer.h"

#include <cmath>

#include "kit/ui/View.h"

namespace kit {

namespace {
double dist(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }
}  // namespace

void TapGestureRecognizer::touchesBegan(const TouchSet&, const Event*) {
  using S = GestureRecognizerState;
  if (down_ == 0 && numberOfTouches() > 0) start_ = locationInView(nullptr);
  down_ = int(numberOfTouches());
  maxTouchesThisTap_ = std::max(maxTouchesThisTap_, down_);
  if (down_ > touchesRequired_) {
    setState(S::Failed);
    return;
  }
  // A finger held too long is not a tap.
  startTimer(kMaxPressDuration, [](GestureRecognizer& g) {
    // Checking the state keeps a late timer from overturning a result already reached.
    if (g.state() == GestureRecognizerState::Possible) g.setState(GestureRecognizerState::Failed);
  });
}

void TapGestureRecognizer::touchesMoved(const TouchSet&, const Event*) {
  if (dist(locationInView(nullptr), start_) > kMaxTapMovement) setState(GestureRecognizerState::Failed);
}

void TapGestureRecognizer::touchesEnded(const TouchSet& touches, const Event*) {
  using S = GestureRecognizerState;
  if (state() != S::Possible) return;
  // With two fingers down and one lifting, 2 - 1 = 1, so the tap is still in progress.
  down_ = int(numberOfTouches()) - int(touches.size());  // the ended touches are still counted here
  if (down_ > 0) return;
  // The peak is compared because down_ is already zero here.
  if (maxTouchesThisTap_ != touchesRequired_) {
    setState(S::Failed);
    return;
  }
  ++tapsDone_;
  // Each tap of a multi-tap must reach the finger count afresh.
  maxTouchesThisTap_ = 0;
  if (tapsDone_ >= taps_) {
    cancelTimer();
    setState(S::Ended);
    return;
  }
  // Wait for the next tap.
  startTimer(kMaxTapInterval, [](GestureRecognizer& g) {
    if (g.state() == GestureRecognizerState::Possible) g.setState(GestureRecognizerState::Failed);
  });
}

void TapGestureRecognizer::touchesCancelled(const TouchSet&, const Event*) {
  setState(GestureRecognizerState::Failed);
}

void TapGestureRecognizer::reset() {
  tapsDone_ = 0;
  maxTouchesThisTap_ = 0;
  down_ = 0;
}

}  // namespace kit
