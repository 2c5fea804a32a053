/*
 * Turns raw finger, wheel, key and text input into calls on gesture recognisers, views and
 * responders. A touch entry point updates the finger's Touch in touches_ and passes it to deliver,
 * which serves recognisers first, lets the arena settle, and then serves the hit view. Touches a
 * recogniser holds back wait in one list shared by all windows until processHeld releases them.
 * Work queued with finishBeforeNextInput is shared in the same way and runs ahead of input, except
 * where the touched view or the key responder answers before it.
 */
#include "kit/ui/Window.h"

#include <algorithm>
#include <cmath>

#include "kit/foundation/UndoManager.h"
#include "kit/ui/Application.h"
#include "kit/ui/GestureArena.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "kit/ui/ViewController.h"

namespace kit {

namespace {
// Touches whose view delivery waits for recognisers (delaysTouchesBegan / Ended).
struct Held {
  // The entry owns its touch, so a lifted finger can still be delivered after deliver has dropped
  // it from touches_.
  Ref<Touch> touch;
  bool began = false;  // touchesBegan not yet delivered
  bool ended = false;  // touchesEnded not yet delivered
};
std::vector<Held>& held() {
  static std::vector<Held> h;
  return h;
}

// Only a recogniser that is still Possible and still in the arena can hold a touch back; once it
// recognises, fails or leaves, it no longer counts.
bool blocks(const Touch& t, bool forBegan) {
  for (auto& g : t.gestureRecognizers()) {
    if (g->state() != GestureRecognizerState::Possible || !GestureArena::contains(*g)) continue;
    if (forBegan ? g->delaysTouchesBegan() : g->delaysTouchesEnded()) return true;
  }
  return false;
}

void sendToView(const Ref<Touch>& t, TouchPhase phase, const Event* e) {
  auto v = t->view();
  if (!v) return;
  TouchSet one{t};
  switch (phase) {
    case TouchPhase::Began:
      // The flags are set before the view is called, so input handled inside the callback already
      // sees this phase as delivered.
      t->beganDeliveredToView = true;
      v->touchesBegan(one, e);
      break;
    case TouchPhase::Moved:
    case TouchPhase::Stationary: v->touchesMoved(one, e); break;
    case TouchPhase::Ended:
      t->endedDeliveredToView = true;
      v->touchesEnded(one, e);
      break;
    case TouchPhase::Cancelled:
      // A cancel also counts as the end, so this touch stops occupying a view that takes a single
      // finger.
      t->endedDeliveredToView = true;
      v->touchesCancelled(one, e);
      break;
  }
}

// Delivers one step at a time and rescans from the start, because view code called from here may
// change the list. An entry with both flags set takes two passes: the first sends Began, and a
// later one sends Ended once no recogniser delays it. That keeps Began ahead of Ended.
void processHeld() {
  auto& h = held();
  bool progress = true;
  while (progress) {
    progress = false;
    for (size_t i = 0; i < h.size(); ++i) {
      // A copy, so the touch outlives the erase of its entry below.
      Held item = h[i];
      auto& t = item.touch;
      if (t->cancelledForView) {
        h.erase(h.begin() + long(i));
        progress = true;
        break;
      }
      if (item.began && !blocks(*t, true)) {
        // Cleared before sending, so a nested call cannot deliver Began twice.
        h[i].began = false;
        sendToView(t, TouchPhase::Began, nullptr);
        progress = true;
        break;
      }
      if (!item.began && item.ended && !blocks(*t, false)) {
        h.erase(h.begin() + long(i));
        Event e;
        e.timestamp = t->timestamp();
        sendToView(t, TouchPhase::Ended, &e);
        progress = true;
        break;
      }
      // Began has gone out and the finger is still down, so nothing waits any more; a later lift
      // makes its own entry if it must wait.
      if (!item.began && !item.ended) {
        h.erase(h.begin() + long(i));
        progress = true;
        break;
      }
    }
  }
}

bool hookInstalled = false;
}  // namespace

Window::Window() : Window(Rect()) {}
Window::Window(const Rect& frame) : View(frame) {
  // The held list serves every window, so one hook for the process is enough.
  if (!hookInstalled) {
    hookInstalled = true;
    GestureArena::setSettledHook(processHeld);
  }
  safeArea_ = {};
}

Ref<Window> Window::createForScreen() {
  auto w = std::make_shared<Window>(Screen::main().bounds());
  w->setWindowSafeAreaInsets(Screen::main().safeAreaInsets());
  w->setBackgroundColor(Color::black());
  return w;
}

void Window::setRootViewController(const Ref<ViewController>& vc) {
  if (vc == root_) return;
  if (root_) {
    if (auto v = root_->viewIfLoaded()) v->removeFromSuperview();
  }
  root_ = vc;
  if (!vc) return;
  auto v = vc->view();
  v->setFrame(bounds());
  v->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  // Appearance calls go out now only if the window is key and not hidden; otherwise
  // makeKeyAndVisible sends them. The view is inserted between the begin and end calls.
  bool visible = !isHidden() && Application::shared().keyWindow().get() == this;
  if (visible) vc->beginAppearance(true, false);
  addSubview(v);
  if (visible) vc->endAppearance();
}

void Window::makeKeyAndVisible() {
  setHidden(false);
  // Read before makeKeyWindow changes the answer. The isVisible check below keeps a controller
  // that has already appeared from appearing twice.
  bool wasKey = isKeyWindow();
  makeKeyWindow();
  if (!wasKey && root_ && !root_->isVisible()) {
    root_->beginAppearance(true, false);
    root_->endAppearance();
  }
}

void Window::makeKeyWindow() { Application::shared().setKeyWindow(selfWindow()); }
bool Window::isKeyWindow() const { return Application::shared().keyWindow().get() == this; }

Ref<ViewController> Window::topPresentedViewController() const {
  auto vc = root_;
  while (vc && vc->presentedViewController()) vc = vc->presentedViewController();
  return vc;
}

void Window::layoutTree() { layoutIfNeeded(); }

// ---- touches ----

namespace {
std::vector<std::function<void()>>& workBeforeInput() {
  static std::vector<std::function<void()>> work;
  return work;
}
}  // namespace

void Window::finishBeforeNextInput(std::function<void()> fn) {
  if (fn) workBeforeInput().push_back(std::move(fn));
}

void Window::finishPendingWorkBeforeInput() {
  while (!workBeforeInput().empty()) {
    // The list is taken out before running, so a function may queue more work without disturbing
    // this loop; the outer loop then runs that too. A function that always queues itself again
    // would never let this return.
    auto work = std::move(workBeforeInput());
    workBeforeInput().clear();
    for (auto& fn : work) fn();
  }
}

// One finger outside the set is enough to run the work, so a pinch with one exempt finger and one
// ordinary finger waits for it. An empty list runs nothing.
void Window::finishPendingWorkBeforeTouches(const std::vector<int>& ids) {
  const bool allBefore =
      std::all_of(ids.begin(), ids.end(), [&](int id) { return touchesBeforePendingWork_.count(id) > 0; });
  if (!allBefore) finishPendingWorkBeforeInput();
}

namespace {
// A view answers for everything inside it. A null view, when the point hits nothing, gives false,
// so the work runs.
bool withinViewAnsweringBeforePendingWork(const View* v) {
  for (; v; v = v->superview().get())
    if (v->answersBeforePendingWork()) return true;
  return false;
}
}  // namespace

void Window::touchDown(int id, Point p, double timestamp) {
  // A finger number that is still down is lifted first, so each id has at most one live touch.
  if (touches_.count(id)) touchUp(id, p, timestamp);
  if (!workBeforeInput().empty()) {
    Event probe;
    probe.timestamp = timestamp;
    // This hit test only decides whether the work may wait. The view is looked up again below,
    // because the work may have changed the tree.
    if (withinViewAnsweringBeforePendingWork(hitTest(convertPointFromView(p, nullptr), &probe).get()))
      touchesBeforePendingWork_.insert(id);
    else
      finishPendingWorkBeforeInput();
  }
  auto t = std::make_shared<Touch>();
  t->id = id;
  t->setInitialLocation(p);
  t->setTimestamp(timestamp);
  t->setPhase(TouchPhase::Began);
  t->setWindow(selfWindow());
  // Tap count: a touch-down close in time and place to the last lift-off continues it.
  int count = 1;
  // One slot, under key 0, serves all fingers. After a lift at (100, 100) with count 1, a timely
  // touch at (110, 100) is 10 points away and gets count 2; one at (130, 140) is 50 away, beyond
  // 45, and starts again at 1.
  if (auto it = lastTapAt_.find(0); it != lastTapAt_.end()) {
    Point q = it->second.first;
    if (timestamp - it->second.second <= TapGestureRecognizer::kMaxTapInterval &&
        std::hypot(p.x - q.x, p.y - q.y) <= 45)
      count = lastTapCount_[0] + 1;
  }
  t->setTapCount(count);
  // The touch is not stored, so later moves and the lift of this finger find no entry and are
  // dropped.
  if (Application::shared().isIgnoringInteractionEvents()) return;
  Event probe;
  probe.timestamp = timestamp;
  Ref<View> hit = hitTest(convertPointFromView(p, nullptr), &probe);
  t->setView(hit);
  // Collects from the hit view outwards, so inner recognisers come first in the order deliver
  // uses. The set is fixed here for the touch's later phases as far as this class is concerned.
  for (View* v = hit.get(); v; v = v->superview().get()) {
    for (auto& g : v->gestureRecognizers())
      if (g->wantsTouch(*t)) t->mutableRecognizers().push_back(g);
  }
  touches_[id] = t;
  deliver({t}, TouchPhase::Began, timestamp);
}

void Window::touchMove(int id, Point p, double timestamp) { touchesMoveTogether({{id, p}}, timestamp); }

void Window::touchesMoveTogether(const std::vector<std::pair<int, Point>>& moves, double timestamp) {
  std::vector<int> ids;
  for (const auto& move : moves) ids.push_back(move.first);
  finishPendingWorkBeforeTouches(ids);
  TouchSet changed;
  // Every finger is updated before the single delivery, so a recogniser never compares one
  // finger's new place with another's old one. Unknown ids are skipped.
  for (auto& [id, p] : moves) {
    auto it = touches_.find(id);
    if (it == touches_.end()) continue;
    it->second->moveTo(p);
    it->second->setTimestamp(timestamp);
    it->second->setPhase(TouchPhase::Moved);
    changed.push_back(it->second);
  }
  if (!changed.empty()) deliver(changed, TouchPhase::Moved, timestamp);
}

void Window::touchUp(int id, Point p, double timestamp) {
  // Must come before the erase, since the check reads the same set.
  finishPendingWorkBeforeTouches({id});
  touchesBeforePendingWork_.erase(id);
  auto it = touches_.find(id);
  if (it == touches_.end()) return;
  auto t = it->second;
  t->moveTo(p);
  t->setTimestamp(timestamp);
  t->setPhase(TouchPhase::Ended);
  lastTapAt_[0] = {p, timestamp};
  lastTapCount_[0] = t->tapCount();
  deliver({t}, TouchPhase::Ended, timestamp);
}

// Unlike touchUp, this leaves the last tap's place, time and count alone, so a cancelled touch
// does not feed the next tap count.
void Window::touchCancel(int id, double timestamp) {
  finishPendingWorkBeforeTouches({id});
  touchesBeforePendingWork_.erase(id);
  auto it = touches_.find(id);
  if (it == touches_.end()) return;
  auto t = it->second;
  t->setTimestamp(timestamp);
  t->setPhase(TouchPhase::Cancelled);
  deliver({t}, TouchPhase::Cancelled, timestamp);
}

void Window::deliver(const TouchSet& changed, TouchPhase phase, double timestamp) {
  // Handlers may drop the last outside reference to the window; this one keeps it alive until the
  // end.
  Ref<Window> keep = selfWindow();
  Event event;
  event.timestamp = timestamp;
  // A finger being lifted is still included, as it leaves touches_ only in step 3.
  for (auto& [id, t] : touches_) event.allTouches.push_back(t);

  // 1. Recognisers, each with the touches it tracks.
  std::vector<Ref<GestureRecognizer>> order;
  // Each recogniser is listed once, so one that tracks two moved fingers gets a single call with
  // both. The strong references keep it alive while others run.
  for (auto& t : changed)
    for (auto& g : t->gestureRecognizers())
      if (std::find(order.begin(), order.end(), g) == order.end()) order.push_back(g);
  for (auto& g : order) {
    // An earlier recogniser's action may have detached this one from its view.
    if (!g->view()) continue;
    TouchSet mine;
    for (auto& t : changed) {
      const auto& rs = t->gestureRecognizers();
      if (std::find(rs.begin(), rs.end(), g) != rs.end()) mine.push_back(t);
    }
    g->deliver(phase, mine, &event);
  }
  // Step 2 reads cancelledForView and the recognisers' states, so the contest has to be settled
  // first.
  GestureArena::settle();

  // 2. The hit views, unless a recogniser took the touch or holds it back.
  for (auto& t : changed) {
    if (t->cancelledForView) continue;
    auto v = t->view();
    if (!v) continue;
    // A view without multiple touch sees only its first finger.
    if (!v->isMultipleTouchEnabled()) {
      bool other = false;
      for (auto& [id, o] : touches_)
        if (o != t && o->view() == v && o->beganDeliveredToView && !o->endedDeliveredToView) other = true;
      if (other && !t->beganDeliveredToView) {
        // The mark stays for the touch's whole life: a second finger does not start acting on the
        // view when the first one lifts.
        if (phase == TouchPhase::Began) t->cancelledForView = true;  // never delivered
        continue;
      }
    }
    auto& h = held();
    auto hi = std::find_if(h.begin(), h.end(), [&](const Held& x) { return x.touch == t; });
    switch (phase) {
      case TouchPhase::Began:
        if (blocks(*t, true)) h.push_back({t, true, false});
        else sendToView(t, TouchPhase::Began, &event);
        break;
      case TouchPhase::Moved:
      case TouchPhase::Stationary:
        // Moves made while Began is held back are not queued; the touch itself keeps its latest
        // position.
        if (t->beganDeliveredToView) sendToView(t, phase, &event);
        break;
      case TouchPhase::Ended:
        if (hi != h.end()) {
          // Began is still waiting, so the lift is only noted and processHeld sends the two in
          // order.
          hi->ended = true;
        } else if (blocks(*t, false)) {
          h.push_back({t, false, true});
        } else if (t->beganDeliveredToView) {
          sendToView(t, TouchPhase::Ended, &event);
        }
        break;
      case TouchPhase::Cancelled:
        if (hi != h.end()) h.erase(hi);
        // A view that never received Began is not told of the cancel.
        if (t->beganDeliveredToView) sendToView(t, TouchPhase::Cancelled, &event);
        break;
    }
  }

  // 3. Lifted fingers leave; finished recognisers reset.
  if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
    // Removed only after the views were served, because the single-finger check above looks
    // through touches_.
    for (auto& t : changed) touches_.erase(t->id);
    GestureArena::sweep();
  }
  // Recogniser states and the arena may have changed since the touches were parked, so they are
  // checked again.
  processHeld();
}

