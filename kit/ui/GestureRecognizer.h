#pragma once
#include <functional>
#include <vector>

#include "kit/foundation/Geometry.h"
#include "kit/foundation/Ref.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/Touch.h"

namespace kit {

class View;
class GestureRecognizer;

enum class GestureRecognizerState { Possible, Began, Changed, Ended, Cancelled, Failed, Recognized = Ended };

// Optional questions a recogniser asks its delegate; every default answer is the platform's.
class GestureRecognizerDelegate {
 public:
  virtual ~GestureRecognizerDelegate() = default;
  virtual bool gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }
  virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const Touch&) { return true; }
  virtual bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(GestureRecognizer&,
                                                                                 GestureRecognizer&) {
    return false;
  }
  virtual bool gestureRecognizerShouldRequireFailureOfGestureRecognizer(GestureRecognizer&, GestureRecognizer&) {
    return false;
  }
};

// Turns touches on a view into a gesture. Subclasses look at touches and move the state;
// the base class decides with the other recognisers of the same touches whether the move is
// allowed (delegate, require-to-fail, simultaneous recognition), sends the actions and
// cancels the view's touches.
class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
 public:
  using Action = std::function<void(GestureRecognizer&)>;

  GestureRecognizer();
  explicit GestureRecognizer(Action action);
  virtual ~GestureRecognizer();

  // Target-action: every action added runs on each state change to Began, Changed, Ended
  // (Recognized) and Cancelled. `target` tags actions so they can be removed again.
  void addTarget(const void* target, Action action);
  void addAction(Action action) { addTarget(nullptr, std::move(action)); }
  // Removes the target's actions (null: all actions).
  void removeTarget(const void* target);

  GestureRecognizerState state() const { return state_; }
  Ref<View> view() const { return view_.lock(); }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool e);
  bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
  void setCancelsTouchesInView(bool c) { cancelsTouchesInView_ = c; }
  bool delaysTouchesBegan() const { return delaysTouchesBegan_; }
  void setDelaysTouchesBegan(bool d) { delaysTouchesBegan_ = d; }
  bool delaysTouchesEnded() const { return delaysTouchesEnded_; }
  void setDelaysTouchesEnded(bool d) { delaysTouchesEnded_ = d; }

  // The delegate is held weakly (a Ref converts).
  void setDelegate(const Weak<GestureRecognizerDelegate>& d) { delegate_ = d; }
  Ref<GestureRecognizerDelegate> delegate() const { return delegate_.lock(); }

  // This recogniser may only recognise once `other` has failed.
  void requireGestureRecognizerToFail(const Ref<GestureRecognizer>& other);

  // Centroid of the tracked touches (the last one after they lifted) in the view's coordinates.
  virtual Point locationInView(const View* view) const;
  Point locationInView(const Ref<View>& v) const { return locationInView(v.get()); }
  Point locationOfTouchInView(size_t index, const View* view) const;
  size_t numberOfTouches() const;

  // Subclass hooks, given only the touches this recogniser tracks.
  virtual void touchesBegan(const TouchSet& touches, const Event* event);
  virtual void touchesMoved(const TouchSet& touches, const Event* event);
  virtual void touchesEnded(const TouchSet& touches, const Event* event);
  virtual void touchesCancelled(const TouchSet& touches, const Event* event);
  // Back to Possible after the gesture finished or failed.
  virtual void reset() {}
  // Asked of both recognisers before one of them begins; the default lets any recogniser
  // prevent any other.
  virtual bool canPreventGestureRecognizer(const GestureRecognizer&) const { return true; }
  virtual bool canBePreventedByGestureRecognizer(const GestureRecognizer&) const { return true; }

  // Subclasses (and tests of subclasses) move the state through this.
  void setState(GestureRecognizerState s);

  // Internals for the window and the view.
  void attachToView(const Ref<View>& v) { view_ = v; }
  void detachFromView();
  bool wantsTouch(const Touch& t);
  void deliver(TouchPhase phase, const TouchSet& touches, const Event* event);
  const TouchSet& trackedTouches() const { return touches_; }
  bool isTerminal() const;
  bool isActive() const;  // began or changed
  bool isWaiting() const { return pending_ != GestureRecognizerState::Possible; }
  bool dependsOn(const GestureRecognizer& other) const;
  // Called by the window once every touch of the sequence ended.
  void resetIfFinished();
  void forceReset();
  TaskID& timer() { return timer_; }

 protected:
  // Location of the last touches when they lifted, for locationInView after the end.
  Point lastCentroidWindow_;
  void cancelTimer();
  // Starts a run-loop timer that calls fn (if this recogniser still exists).
  void startTimer(double seconds, std::function<void(GestureRecognizer&)> fn);

 private:
  friend struct GestureArena;
  void transition(GestureRecognizerState s);
  void sendActions();

  GestureRecognizerState state_ = GestureRecognizerState::Possible;
  GestureRecognizerState pending_ = GestureRecognizerState::Possible;
  bool pendingEnded_ = false;
  bool enabled_ = true;
  bool cancelsTouchesInView_ = true;
  bool delaysTouchesBegan_ = false;
  bool delaysTouchesEnded_ = true;
  Weak<View> view_;
  Weak<GestureRecognizerDelegate> delegate_;
  std::vector<std::pair<const void*, Action>> actions_;
  std::vector<Weak<GestureRecognizer>> requiredToFail_;
  TouchSet touches_;
  TaskID timer_ = 0;
};

}  // namespace kit
