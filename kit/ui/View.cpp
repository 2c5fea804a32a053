/*
 * Implements the view tree: geometry, animation, layout, hit testing, coordinate conversion and
 * moves between superviews and windows. Setters store the final value at once; inside an animate
 * block they also record a start value, and presentation works out the in-between value from the
 * run loop's time when asked, so no timer steps it. Visible changes raise a global generation
 * counter. A new size goes through boundsSizeChanged, which resizes subviews and sets the flag
 * that layoutIfNeeded later works off from the top down. Superviews own their subviews, while
 * links upward are weak.
 */
#include "kit/ui/View.h"

#include <typeinfo>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "kit/foundation/RunLoop.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"

namespace kit {

// ---- animation bookkeeping ----

enum class AnimProp { Center, Bounds, Transform, Alpha, Background };

// Values are flat lists of numbers, so one interpolation loop serves points, rectangles,
// transforms and colours; from and to have the same length. The start time already includes the
// delay, and the colour flags tell a missing colour from a transparent one, which pack to the same
// kind of list.
struct View::PropertyAnimation {
  AnimProp prop;
  std::vector<double> from, to;
  bool fromHasColor = true, toHasColor = true;
  double start = 0, duration = 0;
  unsigned options = 0;
};

namespace {

std::atomic<uint64_t> gGeneration{1};
// The latest end over the animate calls so far, not a per-view time: minus infinity before the
// first one, plus infinity once a repeating one has started.
double gAnimationsEnd = -std::numeric_limits<double>::infinity();
std::weak_ptr<Clock> gAnimationsClock;  // the end time above is on this clock
bool gAnimationsEnabled = true;

struct AnimationScope {
  double duration, delay;
  unsigned options;
  double start;
};
// A stack, because an animate block may call animate again; record uses the innermost entry.
std::vector<AnimationScope>& scopes() {
  static std::vector<AnimationScope> s;
  return s;
}

// Maps linear progress in 0...1 to eased progress; the two bits from 16 up choose the curve. At t
// = 0.25 ease-in gives 0.0625, ease-out 0.4375, linear 0.25 and the default, slow at both ends,
// 0.15625.
double curve(unsigned options, double t) {
  switch (options & (3u << 16)) {
    case AnimationOptionCurveEaseIn: return t * t;
    case AnimationOptionCurveEaseOut: return 1 - (1 - t) * (1 - t);
    case AnimationOptionCurveLinear: return t;
    default: return t * t * (3 - 2 * t);
  }
}

std::vector<double> pack(Point p) { return {p.x, p.y}; }
std::vector<double> pack(const Rect& r) { return {r.origin.x, r.origin.y, r.size.width, r.size.height}; }
std::vector<double> pack(const AffineTransform& t) { return {t.a, t.b, t.c, t.d, t.tx, t.ty}; }
std::vector<double> pack(const std::optional<Color>& c) {
  if (!c) return {0, 0, 0, 0};
  return {c->r, c->g, c->b, c->a};
}

}  // namespace

std::vector<View::PropertyAnimation>& View::animations() const {
  // Created on first use, so a view that has not been animated carries only an empty pointer.
  if (!animations_) animations_ = std::make_shared<std::vector<PropertyAnimation>>();
  return *animations_;
}

uint64_t View::renderGeneration() { return gGeneration.load(); }
void View::markRenderNeeded() { gGeneration.fetch_add(1); }
bool View::anyAnimationRunning() {
  auto clock = gAnimationsClock.lock();
  // An end time taken on another clock can't be compared with the present one, so it counts as
  // nothing running.
  if (!clock || clock != RunLoop::main().clock()) return false;
  return RunLoop::main().now() < gAnimationsEnd;
}

bool View::areAnimationsEnabled() { return gAnimationsEnabled; }
void View::setAnimationsEnabled(bool e) { gAnimationsEnabled = e; }

void View::animate(double duration, double delay, unsigned options, const std::function<void()>& animations,
                   std::function<void(bool)> completion) {
  double now = RunLoop::main().now();
  // The block runs right here, between push and pop, and the setters it calls find this scope
  // through record. At time 10 with a delay of 0.2 and a duration of 0.3, values start moving at
  // 10.2 and arrive at 10.5.
  scopes().push_back({duration, delay, options, now + delay});
  if (animations) animations();
  scopes().pop_back();
  if (duration > 0 && gAnimationsEnabled) {
    double end = (options & AnimationOptionRepeat) ? std::numeric_limits<double>::infinity() : now + delay + duration;
    auto clock = RunLoop::main().clock();
    if (clock != gAnimationsClock.lock()) gAnimationsEnd = -std::numeric_limits<double>::infinity();
    gAnimationsClock = clock;
    gAnimationsEnd = std::max(gAnimationsEnd, end);
    // The last frame drawn while it ran shows an in-between value; a window that draws only
    // when something changed must draw the end state once more.
    if (!(options & AnimationOptionRepeat)) RunLoop::main().after(delay + duration, [] { markRenderNeeded(); });
  }
  markRenderNeeded();
  // A repeating animation has no end, so its completion is dropped. Otherwise it is handed to the
  // run loop, not called from here, with true as its argument, even when animations are disabled
  // or the duration is zero.
  if (completion && !(options & AnimationOptionRepeat)) {
    double wait = std::max(0.0, delay + duration);
    RunLoop::main().after(wait, [completion = std::move(completion)] { completion(true); });
  }
}

void View::animateWithSpring(double duration, double delay, double, double, unsigned options,
                             const std::function<void()>& animations, std::function<void(bool)> completion) {
  // Approximates the spring by an ease-out: the two unnamed numbers are ignored and any curve
  // chosen in the options is replaced.
  options = (options & ~(3u << 16)) | AnimationOptionCurveEaseOut;
  animate(duration, delay, options, animations, std::move(completion));
}

void View::performWithoutAnimation(const std::function<void()>& changes) {
  // Restores the earlier setting instead of plain true, so nested calls stay unanimated until the
  // outermost one returns.
  bool was = gAnimationsEnabled;
  gAnimationsEnabled = false;
  if (changes) changes();
  gAnimationsEnabled = was;
}

namespace {
// Records an animation of `prop` on `view` when an animation block is open.
void record(View& view, AnimProp prop, std::vector<double> from, std::vector<double> to, bool fromColor = true,
            bool toColor = true) {
  if (scopes().empty() || !gAnimationsEnabled) return;
  const auto& s = scopes().back();
  // Without a positive duration the setter's new value simply shows at once; presentation also
  // relies on this, as it divides by the duration.
  if (s.duration <= 0) return;
  if (from == to && fromColor == toColor) return;
  auto& list = view.animations();
  // One animation per property: the new one replaces the old. Setters pass the value currently
  // shown as the start, so a view redirected in mid-flight goes on from where it is seen instead
  // of jumping.
  list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& a) { return a.prop == prop; }), list.end());
  View::PropertyAnimation a;
  a.prop = prop;
  a.from = std::move(from);
  a.to = std::move(to);
  a.fromHasColor = fromColor;
  a.toHasColor = toColor;
  a.start = s.start;
  a.duration = s.duration;
  a.options = s.options;
  list.push_back(std::move(a));
}
}  // namespace

