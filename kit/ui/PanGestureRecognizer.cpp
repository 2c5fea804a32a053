/*
 * Turns finger movement into a translation and a smoothed velocity, both kept in window
 * coordinates and converted to a view's on request. The tracked point is the centroid of the
 * fingers, and the translation is its distance from a start point plus an offset set by the
 * caller. Whenever the number of fingers changes, start and last point are shifted together so
 * that the jump of the centroid doesn't count as movement.
 */
#include "kit/ui/PanGestureRecognizer.h"

#include <cmath>

#include "kit/foundation/RunLoop.h"
#include "kit/ui/View.h"

namespace kit {

namespace {
// Window vectors to a view's coordinates (no translation).
Point vectorToView(Point v, const View* view) {
  if (!view) return v;
  // Converting the origin too and subtracting it cancels the view's position, leaving only its
  // effect on direction and length.
  Point a = view->convertPointFromView({0, 0}, nullptr);
  Point b = view->convertPointFromView(v, nullptr);
  return b - a;
}
Point vectorFromView(Point v, const View* view) {
  if (!view) return v;
  Point a = view->convertPointToView({0, 0}, nullptr);
  Point b = view->convertPointToView(v, nullptr);
  return b - a;
}
}  // namespace

Point PanGestureRecognizer::centroid() const {
  const auto& ts = trackedTouches();
  // Without touches the last point stands, which also avoids dividing by zero.
  if (ts.empty()) return lastWindow_;
  Point c;
  for (auto& t : ts) c = c + t->windowLocation();
  return c * (1.0 / double(ts.size()));
}

void PanGestureRecognizer::rebase() {
  // A finger was added or lifted: keep the translation continuous.
  Point c = centroid();
  Point translation = lastWindow_ - startWindow_;
  // With a start of 100 and a last point of 130, a centroid jumping to 180 moves the start to 150,
  // so the translation stays 30.
  startWindow_ = c - translation;
  lastWindow_ = c;
  lastCount_ = trackedTouches().size();
}

Point PanGestureRecognizer::translationInView(const View* view) const {
  Point t = lastWindow_ - startWindow_ + offsetWindow_;
  return vectorToView(t, view);
}

void PanGestureRecognizer::setTranslationInView(Point t, const View* view) {
  Point w = vectorFromView(t, view);
  // Clears the measured distance, so the offset alone gives the new translation and later movement
  // adds to it.
  startWindow_ = lastWindow_;
  offsetWindow_ = w;
}

Point PanGestureRecognizer::velocityInView(const View* view) const { return vectorToView(velocityWindow_, view); }

void PanGestureRecognizer::touchesBegan(const TouchSet&, const Event* event) {
  size_t n = trackedTouches().size();
  if (lastCount_ == 0) {
    startWindow_ = lastWindow_ = centroid();
    offsetWindow_ = {};
    velocityWindow_ = {};
    lastCount_ = n;
  } else {
    rebase();
  }
  lastTime_ = event ? event->timestamp : RunLoop::main().now();
  // Too many fingers fail only a pan that hasn't begun; an active one carries on from the rebased
  // point.
  if (n > maxTouches_ && state() == GestureRecognizerState::Possible) setState(GestureRecognizerState::Failed);
}

void PanGestureRecognizer::touchesMoved(const TouchSet&, const Event* event) {
  using S = GestureRecognizerState;
  double now = event ? event->timestamp : RunLoop::main().now();
  if (trackedTouches().size() != lastCount_) rebase();
  Point c = centroid();
  double dt = now - lastTime_;
  if (dt > 0) {
    // Moving 10 in 0.01 gives 1000; after an earlier velocity of 500 the blend is 100 + 800 = 900.
    Point v = (c - lastWindow_) * (1.0 / dt);
    // Smooths the velocity over the last steps.
    velocityWindow_ = velocityWindow_ * 0.2 + v * 0.8;
  }
  lastTime_ = now;
  lastWindow_ = c;
  size_t n = trackedTouches().size();
  if (state() == S::Possible) {
    if (n < minTouches_ || n > maxTouches_) return;
    Point d = lastWindow_ - startWindow_;
    if (std::hypot(d.x, d.y) < kHysteresis) return;
    // The translation counts from where the pan began, as the platform does.
    startWindow_ = lastWindow_ - d;
    setState(S::Began);
  } else if (isActive()) {
    setState(S::Changed);
  }
}

void PanGestureRecognizer::touchesEnded(const TouchSet& touches, const Event*) {
  using S = GestureRecognizerState;
  // The min keeps the unsigned subtraction from wrapping below zero.
  size_t left = trackedTouches().size() - std::min(trackedTouches().size(), touches.size());
  if (isActive()) {
    if (left < minTouches_) {
      setState(S::Ended);
    }
  } else if (state() == S::Possible && left == 0) {
    setState(S::Failed);
  }
  // Rebase against the fingers that stay.
  if (left > 0) {
    Point c;
    size_t k = 0;
    for (auto& t : trackedTouches()) {
      bool ending = false;
      for (auto& e : touches) ending = ending || e == t;
      if (!ending) {
        c = c + t->windowLocation();
        ++k;
      }
    }
    if (k > 0) {
      c = c * (1.0 / double(k));
      Point translation = lastWindow_ - startWindow_;
      startWindow_ = c - translation;
      lastWindow_ = c;
      // Records the fingers that stay, so the next move doesn't rebase again if that count still
      // holds.
      lastCount_ = k;
    }
  }
}

void PanGestureRecognizer::touchesCancelled(const TouchSet& touches, const Event* event) {
  GestureRecognizer::touchesCancelled(touches, event);
}

void PanGestureRecognizer::reset() {
  startWindow_ = lastWindow_ = offsetWindow_ = velocityWindow_ = {};
  // A count of zero makes the next touchesBegan() start afresh instead of rebasing.
  lastCount_ = 0;
  lastTime_ = 0;
}

}  // namespace kit
