#pragma once
#include <functional>
#include <map>
#include <set>
#include <string>

#include "kit/ui/Touch.h"
#include "kit/ui/View.h"

namespace kit {

class ViewController;

// The root of the view tree on screen. Receives touches from the backend and delivers
// them to gesture recognisers and hit views, and routes keys and text to the first responder.
class Window : public View {
 public:
  Window();
  explicit Window(const Rect& frame);
  static Ref<Window> create(const Rect& frame) { return std::make_shared<Window>(frame); }
  // A window of the main screen's size.
  static Ref<Window> createForScreen();
  Ref<Window> selfWindow() { return std::static_pointer_cast<Window>(shared_from_this()); }

  Ref<ViewController> rootViewController() const { return root_; }
  void setRootViewController(const Ref<ViewController>& vc);
  void makeKeyAndVisible();
  void makeKeyWindow();
  bool isKeyWindow() const;
  // The topmost presented controller, or the root.
  Ref<ViewController> topPresentedViewController() const;

  // Lays out the tree; runs before each frame is drawn.
  void layoutTree();

  // Touch input from a backend, in window coordinates. `id` names the finger.
  void touchDown(int id, Point p, double timestamp);
  void touchMove(int id, Point p, double timestamp);
  void touchUp(int id, Point p, double timestamp);
  void touchCancel(int id, double timestamp);
  // Several fingers changing at once (a pinch step): moves all, then delivers one event.
  void touchesMoveTogether(const std::vector<std::pair<int, Point>>& moves, double timestamp);
  size_t activeTouchCount() const { return touches_.size(); }
  // The mouse wheel at `p` (window coordinates), `delta` in points (positive: towards the end
  // of the content, down or right): the innermost scroll view under the pointer that can move
  // that way scrolls. False when none could.
  bool scrollWheel(Point p, Point delta);

  // Text goes to the first responder (dropped when there is none). Keys go to the key
  // responder; an undo or redo command that no responder takes acts on its undo manager.
  void sendText(const std::string& utf8);
  void sendKey(const KeyEvent& key);
  // The first responder, else the controller on screen.
  Ref<Responder> keyResponder() const;

  // Work that must be done before any more input is delivered to any window (a project whose
  // hidden layers are still loading): each runs once, at the next touch, wheel turn, key or text,
  // but for a touch on a view that answers before it (View::answersBeforePendingWork) and a key
  // its responder takes so (Responder::answersKeyBeforePendingWork), which go on at once.
  static void finishBeforeNextInput(std::function<void()> fn);
  static void finishPendingWorkBeforeInput();

  // Safe-area insets of the window (the screen's by default).
  EdgeInsets windowSafeAreaInsets() const { return safeArea_; }
  void setWindowSafeAreaInsets(const EdgeInsets& e) { safeArea_ = e; }

 private:
  friend struct TouchDispatch;
  void deliver(const TouchSet& changed, TouchPhase phase, double timestamp);
  Ref<ViewController> root_;
  std::map<int, Ref<Touch>> touches_;
  // Touches that began on a view answering before pending work: their moves and lift-off do not
  // wait for it either.
  std::set<int> touchesBeforePendingWork_;
  // Runs the pending work unless every touch of `ids` answers before it.
  void finishPendingWorkBeforeTouches(const std::vector<int>& ids);
  std::map<int, std::pair<Point, double>> lastTapAt_;  // for tap counts
  std::map<int, int> lastTapCount_;
  EdgeInsets safeArea_;
};

}  // namespace kit