// ---- the mouse wheel ----

bool Window::scrollWheel(Point p, Point delta) {
  finishPendingWorkBeforeInput();
  if (Application::shared().isIgnoringInteractionEvents() || (delta.x == 0 && delta.y == 0)) return false;
  // While fingers are down the gestures own the screen.
  if (!touches_.empty()) return false;
  // Starts at the innermost view and stops at the first that scrolls, so an inner scroller that
  // cannot move passes the turn outwards.
  for (auto v = hitTest(p, nullptr); v; v = v->superview())
    if (v->scrollByWheel(delta)) return true;
  return false;
}

// ---- keys and text ----

void Window::sendText(const std::string& utf8) {
  // Runs before the responder is looked up, as the work may change it.
  finishPendingWorkBeforeInput();
  auto r = Responder::currentFirstResponder();
  if (r) r->insertText(utf8);
}

Ref<Responder> Window::keyResponder() const {
  if (auto r = Responder::currentFirstResponder()) return r;
  Ref<ViewController> vc = topPresentedViewController();
  // Only a navigation controller that is itself topmost is looked into; if it has no visible
  // controller, it takes the keys itself.
  if (auto nav = std::dynamic_pointer_cast<NavigationController>(vc))
    if (auto visible = nav->visibleViewController()) vc = visible;
  return vc;
}

