#pragma once
#include "kit/ui/GestureRecognizer.h"

namespace kit {

// Two fingers moving apart or together: scale relative to the start (settable), velocity
// in scale per second.
class PinchGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  static constexpr double kHysteresis = 0.05;  // relative change of the distance before it begins

  double scale() const { return scale_; }
  void setScale(double s);
  double velocity() const { return velocity_; }

  void touchesBegan(const TouchSet& touches, const Event* event) override;
  void touchesMoved(const TouchSet& touches, const Event* event) override;
  void touchesEnded(const TouchSet& touches, const Event* event) override;
  void touchesCancelled(const TouchSet& touches, const Event* event) override;
  void reset() override;

 private:
  double distance() const;
  double scale_ = 1;
  double velocity_ = 0;
  double baseDistance_ = 0;  // distance that the current scale refers to
  double startDistance_ = 0;
  double scaleAtBase_ = 1;
  double lastTime_ = 0;
};

}  // namespace kit
