/*
 * Runs the state machine shared by gesture recognisers and decides which of them wins the current
 * touches. On touch down, deliver puts a recogniser in the arena; it hands touches to the subclass
 * hooks, which request states through setState. A request is refused, parked in pending_ until a
 * required recogniser is out of the way, or carried out by transition, which sends the actions. A
 * winner fails its rivals and cancels the touches in their views. settle retries parked requests,
 * and sweep resets recognisers whose touches are gone. The arena is shared by the whole process
 * and has no lock.
 */
#include "kit/ui/GestureRecognizer.h"

#include <algorithm>

#include "kit/ui/GestureArena.h"
#include "kit/ui/View.h"

namespace kit {

// ---- arena ----

namespace {
// Weak entries in joining order: taking part does not keep a recogniser alive, so readers skip
// expired ones.
std::vector<Weak<GestureRecognizer>>& arena() {
  static std::vector<Weak<GestureRecognizer>> a;
  return a;
}
std::function<void()>& settledHook() {
  static std::function<void()> h;
  return h;
}
// Actions run during settle can call setState, which calls settle again. The inner call only sets
// gSettleAgain, and the outer loop makes another pass.
bool gSettling = false;
bool gSettleAgain = false;

bool isRecognizedState(GestureRecognizerState s) {
  return s == GestureRecognizerState::Began || s == GestureRecognizerState::Changed ||
         s == GestureRecognizerState::Ended;
}
}  // namespace

void GestureArena::join(GestureRecognizer& g) {
  if (contains(g)) return;
  arena().push_back(g.weak_from_this());
}

void GestureArena::leave(GestureRecognizer& g) {
  auto& a = arena();
  a.erase(std::remove_if(a.begin(), a.end(),
                         [&](const Weak<GestureRecognizer>& w) {
                           // Expired entries are pruned along with `g`.
                           auto p = w.lock();
                           return !p || p.get() == &g;
                         }),
          a.end());
}

bool GestureArena::contains(const GestureRecognizer& g) {
  for (auto& w : arena())
    if (auto p = w.lock(); p && p.get() == &g) return true;
  return false;
}

// The strong references form a snapshot, so callers can loop over it while recognisers join, leave
// or are released.
std::vector<Ref<GestureRecognizer>> GestureArena::participants() {
  std::vector<Ref<GestureRecognizer>> out;
  for (auto& w : arena())
    if (auto p = w.lock()) out.push_back(p);
  return out;
}

void GestureArena::clear() { arena().clear(); }

void GestureArena::setSettledHook(std::function<void()> hook) { settledHook() = std::move(hook); }

// One delegate saying yes is enough; each is asked with its own recogniser first.
bool GestureArena::simultaneous(GestureRecognizer& a, GestureRecognizer& b) {
  if (auto d = a.delegate(); d && d->gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(a, b))
    return true;
  if (auto d = b.delegate(); d && d->gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(b, a))
    return true;
  return false;
}

namespace {
// The recognisers `g` must wait for: its own list and what the delegates ask for.
std::vector<Ref<GestureRecognizer>> requirementsOf(GestureRecognizer& g, const std::vector<Weak<GestureRecognizer>>& own) {
  std::vector<Ref<GestureRecognizer>> out;
  for (auto& w : own)
    if (auto p = w.lock()) out.push_back(p);
  // Delegates are asked afresh on every attempt, so a retry may meet other requirements than the
  // first try.
  for (auto& o : GestureArena::participants()) {
    if (o.get() == &g) continue;
    auto d = g.delegate();
    if (d && d->gestureRecognizerShouldRequireFailureOfGestureRecognizer(g, *o)) out.push_back(o);
  }
  return out;
}
}  // namespace

void GestureArena::settle() {
  if (gSettling) {
    gSettleAgain = true;
    return;
  }
  gSettling = true;
  do {
    gSettleAgain = false;
    for (auto& g : participants()) {
      if (g->isWaiting() && g->state() == GestureRecognizerState::Possible) {
        GestureRecognizerState target = g->pending_;
        // Must be cleared first, because setState returns early for a recogniser that is still
        // waiting.
        g->pending_ = GestureRecognizerState::Possible;
        g->setState(target);  // re-runs the checks; may wait again
        // A recogniser that was parked again asks for no new pass; otherwise two that wait for
        // each other would loop forever.
        if (g->state() != GestureRecognizerState::Possible || !g->isWaiting()) gSettleAgain = true;
      }
    }
  } while (gSettleAgain);
  gSettling = false;
  // Runs with gSettling already false, so a state change made by the hook gets a full settle of
  // its own.
  if (settledHook()) settledHook()();
}

void GestureArena::sweep() {
  for (auto& g : participants()) {
    // Without touches, a parked request or a running timer still keeps a Possible recogniser in
    // the arena.
    if (!g->trackedTouches().empty()) continue;
    if (g->isTerminal()) {
      g->forceReset();
    } else if (g->state() == GestureRecognizerState::Possible && !g->isWaiting() && g->timer() == 0) {
      // Nothing left to decide: a recogniser whose touches are gone without recognising failed.
      g->setState(GestureRecognizerState::Failed);
      // Comes after the failure, so that waiting recognisers are settled while this one counts as
      // Failed; the reset makes it Possible again.
      g->forceReset();
    }
  }
}

// ---- recogniser ----

GestureRecognizer::GestureRecognizer() = default;
GestureRecognizer::GestureRecognizer(Action action) { addAction(std::move(action)); }
GestureRecognizer::~GestureRecognizer() { cancelTimer(); }

void GestureRecognizer::addTarget(const void* target, Action action) {
  if (action) actions_.emplace_back(target, std::move(action));
}

void GestureRecognizer::removeTarget(const void* target) {
  if (!target) {
    actions_.clear();
    return;
  }
  actions_.erase(std::remove_if(actions_.begin(), actions_.end(), [&](const auto& a) { return a.first == target; }),
                 actions_.end());
}

void GestureRecognizer::setEnabled(bool e) {
  if (e == enabled_) return;
  enabled_ = e;
  if (!e) {
    // An active gesture sends a last Cancelled action. One that has not begun fails without an
    // action, which lets recognisers waiting for it go on.
    if (isActive()) setState(GestureRecognizerState::Cancelled);
    else if (state_ == GestureRecognizerState::Possible && GestureArena::contains(*this))
      setState(GestureRecognizerState::Failed);
    forceReset();
  }
}

void GestureRecognizer::requireGestureRecognizerToFail(const Ref<GestureRecognizer>& other) {
  if (other && other.get() != this) requiredToFail_.push_back(other);
}

bool GestureRecognizer::dependsOn(const GestureRecognizer& other) const {
  for (auto& w : requiredToFail_)
    if (auto p = w.lock(); p && p.get() == &other) return true;
  return false;
}

bool GestureRecognizer::isTerminal() const {
  return state_ == GestureRecognizerState::Ended || state_ == GestureRecognizerState::Cancelled ||
         state_ == GestureRecognizerState::Failed;
}

bool GestureRecognizer::isActive() const {
  return state_ == GestureRecognizerState::Began || state_ == GestureRecognizerState::Changed;
}

Point GestureRecognizer::locationInView(const View* view) const {
  Point c = lastCentroidWindow_;
  if (!touches_.empty()) {
    c = {};
    for (auto& t : touches_) c = c + t->windowLocation();
    // Touches at (10, 20) and (30, 40) give (20, 30). With none left, the centroid saved by
    // deliver is used.
    c = c * (1.0 / double(touches_.size()));
  }
  return view ? view->convertPointFromView(c, nullptr) : c;
}

Point GestureRecognizer::locationOfTouchInView(size_t index, const View* view) const {
  // An index out of range falls back to the centroid.
  if (index >= touches_.size()) return locationInView(view);
  return touches_[index]->locationInView(view);
}

size_t GestureRecognizer::numberOfTouches() const { return touches_.size(); }

void GestureRecognizer::touchesBegan(const TouchSet&, const Event*) {}
void GestureRecognizer::touchesMoved(const TouchSet&, const Event*) {}
void GestureRecognizer::touchesEnded(const TouchSet&, const Event*) {}
void GestureRecognizer::touchesCancelled(const TouchSet&, const Event*) {
  if (isActive()) setState(GestureRecognizerState::Cancelled);
  else if (state_ == GestureRecognizerState::Possible) setState(GestureRecognizerState::Failed);
}

bool GestureRecognizer::wantsTouch(const Touch& t) {
  if (!enabled_) return false;
  if (auto d = delegate(); d && !d->gestureRecognizerShouldReceiveTouch(*this, t)) return false;
  return true;
}

void GestureRecognizer::deliver(TouchPhase phase, const TouchSet& all, const Event* event) {
  // Hooks can run actions that release the last reference. shared_from_this also requires that a
  // Ref owns the recogniser.
  Ref<GestureRecognizer> keep = shared_from_this();
  TouchSet touches;
  if (phase == TouchPhase::Began) {
    GestureArena::join(*this);
    for (auto& t : all) {
      if (std::find(touches_.begin(), touches_.end(), t) == touches_.end()) touches_.push_back(t);
    }
    touches = all;
  } else {
    // Only touches that began with this recogniser: one attached (or enabled again) while a
    // finger is down would otherwise end that finger's sequence failed, and then ignore the
    // next one.
    for (auto& t : all)
      if (std::find(touches_.begin(), touches_.end(), t) != touches_.end()) touches.push_back(t);
    if (touches.empty()) return;
  }
  // A finished recogniser gets no more hooks, but its lifted touches are still removed below, so
  // that it can be reset once none remain.
  bool terminal = isTerminal();
  if (!terminal) {
    switch (phase) {
      case TouchPhase::Began: touchesBegan(touches, event); break;
      case TouchPhase::Moved:
      case TouchPhase::Stationary: touchesMoved(touches, event); break;
      case TouchPhase::Ended: touchesEnded(touches, event); break;
      case TouchPhase::Cancelled: touchesCancelled(touches, event); break;
    }
  }
  if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
    // Taken before the lifted touches are removed, so they still count. The list can be empty here
    // if a hook reset the recogniser.
    if (!touches_.empty()) {
      Point c;
      for (auto& t : touches_) c = c + t->windowLocation();
      lastCentroidWindow_ = c * (1.0 / double(touches_.size()));
    }
    for (auto& t : touches) touches_.erase(std::remove(touches_.begin(), touches_.end(), t), touches_.end());
  }
}

