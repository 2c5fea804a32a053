/*
 * Scrolls by moving the origin of the view's bounds through applyOffset, which also tells the
 * subclass hook and the delegate. Pan, pinch and wheel input change the offset directly; when a
 * pan or a wheel's turn ends, endDragging plans an AxisMotion for each axis. A repeating timer
 * then calls step, which samples both motions at the run loop's time until both are done and
 * finishMotion reports the end. An animated setContentOffset uses the same timer with easing
 * motions. stopScrolling clears the timer and the motions together, and new input calls it before
 * taking over.
 */
#include "kit/ui/ScrollView.h"

#include <typeinfo>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kit {

namespace {

// Critically damped springs: quick, without oscillation. Stronger for bounces off an edge.
constexpr double kSpringOmega = 11;
constexpr double kEdgeSpringOmega = 14;
// A movement ends when it is this close to its rest (points) and this slow (points per second).
constexpr double kRestDistance = 0.25;
constexpr double kRestSpeed = 8;
// Flicks slower than this do not decelerate; a paging flick needs this much to turn the page.
constexpr double kMinimumFlickSpeed = 20;
constexpr double kPagingFlickSpeed = 250;
// A finger that rested this long before lifting gives no flick.
constexpr double kFlickStaleness = 0.1;

// Watches every touch that starts on the scroll view or its content: a finger put down on
// moving content stops it. It never recognises anything.
class TouchDownObserver : public GestureRecognizer {
 public:
  explicit TouchDownObserver(std::function<void()> onTouchDown) : onTouchDown_(std::move(onTouchDown)) {
    setCancelsTouchesInView(false);
    setDelaysTouchesEnded(false);
  }
  // Failing at once takes the observer out of the contest for the touch, while the other
  // recognisers carry on.
  void touchesBegan(const TouchSet&, const Event*) override {
    if (onTouchDown_) onTouchDown_();
    setState(GestureRecognizerState::Failed);
  }
  bool canPreventGestureRecognizer(const GestureRecognizer&) const override { return false; }
  bool canBePreventedByGestureRecognizer(const GestureRecognizer&) const override { return false; }

 private:
  std::function<void()> onTouchDown_;
};

}  // namespace

// How one axis of the content moves after the finger lifted.
struct ScrollView::AxisMotion {
  // A motion is a formula of time, not a running sum: each sample is computed from start, velocity
  // and begin, so late or uneven timer ticks do not change the path.
  enum class Kind { Rest, Decay, Spring, Ease } kind = Kind::Rest;
  double start = 0;     // position when this phase began
  double velocity = 0;  // initial velocity of the phase (points per second)
  double target = 0;    // where the phase ends
  double rate = 0;      // decay constant (1/s) or spring stiffness (omega)
  double duration = 0;  // for Ease
  double begin = 0;     // clock time the phase began
  // Edges of the content; a decay that crosses one turns into a spring back to it.
  double lo = -std::numeric_limits<double>::infinity(), hi = std::numeric_limits<double>::infinity();
  bool bounces = true;

  // Once set, positionAt returns target for any time. A new motion starts done, and the factories
  // for moving kinds clear it.
  bool done = true;

  static AxisMotion rest(double p) {
    AxisMotion m;
    m.start = m.target = p;
    return m;
  }
  static AxisMotion decay(double p, double v, double k, double t) {
    AxisMotion m;
    m.kind = Kind::Decay;
    m.start = p;
    m.velocity = v;
    m.rate = k;
    // The distance covered under exponential decay is v / k: at 1000 points per second and k = 2
    // the content would rest 500 points on.
    m.target = p + v / k;
    m.begin = t;
    m.done = false;
    return m;
  }
  static AxisMotion spring(double p, double v, double target, double omega, double t) {
    AxisMotion m;
    m.kind = Kind::Spring;
    m.start = p;
    m.velocity = v;
    m.target = target;
    m.rate = omega;
    m.begin = t;
    m.done = false;
    return m;
  }
  static AxisMotion ease(double p, double target, double duration, double t) {
    AxisMotion m;
    m.kind = Kind::Ease;
    m.start = p;
    m.target = target;
    m.duration = duration;
    m.begin = t;
    m.done = false;
    return m;
  }