ViewPresentation View::presentation() const {
  // Starts from the stored values, which are already the final ones, and overrides those still
  // animating. Finished animations are erased on the way, so this const method changes the list.
  ViewPresentation p{center_, bounds_, transform_, alpha_, backgroundColor_};
  if (!animations_ || animations_->empty()) return p;
  double now = RunLoop::main().now();
  auto& list = *animations_;
  for (auto it = list.begin(); it != list.end();) {
    const auto& a = *it;
    double t = (now - a.start) / a.duration;
    bool repeat = a.options & AnimationOptionRepeat;
    if (t >= 1 && !repeat) {
      it = list.erase(it);
      continue;
    }
    // Still inside the delay: the start value is held.
    if (t < 0) t = 0;
    // A repeating run wraps after one duration, or after two when it also reverses, since the way
    // back then takes a full duration: t = 3.5 becomes 1.5 and is folded to 0.5 below.
    if (repeat) t = std::fmod(t, (a.options & AnimationOptionAutoreverse) ? 2.0 : 1.0);
    if (a.options & AnimationOptionAutoreverse) {
      // Without repeat, there and back share the one duration: t = 0.75 becomes 1.5 and then 0.5,
      // halfway back.
      if (!repeat) t *= 2;
      if (t > 1) t = 2 - t;
    }
    double k = curve(a.options, t);
    std::vector<double> v(a.to.size());
    std::vector<double> from = a.from;
    if (a.prop == AnimProp::Background) {
      // A missing colour fades from or to the other colour made transparent.
      if (!a.fromHasColor) from = {a.to[0], a.to[1], a.to[2], 0};
      std::vector<double> to = a.to;
      // At most one side can be missing, because record drops a change from no colour to no
      // colour. Fading from none to opaque red passes (1, 0, 0, 0.5) halfway, so the hue stays red
      // throughout.
      if (!a.toHasColor) to = {from[0], from[1], from[2], 0};
      for (size_t i = 0; i < v.size(); ++i) v[i] = from[i] + (to[i] - from[i]) * k;
    } else {
      for (size_t i = 0; i < v.size(); ++i) v[i] = from[i] + (a.to[i] - from[i]) * k;
    }
    switch (a.prop) {
      case AnimProp::Center: p.center = {v[0], v[1]}; break;
      case AnimProp::Bounds: p.bounds = Rect(v[0], v[1], v[2], v[3]); break;
      case AnimProp::Transform: p.transform = {v[0], v[1], v[2], v[3], v[4], v[5]}; break;
      case AnimProp::Alpha: p.alpha = v[0]; break;
      case AnimProp::Background: p.backgroundColor = Color::rgba(v[0], v[1], v[2], v[3]); break;
    }
    ++it;
  }
  return p;
}