void GestureRecognizer::setState(GestureRecognizerState s) {
  using S = GestureRecognizerState;
  Ref<GestureRecognizer> keep = shared_from_this();
  switch (s) {
    case S::Possible:
      forceReset();
      return;
    case S::Failed:
      // Only a gesture that has not begun can fail; an active one has to end or be cancelled.
      if (state_ != S::Possible) return;
      pending_ = S::Possible;
      pendingEnded_ = false;
      transition(S::Failed);
      break;
    case S::Cancelled:
      // Before Began, a cancel turns into a failure, so targets get no Cancelled for a gesture
      // they never saw.
      if (isActive()) {
        transition(S::Cancelled);
      } else if (state_ == S::Possible) {
        pending_ = S::Possible;
        transition(S::Failed);
      } else {
        return;
      }
      break;
    case S::Changed:
      if (isActive()) transition(S::Changed);
      else if (isWaiting()) return;
      else return;
      break;
    case S::Began:
    case S::Ended: {
      if (isActive()) {
        // A second Began on an active gesture counts as Changed.
        transition(s == S::Began ? S::Changed : S::Ended);
        break;
      }
      if (state_ != S::Possible) return;
      if (isWaiting()) {
        // The parked request stays as it is; the flag records that the gesture ended in the
        // meantime.
        if (s == S::Ended) pendingEnded_ = true;
        return;
      }
      auto fail = [&] {
        pendingEnded_ = false;
        transition(S::Failed);
      };
      // Whether it may begin at all.
      if (!enabled_) return fail();
      if (auto d = delegate(); d && !d->gestureRecognizerShouldBegin(*this)) return fail();
      auto v = view();
      if (v && !v->gestureRecognizerShouldBegin(*this)) return fail();
      // The views that were hit have a say too: a Control below this recogniser's view can refuse
      // a single tap here.
      for (auto& t : touches_) {
        auto hit = t->view();
        if (hit && hit != v && !hit->gestureRecognizerShouldBegin(*this)) return fail();
      }
      // Recognisers it must outlast.
      for (auto& r : requirementsOf(*this, requiredToFail_)) {
        // A required recogniser that has recognised ends the attempt, and one still Possible parks
        // it. One that failed, or is not in the arena, is no obstacle.
        if (isRecognizedState(r->state()) && GestureArena::contains(*r)) return fail();
        if (r->state() == S::Possible && GestureArena::contains(*r)) {
          pending_ = s;
          // A parked Began keeps the flag, so an end noted earlier survives repeated waits.
          if (s == S::Ended) pendingEnded_ = false;
          return;
        }
      }
      // Another recogniser already owns these touches.
      for (auto& o : GestureArena::participants()) {
        if (o.get() == this || !o->isActive()) continue;
        // To block this one, the active recogniser must be able to prevent it and this one must
        // accept being prevented.
        if (!GestureArena::simultaneous(*this, *o) && o->canPreventGestureRecognizer(*this) &&
            canBePreventedByGestureRecognizer(*o))
          return fail();
      }
      // If Began was parked and Ended arrived during the wait, the release sends both actions in
      // turn: Began here, then Ended below.
      bool thenEnd = pendingEnded_ && s == S::Began;
      pendingEnded_ = false;
      transition(s);
      // The others that cannot run alongside fail.
      for (auto& o : GestureArena::participants()) {
        if (o.get() == this || o->state() != S::Possible) continue;
        if (GestureArena::simultaneous(*this, *o)) continue;
        if (!canPreventGestureRecognizer(*o) || !o->canBePreventedByGestureRecognizer(*this)) continue;
        // Dropping the parked request keeps settle from reviving a loser. transition is used
        // instead of setState, so settling waits until all rivals are dealt with.
        o->pending_ = S::Possible;
        o->pendingEnded_ = false;
        o->transition(S::Failed);
      }
      // The touches now belong to the gesture.
      if (cancelsTouchesInView_) {
        for (auto& t : touches_) {
          // The flag belongs to the touch, so a second recogniser does not cancel it in the view
          // again.
          if (t->cancelledForView) continue;
          t->cancelledForView = true;
          // A view gets a cancel only for a touch whose start it received and whose end it did
          // not.
          if (t->beganDeliveredToView && !t->endedDeliveredToView) {
            if (auto hv = t->view()) hv->touchesCancelled({t}, nullptr);
          }
        }
      }
      if (thenEnd) transition(S::Ended);
      break;
    }
  }
  GestureArena::settle();
}

