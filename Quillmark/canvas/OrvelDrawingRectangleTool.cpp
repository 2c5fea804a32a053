/*
 * Paints the dragged rectangle in one colour, standardizing it first because a drag left or up
 * gives a negative width or height.
 */
#include "Quillmark/canvas/OrvelDrawingRectangleTool.h"

namespace quillmark {

void OrvelDrawingRectangleTool::draw(kit::GraphicsContext& ctx) {
  ctx.saveGState();
  ctx.setAlpha(lineAlpha_);
  const kit::Rect r = rect().standardized();
  if (fill_) {
    ctx.setFillColor(lineColor_);
    ctx.fillRect(r);
  } else {
    ctx.setStrokeColor(lineColor_);
    ctx.setLineWidth(lineWidth_);
    ctx.strokeRect(r);
  }
  ctx.restoreGState();
}

}  // namespace quillmark