  // Position at clock time `t`; moves to the next phase (or to rest) when one ends.
  double positionAt(double t) {
    if (done) return target;
    double dt = std::max(0.0, t - begin);
    switch (kind) {
      case Kind::Rest: done = true; return target;
      case Kind::Ease: {
        double u = duration > 0 ? std::min(1.0, dt / duration) : 1;
        if (u >= 1) {
          done = true;
          return target;
        }
        // Cubic ease-out, quick at first and slow at the end: halfway through the time, u = 0.5
        // gives e = 0.875 of the distance.
        double e = 1 - std::pow(1 - u, 3);
        return start + (target - start) * e;
      }
      case Kind::Decay: {
        double f = std::exp(-rate * dt);
        double p = start + velocity / rate * (1 - f);
        // The speed is needed beside the position, because only a motion still heading outwards
        // past an edge is turned round.
        double v = velocity * f;
        // Running past an edge: bounce back to it, or stop there.
        if ((p < lo && v < 0) || (p > hi && v > 0)) {
          double edge = p < lo ? lo : hi;
          if (!bounces) {
            done = true;
            target = edge;
            return edge;
          }
          // Time of the crossing, so the spring starts at the edge with the speed it had.
          double crossing = dt;
          // Solves the decay formula for the moment it reaches the edge. With start 0, velocity
          // 1000, rate 2 and the edge at 250, ratio is 0.5, so the crossing is at about 0.35 s and
          // the speed there is 500.
          double ratio = 1 - (edge - start) * rate / velocity;
          if (ratio > 0 && ratio <= 1) crossing = -std::log(ratio) / rate;
          double vEdge = velocity * std::exp(-rate * crossing);
          *this = spring(edge, vEdge, edge, kEdgeSpringOmega, begin + crossing);
          // Samples the new spring at the same time t, so the part of the frame after the crossing
          // is not lost.
          return positionAt(t);
        }
        // An exponential never quite arrives, so the last fraction of a point is closed in one go.
        if (std::abs(target - p) < kRestDistance) {
          done = true;
          return target;
        }
        return p;
      }
      case Kind::Spring: {
        double x0 = start - target;
        double w = rate;
        double f = std::exp(-w * dt);
        // Closed form of a critically damped spring: x is the distance from the target and v is
        // its derivative.
        double x = (x0 + (velocity + w * x0) * dt) * f;
        double v = (velocity - w * (velocity + w * x0) * dt) * f;
        // Both tests are needed. A bounce starts exactly on the edge, where x is 0 but the speed
        // is high, and would end at once if distance alone counted.
        if (std::abs(x) < kRestDistance && std::abs(v) < kRestSpeed) {
          done = true;
          return target;
        }
        return target + x;
      }
    }
    return target;
  }
};

ScrollView::ScrollView() : ScrollView(Rect()) {}
ScrollView::ScrollView(const Rect& frame) : View(frame) { setClipsToBounds(true); }

ScrollView::~ScrollView() {
  if (timer_) timer_->invalidate();
  if (wheelEnd_) RunLoop::main().cancel(wheelEnd_);
}

// The body runs once, guarded by pan_, and setters that use pan_ call this first. The actions
// capture a weak reference, so the recognisers the view owns do not keep it alive in a cycle.
void ScrollView::setup() {
  if (pan_) return;
  Weak<View> weak = self();
  pan_ = std::make_shared<PanGestureRecognizer>();
  pan_->addAction([weak](GestureRecognizer& g) {
    if (auto v = std::static_pointer_cast<ScrollView>(weak.lock())) v->handlePan(static_cast<PanGestureRecognizer&>(g));
  });
  pan_->setCancelsTouchesInView(true);
  addGestureRecognizer(pan_);
  pinch_ = std::make_shared<PinchGestureRecognizer>();
  pinch_->addAction([weak](GestureRecognizer& g) {
    if (auto v = std::static_pointer_cast<ScrollView>(weak.lock())) v->handlePinch(static_cast<PinchGestureRecognizer&>(g));
  });
  addGestureRecognizer(pinch_);
  touchObserver_ = std::make_shared<TouchDownObserver>([weak] {
    auto v = std::static_pointer_cast<ScrollView>(weak.lock());
    if (!v) return;
    // Recorded before stopScrolling, which resets motion_. A touch on resting content, or on an
    // animated scroll, sets it to false.
    v->touchStoppedScrolling_ = v->motion_ == Motion::Decelerating;
    if (v->motion_ != Motion::None) v->stopScrolling();
  });
  addGestureRecognizer(touchObserver_);
  pan_->setEnabled(scrollEnabled_);
}

