/*
 * Strokes a straight line with round ends between the tool's two points, keeping its colour, width
 * and opacity inside saved state.
 */
#include "Quillmark/canvas/OrvelDrawingLineTool.h"

namespace quillmark {

void OrvelDrawingLineTool::draw(kit::GraphicsContext& ctx) {
  ctx.saveGState();
  ctx.setStrokeColor(lineColor_);
  ctx.setLineCap(kit::LineCap::Round);
  ctx.setLineWidth(lineWidth_);
  ctx.setAlpha(lineAlpha_);
  ctx.beginPath();
  ctx.moveTo(firstPoint_);
  ctx.addLineTo(lastPoint_);
  ctx.strokePath();
  ctx.restoreGState();
}

}  // namespace quillmark