Rect View::presentationFrame() const {
  auto p = presentation();
  // The same sum as frame(), on the values now shown. The box is centred on zero because the
  // transform acts about the view's centre.
  Rect local(-p.bounds.width() / 2, -p.bounds.height() / 2, p.bounds.width(), p.bounds.height());
  return p.transform.apply(local).offsetBy(p.center.x, p.center.y);
}

void View::removeAllAnimations() {
  if (animations_) animations_->clear();
  markRenderNeeded();
}

bool View::hasRunningAnimations() const {
  presentation();  // prunes finished ones
  return animations_ && !animations_->empty();
}

// ---- construction ----

View::View() : layer_(std::make_shared<Layer>()) {}
View::View(const Rect& frame) : View() {
  Rect f = frame.standardized();
  // The fields are written directly: there are no subviews or observers to tell yet.
  bounds_ = Rect(0, 0, f.width(), f.height());
  center_ = f.center();
}
View::~View() {
  // A recogniser can be held elsewhere and outlive the view, so it is told to let go.
  for (auto& g : recognizers_) g->detachFromView();
}

Layer& View::layer() const { return *layerRef(); }

Ref<Layer> View::layerRef() const {
  // Attached on first access, not in the constructor, because a shared pointer to the view doesn't
  // exist until construction is over. For a view without such an owner the layer is returned
  // unattached.
  if (!layer_->delegateView()) {
    auto w = const_cast<View*>(this)->weak_from_this().lock();
    if (w) layer_->attachToView(std::static_pointer_cast<View>(w));
  }
  return layer_;
}

// ---- geometry ----

Rect View::frame() const {
  // The frame is not stored but derived from centre, bounds size and transform; the bounds origin
  // plays no part in it.
  Rect local(-bounds_.width() / 2, -bounds_.height() / 2, bounds_.width(), bounds_.height());
  if (transform_.isIdentity()) return local.offsetBy(center_.x, center_.y);
  return transform_.apply(local).offsetBy(center_.x, center_.y);
}

