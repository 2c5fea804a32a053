#pragma once
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Device.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Application.h"
#include "kit/ui/Touch.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"

namespace kit {

// Drives the view toolkit without a display, for tests: a virtual clock on the main run
// loop, a window of the current device's size, synthetic touches and keys, and rendering
// to images and PNG files. Synthetic gestures move the virtual clock between their steps so
// recognisers see realistic timing. Points are window coordinates.
class HeadlessBackend {
 public:
  struct Options {
    std::optional<DeviceProfile> device;  // else the current profile
    double renderScale = 1;               // pixels per point of step() frames and render()
    bool renderOnStep = true;             // step() draws a frame when something changed
  };

  HeadlessBackend();
  explicit HeadlessBackend(Options options);
  // Drops pending run-loop tasks, the application state and the window; restores the clock.
  ~HeadlessBackend();
  HeadlessBackend(const HeadlessBackend&) = delete;
  HeadlessBackend& operator=(const HeadlessBackend&) = delete;

  // ---- window and application ----
  // The application's key window, else a screen-sized window made and shown on first use.
  Ref<Window> window();
  void setRootViewController(const Ref<ViewController>& vc);
  // Launches the application with `delegate` (its window, or the main storyboard's
  // initial scene), then runs what is due now.
  bool launch(const Ref<ApplicationDelegate>& delegate, const std::string& mainStoryboard = "Main");
  void enterBackground();
  void enterForeground();

  // ---- time ----
  VirtualClock& clock() { return *clock_; }
  double now() const { return clock_->now(); }
  // Advances the run loop (running what falls due) and draws a frame.
  void step(double seconds = 1.0 / 60);
  // Advances in frame-sized steps, drawing frames, until `seconds` passed.
  void run(double seconds, double frame = 1.0 / 60);
  // Advances the run loop only.
  void advance(double seconds);
  // Runs what is due now.
  void runDue();

  // ---- touches (fingers are numbered; timing on the virtual clock) ----
  void touchDown(int finger, Point p);
  void touchMove(int finger, Point p);
  void touchUp(int finger, Point p);
  void touchCancel(int finger);
  // Moves several fingers in one event.
  void touchesMove(const std::vector<std::pair<int, Point>>& moves);

  // A tap (down and up 0.05 s apart), repeated for multi-taps 0.1 s apart, with `fingers`
  // fingers 20 points apart horizontally.
  void tap(Point p, int taps = 1, int fingers = 1);
  // Finger down at `from`, `steps` moves to `to` spread over `seconds`, finger up.
  void drag(Point from, Point to, int steps = 10, double seconds = 0.25);
  // Along a polyline, `seconds` in total.
  void dragAlong(const std::vector<Point>& points, double seconds = 0.25);
  // Finger held still for `seconds`, then lifted.
  void longPress(Point p, double seconds = 1.0);
  // A fast drag of `distance` points (0.1 s).
  void swipe(Point from, Point direction, double distance = 120);
  // Two fingers on a horizontal line through `center`, moving from startDistance apart to
  // endDistance apart.
  void pinch(Point center, double startDistance, double endDistance, int steps = 10, double seconds = 0.3);
  // Two fingers on a circle of `radius` around `center`, turning from fromAngle to toAngle
  // (radians, clockwise on screen).
  void rotate(Point center, double radius, double fromAngle, double toAngle, int steps = 10, double seconds = 0.3);
  // Both at once: distance and angle change together.
  void pinchAndRotate(Point center, double startDistance, double endDistance, double fromAngle, double toAngle,
                      int steps = 10, double seconds = 0.3);
  // Two fingers `separation` apart moving together from `from` to `to`.
  void twoFingerDrag(Point from, Point to, double separation = 40, int steps = 10, double seconds = 0.3);
  // The mouse wheel at `at`: `notches` steps of `step` points down (negative: up), 0.05 s
  // apart; whether the first was taken.
  bool wheel(Point at, int notches, double step = 48, bool horizontal = false);

  // ---- keys and text (to the first responder) ----
  void typeText(const std::string& utf8);
  void pressKey(KeyCode key, KeyModifiers modifiers = {});
  void backspace(int times = 1);

  // ---- rendering ----
  // The window drawn into an image (0 = the options' render scale).
  Ref<Image> render(double scale = 0);
  // The window as PNG; false when it could not be written.
  bool screenshot(const std::string& path, double scale = 0);
  // Colour of the window at a point (rendered at scale 1 when nothing newer is cached).
  RGBA8 pixelAt(Point p);
  // The last frame that step() drew, if any.
  Ref<Image> lastFrame() const { return frame_; }
  size_t framesDrawn() const { return frames_; }

  // The view a touch at `p` would hit.
  Ref<View> hitTest(Point p);

 private:
  void drawFrame();
  Options options_;
  std::shared_ptr<Clock> previousClock_;
  std::shared_ptr<VirtualClock> clock_;
  Ref<Window> window_;
  Ref<Image> frame_;
  Ref<Image> reusableFrame_;
  uint64_t frameGeneration_ = 0;
  size_t frames_ = 0;
  std::optional<DeviceProfile> previousDevice_;
};

}  // namespace kit
