/*
 * Draws an ellipse inside the tool's rectangle, filled or outlined in the line colour.
 */
#include "Quillmark/canvas/OrvelDrawingEllipseTool.h"

namespace quillmark {

void OrvelDrawingEllipseTool::draw(kit::GraphicsContext& ctx) {
  ctx.saveGState();
  ctx.setAlpha(lineAlpha_);
  // Negative width or height becomes an equivalent rectangle with positive sides.
  const kit::Rect r = rect().standardized();
  if (fill_) {
    ctx.setFillColor(lineColor_);
    ctx.fillEllipseInRect(r);
  } else {
    ctx.setStrokeColor(lineColor_);
    ctx.setLineWidth(lineWidth_);
    ctx.strokeEllipseInRect(r);
  }
  ctx.restoreGState();
}

}  // namespace quillmark