void View::setFrame(const Rect& fIn) {
  Rect f = fIn.standardized();
  if (transform_.isIdentity()) {
    // The centre goes first because setBounds runs autoresizing and the observers, which then see
    // the finished frame. The bounds origin is kept, so scrolled content stays scrolled.
    setCenter(f.center());
    setBounds(Rect(bounds_.origin, f.size));
    return;
  }
  // A transformed view keeps its transform: the centre moves to the frame's centre and the
  // bounds scale with the frame.
  Rect old = frame();
  // With bounds 100 x 50 and a scale of 2 the frame is 200 x 100; asking for 300 x 100 gives
  // bounds of 150 x 50. An axis whose frame was zero has no ratio and keeps its size.
  Size size = bounds_.size;
  if (old.width() > 0) size.width *= f.width() / old.width();
  if (old.height() > 0) size.height *= f.height() / old.height();
  setCenter(f.center());
  setBounds(Rect(bounds_.origin, size));
}

void View::setBounds(const Rect& b) {
  if (b == bounds_) return;
  // Must come before the assignment: presentation falls back to bounds_, which would otherwise
  // already hold the new value.
  record(*this, AnimProp::Bounds, pack(presentation().bounds), pack(b));
  Size old = bounds_.size;
  bounds_ = b;
  // A change of origin alone scrolls the content and needs no new layout.
  if (!(old == b.size)) boundsSizeChanged(old);
  markRenderNeeded();
  if (boundsObservers_ && !boundsObservers_->empty()) {
    auto observers = *boundsObservers_;  // handlers may add or drop observations
    for (auto& o : observers) o.handler(*this);
  }
}

Ref<KeyValueObservation> View::observeBounds(std::function<void(View&)> handler) {
  static uint64_t nextID = 1;
  if (!boundsObservers_) boundsObservers_ = std::make_shared<std::vector<BoundsObserver>>();
  uint64_t id = nextID++;
  boundsObservers_->push_back({id, std::move(handler)});
  // The cancelling closure holds the list only weakly, so an observation may outlive its view
  // without keeping anything alive. It looks up its entry by id, since positions shift as others
  // are removed.
  std::weak_ptr<std::vector<BoundsObserver>> list = boundsObservers_;
  return std::make_shared<KeyValueObservation>([list, id] {
    if (auto l = list.lock()) std::erase_if(*l, [id](const BoundsObserver& o) { return o.id == id; });
  });
}

void View::boundsSizeChanged(Size old) {
  cache_.valid = false;
  setNeedsLayout();
  if (!autoresizesSubviews_) return;
  // The stored bounds are already new here, which is why the old size is passed in.
  double dw = bounds_.width() - old.width, dh = bounds_.height() - old.height;
  for (auto& sub : subviews_) {
    unsigned m = sub->autoresizing_;
    if (m == AutoresizingNone) continue;
    Rect f = sub->frame();
    auto distribute = [](double delta, bool flexA, bool flexB, bool flexC, double a, double b, double c, double& outA,
                         double& outB) {
      // Shares the change among the flexible parts in proportion to their sizes (equally when
      // all are zero); outA/outB are the changes of the leading margin and the size.
      double total = (flexA ? a : 0) + (flexB ? b : 0) + (flexC ? c : 0);
      int n = int(flexA) + int(flexB) + int(flexC);
      outA = outB = 0;
      if (n == 0) return;
      if (total <= 0) {
        if (flexA) outA = delta / n;
        if (flexB) outB = delta / n;
        return;
      }
      if (flexA) outA = delta * a / total;
      if (flexB) outB = delta * b / total;
    };
    double dx, dwid, dy, dhei;
    // Example: a superview grows from 100 to 140 with a subview at x 20, width 60, so 20 remain on
    // the right. With flexible width and right margin, the width gets 40 * 60 / 80 = 30 and the
    // margin the other 10. The trailing change needs no output because it follows from the other
    // two.
    distribute(dw, m & FlexibleLeftMargin, m & FlexibleWidth, m & FlexibleRightMargin, f.x(), f.width(),
               old.width - f.maxX(), dx, dwid);
    distribute(dh, m & FlexibleTopMargin, m & FlexibleHeight, m & FlexibleBottomMargin, f.y(), f.height(),
               old.height - f.maxY(), dy, dhei);
    // Shrinking stops at zero size. Going through setFrame passes the change on to deeper levels,
    // and inside an animate block the subviews animate along.
    sub->setFrame(Rect(f.x() + dx, f.y() + dy, std::max(0.0, f.width() + dwid), std::max(0.0, f.height() + dhei)));
  }
}