// Leaving the window drops a running movement without a delegate message and ends its timer.
void ScrollView::didMoveToWindow() {
  if (window()) setup();
  else stopScrolling();
}

void ScrollView::setContentSize(Size s) {
  contentSize_ = s;
  setup();
}

void ScrollView::setContentInset(const EdgeInsets& e) {
  inset_ = e;
  // A drag or a running motion is left alone, since clamping here would cut a rubber band or a
  // bounce short.
  if (motion_ == Motion::None && !dragging_) applyOffset(clampedOffset(contentOffset()));
}

void ScrollView::setScrollEnabled(bool e) {
  scrollEnabled_ = e;
  setup();
  pan_->setEnabled(e);
}

void ScrollView::setDelaysContentTouches(bool d) {
  delaysContent_ = d;
  setup();
  pan_->setDelaysTouchesBegan(false);
}

// The limits keep the logarithm in endDragging finite and its constant k above zero; a rate of 1
// would give k = 0 and a division by zero.
void ScrollView::setDecelerationRate(double r) { decelerationRate_ = std::clamp(r, 0.5, 0.9999); }

void ScrollView::setContentInsetAdjustmentBehavior(ContentInsetAdjustment a) {
  insetAdjustment_ = a;
  if (motion_ == Motion::None && !dragging_) applyOffset(clampedOffset(contentOffset()));
}

EdgeInsets ScrollView::adjustedContentInset() const {
  if (insetAdjustment_ == ContentInsetAdjustment::Never) return inset_;
  const EdgeInsets safe = safeAreaInsets();
  return {inset_.top + safe.top, inset_.left + safe.left, inset_.bottom + safe.bottom, inset_.right + safe.right};
}

// Content 1000 high in bounds 300 high with a bottom inset of 20 allows 720. Content smaller than
// the view would give a negative result, so the max falls back to the minimum offset. That leaves
// an empty range, never a reversed one, which std::clamp in clampedOffset requires.
Point ScrollView::maximumContentOffset() const {
  Size b = bounds().size;
  const EdgeInsets in = adjustedContentInset();
  return {std::max(-in.left, contentSize_.width + in.right - b.width),
          std::max(-in.top, contentSize_.height + in.bottom - b.height)};
}

Point ScrollView::clampedOffset(Point p) const {
  Point mx = maximumContentOffset();
  const EdgeInsets in = adjustedContentInset();
  return {std::clamp(p.x, -in.left, mx.x), std::clamp(p.y, -in.top, mx.y)};
}

// An axis scrolls when its range is not empty or when it is told to bounce regardless. handlePan
// holds an axis that fails this at its starting offset.
bool ScrollView::canScrollX() const { return bounceH_ || maximumContentOffset().x > -adjustedContentInset().left; }
bool ScrollView::canScrollY() const { return bounceV_ || maximumContentOffset().y > -adjustedContentInset().top; }

void ScrollView::applyOffset(Point p) {
  Rect b = bounds();
  // An unchanged offset sends no messages. Otherwise the bounds are set first, so the hook and the
  // delegate already read the new offset.
  if (b.origin == p) return;
  setBounds(Rect(p, b.size));
  contentOffsetDidChange();
  if (auto d = delegate()) d->scrollViewDidScroll(*this);
}

