/*
 * Declares the swipe recogniser, its direction flags and its limits. Directions form a bit mask,
 * and one stroke matching one of the set bits is enough.
 */
#pragma once
#include "kit/ui/GestureRecognizer.h"

namespace kit {

// One bit per direction, so values can be joined: right and left together are 1 | 2 = 3.
enum SwipeDirection : unsigned {
  SwipeDirectionRight = 1 << 0,
  SwipeDirectionLeft = 1 << 1,
  SwipeDirectionUp = 1 << 2,
  SwipeDirectionDown = 1 << 3,
};

// A quick stroke in one of the allowed directions.
class SwipeGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  static constexpr double kMinDistance = 50;     // points along the direction
  static constexpr double kMaxDuration = 0.5;    // seconds
  static constexpr double kMaxCrossRatio = 0.5;  // sideways drift per distance

  unsigned direction() const { return direction_; }
  void setDirection(unsigned d) { direction_ = d; }
  int numberOfTouchesRequired() const { return touchesRequired_; }
  // Counts below 1 are raised to 1.
  void setNumberOfTouchesRequired(int n) { touchesRequired_ = n < 1 ? 1 : n; }

  void touchesBegan(const TouchSet& touches, const Event* event) override;
  void touchesMoved(const TouchSet& touches, const Event* event) override;
  void touchesEnded(const TouchSet& touches, const Event* event) override;
  void touchesCancelled(const TouchSet& touches, const Event* event) override;
  void reset() override;

 private:
  // Returns true when the swipe was recognised. With final set, a stroke that matches no direction
  // fails instead of staying possible.
  bool check(bool final);
  unsigned direction_ = SwipeDirectionRight;
  int touchesRequired_ = 1;
  // Start of the stroke, taken with a null view as is the position it is compared with.
  Point start_;
  double startTime_ = 0;
};

}  // namespace kit