void View::setCenter(Point c) {
  if (c == center_) return;
  record(*this, AnimProp::Center, pack(presentation().center), pack(c));
  center_ = c;
  markRenderNeeded();
}

void View::setTransform(const AffineTransform& t) {
  if (t == transform_) return;
  record(*this, AnimProp::Transform, pack(presentation().transform), pack(t));
  transform_ = t;
  markRenderNeeded();
}

void View::setAlpha(double a) {
  if (a == alpha_) return;
  record(*this, AnimProp::Alpha, {presentation().alpha}, {a});
  alpha_ = a;
  markRenderNeeded();
}

void View::setHidden(bool h) {
  if (h == hidden_) return;
  hidden_ = h;
  markRenderNeeded();
}

bool View::clipsToBounds() const { return layer_->masksToBounds(); }
void View::setClipsToBounds(bool c) { layer_->setMasksToBounds(c); }

void View::setBackgroundColor(std::optional<Color> c) {
  if (c == backgroundColor_) return;
  auto from = presentation().backgroundColor;
  record(*this, AnimProp::Background, pack(from), pack(c), from.has_value(), c.has_value());
  backgroundColor_ = c;
  markRenderNeeded();
}

Color View::tintColor() const {
  // The nearest view upward with a tint of its own decides, beginning with this one; the blue
  // below applies when none has one.
  for (const View* v = this; v; v = v->superview_.lock().get()) {
    if (v->tintColor_) return *v->tintColor_;
  }
  return Color::rgba(0, 122.0 / 255, 1.0);
}

void View::setTintColor(std::optional<Color> c) {
  tintColor_ = c;
  propagateTint();
}

void View::propagateTint() {
  tintColorDidChange();
  setNeedsDisplay();
  // A subview with its own tint shields its whole subtree, so the walk stops there.
  for (auto& s : subviews_)
    if (!s->tintColor_) s->propagateTint();
}

void View::setContentMode(ContentMode m) {
  contentMode_ = m;
  setNeedsDisplay();
}

EdgeInsets View::safeAreaInsets() const {
  auto w = window();
  if (!w) return {};
  EdgeInsets s = w->windowSafeAreaInsets();
  if (w.get() == this) return s;
  Rect r = convertRectToView(bounds_, w.get());
  Rect wb = w->bounds();
  EdgeInsets out;
  // Only the part of the window's inset that reaches into this view counts. With a top inset of
  // 44, a view starting at y 20 gets 24, and one starting at y 100 gets 0.
  out.top = std::max(0.0, s.top - (r.minY() - wb.minY()));
  out.left = std::max(0.0, s.left - (r.minX() - wb.minX()));
  out.bottom = std::max(0.0, s.bottom - (wb.maxY() - r.maxY()));
  out.right = std::max(0.0, s.right - (wb.maxX() - r.maxX()));
  return out;
}

// ---- hierarchy ----

Ref<Window> View::window() const {
  // The window is found by climbing to the root; a tree whose root is not a Window has none.
  const View* v = this;
  while (true) {
    auto s = v->superview_.lock();
    if (!s) break;
    v = s.get();
  }
  auto* w = dynamic_cast<const Window*>(v);
  if (!w) return nullptr;
  return std::static_pointer_cast<Window>(const_cast<Window*>(w)->shared_from_this());
}