// The point is used as given, without clamping, in both the immediate and the animated case; the
// callers in this class clamp it beforehand.
void ScrollView::setContentOffset(Point p, bool animated) {
  stopScrolling();
  if (!animated) {
    applyOffset(p);
    return;
  }
  double now = RunLoop::main().now();
  Point from = contentOffset();
  axisX_ = std::make_shared<AxisMotion>(AxisMotion::ease(from.x, p.x, kScrollAnimationDuration, now));
  axisY_ = std::make_shared<AxisMotion>(AxisMotion::ease(from.y, p.y, kScrollAnimationDuration, now));
  startMotion(Motion::Animating);
}

void ScrollView::stopScrolling() {
  motion_ = Motion::None;
  if (timer_) timer_->invalidate();
  timer_.reset();
  axisX_.reset();
  axisY_.reset();
}

// The axis motions must be in place before the first tick, since step does nothing without them.
// The timer holds the view weakly and invalidates itself once the view is gone.
void ScrollView::startMotion(Motion kind) {
  if (timer_) timer_->invalidate();
  motion_ = kind;
  motionStart_ = RunLoop::main().now();
  Weak<View> weak = self();
  timer_ = Timer::scheduled(kFrameInterval, true, [weak](Timer& t) {
    auto v = std::static_pointer_cast<ScrollView>(weak.lock());
    if (!v) {
      t.invalidate();
      return;
    }
    v->step();
  });
}

void ScrollView::step() {
  if (motion_ == Motion::None || !axisX_ || !axisY_) return;
  double now = RunLoop::main().now();
  Point p{axisX_->positionAt(now), axisY_->positionAt(now)};
  // Keep the movement alive through the delegate's reaction to the scroll.
  auto keepX = axisX_, keepY = axisY_;
  applyOffset(p);
  // The delegate may have stopped or replaced the motion during applyOffset. Comparing axisX_ with
  // the kept pointer prevents the end of the old motion from finishing a new one.
  if (keepX->done && keepY->done && motion_ != Motion::None && axisX_ == keepX) finishMotion();
}

void ScrollView::finishMotion() {
  // The kind is saved because stopScrolling clears it. Clearing comes before the message, so a
  // delegate that starts another scroll in reply does not have it wiped out.
  Motion kind = motion_;
  stopScrolling();
  if (auto d = delegate()) {
    if (kind == Motion::Animating) d->scrollViewDidEndScrollingAnimation(*this);
    else d->scrollViewDidEndDecelerating(*this);
  }
}

Point ScrollView::rubberBanded(Point raw) const {
  Point lo = minimumContentOffset(), hi = maximumContentOffset();
  auto band = [](double v, double a, double b, double dimension) {
    if (dimension <= 0) return std::clamp(v, a, b);
    // Resistance grows with the excess, and the result stays below dimension: with a dimension of
    // 500, pulling 100 points past the edge shows about 50.
    auto squash = [dimension](double excess) { return (1 - 1 / (excess * 0.55 / dimension + 1)) * dimension; };
    if (v < a) return a - squash(a - v);
    if (v > b) return b + squash(v - b);
    return v;
  };
  return {band(raw.x, lo.x, hi.x, bounds().width()), band(raw.y, lo.y, hi.y, bounds().height())};
}

void ScrollView::handlePan(PanGestureRecognizer& g) {
  auto d = delegate();
  switch (g.state()) {
    case GestureRecognizerState::Began:
      stopScrolling();
      dragging_ = true;
      panStartOffset_ = contentOffset();
      if (d) d->scrollViewWillBeginDragging(*this);
      [[fallthrough]];
    case GestureRecognizerState::Changed: {
      lastPanMoveTime_ = RunLoop::main().now();
      // The bounds origin moves with the pan, so the translation counts in superview terms.
      Point tr = g.translationInView(superview().get());
      // The offset runs against the finger: dragging up by 30 points raises it by 30. Counting
      // from the start offset, not the last one, keeps the rubber band from being applied to its
      // own result.
      Point target = panStartOffset_ - tr;
      if (!canScrollX()) target.x = panStartOffset_.x;
      if (!canScrollY()) target.y = panStartOffset_.y;
      applyOffset(bounces_ ? rubberBanded(target) : clampedOffset(target));
      break;
    }
    case GestureRecognizerState::Ended:
    case GestureRecognizerState::Cancelled: {
      Point v = g.velocityInView(superview().get()) * -1.0;
      // The recogniser may still report the last speed of a finger that then stopped, so the
      // velocity is dropped when no move came for 0.1 s.
      if (RunLoop::main().now() - lastPanMoveTime_ > kFlickStaleness) v = {};
      if (!canScrollX()) v.x = 0;
      if (!canScrollY()) v.y = 0;
      endDragging(v);
      break;
    }
    default: break;
  }
}