// Failure is silent: it stops the timer and sends no action.
void GestureRecognizer::transition(GestureRecognizerState s) {
  state_ = s;
  if (s == GestureRecognizerState::Failed) {
    cancelTimer();
    return;
  }
  if (s != GestureRecognizerState::Possible) sendActions();
}

void GestureRecognizer::sendActions() {
  auto copy = actions_;
  for (auto& a : copy) a.second(*this);
}

void GestureRecognizer::detachFromView() {
  if (isActive()) {
    // Set without transition, so detaching sends no Cancelled action.
    state_ = GestureRecognizerState::Cancelled;
  }
  forceReset();
  view_.reset();
}

// Sends no action and does not settle. lastCentroidWindow_ is kept, and reset runs last, so a
// subclass finds the base state already cleared.
void GestureRecognizer::forceReset() {
  cancelTimer();
  state_ = GestureRecognizerState::Possible;
  pending_ = GestureRecognizerState::Possible;
  pendingEnded_ = false;
  touches_.clear();
  GestureArena::leave(*this);
  reset();
}

void GestureRecognizer::resetIfFinished() {
  if (touches_.empty() && isTerminal()) forceReset();
}

void GestureRecognizer::cancelTimer() {
  if (timer_) RunLoop::main().cancel(timer_);
  timer_ = 0;
}

void GestureRecognizer::startTimer(double seconds, std::function<void(GestureRecognizer&)> fn) {
  cancelTimer();
  // The weak reference keeps a pending timer from extending the recogniser's life.
  Weak<GestureRecognizer> weak = weak_from_this();
  timer_ = RunLoop::main().after(seconds, [weak, fn = std::move(fn)] {
    auto g = weak.lock();
    if (!g) return;
    // Cleared before the callback, which may start a new timer; sweep then sees whether one is
    // running.
    g->timer_ = 0;
    fn(*g);
    // The timer may fire with no touch down, so the clean-up cannot be left to the next touch
    // event.
    GestureArena::sweep();
    GestureArena::settle();
  });
}

}  // namespace kit
