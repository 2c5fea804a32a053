#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kit/foundation/Geometry.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/Touch.h"

union SDL_Event;

namespace kit {

// One finger's change, in window points.
struct TouchChange {
  int id = 0;
  TouchPhase phase = TouchPhase::Began;
  Point location;
  friend bool operator==(const TouchChange&, const TouchChange&) = default;
};

// Turns SDL's mouse, wheel, touch and keyboard events into touches, text and keys, so that
// every gesture can be done on a desktop:
// - the left mouse button is one finger;
// - Alt + drag is two fingers moving together (two-finger pan);
// - the wheel alone scrolls what lies under the pointer (kWheelScrollStep points a notch);
// - Ctrl + wheel is a pinch around the pointer, Shift + wheel a rotation around it; the two
//   fingers lift when the modifier is released or the wheel rests for a moment;
// - real touch devices are fingers; the mouse events SDL makes up from them are ignored so a
//   tap never counts twice;
// - Ctrl+Z is the undo command, Ctrl+Shift+Z and Ctrl+Y redo (the command key works as Ctrl).
// Window coordinates are converted to points with `setScale` (window units per point) from
// `setOrigin` (where the screen's top left corner is in the window, in window units).
class SDLInputMapper {
 public:
  using TouchHandler = std::function<void(const std::vector<TouchChange>&)>;
  using TextHandler = std::function<void(const std::string&)>;
  using KeyHandler = std::function<void(const KeyEvent&)>;
  // Where the pointer is (points) and by how much to scroll (points; positive: down, right).
  using ScrollHandler = std::function<void(Point at, Point delta)>;

  // Half the distance between the two made-up fingers of a pinch or rotation, in points.
  static constexpr double kFingerSpread = 60;
  // Scale per wheel step of a pinch, angle per wheel step of a rotation (radians).
  static constexpr double kPinchStep = 1.1;
  static constexpr double kRotateStep = 0.2617993877991494;  // 15 degrees
  // The wheel gesture ends after this long without a wheel step.
  static constexpr double kWheelRest = 0.35;
  // Offset of each finger from the pointer during Alt + drag, in points.
  static constexpr double kPanSpread = 20;
  // How far one notch of the wheel scrolls, in points.
  static constexpr double kWheelScrollStep = 48;

  SDLInputMapper();
  ~SDLInputMapper();

  void setScale(double windowUnitsPerPoint) { scale_ = windowUnitsPerPoint > 0 ? windowUnitsPerPoint : 1; }
  void setOrigin(Point windowUnits) { origin_ = windowUnits; }
  // The window's size in window units, for touch devices that report positions from 0 to 1
  // of the window; without it, those positions span the screen's size in points.
  void setWindowSize(Size s) { window_ = s; }
  void setPointSize(Size s) { points_ = s; }

  TouchHandler onTouches;
  TextHandler onText;
  KeyHandler onKey;
  ScrollHandler onScroll;

  // Returns true when the event was used.
  bool handle(const SDL_Event& event);
  // Lifts every made-up finger (the window lost focus or closed).
  void cancelAll();
  // True while any finger, real or made up, is down.
  bool active() const { return mode_ != Mode::None || !fingers_.empty(); }

 private:
  enum class Mode { None, Mouse, TwoFingerPan, Pinch, Rotate };
  Point toPoints(double x, double y) const { return {(x - origin_.x) / scale_, (y - origin_.y) / scale_}; }
  // A touch device's position (0 to 1 of the window) in points.
  Point fingerToPoints(double x, double y) const {
    if (window_.width > 0 && window_.height > 0) return toPoints(x * window_.width, y * window_.height);
    return {x * points_.width, y * points_.height};
  }
  void emit(std::vector<TouchChange> changes);
  void wheel(Point at, double steps, bool pinch);
  void endWheelGesture();
  std::vector<TouchChange> wheelFingers(TouchPhase phase) const;
  void scheduleWheelEnd();

  double scale_ = 1;
  Point origin_;
  Size window_;
  Size points_;
  Mode mode_ = Mode::None;
  Point pointer_;        // last pointer position, points
  Point anchor_;         // centre of a wheel gesture, points
  double spread_ = kFingerSpread;
  double angle_ = 0;
  TaskID wheelEnd_ = 0;
  std::map<int64_t, int> fingers_;  // SDL finger id -> touch id
  int nextFinger_ = 10;
};

}  // namespace kit