bool ScrollView::scrollByWheel(Point delta) {
  if (!scrollEnabled_ || dragging_) return false;
  const Point lo = minimumContentOffset(), hi = maximumContentOffset();
  const bool alongX = hi.x > lo.x, alongY = hi.y > lo.y;
  // With only one axis to scroll, a delta on the other axis is turned onto it: in a vertical list
  // {10, 0} becomes {0, 10}. A delta on the scrolling axis wins if both are set.
  if (alongX && !alongY) delta = {delta.x != 0 ? delta.x : delta.y, 0};
  else if (alongY && !alongX) delta = {0, delta.y != 0 ? delta.y : delta.x};
  else if (!alongX && !alongY) return false;
  const Point from = contentOffset();
  const Point to = clampedOffset(from + delta);
  // The notches of one turn stay with the view they began on, also past its end, so the page
  // around it does not lurch on.
  if (to == from && !wheelStart_) return false;
  // The first step of a turn stops other movement and remembers the start, which also marks the
  // turn as running until endWheel.
  if (!wheelStart_) {
    stopScrolling();
    wheelStart_ = from;
    if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
  } else if (motion_ != Motion::None) {
    stopScrolling();
  }
  applyOffset(to);
  // Each step cancels the pending end and schedules it again, so endWheel runs only after the
  // wheel has rested for kWheelRest.
  if (wheelEnd_) RunLoop::main().cancel(wheelEnd_);
  Weak<View> weak = self();
  wheelEnd_ = RunLoop::main().after(kWheelRest, [weak] {
    if (auto v = std::static_pointer_cast<ScrollView>(weak.lock())) v->endWheel();
  });
  return true;
}

void ScrollView::endWheel() {
  wheelEnd_ = 0;
  if (!wheelStart_) return;
  const Point start = *wheelStart_;
  // Cleared before the drag is ended, so a wheel step arriving from inside a delegate call begins
  // a new turn.
  wheelStart_.reset();
  endDragging({0, 0}, start);
}

