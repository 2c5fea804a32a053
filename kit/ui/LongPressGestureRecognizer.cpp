/*
 * Recognises a press from a finger count, a timer and a travel limit. Reaching the required count
 * starts the timer, whose callback moves Possible to Began; before that, extra fingers, too much
 * travel or a lift fail the gesture. Afterwards moves report Changed and a lift reports Ended.
 */
#include "kit/ui/LongPressGestureRecognizer.h"

#include <cmath>

namespace kit {

void LongPressGestureRecognizer::touchesBegan(const TouchSet&, const Event*) {
  using S = GestureRecognizerState;
  if (state() != S::Possible) return;
  int n = int(numberOfTouches());
  if (n > touchesRequired_) {
    setState(S::Failed);
    return;
  }
  if (n == 1) start_ = locationInView(nullptr);
  if (n == touchesRequired_) {
    start_ = locationInView(nullptr);
    startTimer(duration_, [](GestureRecognizer& g) {
      if (g.state() == GestureRecognizerState::Possible) g.setState(GestureRecognizerState::Began);
    });
  }
}

void LongPressGestureRecognizer::touchesMoved(const TouchSet&, const Event*) {
  using S = GestureRecognizerState;
  if (state() == S::Possible) {
    Point p = locationInView(nullptr);
    // The limit itself is allowed: with the default of 10, a shift of (6, 8) measures exactly 10
    // and the press stays possible.
    if (std::hypot(p.x - start_.x, p.y - start_.y) > movement_) setState(S::Failed);
  } else if (isActive()) {
    setState(S::Changed);
  }
}

void LongPressGestureRecognizer::touchesEnded(const TouchSet&, const Event*) {
  using S = GestureRecognizerState;
  if (isActive()) setState(S::Ended);
  else if (state() == S::Possible) setState(S::Failed);
}

void LongPressGestureRecognizer::touchesCancelled(const TouchSet& touches, const Event* event) {
  GestureRecognizer::touchesCancelled(touches, event);
}

void LongPressGestureRecognizer::reset() { start_ = {}; }

}  // namespace kit
