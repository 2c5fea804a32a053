#pragma once
#include "kit/ui/GestureRecognizer.h"

namespace kit {

// Recognises one or more taps with a number of fingers. Fails when a finger moves too far,
// holds too long, or the next tap does not come in time.
class TapGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  static constexpr double kMaxTapMovement = 10;      // points from touch-down
  static constexpr double kMaxPressDuration = 0.75;  // seconds a finger may stay down
  static constexpr double kMaxTapInterval = 0.35;    // between taps of a multi-tap

  int numberOfTapsRequired() const { return taps_; }
  void setNumberOfTapsRequired(int n) { taps_ = n < 1 ? 1 : n; }
  int numberOfTouchesRequired() const { return touchesRequired_; }
  void setNumberOfTouchesRequired(int n) { touchesRequired_ = n < 1 ? 1 : n; }

  void touchesBegan(const TouchSet& touches, const Event* event) override;
  void touchesMoved(const TouchSet& touches, const Event* event) override;
  void touchesEnded(const TouchSet& touches, const Event* event) override;
  void touchesCancelled(const TouchSet& touches, const Event* event) override;
  void reset() override;

 private:
  int taps_ = 1;
  int touchesRequired_ = 1;
  int tapsDone_ = 0;
  int maxTouchesThisTap_ = 0;
  int down_ = 0;
  Point start_;
};

}  // namespace kit
