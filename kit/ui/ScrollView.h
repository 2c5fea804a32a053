#pragma once
#include <optional>

#include "kit/foundation/RunLoop.h"
#include "kit/ui/PanGestureRecognizer.h"
#include "kit/ui/PinchGestureRecognizer.h"
#include "kit/ui/View.h"

namespace kit {

class ScrollView;

class ScrollViewDelegate {
 public:
  virtual ~ScrollViewDelegate() = default;
  virtual void scrollViewDidScroll(ScrollView&) {}
  virtual void scrollViewWillBeginDragging(ScrollView&) {}
  // The finger lifted with `velocity` (points per second, in content offset terms); `target`
  // is where the content will come to rest and may be changed (a wheel snaps it to a row).
  virtual void scrollViewWillEndDraggingWithVelocityTargetContentOffset(ScrollView&, Point /*velocity*/,
                                                                       Point& /*target*/) {}
  virtual void scrollViewDidEndDraggingWillDecelerate(ScrollView&, bool) {}
  virtual void scrollViewWillBeginDecelerating(ScrollView&) {}
  virtual void scrollViewDidEndDecelerating(ScrollView&) {}
  virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
  // The view that zooms; null disables zooming.
  virtual Ref<View> viewForZoomingInScrollView(ScrollView&) { return nullptr; }
  virtual void scrollViewDidZoom(ScrollView&) {}
  virtual void scrollViewWillBeginZooming(ScrollView&, const Ref<View>&) {}
  virtual void scrollViewDidEndZoomingWithViewAtScale(ScrollView&, const Ref<View>&, double) {}
};

// A view whose bounds origin is the content offset: panning scrolls the content, pinching
// zooms the delegate's zooming view between the minimum and maximum scale.
//
// After a flick the content keeps moving and slows down (deceleration), runs past an edge
// with a rubber band and springs back (bouncing), or settles on a page (paging). All of this
// is stepped by a timer on the main run loop's clock, so a virtual clock drives it in tests;
// the content offset (the model value) changes on every step and scrollViewDidScroll follows
// each change. A finger put down while the content moves stops it.
class ScrollView : public View {
 public:
  // Per-millisecond velocity factors of the deceleration.
  static constexpr double kDecelerationRateNormal = 0.998;
  static constexpr double kDecelerationRateFast = 0.99;
  // Steps of the scrolling animations.
  static constexpr double kFrameInterval = 1.0 / 60;
  // Duration of setContentOffset(p, true).
  static constexpr double kScrollAnimationDuration = 0.3;

  ScrollView();
  explicit ScrollView(const Rect& frame);
  ~ScrollView() override;
  static Ref<ScrollView> create(const Rect& frame = {}) { return std::make_shared<ScrollView>(frame); }

  Size contentSize() const { return contentSize_; }
  void setContentSize(Size s);
  Point contentOffset() const { return bounds().origin; }
  // Stops any running scroll movement first. Animated: eases out over 0.3 s and ends with
  // scrollViewDidEndScrollingAnimation.
  void setContentOffset(Point p, bool animated = false);
  EdgeInsets contentInset() const { return inset_; }
  void setContentInset(const EdgeInsets& e);
  // Whether the safe area the view overlaps is added to its content inset (Always), or only the
  // content inset counts (Never, the default here).
  enum class ContentInsetAdjustment { Never, Always };
  ContentInsetAdjustment contentInsetAdjustmentBehavior() const { return insetAdjustment_; }
  void setContentInsetAdjustmentBehavior(ContentInsetAdjustment a);
  // The inset scrolling keeps to: the content inset plus, when adjusting, the safe area.
  EdgeInsets adjustedContentInset() const;
  // Offsets are kept within the content (plus insets) unless bouncing is on and a drag runs.
  bool bounces() const { return bounces_; }
  void setBounces(bool b) { bounces_ = b; }
  bool alwaysBounceVertical() const { return bounceV_; }
  void setAlwaysBounceVertical(bool b) { bounceV_ = b; }
  bool alwaysBounceHorizontal() const { return bounceH_; }
  void setAlwaysBounceHorizontal(bool b) { bounceH_ = b; }
  bool isScrollEnabled() const { return scrollEnabled_; }
  void setScrollEnabled(bool e);
  // Pages are the size of the bounds; a flick moves at most one page.
  bool isPagingEnabled() const { return paging_; }
  void setPagingEnabled(bool p) { paging_ = p; }
  double decelerationRate() const { return decelerationRate_; }
  void setDecelerationRate(double r);
  bool showsHorizontalScrollIndicator() const { return showsH_; }
  void setShowsHorizontalScrollIndicator(bool s) { showsH_ = s; }
  bool showsVerticalScrollIndicator() const { return showsV_; }
  void setShowsVerticalScrollIndicator(bool s) { showsV_ = s; }
  bool delaysContentTouches() const { return delaysContent_; }
  void setDelaysContentTouches(bool d);