void View::addSubview(const Ref<View>& v) { insertAt(v, subviews_.size()); }

void View::insertSubviewAtIndex(const Ref<View>& v, size_t index) { insertAt(v, index); }

void View::insertSubviewAboveSubview(const Ref<View>& v, const Ref<View>& sibling) {
  auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
  if (it == subviews_.end()) return addSubview(v);
  size_t idx = size_t(it - subviews_.begin()) + 1;
  if (v->superview().get() == this) {
    auto cur = std::find(subviews_.begin(), subviews_.end(), v);
    // insertAt takes the view out before inserting it, which moves later siblings down by one.
    // Putting A above C in [A, B, C] starts with index 3, lowered to 2, and yields [B, C, A].
    if (size_t(cur - subviews_.begin()) < idx) --idx;
  }
  insertAt(v, idx);
}

void View::insertSubviewBelowSubview(const Ref<View>& v, const Ref<View>& sibling) {
  auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
  if (it == subviews_.end()) return addSubview(v);
  size_t idx = size_t(it - subviews_.begin());
  if (v->superview().get() == this) {
    auto cur = std::find(subviews_.begin(), subviews_.end(), v);
    if (size_t(cur - subviews_.begin()) < idx) --idx;
  }
  insertAt(v, idx);
}

void View::insertAt(const Ref<View>& vIn, size_t index) {
  // Refuses null, the view itself and any of its ancestors, which would close the tree into a loop
  // of owners.
  if (!vIn || vIn.get() == this || isDescendantOfView(vIn.get())) return;
  // The argument may refer to an element of the very list that is erased from below, so a separate
  // reference keeps the view alive.
  Ref<View> v = vIn;
  auto me = self();
  if (v->superview().get() == this) {
    // Reordering among siblings: no move notifications.
    auto it = std::find(subviews_.begin(), subviews_.end(), v);
    subviews_.erase(it);
    subviews_.insert(subviews_.begin() + long(std::min(index, subviews_.size())), v);
    markRenderNeeded();
    return;
  }
  // Both windows are read before anything moves, because window() follows the superview links
  // changed below. The will-calls run in the old tree, the did-calls in the new one, and the
  // window pair is skipped when the window stays the same.
  auto oldWindow = v->window();
  auto newWindow = window();
  v->willMoveToSuperview(me);
  if (oldWindow != newWindow) v->notifyWillMoveToWindow(newWindow);
  v->detachFromSuperview(true);
  // The index is clamped here, after the callbacks, since they may have altered the list.
  subviews_.insert(subviews_.begin() + long(std::min(index, subviews_.size())), v);
  v->superview_ = me;
  v->needsLayout_ = true;
  if (!v->tintColor_) v->propagateTint();
  if (oldWindow != newWindow) v->notifyDidMoveToWindow();
  v->didMoveToSuperview();
  didAddSubview(v);
  setNeedsLayout();
  markRenderNeeded();
}

void View::notifyWillMoveToWindow(const Ref<Window>& newWindow) {
  willMoveToWindow(newWindow);
  // Focus is given up while the view is still attached to its old window.
  if (isFirstResponder()) resignFirstResponder();
  // Walks a copy, since an override may add or remove subviews.
  for (auto& s : std::vector<Ref<View>>(subviews_)) s->notifyWillMoveToWindow(newWindow);
}

void View::notifyDidMoveToWindow() {
  didMoveToWindow();
  for (auto& s : std::vector<Ref<View>>(subviews_)) s->notifyDidMoveToWindow();
}

void View::detachFromSuperview(bool notify) {
  auto parent = superview_.lock();
  if (!parent) return;
  // The superview's list may hold the last reference; this one keeps the view alive through the
  // erase. Window notifications are left to the callers.
  Ref<View> keep = self();
  if (notify) parent->willRemoveSubview(keep);
  auto& v = parent->subviews_;
  v.erase(std::remove(v.begin(), v.end(), keep), v.end());
  superview_.reset();
  parent->setNeedsLayout();
  markRenderNeeded();
}