namespace {
// Front-most first, shown views only: the first that backs out takes the Escape.
bool cancelFrontMost(View& v) {
  // A copy, since cancelOperation may change the tree. Later subviews are asked before earlier
  // ones, and a view only after its subviews.
  const auto subviews = v.subviews();
  for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
    if (*it && !(*it)->isHidden() && cancelFrontMost(**it)) return true;
  return v.cancelOperation();
}
}  // namespace

void Window::sendKey(const KeyEvent& key) {
  if (!workBeforeInput().empty()) {
    auto r = keyResponder();
    if (!r || !r->answersKeyBeforePendingWork(key)) finishPendingWorkBeforeInput();
  }
  if (key.key == KeyCode::Escape && key.down) {
    const auto subviews = this->subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
      if (*it && !(*it)->isHidden() && cancelFrontMost(**it)) return;
  }
  // Looked up afresh, because pending work may have moved the first responder. An Escape that no
  // view took also arrives here.
  auto r = keyResponder();
  if (!r) return;
  // Text views take Backspace in keyPressed; other text input only through deleteBackward.
  if (r->keyPressed(key) || !key.down) return;
  // The controller that stands in when there is no first responder gets no deleteBackward.
  if (key.key == KeyCode::Backspace && r == Responder::currentFirstResponder()) {
    r->deleteBackward();
    return;
  }
  if (key.key == KeyCode::Undo || key.key == KeyCode::Redo) {
    auto manager = r->undoManager();
    if (!manager) return;
    if (key.key == KeyCode::Undo && manager->canUndo()) manager->undo();
    if (key.key == KeyCode::Redo && manager->canRedo()) manager->redo();
  }
}

}  // namespace kit
