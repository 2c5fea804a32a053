#pragma once
#include "kit/ui/GestureRecognizer.h"

namespace kit {

// Two fingers turning: rotation in radians from the start (settable, clockwise positive in
// the y-down screen), velocity in radians per second.
class RotationGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  static constexpr double kHysteresis = 0.0873;  // about 5 degrees before it begins

  double rotation() const { return rotation_; }
  void setRotation(double r);
  double velocity() const { return velocity_; }

  void touchesBegan(const TouchSet& touches, const Event* event) override;
  void touchesMoved(const TouchSet& touches, const Event* event) override;
  void touchesEnded(const TouchSet& touches, const Event* event) override;
  void touchesCancelled(const TouchSet& touches, const Event* event) override;
  void reset() override;

 private:
  double angle() const;
  double rotation_ = 0;
  double velocity_ = 0;
  double baseAngle_ = 0;
  double rotationAtBase_ = 0;
  double lastAngle_ = 0;
  double accumulated_ = 0;  // unwrapped angle since the start
  double lastTime_ = 0;
};

}  // namespace kit
