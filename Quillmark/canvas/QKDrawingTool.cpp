#include "Quillmark/canvas/QKDrawingTool.h"

#include <cmath>

namespace quillmark {

namespace {

// A rectangle grown to whole pixels at `scale`, so a redraw inside it covers each of its
// pixels completely.
kit::Rect pixelAligned(const kit::Rect& r, double scale) {
  const double x0 = std::floor(r.minX() * scale), y0 = std::floor(r.minY() * scale);
  const double x1 = std::ceil(r.maxX() * scale), y1 = std::ceil(r.maxY() * scale);
  return {x0 / scale, y0 / scale, (x1 - x0) / scale, (y1 - y0) / scale};
}

}  // namespace

QKDrawingTool::~QKDrawingTool() { removeOverlay(); }

double QKDrawingTool::strokeAlpha() const {
  auto s = settings();
  return s ? s->strokeAlpha() : 1.0;
}

void QKDrawingTool::removeOverlay() {
  if (drawingImageView_) drawingImageView_->removeFromSuperview();
  drawingImageView_.reset();
  forgetPainting();
}

void QKDrawingTool::forgetPainting() {
  paintContext_.reset();
  paintedImage_.reset();
  paintedRect_.reset();
}

void QKDrawingTool::touchBeganInImageViewWithSettings(const kit::Touch& touch, const kit::Ref<kit::ImageView>& imageView,
                                                      const kit::Ref<QKToolSettings>& settings) {
  removeOverlay();  // a stroke that never ended leaves nothing behind
  targetImageView_ = imageView;
  settings_ = settings;
  firstPoint_ = touch.locationInView(imageView.get());
  drawingSnapshot_.reset();
  if (!imageView) return;
  drawingImageView_ = kit::ImageView::create(imageView->bounds());
  drawingImageView_->setAlpha(strokeAlpha());
  imageView->addSubview(drawingImageView_);
}

void QKDrawingTool::touchMoved(const kit::Touch&) {
  if (drawingImageView_) drawingImageView_->setImage(drawingSnapshot_);
}

void QKDrawingTool::touchEnded(const kit::Touch&) {
  drawingSnapshot_.reset();
  compositeDrawingImageView();
  if (completion_) completion_();
}

void QKDrawingTool::touchCancelled() {
  drawingSnapshot_.reset();
  removeOverlay();
}

std::unique_ptr<kit::GraphicsContext> QKDrawingTool::setupImageContextForDrawing() {
  kit::Rect bounds = drawingImageView_ ? drawingImageView_->bounds() : kit::Rect{};
  auto ctx = kit::GraphicsContext::createImage(bounds.size, false, 0);
  if (!ctx) return nullptr;
  if (drawingImageView_ && drawingImageView_->image()) ctx->drawImage(*drawingImageView_->image(), {{0, 0}, bounds.size});
  auto s = settings();
  ctx->setLineCap(kit::LineCap::Round);
  ctx->setLineWidth(s ? double(s->lineWidth()) : 1.0);
  ctx->setBlendMode(kit::BlendMode::Normal);
  if (s) {
    const auto& p = s->primaryColor();
    const auto& q = s->secondaryColor();
    ctx->setStrokeColor(kit::Color::rgba(p.r, p.g, p.b));
    ctx->setFillColor(kit::Color::rgba(q.r, q.g, q.b));
  }
  return ctx;
}

kit::GraphicsContext* QKDrawingTool::paintingContext() {
  if (!drawingImageView_) return nullptr;
  if (paintContext_ && paintedImage_ && drawingImageView_->image() == paintedImage_) return paintContext_.get();
  // First paint of the stroke, or the overlay shows something else: start from what it shows.
  forgetPainting();
  auto ctx = setupImageContextForDrawing();
  if (!ctx) return nullptr;  // an overlay without pixels (empty target)
  if (!drawingImageView_->image()) {
    // A clear overlay: painted in a clear picture of its own, not in a copy of a clear context.
    paintContext_ = kit::GraphicsContext::createWithImage(drawingImageView_->bounds().size, 0, paintedImage_);
  } else {
    paintedImage_ = ctx->makeImage();
    paintContext_ = paintedImage_ ? kit::GraphicsContext::createOverImage(*paintedImage_) : nullptr;
  }
  if (!paintContext_) {
    forgetPainting();
    return nullptr;
  }
  // The settings of the drawing context carry over.
  paintContext_->setLineCap(ctx->lineCap());
  paintContext_->setLineWidth(ctx->lineWidth());
  paintContext_->setStrokeColor(ctx->strokeColor());
  paintContext_->setFillColor(ctx->fillColor());
  if (drawingImageView_->image()) paintedRect_ = drawingImageView_->bounds();  // what it showed counts as painted
  return paintContext_.get();
}

void QKDrawingTool::didPaintRect(const kit::Rect& rect) {
  if (!paintedImage_ || !drawingImageView_) return;
  // Stamps and lines are drawn over the overlay, never clearing it: only their pixels (and one
  // more around for smoothing) are looked at again, not the whole canvas every sample.
  const double s = paintedImage_->scale();
  paintedImage_->noteEditedOver(rect.isNull() || rect.isEmpty() ? kit::Rect()
                                                                 : kit::Rect(rect.minX() * s, rect.minY() * s,
                                                                             rect.width() * s, rect.height() * s)
                                                                       .insetBy(-2, -2));
  paintedRect_ = paintedRect_ ? paintedRect_->unionWith(rect) : rect;
  if (drawingImageView_->image() != paintedImage_) {
    drawingImageView_->setImage(paintedImage_);
  } else {
    // A margin for the filter's reach when the overlay is shown at another scale.
    drawingImageView_->setNeedsDisplayInRect(rect.insetBy(-2, -2));
  }
  drawingSnapshot_ = paintedImage_;
}

void QKDrawingTool::compositeDrawingImageView() {
  auto target = targetImageView();
  if (target && drawingImageView_) {
    const kit::Rect bounds = target->bounds();
    const kit::Rect local{{0, 0}, bounds.size};
    const double scale = kit::GraphicsContext::mainScreenScale();
    const auto overlay = drawingImageView_->image();
    const auto base = target->image();
    // The layer's pixels map one to one onto the merge's: start from a copy of them (the old
    // picture may still be in use elsewhere, by undo for one) instead of drawing them again.
    const bool samePixels = base && double(base->pixelWidth()) == bounds.width() * scale &&
                            double(base->pixelHeight()) == bounds.height() * scale;
    // Where the stroke painted, when the tool knows; the rest of the overlay is clear.
    const bool known = overlay && overlay == paintedImage_;
    std::optional<kit::Rect> area;
    if (overlay) area = known && paintedRect_ ? paintedRect_->intersection(local) : local;
    if (area && (area->isNull() || area->isEmpty())) area.reset();
    if (!(samePixels && !area)) {
      kit::Ref<kit::Image> merged;
      std::unique_ptr<kit::GraphicsContext> ctx;
      if (samePixels) {
        merged = kit::Image::fromPixels(base->pixels(), scale);
        ctx = kit::GraphicsContext::createOverImage(*merged);
      } else {
        // Drawn straight into the new picture's pixels: no copy of a whole canvas afterwards.
        ctx = kit::GraphicsContext::createWithImage(bounds.size, 0, merged);
        if (ctx && base) ctx->drawImage(*base, local);
      }
      if (ctx) {
        if (area) {
          // Into the target's own bounds (not its frame in the superview), where it was drawn.
          ctx->saveGState();
          ctx->clipToRect(pixelAligned(*area, scale));
          ctx->drawImage(*overlay, local, kit::BlendMode::Normal, strokeAlpha());
          ctx->restoreGState();
        }
        if (!merged) merged = ctx->makeImage();
        target->setImage(merged);
      }
    }
  }
  removeOverlay();
}

}  // namespace quillmark
