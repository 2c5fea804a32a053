/*
 * Strokes the inherited pen path in clear blend mode, set between save and restore so later
 * drawing paints normally.
 */
#include "Quillmark/canvas/OrvelDrawingEraserTool.h"

namespace quillmark {

void OrvelDrawingEraserTool::draw(kit::GraphicsContext& ctx) {
  ctx.saveGState();
  ctx.beginPath();
  ctx.addPath(path_);
  ctx.setLineCap(kit::LineCap::Round);
  ctx.setLineWidth(lineWidth_);
  ctx.setBlendMode(kit::BlendMode::Clear);
  ctx.strokePath();
  ctx.restoreGState();
}

}  // namespace quillmark
