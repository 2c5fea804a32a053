#include "kit/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

namespace kit {

ScrollView::ScrollView() : ScrollView(Rect()) {}
ScrollView::ScrollView(const Rect& frame) : View(frame) { setClipsToBounds(true); }

void ScrollView::setup() {
  if (pan_) return;
  Weak<View> weak = self();
  pan_ = std::make_shared<PanGestureRecognizer>();
  pan_->addAction([weak](GestureRecognizer& g) {
    if (auto v = std::static_pointer_cast<ScrollView>(weak.lock())) v->handlePan(static_cast<PanGestureRecognizer&>(g));
  });
  pan_->setCancelsTouchesInView(true);
  addGestureRecognizer(pan_);
  pinch_ = std::make_shared<PinchGestureRecognizer>();
  pinch_->addAction([weak](GestureRecognizer& g) {
    if (auto v = std::static_pointer_cast<ScrollView>(weak.lock())) v->handlePinch(static_cast<PinchGestureRecognizer&>(g));
  });
  addGestureRecognizer(pinch_);
  pan_->setEnabled(scrollEnabled_);
}

void ScrollView::didMoveToWindow() {
  if (window()) setup();
}

void ScrollView::setContentSize(Size s) {
  contentSize_ = s;
  setup();
}

void ScrollView::setContentInset(const EdgeInsets& e) {
  inset_ = e;
  applyOffset(clampedOffset(contentOffset()));
}

void ScrollView::setScrollEnabled(bool e) {
  scrollEnabled_ = e;
  setup();
  pan_->setEnabled(e);
}

void ScrollView::setDelaysContentTouches(bool d) {
  delaysContent_ = d;
  setup();
  pan_->setDelaysTouchesBegan(false);
}

Point ScrollView::maximumContentOffset() const {
  Size b = bounds().size;
  return {std::max(-inset_.left, contentSize_.width + inset_.right - b.width),
          std::max(-inset_.top, contentSize_.height + inset_.bottom - b.height)};
}

Point ScrollView::clampedOffset(Point p) const {
  Point mx = maximumContentOffset();
  return {std::clamp(p.x, -inset_.left, mx.x), std::clamp(p.y, -inset_.top, mx.y)};
}

void ScrollView::applyOffset(Point p) {
  Rect b = bounds();
  if (b.origin == p) return;
  setBounds(Rect(p, b.size));
  if (auto d = delegate()) d->scrollViewDidScroll(*this);
}

void ScrollView::setContentOffset(Point p, bool animated) {
  if (animated) {
    Weak<View> weak = self();
    View::animate(0.3, [this, p] { applyOffset(p); }, [weak](bool) {
      if (auto v = std::static_pointer_cast<ScrollView>(weak.lock()))
        if (auto d = v->delegate()) d->scrollViewDidEndScrollingAnimation(*v);
    });
  } else {
    applyOffset(p);
  }
}

void ScrollView::handlePan(PanGestureRecognizer& g) {
  auto d = delegate();
  switch (g.state()) {
    case GestureRecognizerState::Began:
      dragging_ = true;
      panStartOffset_ = contentOffset();
      if (d) d->scrollViewWillBeginDragging(*this);
      [[fallthrough]];
    case GestureRecognizerState::Changed: {
      Point t = g.translationInView(this);
      // The bounds origin moves with the pan, so the translation in this view counts from
      // the start in superview terms.
      Point tr = g.translationInView(superview().get());
      (void)t;
      Point target = panStartOffset_ - tr;
      if (contentSize_.width <= bounds().width() && !bounceH_) target.x = panStartOffset_.x;
      if (contentSize_.height <= bounds().height() && !bounceV_) target.y = panStartOffset_.y;
      applyOffset(bounces_ ? target : clampedOffset(target));
      break;
    }
    case GestureRecognizerState::Ended:
    case GestureRecognizerState::Cancelled: {
      dragging_ = false;
      Point target = clampedOffset(contentOffset());
      if (paging_ && bounds().width() > 0) {
        double page = std::round(target.x / bounds().width());
        target.x = std::clamp(page * bounds().width(), -inset_.left, maximumContentOffset().x);
      }
      bool moves = !(target == contentOffset());
      if (d) d->scrollViewDidEndDraggingWillDecelerate(*this, moves);
      if (moves) {
        Weak<View> weak = self();
        View::animate(0.25, [this, target] { applyOffset(target); }, [weak](bool) {
          if (auto v = std::static_pointer_cast<ScrollView>(weak.lock()))
            if (auto dd = v->delegate()) dd->scrollViewDidEndDecelerating(*v);
        });
      }
      break;
    }
    default: break;
  }
}

void ScrollView::setZoomScale(double s, bool) {
  auto d = delegate();
  auto zv = d ? d->viewForZoomingInScrollView(*this) : nullptr;
  s = std::clamp(s, minZoom_, std::max(minZoom_, maxZoom_));
  zoomScale_ = s;
  if (zv) {
    // The zooming view keeps its frame origin and scales about it.
    Rect b = zv->bounds();
    zv->setTransform(AffineTransform::scale(s, s));
    Rect f = zv->frame();
    zv->setCenter({f.width() / 2, f.height() / 2});
    (void)b;
    contentSize_ = zv->frame().size;
    if (d) d->scrollViewDidZoom(*this);
  }
}

void ScrollView::handlePinch(PinchGestureRecognizer& g) {
  auto d = delegate();
  auto zv = d ? d->viewForZoomingInScrollView(*this) : nullptr;
  if (!zv || maxZoom_ <= minZoom_) return;
  switch (g.state()) {
    case GestureRecognizerState::Began:
      zooming_ = true;
      pinchStartScale_ = zoomScale_;
      if (d) d->scrollViewWillBeginZooming(*this, zv);
      [[fallthrough]];
    case GestureRecognizerState::Changed:
      setZoomScale(pinchStartScale_ * g.scale());
      applyOffset(clampedOffset(contentOffset()));
      break;
    case GestureRecognizerState::Ended:
    case GestureRecognizerState::Cancelled:
      zooming_ = false;
      if (d) d->scrollViewDidEndZoomingWithViewAtScale(*this, zv, zoomScale_);
      break;
    default: break;
  }
}

void ScrollView::zoomToRect(const Rect& r, bool animated) {
  if (r.isEmpty()) return;
  double s = std::min(bounds().width() / r.width() * zoomScale_, bounds().height() / r.height() * zoomScale_);
  setZoomScale(s, animated);
  setContentOffset(clampedOffset({r.x() * s / zoomScale_, r.y() * s / zoomScale_}), animated);
}

void ScrollView::scrollRectToVisible(const Rect& r, bool animated) {
  Rect b = bounds();
  Point o = b.origin;
  if (r.minX() < b.minX()) o.x = r.minX();
  else if (r.maxX() > b.maxX()) o.x = r.maxX() - b.width();
  if (r.minY() < b.minY()) o.y = r.minY();
  else if (r.maxY() > b.maxY()) o.y = r.maxY() - b.height();
  setContentOffset(clampedOffset(o), animated);
}

void ScrollView::draw(GraphicsContext&, const Rect&) { markNoContent(); }

}  // namespace kit