  double zoomScale() const { return zoomScale_; }
  void setZoomScale(double s, bool animated = false);
  double minimumZoomScale() const { return minZoom_; }
  void setMinimumZoomScale(double s) { minZoom_ = s; }
  double maximumZoomScale() const { return maxZoom_; }
  void setMaximumZoomScale(double s) { maxZoom_ = s; }
  void zoomToRect(const Rect& r, bool animated);
  bool isZooming() const { return zooming_; }

  bool isDragging() const { return dragging_; }
  bool isTracking() const { return dragging_; }
  // True while the content moves on after the finger lifted (deceleration, bounce, paging).
  bool isDecelerating() const { return motion_ == Motion::Decelerating; }
  // True while setContentOffset(p, true) runs.
  bool isScrollAnimating() const { return motion_ == Motion::Animating; }
  // Stops the content where it is now (no delegate message).
  void stopScrolling();
  // Whether the current touch sequence began by stopping moving content; such a touch is
  // not a tap on the content.
  bool touchStoppedScrolling() const { return touchStoppedScrolling_; }

  // Held weakly (a Ref converts).
  void setDelegate(const Weak<ScrollViewDelegate>& d) { delegate_ = d; }
  Ref<ScrollViewDelegate> delegate() const { return delegate_.lock(); }

  Ref<PanGestureRecognizer> panGestureRecognizer() const { return pan_; }
  Ref<PinchGestureRecognizer> pinchGestureRecognizer() const { return pinch_; }

  // The mouse wheel (or a touchpad's scroll) over the view: the content moves by `delta`
  // points at once, within its edges. A list that scrolls one way only takes a wheel turned
  // either way along it. A moment after the last step the content comes to rest as after a
  // drag without a flick (rows of a wheel snap, at least one row on in the wheel's direction).
  // False when the content cannot move that way: an enclosing scroll view may take it (not
  // while the wheel's turn that began on this view goes on).
  bool scrollByWheel(Point delta) override;
  // How long the wheel rests before its scroll ends.
  static constexpr double kWheelRest = 0.15;

  void scrollRectToVisible(const Rect& r, bool animated);
  // The largest offset the content allows.
  Point maximumContentOffset() const;
  Point minimumContentOffset() const {
    const EdgeInsets a = adjustedContentInset();
    return {-a.left, -a.top};
  }
  Point clampedOffset(Point p) const;

  void draw(GraphicsContext& ctx, const Rect& dirty) override;
  bool hasContentToDraw() const override;
  void didMoveToWindow() override;
  // Its own pinch starts only when there is something to zoom within a range of scales: a
  // scroll view whose zoom range is one value does not pinch (and leaves the fingers to others).
  bool gestureRecognizerShouldBegin(GestureRecognizer& g) override;

 protected:
  // Runs after every change of the content offset, before the delegate hears of it.
  virtual void contentOffsetDidChange() {}
  // Makes the gesture recognisers (on first use or when the view enters a window).
  void setup();

 private:
  enum class Motion { None, Decelerating, Animating };
  struct AxisMotion;
  void handlePan(PanGestureRecognizer& g);
  void handlePinch(PinchGestureRecognizer& g);
  void applyOffset(Point p);
  // Where the drag leaves the content when the finger has moved it to `raw`.
  Point rubberBanded(Point raw) const;
  // `wheelStart`: where a wheel's scroll began; a target snapped back behind it is taken on.
  void endDragging(Point velocity, std::optional<Point> wheelStart = std::nullopt);
  void endWheel();
  void startMotion(Motion kind);
  void step();
  void finishMotion();
  bool canScrollX() const;
  bool canScrollY() const;

  Size contentSize_;
  EdgeInsets inset_;
  ContentInsetAdjustment insetAdjustment_ = ContentInsetAdjustment::Never;
  bool bounces_ = true, bounceV_ = false, bounceH_ = false;
  bool scrollEnabled_ = true, paging_ = false, showsH_ = true, showsV_ = true, delaysContent_ = true;
  double decelerationRate_ = kDecelerationRateNormal;
  double zoomScale_ = 1, minZoom_ = 1, maxZoom_ = 1;
  bool zooming_ = false, dragging_ = false;
  bool touchStoppedScrolling_ = false;
  Point panStartOffset_;
  double lastPanMoveTime_ = 0;
  double pinchStartScale_ = 1;
  Weak<ScrollViewDelegate> delegate_;
  Ref<PanGestureRecognizer> pan_;
  Ref<PinchGestureRecognizer> pinch_;
  Ref<GestureRecognizer> touchObserver_;

  // The running movement: one description per axis, stepped by the timer.
  Motion motion_ = Motion::None;
  Ref<Timer> timer_;
  double motionStart_ = 0;
  std::shared_ptr<AxisMotion> axisX_, axisY_;

  // The running wheel scroll: where it began, and its end.
  std::optional<Point> wheelStart_;
  TaskID wheelEnd_ = 0;
};

}  // namespace kit