void View::removeFromSuperview() {
  auto parent = superview_.lock();
  if (!parent) return;
  Ref<View> keep = self();
  // Read while still attached; afterwards window() no longer leads there, yet the did-call depends
  // on it.
  auto oldWindow = window();
  willMoveToSuperview(nullptr);
  if (oldWindow) notifyWillMoveToWindow(nullptr);
  detachFromSuperview(true);
  if (oldWindow) notifyDidMoveToWindow();
  didMoveToSuperview();
}

void View::bringSubviewToFront(const Ref<View>& v) {
  auto it = std::find(subviews_.begin(), subviews_.end(), v);
  if (it == subviews_.end()) return;
  // The argument may refer into subviews_ itself, so the view is held separately before its entry
  // is erased.
  Ref<View> keep = *it;
  subviews_.erase(it);
  subviews_.push_back(keep);
  markRenderNeeded();
}

void View::sendSubviewToBack(const Ref<View>& v) {
  auto it = std::find(subviews_.begin(), subviews_.end(), v);
  if (it == subviews_.end()) return;
  Ref<View> keep = *it;
  subviews_.erase(it);
  subviews_.insert(subviews_.begin(), keep);
  markRenderNeeded();
}

void View::exchangeSubviewAtIndexWithSubviewAtIndex(size_t a, size_t b) {
  if (a >= subviews_.size() || b >= subviews_.size()) return;
  std::swap(subviews_[a], subviews_[b]);
  markRenderNeeded();
}

bool View::isDescendantOfView(const View* v) const {
  // Starts at the view itself, so a view counts as its own descendant.
  for (const View* p = this; p; p = p->superview_.lock().get())
    if (p == v) return true;
  return false;
}

Ref<View> View::viewWithTag(int tag) {
  if (tag_ == tag) return self();
  for (auto& s : subviews_)
    if (auto f = s->viewWithTag(tag)) return f;
  return nullptr;
}

// ---- layout ----

void View::setNeedsLayout() {
  needsLayout_ = true;
  markRenderNeeded();
}

void View::layoutIfNeeded() {
  if (needsLayout_) {
    // Cleared before the layout runs, so a request made by layoutSubviews itself is kept for the
    // next pass. The superview goes first because it sizes its subviews, whose own flags are then
    // handled in the same walk, even below a view that needed no layout.
    needsLayout_ = false;
    auto vc = controller_.lock();
    if (vc) vc->viewWillLayoutSubviews();
    layoutSubviews();
    if (vc) vc->viewDidLayoutSubviews();
  }
  for (auto& s : std::vector<Ref<View>>(subviews_)) s->layoutIfNeeded();
}

void View::sizeToFit() {
  Size s = sizeThatFits(bounds_.size);
  // Only the bounds change, so the view grows about its centre: from 100 to 120 points wide, its
  // left edge moves 10 to the left.
  setBounds(Rect(bounds_.origin, s));
}

// ---- drawing ----

void View::draw(GraphicsContext&, const Rect&) { markNoContent(); }

// A plain view's draw() paints nothing: known without a screenful of pixels drawn to find out.
bool View::hasContentToDraw() const { return typeid(*this) != typeid(View); }

void View::setNeedsDisplay() {
  cache_.valid = false;
  // The whole view is stale now, so a partial rectangle has nothing to add.
  cache_.dirty.reset();
  cache_.drawsContent = true;
  cache_.windowDamageWhole = true;
  ++cache_.requests;
  markRenderNeeded();
}

void View::setNeedsDisplayInRect(const Rect& r) {
  // An invalid cache is already stale as a whole; only a valid one collects a partial area. The
  // window's damage is gathered in both cases.
  if (cache_.valid) {
    cache_.dirty = cache_.dirty ? cache_.dirty->unionWith(r) : r;
  }
  cache_.drawsContent = true;
  cache_.windowDamage = cache_.windowDamage ? cache_.windowDamage->unionWith(r) : r;
  ++cache_.requests;
  markRenderNeeded();
}

