/*
 * Stretches a photo between the drag's first point and its current one, after the base tool has
 * handled each move, and lets go of the photo when the touch ends.
 */
#include "Quillmark/canvas/QKPhotoTool.h"

#include <algorithm>
#include <cmath>

namespace quillmark {

void QKPhotoTool::touchMoved(const kit::Touch& touch) {
  QKDrawingTool::touchMoved(touch);
  if (drawingImageView_) drawPhotoFromPointToPoint(firstPoint_, touch.locationInView(drawingImageView_.get()));
}

void QKPhotoTool::touchEnded(const kit::Touch& touch) {
  photo_.reset();
  QKDrawingTool::touchEnded(touch);
}

void QKPhotoTool::drawPhotoFromPointToPoint(kit::Point from, kit::Point to) {
  if (!drawingImageView_) return;
  auto ctx = setupImageContextForDrawing();
  if (!ctx) return;
  // The drag may run in any direction: (120, 80) to (40, 200) gives origin (40, 80) and size 80 by
  // 120.
  const kit::Rect r{std::min(from.x, to.x), std::min(from.y, to.y), std::fabs(to.x - from.x), std::fabs(to.y - from.y)};
  if (photo_) ctx->drawImage(*photo_, r, kit::BlendMode::Normal, 1.0);
  drawingImageView_->setImage(ctx->makeImage());
}

}  // namespace quillmark
