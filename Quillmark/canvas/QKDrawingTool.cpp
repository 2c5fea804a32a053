#include "Quillmark/canvas/QKDrawingTool.h"

namespace quillmark {

QKDrawingTool::~QKDrawingTool() { removeOverlay(); }

double QKDrawingTool::strokeAlpha() const {
  auto s = settings();
  return s ? s->strokeAlpha() : 1.0;
}

void QKDrawingTool::removeOverlay() {
  if (drawingImageView_) drawingImageView_->removeFromSuperview();
  drawingImageView_.reset();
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

void QKDrawingTool::compositeDrawingImageView() {
  auto target = targetImageView();
  if (target && drawingImageView_) {
    const kit::Rect bounds = target->bounds();
    auto ctx = kit::GraphicsContext::createImage(bounds.size, false, 0);
    if (ctx) {
      const kit::Rect local{{0, 0}, bounds.size};
      if (target->image()) ctx->drawImage(*target->image(), local);
      // The overlay covers the target's bounds; drawing it there (not at the target's frame
      // in its superview) keeps the stroke where it was drawn wherever the target sits.
      if (drawingImageView_->image()) {
        ctx->drawImage(*drawingImageView_->image(), local, kit::BlendMode::Normal, strokeAlpha());
      }
      target->setImage(ctx->makeImage());
    }
  }
  removeOverlay();
}

}  // namespace quillmark