// ---- conversion ----

AffineTransform View::transformToSuperview() const {
  // Moves the bounds' centre to zero, applies the transform there, then moves it to the centre in
  // the superview. With bounds (0, 0, 100, 50) and centre (70, 45), point (0, 0) goes to (-50,
  // -25) and then (20, 20).
  return AffineTransform::translation(-bounds_.x() - bounds_.width() / 2, -bounds_.y() - bounds_.height() / 2)
      .concat(transform_)
      .concat(AffineTransform::translation(center_.x, center_.y));
}

namespace {
// Maps this view's bounds coordinates to its root's bounds coordinates.
AffineTransform toRoot(const View* v) {
  AffineTransform t;
  while (v) {
    auto s = v->superview();
    if (!s) break;
    // The innermost step applies first. The root's own transform is left out, so the result is in
    // the root's bounds coordinates.
    t = t.concat(v->transformToSuperview());
    v = s.get();
  }
  return t;
}
}  // namespace

Point View::convertPointToView(Point p, const View* view) const {
  Point r = toRoot(this).apply(p);
  if (!view) return r;
  // Goes through the root, so both views must be in the same tree for the result to mean anything.
  // A null view stands for the root's coordinates.
  return toRoot(view).inverted().apply(r);
}

Point View::convertPointFromView(Point p, const View* view) const {
  Point r = view ? toRoot(view).apply(p) : p;
  return toRoot(this).inverted().apply(r);
}

Rect View::convertRectToView(const Rect& r, const View* view) const {
  AffineTransform t = toRoot(this);
  if (view) t = t.concat(toRoot(view).inverted());
  return t.apply(r);
}

Rect View::convertRectFromView(const Rect& r, const View* view) const {
  AffineTransform t = view ? toRoot(view) : AffineTransform{};
  t = t.concat(toRoot(this).inverted());
  return t.apply(r);
}

// ---- hit testing ----

bool View::pointInside(Point p, const Event*) const {
  // The right and bottom edges are excluded, so of two views side by side only one claims their
  // shared edge.
  return p.x >= bounds_.minX() && p.x < bounds_.maxX() && p.y >= bounds_.minY() && p.y < bounds_.maxY();
}

Ref<View> View::hitTest(Point p, const Event* event) {
  if (hidden_ || !userInteraction_ || alpha_ <= 0.01) return nullptr;
  // Tested before the subviews, so a subview is not hit where it sticks out of this view. Stored
  // geometry is used, so a moving view is hit at its destination.
  if (!pointInside(p, event)) return nullptr;
  // Later subviews lie on top and are asked first.
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
    Ref<View> sub = *it;
    Point q = sub->transformToSuperview().inverted().apply(p);
    if (auto hit = sub->hitTest(q, event)) return hit;
  }
  return self();
}

// ---- gestures ----

void View::addGestureRecognizer(const Ref<GestureRecognizer>& g) {
  if (!g) return;
  // A recogniser belongs to one view at a time: adding it elsewhere moves it, and adding it again
  // here does nothing.
  if (auto old = g->view()) {
    if (old.get() == this) return;
    old->removeGestureRecognizer(g);
  }
  recognizers_.push_back(g);
  g->attachToView(self());
}

void View::removeGestureRecognizer(const Ref<GestureRecognizer>& g) {
  auto it = std::find(recognizers_.begin(), recognizers_.end(), g);
  if (it == recognizers_.end()) return;
  Ref<GestureRecognizer> keep = *it;
  recognizers_.erase(it);
  keep->detachFromView();
}

// ---- responder chain ----

Ref<Responder> View::nextResponder() const {
  // A controller's own view hands events to the controller first; other views pass them straight
  // to the superview.
  if (auto vc = controller_.lock()) {
    if (vc->viewIfLoaded().get() == this) return vc;
  }
  return superview_.lock();
}

}  // namespace kit
