#pragma once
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
  virtual void scrollViewDidEndDraggingWillDecelerate(ScrollView&, bool) {}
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
class ScrollView : public View {
 public:
  ScrollView();
  explicit ScrollView(const Rect& frame);
  static Ref<ScrollView> create(const Rect& frame = {}) { return std::make_shared<ScrollView>(frame); }

  Size contentSize() const { return contentSize_; }
  void setContentSize(Size s);
  Point contentOffset() const { return bounds().origin; }
  void setContentOffset(Point p, bool animated = false);
  EdgeInsets contentInset() const { return inset_; }
  void setContentInset(const EdgeInsets& e);
  // Offsets are kept within the content (plus insets) unless bouncing is on and a drag runs.
  bool bounces() const { return bounces_; }
  void setBounces(bool b) { bounces_ = b; }
  bool alwaysBounceVertical() const { return bounceV_; }
  void setAlwaysBounceVertical(bool b) { bounceV_ = b; }
  bool alwaysBounceHorizontal() const { return bounceH_; }
  void setAlwaysBounceHorizontal(bool b) { bounceH_ = b; }
  bool isScrollEnabled() const { return scrollEnabled_; }
  void setScrollEnabled(bool e);
  bool isPagingEnabled() const { return paging_; }
  void setPagingEnabled(bool p) { paging_ = p; }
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
  bool isDecelerating() const { return false; }

  // Held weakly (a Ref converts).
  void setDelegate(const Weak<ScrollViewDelegate>& d) { delegate_ = d; }
  Ref<ScrollViewDelegate> delegate() const { return delegate_.lock(); }

  Ref<PanGestureRecognizer> panGestureRecognizer() const { return pan_; }
  Ref<PinchGestureRecognizer> pinchGestureRecognizer() const { return pinch_; }

  void scrollRectToVisible(const Rect& r, bool animated);
  // The largest offset the content allows.
  Point maximumContentOffset() const;
  Point clampedOffset(Point p) const;

  void draw(GraphicsContext& ctx, const Rect& dirty) override;
  void didMoveToWindow() override;

 private:
  void setup();
  void handlePan(PanGestureRecognizer& g);
  void handlePinch(PinchGestureRecognizer& g);
  void applyOffset(Point p);
  Size contentSize_;
  EdgeInsets inset_;
  bool bounces_ = true, bounceV_ = false, bounceH_ = false;
  bool scrollEnabled_ = true, paging_ = false, showsH_ = true, showsV_ = true, delaysContent_ = true;
  double zoomScale_ = 1, minZoom_ = 1, maxZoom_ = 1;
  bool zooming_ = false, dragging_ = false;
  Point panStartOffset_;
  double pinchStartScale_ = 1;
  Weak<ScrollViewDelegate> delegate_;
  Ref<PanGestureRecognizer> pan_;
  Ref<PinchGestureRecognizer> pinch_;
};

}  // namespace kit