// Finds the rest point in stages: the natural stop from the velocity, then clamping or paging,
// then the delegate's change, then for a wheel the search for a further row. Each axis is planned
// by comparing the outcome with the proposal, and the delegate hears whether anything will move
// before the timer starts.
void ScrollView::endDragging(Point velocity, std::optional<Point> wheelStart) {
  dragging_ = false;
  auto d = delegate();
  const double now = RunLoop::main().now();
  const Point p = contentOffset();
  const Point lo = minimumContentOffset(), hi = maximumContentOffset();
  // Turns the factor per millisecond into a rate per second: 0.998 gives about 2, so a flick at
  // 1000 points per second runs about 500 points, while 0.99 gives about 10 and 100 points.
  const double k = -1000 * std::log(decelerationRate_);

  // Where the content would come to rest.
  Point natural = p;
  if (std::abs(velocity.x) >= kMinimumFlickSpeed) natural.x = p.x + velocity.x / k;
  if (std::abs(velocity.y) >= kMinimumFlickSpeed) natural.y = p.y + velocity.y / k;
  Point target = clampedOffset(natural);
  if (paging_) {
    auto page = [](double pos, double v, double size, double a, double b) {
      if (size <= 0) return std::clamp(pos, a, b);
      // Pages count from the current position, not the natural stop. At 400 with pages of 320, pos
      // / size is 1.25: a slow lift rounds to page 1 (320), a fast forward flick goes to page 2
      // (640), and a fast backward one to page 1.
      double n = std::round(pos / size);
      if (v > kPagingFlickSpeed) n = std::floor(pos / size) + 1;
      else if (v < -kPagingFlickSpeed) n = std::ceil(pos / size) - 1;
      return std::clamp(n * size, a, b);
    };
    target = {page(p.x, velocity.x, bounds().width(), lo.x, hi.x), page(p.y, velocity.y, bounds().height(), lo.y, hi.y)};
  }
  // Kept apart from target so that a change made by the delegate can be recognised in plan below.
  const Point proposed = target;
  if (d) d->scrollViewWillEndDraggingWithVelocityTargetContentOffset(*this, velocity, target);
  if (d && wheelStart && !paging_) {
    // A wheel's scroll that rows would snap back to where it began still moves on a row:
    // further proposals in its direction until the snap lands beyond the start.
    for (int axis = 0; axis < 2; ++axis) {
      auto get = [axis](const Point& q) -> double { return axis == 0 ? q.x : q.y; };
      auto set = [axis](Point& q, double v) { (axis == 0 ? q.x : q.y) = v; };
      const double moved = get(p) - get(*wheelStart);
      if (std::abs(moved) < kRestDistance) continue;
      const double dir = moved > 0 ? 1 : -1;
      const double edge = dir > 0 ? get(hi) : get(lo);
      // The probe distance doubles each time, up to 16 tries or the edge. With rows of 44, a start
      // at 0 and the content at 20, a snap to the nearest row gives 0; the first probe at 40 snaps
      // to 44, which becomes the target.
      double step = std::abs(moved);
      for (int i = 0; i < 16 && (get(target) - get(*wheelStart)) * dir < kRestDistance; ++i) {
        Point probe = p;
        set(probe, std::clamp(get(p) + dir * step, std::min(get(lo), get(hi)), std::max(get(lo), get(hi))));
        Point snapped = probe;
        d->scrollViewWillEndDraggingWithVelocityTargetContentOffset(*this, velocity, snapped);
        if ((get(snapped) - get(*wheelStart)) * dir >= kRestDistance) set(target, get(snapped));
        if (get(probe) == edge) break;
        step *= 2;
      }
    }
  }

  auto plan = [&](double pos, double v, double nat, double prop, double tgt, double a, double b) {
    bool outside = pos < a || pos > b;
    if (paging_ || tgt != prop) {
      // A chosen rest point: spring there (paging) or glide there exactly (a snapped target).
      if (std::abs(tgt - pos) < kRestDistance && std::abs(v) < kRestSpeed) return AxisMotion::rest(tgt);
      if (paging_ || outside) return AxisMotion::spring(pos, v, tgt, kSpringOmega, now);
      // A decay covers v / k, so a speed of (tgt - pos) * k lands on the target: 60 points at k =
      // 2 needs 120 points per second. The finger's own speed is not used here.
      return AxisMotion::decay(pos, (tgt - pos) * k, k, now);
    }
    if (outside) {
      // Content left outside by the rubber band springs to the nearer edge, whichever way it was
      // flicked.
      double edge = std::clamp(pos, a, b);
      return AxisMotion::spring(pos, v, edge, kSpringOmega, now);
    }
    // Below the minimum flick speed nat equals pos, so a slow lift rests where it is.
    if (std::abs(nat - pos) < kRestDistance) return AxisMotion::rest(pos);
    // This decay gets the content's edges because its path may run beyond them; positionAt then
    // turns the crossing into a bounce or a stop.
    AxisMotion m = AxisMotion::decay(pos, v, k, now);
    m.lo = a;
    m.hi = b;
    m.bounces = bounces_;
    return m;
  };
  AxisMotion mx = plan(p.x, velocity.x, natural.x, proposed.x, target.x, lo.x, hi.x);
  AxisMotion my = plan(p.y, velocity.y, natural.y, proposed.y, target.y, lo.y, hi.y);
  // One moving axis is enough to start the timer; the other then just holds its rest position.
  bool moves = !mx.done || !my.done;
  if (d) d->scrollViewDidEndDraggingWillDecelerate(*this, moves);
  if (!moves) return;
  axisX_ = std::make_shared<AxisMotion>(mx);
  axisY_ = std::make_shared<AxisMotion>(my);
  if (d) d->scrollViewWillBeginDecelerating(*this);
  startMotion(Motion::Decelerating);
}

