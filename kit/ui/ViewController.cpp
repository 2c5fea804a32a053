/*
 * Runs a controller's life: it loads its view on first use, steps it and its children through
 * appearance, and presents, dismisses and follows segues. Each transition is a pair:
 * beginAppearance fires the "will" callbacks, and a closure handed to the main run loop later
 * calls endAppearance for the "did" ones. The state that both read, appearanceState_, goes 0
 * (gone), 1 (appearing), 2 (shown), 3 (disappearing). Parents hold children and presenters hold
 * what they present through children_ and presented_, while parent_ and presenting_ are weak links
 * back.
 */
#include "kit/ui/ViewController.h"

#include <algorithm>

#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/NavigationItem.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Storyboard.h"
#include "kit/ui/Window.h"

namespace kit {

ViewController::ViewController() = default;
ViewController::~ViewController() = default;

// Loads on first use. While loadView runs, loading_ makes a nested call return null instead of
// recursing; it is cleared before viewDidLoad, which can call view() freely because view_ is set
// by then.
Ref<View> ViewController::view() {
  if (!view_ && !loading_) {
    loading_ = true;
    loadView();
    if (!view_) setView(View::create(Screen::main().bounds()));
    loading_ = false;
    viewDidLoad();
  }
  return view_;
}

// The old view is unlinked first, so it no longer names this controller in its responder chain.
// The view's link back is weak, so the two don't keep each other alive.
void ViewController::setView(Ref<View> v) {
  if (view_) view_->setViewController(nullptr);
  view_ = std::move(v);
  if (view_) view_->setViewController(self());
}

void ViewController::loadView() {
  auto v = View::create(Screen::main().bounds());
  v->setBackgroundColor(Color::whiteColor());
  setView(v);
}

void ViewController::setTitle(const std::string& t) {
  title_ = t;
  if (auto nav = navigationController(); nav && nav->topViewController().get() == this) nav->updateNavigationBar();
}

Ref<NavigationItem> ViewController::navigationItem() {
  if (!navigationItem_) {
    navigationItem_ = std::make_shared<NavigationItem>();
    // The controller keeps the item and the item keeps this handler, so a strong capture would
    // form a cycle and neither would be freed.
    Weak<ViewController> weak = self();
    navigationItem_->setChangeHandler([weak] {
      auto vc = weak.lock();
      if (!vc) return;
      if (auto nav = vc->navigationController(); nav && nav->topViewController() == vc) nav->updateNavigationBar();
    });
  }
  return navigationItem_;
}

// Reads view_ directly, so asking for the window doesn't load the view.
Ref<Window> ViewController::window() const { return view_ ? view_->window() : nullptr; }

// ---- appearance ----

void ViewController::beginAppearance(bool appearing, bool animated) {
  if (appearing) {
    // Repeated calls in the same direction do nothing, but a transition under way can turn round:
    // state 3 may go back to 1, and 1 to 3.
    if (appearanceState_ == 1 || appearanceState_ == 2) return;
    appearanceState_ = 1;
    appeared_ = true;
    view();
    viewWillAppear(animated);
  } else {
    if (appearanceState_ == 0 || appearanceState_ == 3) return;
    appearanceState_ = 3;
    appeared_ = false;
    viewWillDisappear(animated);
  }
  // Loops over a copy because the callbacks may add or remove children. Children whose view isn't
  // loaded or has no superview are left out.
  for (auto& c : std::vector<Ref<ViewController>>(children_)) {
    auto cv = c->viewIfLoaded();
    if (cv && cv->superview()) c->beginAppearance(appearing, animated);
  }
}

// Completes whichever transition is under way. In state 0 or 2 it returns without going on to the
// children, so an extra call is harmless.
void ViewController::endAppearance() {
  if (appearanceState_ == 1) {
    appearanceState_ = 2;
    viewDidAppear(false);
  } else if (appearanceState_ == 3) {
    appearanceState_ = 0;
    viewDidDisappear(false);
  } else {
    return;
  }
  for (auto& c : std::vector<Ref<ViewController>>(children_)) c->endAppearance();
}

void ViewController::runLayoutCallbacks(const std::function<void()>& layout) {
  viewWillLayoutSubviews();
  if (layout) layout();
  viewDidLayoutSubviews();
}

// ---- containment ----

void ViewController::addChildViewController(const Ref<ViewController>& child) {
  if (!child || child.get() == this) return;
  if (child->parentViewController().get() == this) return;
  // Leaving the old parent first keeps the child in one children_ list at a time. Adding it again
  // to the same parent returned above, so its position is kept.
  child->removeFromParentViewController();
  child->willMoveToParentViewController(self());
  children_.push_back(child);
  child->parent_ = self();
}

void ViewController::removeFromParentViewController() {
  auto p = parent_.lock();
  if (!p) return;
  // The erase below may drop the last other reference to this controller; keep holds it alive
  // until the callback has returned.
  Ref<ViewController> keep = self();
  auto& v = p->children_;
  v.erase(std::remove(v.begin(), v.end(), keep), v.end());
  parent_.reset();
  didMoveToParentViewController(nullptr);
}

Ref<NavigationController> ViewController::navigationController() const {
  // Starts at the parent, so a navigation controller doesn't find itself; the nearest enclosing
  // one wins.
  for (auto p = parent_.lock(); p; p = p->parent_.lock()) {
    if (auto nav = std::dynamic_pointer_cast<NavigationController>(p)) return nav;
  }
  return nullptr;
}

// A view passes events to its controller, and this passes them on to that view's superview, so the
// controller sits between the two. A view without a superview falls back to the parent, then the
// presenter.
Ref<Responder> ViewController::nextResponder() const {
  if (view_) {
    if (auto s = view_->superview()) return s;
  }
  if (auto p = parent_.lock()) return p;
  return presenting_.lock();
}

// ---- presentation ----

Ref<ViewController> ViewController::presentingViewController() const {
  if (auto p = presenting_.lock()) return p;
  if (auto parent = parent_.lock()) return parent->presentingViewController();
  return nullptr;
}

void ViewController::presentViewController(const Ref<ViewController>& vc, bool animated, std::function<void()> completion) {
  if (!vc || vc.get() == this) return;
  // Presentation runs from the outermost container, as the platform does.
  Ref<ViewController> host = self();
  while (auto p = host->parentViewController()) host = p;
  // One presentation per host at a time. Both refusals return without running the completion.
  if (host->presented_) {
    log("Attempt to present a view controller on a controller that is already presenting");
    return;
  }
  if (vc->presenting_.lock()) {
    log("Attempt to present a view controller that is already presented");
    return;
  }
  host->presented_ = vc;
  vc->presenting_ = host;
  vc->beingPresented_ = true;
  auto hostView = host->viewIfLoaded();
  auto win = hostView ? hostView->window() : nullptr;
  // These three styles count as covering the host, so the host gets disappearance callbacks; with
  // other styles it stays in its shown state.
  bool fullScreen = vc->presentationStyle_ == ModalPresentationStyle::FullScreen ||
                    vc->presentationStyle_ == ModalPresentationStyle::PageSheet ||
                    vc->presentationStyle_ == ModalPresentationStyle::FormSheet;
  auto v = vc->view();
  if (win) {
    Rect target = win->bounds();
    v->setFrame(target);
    v->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    // Begun before addSubview, so viewWillAppear runs while the view is not yet in the window.
    vc->beginAppearance(true, animated);
    if (fullScreen) host->beginAppearance(false, animated);
    win->addSubview(v);
    if (animated) {
      if (vc->transitionStyle_ == ModalTransitionStyle::CrossDissolve) {
        v->setAlpha(0);
        View::animate(kTransitionDuration, [v] { v->setAlpha(1); });
      } else {
        Point c = v->center();
        // Starts one window height lower and slides up: with a height of 800 and a centre y of
        // 400, it jumps to 1200 and animates back to 400.
        View::performWithoutAnimation([&] { v->setCenter({c.x, c.y + target.height()}); });
        View::animate(kTransitionDuration, 0, AnimationOptionCurveEaseOut, [v, c] { v->setCenter(c); });
      }
    }
  }
  Weak<ViewController> weakVC = vc, weakHost = host;
  auto finish = [weakVC, weakHost, fullScreen, completion = std::move(completion), hasWindow = win != nullptr] {
    auto vc = weakVC.lock();
    if (vc) {
      vc->beingPresented_ = false;
      if (hasWindow) vc->endAppearance();
    }
    if (auto h = weakHost.lock(); h && fullScreen && hasWindow) h->endAppearance();
    if (completion) completion();
  };
  // Without animation the closure is still posted, not called here. The completion runs even when
  // there was no window, though the appearance calls are then skipped.
  if (animated) RunLoop::main().after(kTransitionDuration, finish);
  else RunLoop::main().post(finish);
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
  Ref<ViewController> host, target;
  Ref<ViewController> me = self();
  Ref<ViewController> outer = me;
  while (auto p = outer->parentViewController()) outer = p;
  // What the outermost container presents goes first, and only then the container itself. If A
  // presents B and B presents C, the first call on B dismisses C and the next, once C is gone,
  // dismisses B.
  if (outer->presented_) {
    host = outer;
    target = outer->presented_;
  } else if (auto p = outer->presenting_.lock()) {
    host = p;
    target = outer;
  } else {
    return;  // nothing presented: nothing to do
  }
  if (target->beingDismissed_) return;
  target->finishDismiss(animated, std::move(completion));
}

void ViewController::finishDismiss(bool animated, std::function<void()> completion) {
  auto host = presenting_.lock();
  if (!host) return;
  beingDismissed_ = true;
  // Whatever this one presents goes with it.
  if (presented_) {
    // The local reference keeps the inner controller alive past presented_.reset(). It leaves at
    // once, without animation.
    auto inner = presented_;
    inner->beingDismissed_ = true;
    inner->beginAppearance(false, false);
    if (auto iv = inner->viewIfLoaded()) iv->removeFromSuperview();
    inner->endAppearance();
    inner->presenting_.reset();
    inner->beingDismissed_ = false;
    presented_.reset();
  }
  auto v = view_;
  bool onScreen = v && v->window();
  bool fullScreen = presentationStyle_ == ModalPresentationStyle::FullScreen ||
                    presentationStyle_ == ModalPresentationStyle::PageSheet ||
                    presentationStyle_ == ModalPresentationStyle::FormSheet;
  if (onScreen) {
    beginAppearance(false, animated);
    if (fullScreen) host->beginAppearance(true, animated);
    if (animated) {
      Rect b = v->window()->bounds();
      if (transitionStyle_ == ModalTransitionStyle::CrossDissolve)
        View::animate(kTransitionDuration, [v] { v->setAlpha(0); });
      else
        View::animate(kTransitionDuration, 0, AnimationOptionCurveEaseIn,
                      [v, b] { v->setCenter({v->center().x, v->center().y + b.height()}); });
    }
  }
  Weak<ViewController> weakSelf = self();
  // The host is held strongly so that its presented_ link is still cleared at the end.
  auto finish = [weakSelf, host, onScreen, fullScreen, completion = std::move(completion)] {
    auto me = weakSelf.lock();
    if (me) {
      if (auto v = me->view_) {
        v->removeFromSuperview();
        v->removeAllAnimations();
        // A cross dissolve leaves alpha at 0; restoring 1 lets the same view be shown again later.
        v->setAlpha(1);
      }
      if (onScreen) me->endAppearance();
      me->presenting_.reset();
      me->beingDismissed_ = false;
    }
    if (host->presented_ == me) host->presented_.reset();
    if (onScreen && fullScreen) host->endAppearance();
    if (completion) completion();
  };
  // A view that isn't in a window has nothing to animate, so the end isn't delayed.
  if (animated && onScreen) RunLoop::main().after(kTransitionDuration, finish);
  else RunLoop::main().post(finish);
}

// ---- segues ----

void ViewController::performSegueWithIdentifier(const std::string& identifier, const std::any& sender) {
  auto sb = storyboard();
  if (!sb) {
    log("Receiver has no storyboard: cannot perform segue '" + identifier + "'");
    return;
  }
  auto segue = sb->makeSegue(self(), identifier);
  if (!segue) {
    log("Receiver has no segue with identifier '" + identifier + "'");
    return;
  }
  // Asked once the segue is known to exist; a refusal drops it unperformed. prepareForSegue gets
  // the very object that is then performed, so what it sets there takes effect.
  if (!shouldPerformSegueWithIdentifier(identifier, sender)) return;
  prepareForSegue(*segue, sender);
  segue->perform();
}

void ViewController::prepareForSegue(StoryboardSegue&, const std::any&) {}

}  // namespace kit
