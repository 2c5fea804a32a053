/*
 * Paints a stroke as a row of stamps of one tinted pattern. The start of a touch lets the base
 * class build the overlay and then prepares the pattern; later samples stamp it into the overlay
 * through the base class's painting context, and the end merges the overlay into the layer. The
 * pattern and the overlay last for one stroke, so a start must come before the samples.
 */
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
  QKDrawingTool::touchBeganInImageViewWithSettings(touch, imageView, settings);
  template_.reset();
  const double w = stampSide();
  if (!settings || w <= 0) return;
  auto tinted = QKImageTint::imageNamedWithTint(patternImageName(), settings->primaryColor());
  // Six times the stamp side: a width of 10 gives a 60 by 60 template, drawn down into a 10-point
  // square.
  if (tinted) template_ = tinted->resized({6 * w, 6 * w}, 1);
}

void QKBrushTool::touchMoved(const kit::Touch& touch) {
  QKDrawingTool::touchMoved(touch);
  if (drawingImageView_) drawTemplateAtPoint(touch.locationInView(drawingImageView_.get()));
}

void QKBrushTool::touchEnded(const kit::Touch& touch) {
  // The last stamp has to land before the base call, which merges the overlay and drops it.
  if (drawingImageView_) drawTemplateAtPoint(touch.locationInView(drawingImageView_.get()));
  QKDrawingTool::touchEnded(touch);
}

void QKBrushTool::drawTemplateAtPoint(kit::Point p) {
  auto* ctx = paintingContext();
  if (!ctx) return;  // an overlay without pixels (empty target)
  const double w = stampSide();
  const kit::Rect square{p.x - w / 2, p.y - w / 2, w, w};
  if (template_) ctx->drawImage(*template_, square, kit::BlendMode::Normal, 1.0);
  didPaintRect(template_ ? square : kit::Rect{p, {0, 0}});
}

}  // namespace quillmark