void ScrollView::setZoomScale(double s, bool) {
  auto d = delegate();
  auto zv = d ? d->viewForZoomingInScrollView(*this) : nullptr;
  // The inner max keeps the range valid for std::clamp when the maximum is below the minimum; the
  // minimum then wins.
  s = std::clamp(s, minZoom_, std::max(minZoom_, maxZoom_));
  zoomScale_ = s;
  if (zv) {
    // The zooming view keeps its frame origin and scales about it.
    zv->setTransform(AffineTransform::scale(s, s));
    Rect f = zv->frame();
    zv->setCenter({f.width() / 2, f.height() / 2});
    // Taken from the frame after the transform is set, so the offset limits follow the zoom.
    contentSize_ = zv->frame().size;
    if (d) d->scrollViewDidZoom(*this);
  }
}

bool ScrollView::gestureRecognizerShouldBegin(GestureRecognizer& g) {
  if (&g != pinch_.get()) return View::gestureRecognizerShouldBegin(g);
  auto d = delegate();
  return d && d->viewForZoomingInScrollView(*this) && maxZoom_ > minZoom_;
}

void ScrollView::handlePinch(PinchGestureRecognizer& g) {
  auto d = delegate();
  auto zv = d ? d->viewForZoomingInScrollView(*this) : nullptr;
  if (!zv || maxZoom_ <= minZoom_) return;
  switch (g.state()) {
    case GestureRecognizerState::Began:
      stopScrolling();
      zooming_ = true;
      pinchStartScale_ = zoomScale_;
      if (d) d->scrollViewWillBeginZooming(*this, zv);
      [[fallthrough]];
    case GestureRecognizerState::Changed:
      // The gesture's scale is relative to its start: a pinch of 1.5 begun at zoom 2 asks for 3,
      // which setZoomScale then limits.
      setZoomScale(pinchStartScale_ * g.scale());
      // Zooming out shrinks the content and may leave the old offset past its new end.
      applyOffset(clampedOffset(contentOffset()));
      break;
    case GestureRecognizerState::Ended:
    case GestureRecognizerState::Cancelled:
      zooming_ = false;
      if (d) d->scrollViewDidEndZoomingWithViewAtScale(*this, zv, zoomScale_);
      break;
    default: break;
  }
}

void ScrollView::zoomToRect(const Rect& r, bool animated) {
  if (r.isEmpty()) return;
  double s = std::min(bounds().width() / r.width() * zoomScale_, bounds().height() / r.height() * zoomScale_);
  setZoomScale(s, animated);
  setContentOffset(clampedOffset({r.x() * s / zoomScale_, r.y() * s / zoomScale_}), animated);
}

void ScrollView::scrollRectToVisible(const Rect& r, bool animated) {
  Rect b = bounds();
  Point o = b.origin;
  // Moves each axis just far enough: with 100 to 400 visible, a rect from 380 to 450 scrolls to
  // 150. A rect that sticks out on both sides is aligned to its start, as that test comes first.
  if (r.minX() < b.minX()) o.x = r.minX();
  else if (r.maxX() > b.maxX()) o.x = r.maxX() - b.width();
  if (r.minY() < b.minY()) o.y = r.minY();
  else if (r.maxY() > b.maxY()) o.y = r.maxY() - b.height();
  setContentOffset(clampedOffset(o), animated);
}

void ScrollView::draw(GraphicsContext&, const Rect&) { markNoContent(); }
// The exact type is compared, so a plain scroll view reports nothing to draw while a subclass gets
// the answer of View.
bool ScrollView::hasContentToDraw() const { return typeid(*this) != typeid(ScrollView) && View::hasContentToDraw(); }

}  // namespace kit
