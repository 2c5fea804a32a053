#include "Quillmark/canvas/QKBrushTool.h"

#include <algorithm>

#include "kit/foundation/UserDefaults.h"
#include "Quillmark/canvas/QKImageTint.h"

namespace quillmark {

std::string QKBrushTool::patternImageName() {
  std::string name = kit::UserDefaults::standard().stringForKey("BRUSH_PATTERN_IMAGE_NAME");
  return name.empty() ? kDefaultPatternName : name;
}

double QKBrushTool::stampSide() const {
  auto s = settings();
  // Guarded as on load: settings set in code must not ask for a giant pattern either.
  return s ? double(std::min<uint64_t>(s->lineWidth(), QKToolSettings::kMaxLineWidth)) : 0.0;
}

void QKBrushTool::touchBeganInImageViewWithSettings(const kit::Touch& touch, const kit::Ref<kit::ImageView>& imageView,
                                                    const kit::Ref<QKToolSettings>& settings) {
  stampContext_.reset();
  stampImage_.reset();
  QKDrawingTool::touchBeganInImageViewWithSettings(touch, imageView, settings);
  template_.reset();
  const double w = stampSide();
  if (!settings || w <= 0) return;
  auto tinted = QKImageTint::imageNamedWithTint(patternImageName(), settings->primaryColor());
  if (tinted) template_ = tinted->resized({6 * w, 6 * w}, 1);
}

void QKBrushTool::touchMoved(const kit::Touch& touch) {
  QKDrawingTool::touchMoved(touch);
  if (drawingImageView_) drawTemplateAtPoint(touch.locationInView(drawingImageView_.get()));
}

void QKBrushTool::touchEnded(const kit::Touch& touch) {
  if (drawingImageView_) drawTemplateAtPoint(touch.locationInView(drawingImageView_.get()));
  stampContext_.reset();
  stampImage_.reset();
  QKDrawingTool::touchEnded(touch);
}

void QKBrushTool::touchCancelled() {
  stampContext_.reset();
  stampImage_.reset();
  QKDrawingTool::touchCancelled();
}

void QKBrushTool::drawTemplateAtPoint(kit::Point p) {
  if (!drawingImageView_) return;
  if (!stampContext_ || drawingImageView_->image() != stampImage_) stampContext_ = setupImageContextForDrawing();
  if (!stampContext_) return;  // an overlay without pixels (empty target)
  const double w = stampSide();
  if (template_) {
    stampContext_->drawImage(*template_, {p.x - w / 2, p.y - w / 2, w, w}, kit::BlendMode::Normal, 1.0);
  }
  stampImage_ = stampContext_->makeImage();
  drawingImageView_->setImage(stampImage_);
  drawingSnapshot_ = stampImage_;
}

}  // namespace quillmark
