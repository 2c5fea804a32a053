#pragma once
#include "kit/ui/GestureRecognizer.h"

namespace kit {

// A continuous drag: begins when the touches moved far enough, reports a translation from
// the start (settable) and a velocity.
class PanGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  static constexpr double kHysteresis = 10;  // points before a pan begins

  size_t minimumNumberOfTouches() const { return minTouches_; }
  void setMinimumNumberOfTouches(size_t n) { minTouches_ = n < 1 ? 1 : n; }
  size_t maximumNumberOfTouches() const { return maxTouches_; }
  void setMaximumNumberOfTouches(size_t n) { maxTouches_ = n; }

  // Translation in the coordinate system of `view` (null = window).
  Point translationInView(const View* view) const;
  Point translationInView(const Ref<View>& v) const { return translationInView(v.get()); }
  void setTranslationInView(Point t, const View* view);
  void setTranslationInView(Point t, const Ref<View>& v) { setTranslationInView(t, v.get()); }
  // Points per second in `view`'s coordinates.
  Point velocityInView(const View* view) const;
  Point velocityInView(const Ref<View>& v) const { return velocityInView(v.get()); }

  void touchesBegan(const TouchSet& touches, const Event* event) override;
  void touchesMoved(const TouchSet& touches, const Event* event) override;
  void touchesEnded(const TouchSet& touches, const Event* event) override;
  void touchesCancelled(const TouchSet& touches, const Event* event) override;
  void reset() override;

 private:
  Point centroid() const;
  void rebase();
  size_t minTouches_ = 1;
  size_t maxTouches_ = 1000;
  Point startWindow_;  // window point that translation (0,0) refers to
  Point offsetWindow_; // translation set by the client, in window vectors
  Point lastWindow_;
  double lastTime_ = 0;
  Point velocityWindow_;
  size_t lastCount_ = 0;
};

}  // namespace kit
