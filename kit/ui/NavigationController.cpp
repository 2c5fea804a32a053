/*
 * Keeps a stack of controllers in the child list, whose last entry is the top, and shows that
 * entry's view in a content view with a navigation bar. Pushes, pops and setViewControllers()
 * first change the child list and then call show(), which swaps the views, refreshes the bar and,
 * on screen, reports appearance changes. An animated change is completed by a delayed step on the
 * main run loop. Until loadView() has run there are no views to swap, so the child list alone
 * records the stack.
 */
#include "kit/ui/NavigationController.h"

#include <algorithm>

#include "kit/foundation/RunLoop.h"
#include "kit/ui/NavigationItem.h"
#include "kit/ui/Screen.h"

namespace kit {

Ref<NavigationController> NavigationController::create(const Ref<ViewController>& root) {
  auto nav = std::make_shared<NavigationController>();
  if (root) nav->setViewControllers({root}, false);
  return nav;
}

Ref<NavigationBar> NavigationController::navigationBar() {
  // Forces the view to load, since loadView() is what creates bar_.
  view();
  return bar_;
}

void NavigationController::loadView() {
  auto v = View::create(Screen::main().bounds());
  v->setBackgroundColor(Color::whiteColor());
  content_ = View::create(v->bounds());
  content_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  content_->setClipsToBounds(true);
  v->addSubview(content_);
  bar_ = NavigationBar::create();
  bar_->setAutoresizingMask(FlexibleWidth);
  // The bar belongs to this controller, so a strong capture in its back action would keep both
  // alive for ever.
  Weak<NavigationController> weak = std::static_pointer_cast<NavigationController>(shared_from_this());
  bar_->setBackAction([weak] {
    if (auto nav = weak.lock()) nav->popViewControllerAnimated(true);
  });
  v->addSubview(bar_);
  // Must come before layoutContent(), which reads the bounds of the loaded view.
  setView(v);
  layoutContent();
  // Controllers added before loading were not shown, as show() returns early without content_; the
  // top one gets its place here.
  if (auto top = topViewController()) {
    auto tv = top->view();
    tv->setFrame(content_->bounds());
    tv->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    content_->addSubview(tv);
  }
  updateNavigationBar();
}

void NavigationController::updateNavigationBar() {
  if (!bar_) return;
  auto& c = childViewControllers();
  auto top = topViewController();
  if (!top) {
    bar_->setTitle("");
    bar_->setButtons(std::nullopt, nullptr, nullptr);
    return;
  }
  auto item = top->navigationItem();
  bar_->setTitle(item->title().value_or(top->title()));
  std::optional<std::string> back;
  if (c.size() >= 2 && !item->hidesBackButton()) {
    auto below = c[c.size() - 2];
    back = below->navigationItem()->backButtonTitle().value_or(below->title());
    // Covers an explicitly empty back title as well as a controller without a title, so the button
    // is not left blank.
    if (back->empty()) back = "Back";
  }
  bar_->setButtons(back, item->leftBarButtonItem(), item->rightBarButtonItem(),
                   item->leftItemsSupplementBackButton());
}

void NavigationController::layoutContent() {
  if (!content_) return;
  auto v = viewIfLoaded();
  Rect b = v->bounds();
  double top = Screen::main().safeAreaInsets().top;
  // The bar also covers the top safe area: an inset of 20 gives a height of 64.
  double barH = NavigationBar::kHeight + top;
  bar_->setFrame(Rect(0, 0, b.width(), barH));
  bar_->setHidden(barHidden_);
  // The content fills the whole view; a shown bar lies over its top.
  Rect c = barHidden_ ? b : Rect(0, barH, b.width(), std::max(0.0, b.height() - barH));
  content_->setFrame(c);
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
  const bool wasHidden = barHidden_;
  barHidden_ = hidden;
  // Before loading only the flag is kept; loadView() applies it through layoutContent().
  if (!isViewLoaded()) return;
  layoutContent();
  if (!animated || wasHidden == hidden) return;
  // The bar fades; hidden for good once the fade is over (unless shown again meanwhile).
  auto bar = bar_;
  bar->removeAllAnimations();
  // layoutContent() has already hidden a bar that is to go, so it is shown again for the fade to
  // be seen.
  bar->setHidden(false);
  if (hidden) {
    bar->setAlpha(1);
    Weak<NavigationController> weak = std::static_pointer_cast<NavigationController>(shared_from_this());
    View::animate(kTransitionDuration, [bar] { bar->setAlpha(0); }, [weak, bar](bool) {
      auto nav = weak.lock();
      bar->setAlpha(1);
      // Reads the current flag rather than the one of this call, so a bar shown again during the
      // fade stays visible. The alpha is restored either way, ready for the next showing.
      if (nav) bar->setHidden(nav->barHidden_);
    });
  } else {
    View::performWithoutAnimation([&] { bar->setAlpha(0); });
    View::animate(kTransitionDuration, [bar] { bar->setAlpha(1); });
  }
}

Ref<ViewController> NavigationController::topViewController() const {
  auto& c = childViewControllers();
  return c.empty() ? nullptr : c.back();
}

// A controller presented by this one takes precedence over the top one's, and the chain is then
// followed to its end.
Ref<ViewController> NavigationController::visibleViewController() const {
  Ref<ViewController> vc = presentedViewController();
  if (!vc) {
    vc = topViewController();
    if (vc && vc->presentedViewController()) vc = vc->presentedViewController();
    else return vc;
  }
  while (vc && vc->presentedViewController()) vc = vc->presentedViewController();
  return vc;
}

// Expects the child list to hold the new stack already, because both updateNavigationBar() and the
// finishing step read the top controller from it.
void NavigationController::show(const Ref<ViewController>& from, const Ref<ViewController>& to, bool animated,
                                bool push) {
  if (!content_) return;
  // Decided once and captured by the finishing step, so endAppearance() is called only if this
  // transition started on screen, even if that changes meanwhile.
  bool onScreen = isVisible() && viewIfLoaded() && viewIfLoaded()->window();
  if (to) {
    auto tv = to->view();
    Rect cb = content_->bounds();
    tv->setFrame(cb);
    tv->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    if (onScreen) to->beginAppearance(true, animated);
    if (from && onScreen) from->beginAppearance(false, animated);
    // A pushed view goes on top and slides in over the old one; a popped-to view goes beneath the
    // leaving view, which uncovers it while sliding away.
    if (push) content_->addSubview(tv);
    else if (from && from->viewIfLoaded()) content_->insertSubviewBelowSubview(tv, from->viewIfLoaded());
    else content_->addSubview(tv);
    updateNavigationBar();
    if (animated && onScreen) {
      Point c = tv->center();
      if (push) {
        // With a content width of 320 and a resting centre of 160, the view starts at 480, just
        // outside the right edge, and then slides to 160.
        View::performWithoutAnimation([&] { tv->setCenter({c.x + cb.width(), c.y}); });
        View::animate(kTransitionDuration, [tv, c] { tv->setCenter(c); });
      } else if (auto fv = from ? from->viewIfLoaded() : nullptr) {
        View::animate(kTransitionDuration, [fv, cb] { fv->setCenter({fv->center().x + cb.width(), fv->center().y}); });
      }
    }
  } else if (from && onScreen) {
    from->beginAppearance(false, animated);
  }
  Weak<ViewController> wFrom = from, wTo = to;
  Weak<NavigationController> wSelf = std::static_pointer_cast<NavigationController>(shared_from_this());
  auto finish = [wFrom, wTo, wSelf, onScreen] {
    auto self = wSelf.lock();
    auto f = wFrom.lock();
    auto t = wTo.lock();
    // If the old controller was pushed again before this delayed step runs, it is the top once
    // more and its view must stay.
    if (f && f->viewIfLoaded() && (!self || self->topViewController() != f)) {
      f->viewIfLoaded()->removeFromSuperview();
      f->viewIfLoaded()->removeAllAnimations();
    }
    if (onScreen) {
      if (f) f->endAppearance();
      if (t) t->endAppearance();
    }
  };
  // The wait equals the slide's duration, so the old view stays in place until its movement is
  // over.
  if (animated && onScreen) RunLoop::main().after(kTransitionDuration, finish);
  else finish();
}

void NavigationController::pushViewController(const Ref<ViewController>& vc, bool animated) {
  if (!vc) return;
  auto& c = childViewControllers();
  // A controller can be in the stack only once; pushing it again does nothing.
  if (std::find(c.begin(), c.end(), vc) != c.end()) return;
  // Read before the child is added, as afterwards the top would be the new controller itself.
  auto from = topViewController();
  addChildViewController(vc);
  vc->didMoveToParentViewController(self());
  show(from, vc, animated, true);
}

Ref<ViewController> NavigationController::popViewControllerAnimated(bool animated) {
  auto& c = childViewControllers();
  // The root is never popped, so a stack of one returns null.
  if (c.size() < 2) return nullptr;
  // Both are copied out first, because c refers to the live child list, which the removal below
  // changes.
  auto from = c.back();
  auto to = c[c.size() - 2];
  from->willMoveToParentViewController(nullptr);
  // The leaving controller still has its navigation controller while it hears that it goes.
  if (isVisible() && viewIfLoaded() && viewIfLoaded()->window()) from->beginAppearance(false, animated);
  from->removeFromParentViewController();
  show(from, to, animated, false);
  return from;
}

std::vector<Ref<ViewController>> NavigationController::popToViewController(const Ref<ViewController>& vc, bool animated) {
  std::vector<Ref<ViewController>> popped;
  // A copy, since removing children changes the live list and would upset the iterators used
  // below.
  auto c = childViewControllers();
  auto it = std::find(c.begin(), c.end(), vc);
  if (it == c.end() || vc == c.back()) return popped;
  auto from = c.back();
  if (isVisible() && viewIfLoaded() && viewIfLoaded()->window()) from->beginAppearance(false, animated);
  for (auto j = it + 1; j != c.end(); ++j) {
    popped.push_back(*j);
    (*j)->willMoveToParentViewController(nullptr);
    (*j)->removeFromParentViewController();
    // Controllers between the target and the old top lose their views at once; the old top's view
    // is left for show() to slide out and remove.
    if (*j != from && (*j)->viewIfLoaded()) (*j)->viewIfLoaded()->removeFromSuperview();
  }
  show(from, vc, animated, false);
  return popped;
}

std::vector<Ref<ViewController>> NavigationController::popToRootViewControllerAnimated(bool animated) {
  auto& c = childViewControllers();
  if (c.empty()) return {};
  return popToViewController(c.front(), animated);
}

void NavigationController::setViewControllers(const std::vector<Ref<ViewController>>& vcs, bool animated) {
  auto from = topViewController();
  // Walks a copy because the loop removes entries from the child list.
  for (auto& old : std::vector<Ref<ViewController>>(childViewControllers())) {
    if (std::find(vcs.begin(), vcs.end(), old) != vcs.end()) continue;
    old->removeFromParentViewController();
    if (old != from && old->viewIfLoaded()) old->viewIfLoaded()->removeFromSuperview();
  }
  for (auto& vc : vcs) {
    if (vc->parentViewController().get() != this) {
      addChildViewController(vc);
      vc->didMoveToParentViewController(self());
    }
  }
  auto to = topViewController();
  // Without a loaded view nothing is shown yet; loadView() later picks up whichever controller is
  // on top.
  if (isViewLoaded() && to != from) show(from, to, animated, true);
}

void NavigationController::viewWillAppear(bool) {}
void NavigationController::viewDidAppear(bool) {}
void NavigationController::viewWillDisappear(bool) {}
void NavigationController::viewDidDisappear(bool) {}

}  // namespace kit
