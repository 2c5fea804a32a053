#pragma once
#include <vector>

#include "kit/foundation/Geometry.h"
#include "kit/foundation/Ref.h"

namespace kit {

class View;
class Window;
class GestureRecognizer;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

// One finger on the screen, alive from touch-down to lift-off. Locations are kept in window
// coordinates and converted on request.
class Touch {
 public:
  TouchPhase phase() const { return phase_; }
  int tapCount() const { return tapCount_; }
  double timestamp() const { return timestamp_; }
  // The hit-tested view the touch began in (stays the same while the finger moves).
  Ref<View> view() const { return view_.lock(); }
  Ref<Window> window() const { return window_.lock(); }
  // In `view`'s coordinates; null = window coordinates.
  Point locationInView(const View* view) const;
  Point previousLocationInView(const View* view) const;
  Point locationInView(const Ref<View>& view) const { return locationInView(view.get()); }
  Point previousLocationInView(const Ref<View>& view) const { return previousLocationInView(view.get()); }
  // The recognisers that receive this touch.
  const std::vector<Ref<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }

  // For the window and the backends.
  Point windowLocation() const { return location_; }
  Point previousWindowLocation() const { return previous_; }
  void setPhase(TouchPhase p) { phase_ = p; }
  void setTapCount(int n) { tapCount_ = n; }
  void setTimestamp(double t) { timestamp_ = t; }
  void moveTo(Point windowLocation) {
    previous_ = location_;
    location_ = windowLocation;
  }
  void setInitialLocation(Point p) { previous_ = location_ = p; }
  void setView(const Ref<View>& v) { view_ = v; }
  void setWindow(const Ref<Window>& w) { window_ = w; }
  std::vector<Ref<GestureRecognizer>>& mutableRecognizers() { return recognizers_; }
  // Set once the hit view got touchesCancelled (a recogniser took over); later phases skip it.
  bool cancelledForView = false;
  bool beganDeliveredToView = false;
  bool endedDeliveredToView = false;
  // Identifies the finger for the backends.
  int id = 0;

 private:
  TouchPhase phase_ = TouchPhase::Began;
  int tapCount_ = 1;
  double timestamp_ = 0;
  Point location_, previous_;
  Weak<View> view_;
  Weak<Window> window_;
  std::vector<Ref<GestureRecognizer>> recognizers_;
};

using TouchSet = std::vector<Ref<Touch>>;

// A touch event: every touch currently on the screen, and when it happened.
struct Event {
  TouchSet allTouches;
  double timestamp = 0;
};

// Keys: a small set of named keys plus text (text goes through insertText). Undo and Redo are
// the keyboard's undo and redo commands (Ctrl+Z, Ctrl+Shift+Z or Ctrl+Y on a desktop).
enum class KeyCode { Unknown, Return, Backspace, Delete, Tab, Escape, Left, Right, Up, Down, Home, End, Undo, Redo, Save };
struct KeyModifiers {
  bool shift = false, control = false, alt = false, meta = false;
};
struct KeyEvent {
  KeyCode key = KeyCode::Unknown;
  KeyModifiers modifiers;
  bool down = true;
};

}  // namespace kit
