/*
 * Drives the app in memory under a virtual clock, so that time passes only when a caller advances
 * it. Touches, keys and wheel turns go straight to the current window, and the gesture helpers
 * advance the clock between events and then run the work that is due. Drawing lays the window out
 * and renders it to an image. The run loop, application, gesture arena and device are shared by
 * the whole process and reset or replaced here, so two live backends would disturb each other.
 */
#include "kit/backend/headless/HeadlessBackend.h"

#include <cmath>
#include <cstdlib>

#include "kit/graphics/GraphicsContext.h"
#include "kit/ui/GestureArena.h"
#include "kit/ui/Renderer.h"
#include "kit/ui/Screen.h"

namespace kit {

HeadlessBackend::HeadlessBackend() : HeadlessBackend(Options{}) {}

HeadlessBackend::HeadlessBackend(Options options) : options_(std::move(options)) {
  if (options_.device) {
    // Kept only when the options name a device; the destructor tests it to know whether there is
    // one to put back.
    previousDevice_ = Device::current();
    Device::setCurrent(*options_.device);
  }
  previousClock_ = RunLoop::main().clock();
  RunLoop::main().reset();
  clock_ = std::make_shared<VirtualClock>();
  RunLoop::main().setClock(clock_);
  Application::shared().reset();
  GestureArena::clear();
  if (auto r = Responder::currentFirstResponder()) r->resignFirstResponder();
  GraphicsContext::setMainScreenScale(Screen::main().scale());
}

// The first responder resigns while window_ still holds its window, and pending work is dropped
// before the window and application go. The clock and device found at construction come back last.
HeadlessBackend::~HeadlessBackend() {
  if (auto r = Responder::currentFirstResponder()) r->resignFirstResponder();
  GestureArena::clear();
  RunLoop::main().reset();
  window_.reset();
  Application::shared().reset();
  RunLoop::main().setClock(previousClock_);
  if (previousDevice_) Device::setCurrent(*previousDevice_);
}

Ref<Window> HeadlessBackend::window() {
  // The application's key window wins over the cached one, so input follows a window the app made
  // key later. With neither, a window is created, even by a first touch.
  if (auto key = Application::shared().keyWindow()) {
    window_ = key;
    return key;
  }
  if (!window_) {
    window_ = Window::createForScreen();
    window_->makeKeyAndVisible();
  }
  return window_;
}

void HeadlessBackend::setRootViewController(const Ref<ViewController>& vc) {
  auto w = window();
  w->setRootViewController(vc);
  w->layoutTree();
  RunLoop::main().runDue();
}

bool HeadlessBackend::launch(const Ref<ApplicationDelegate>& delegate, const std::string& mainStoryboard) {
  Application::shared().setDelegate(delegate);
  bool ok = Application::shared().launch(mainStoryboard);
  // Taken over even when the launch reports failure; with no window at all, layout is skipped.
  if (auto w = Application::shared().keyWindow()) window_ = w;
  if (window_) window_->layoutTree();
  RunLoop::main().runDue();
  return ok;
}

void HeadlessBackend::enterBackground() {
  Application::shared().enterBackground();
  RunLoop::main().runDue();
}

void HeadlessBackend::enterForeground() {
  Application::shared().enterForeground();
  RunLoop::main().runDue();
}

// ---- time ----

void HeadlessBackend::advance(double seconds) { RunLoop::main().advance(seconds); }
void HeadlessBackend::runDue() { RunLoop::main().runDue(); }

void HeadlessBackend::step(double seconds) {
  RunLoop::main().advance(seconds);
  drawFrame();
}

void HeadlessBackend::run(double seconds, double frame) {
  double left = seconds;
  while (left > 1e-12) {
    double s = std::min(frame, left);
    step(s);
    left -= s;
  }
}

void HeadlessBackend::drawFrame() {
  auto w = window();
  w->layoutTree();
  if (!options_.renderOnStep) return;
  // Read after layout and before rendering, so a generation change made while drawing differs from
  // the stored number and the next call draws again.
  uint64_t gen = View::renderGeneration();
  if (frame_ && gen == frameGeneration_ && !View::anyAnimationRunning()) return;
  frame_.reset();  // its pixels are drawn over when no one else kept the last frame
  frame_ = render(options_.renderScale);
  frameGeneration_ = gen;
  ++frames_;
}

// ---- touches ----

void HeadlessBackend::touchDown(int finger, Point p) { window()->touchDown(finger, p, now()); }
void HeadlessBackend::touchMove(int finger, Point p) { window()->touchMove(finger, p, now()); }
void HeadlessBackend::touchUp(int finger, Point p) { window()->touchUp(finger, p, now()); }
void HeadlessBackend::touchCancel(int finger) { window()->touchCancel(finger, now()); }
void HeadlessBackend::touchesMove(const std::vector<std::pair<int, Point>>& moves) {
  window()->touchesMoveTogether(moves, now());
}

void HeadlessBackend::tap(Point p, int taps, int fingers) {
  for (int t = 0; t < taps; ++t) {
    for (int f = 0; f < fingers; ++f) touchDown(f + 1, {p.x + 20 * f, p.y});
    advance(0.05);
    for (int f = 0; f < fingers; ++f) touchUp(f + 1, {p.x + 20 * f, p.y});
    if (t + 1 < taps) advance(0.1);
  }
  runDue();
}

// Moves are evenly spaced and the last lands on the end point: 0 to 100 in 4 steps goes to 25, 50,
// 75 and 100. A step count below 1 becomes 1.
void HeadlessBackend::drag(Point from, Point to, int steps, double seconds) {
  steps = std::max(1, steps);
  touchDown(1, from);
  for (int i = 1; i <= steps; ++i) {
    advance(seconds / steps);
    double k = double(i) / steps;
    touchMove(1, {from.x + (to.x - from.x) * k, from.y + (to.y - from.y) * k});
  }
  touchUp(1, to);
  runDue();
}

// Each stretch gets the same time whatever its length. A single point becomes a touch down and up
// with no time between.
void HeadlessBackend::dragAlong(const std::vector<Point>& points, double seconds) {
  if (points.empty()) return;
  touchDown(1, points.front());
  size_t n = points.size();
  for (size_t i = 1; i < n; ++i) {
    advance(seconds / double(std::max<size_t>(1, n - 1)));
    touchMove(1, points[i]);
  }
  touchUp(1, points.back());
  runDue();
}

void HeadlessBackend::longPress(Point p, double seconds) {
  touchDown(1, p);
  advance(seconds);
  touchUp(1, p);
  runDue();
}

// Only the heading of direction counts, not its length: (3, 4) with distance 100 ends 60 right and
// 80 down. A zero direction sends no touch.
void HeadlessBackend::swipe(Point from, Point direction, double distance) {
  double len = std::hypot(direction.x, direction.y);
  if (len <= 0) return;
  Point to{from.x + direction.x / len * distance, from.y + direction.y / len * distance};
  drag(from, to, 5, 0.1);
}

void HeadlessBackend::pinchAndRotate(Point c, double d0, double d1, double a0, double a1, int steps, double seconds) {
  steps = std::max(1, steps);
  // Distances are between the fingers, so each stands half of one from the centre, the second
  // turned by pi. From 100 to 200, halfway gives 75 each.
  auto at = [&](double k, int which) {
    double d = (d0 + (d1 - d0) * k) / 2;
    double a = a0 + (a1 - a0) * k + (which == 2 ? M_PI : 0);
    return Point{c.x + std::cos(a) * d, c.y + std::sin(a) * d};
  };
  touchDown(1, at(0, 1));
  touchDown(2, at(0, 2));
  for (int i = 1; i <= steps; ++i) {
    advance(seconds / steps);
    double k = double(i) / steps;
    // Both moves go in one call; sent singly, they would pass through a moment with one finger
    // moved, a false distance and angle.
    touchesMove({{1, at(k, 1)}, {2, at(k, 2)}});
  }
  touchUp(1, at(1, 1));
  touchUp(2, at(1, 2));
  runDue();
}

void HeadlessBackend::pinch(Point center, double startDistance, double endDistance, int steps, double seconds) {
  pinchAndRotate(center, startDistance, endDistance, 0, 0, steps, seconds);
}

void HeadlessBackend::rotate(Point center, double radius, double fromAngle, double toAngle, int steps, double seconds) {
  pinchAndRotate(center, radius * 2, radius * 2, fromAngle, toAngle, steps, seconds);
}

void HeadlessBackend::twoFingerDrag(Point from, Point to, double separation, int steps, double seconds) {
  steps = std::max(1, steps);
  double h = separation / 2;
  touchDown(1, {from.x - h, from.y});
  touchDown(2, {from.x + h, from.y});
  for (int i = 1; i <= steps; ++i) {
    advance(seconds / steps);
    double k = double(i) / steps;
    Point c{from.x + (to.x - from.x) * k, from.y + (to.y - from.y) * k};
    touchesMove({{1, {c.x - h, c.y}}, {2, {c.x + h, c.y}}});
  }
  touchUp(1, {to.x - h, to.y});
  touchUp(2, {to.x + h, to.y});
  runDue();
}

// ---- keys ----

void HeadlessBackend::typeText(const std::string& utf8) {
  window()->sendText(utf8);
  runDue();
}

// The result tells whether the first notch was taken; later ones do not alter it. Negative notches
// reverse the step, and zero sends nothing and returns false.
bool HeadlessBackend::wheel(Point at, int notches, double step, bool horizontal) {
  bool taken = false;
  const double d = notches < 0 ? -step : step;
  for (int i = 0; i < std::abs(notches); ++i) {
    if (i > 0) advance(0.05);
    const bool t = window()->scrollWheel(at, horizontal ? Point{d, 0} : Point{0, d});
    if (i == 0) taken = t;
  }
  runDue();
  return taken;
}

void HeadlessBackend::pressKey(KeyCode key, KeyModifiers modifiers) {
  KeyEvent e;
  e.key = key;
  e.modifiers = modifiers;
  window()->sendKey(e);
  runDue();
}

void HeadlessBackend::backspace(int times) {
  for (int i = 0; i < times; ++i) pressKey(KeyCode::Backspace);
}

// ---- rendering ----

Ref<Image> HeadlessBackend::render(double scale) {
  if (scale <= 0) scale = options_.renderScale;
  auto w = window();
  w->layoutTree();
  Renderer::ScreenFrame screen;
  // One frame's pixels serve the next when the caller let go of them.
  renderViewIntoFrame(*w, scale, true, reusableFrame_);
  return reusableFrame_;
}

bool HeadlessBackend::screenshot(const std::string& path, double scale) {
  auto img = render(scale);
  return img && img->writePNG(path);
}

// At scale 1 a point is a pixel. Rounding down keeps -0.5 at -1, outside the image, where a plain
// cast would give 0.
RGBA8 HeadlessBackend::pixelAt(Point p) {
  auto img = render(1);
  if (!img) return {};
  return img->colorAt(int(std::floor(p.x)), int(std::floor(p.y)));
}

Ref<View> HeadlessBackend::hitTest(Point p) {
  auto w = window();
  return w->hitTest(w->convertPointFromView(p, nullptr), nullptr);
}

}  // namespace kit
