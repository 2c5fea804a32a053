/*
 * Collects a freehand stroke in one growing path and paints it whole on each draw. Touch points
 * act as control points and the midpoints between them as curve ends, so neighbouring curves join
 * smoothly.
 */
#include "Quillmark/canvas/OrvelDrawingPenTool.h"

namespace quillmark {

namespace {
kit::Point midpoint(kit::Point a, kit::Point b) { return {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5}; }
}  // namespace

OrvelDrawingPenTool::OrvelDrawingPenTool() {
  lineWidth_ = 1;  // a fresh path's width
}

void OrvelDrawingPenTool::setInitialPoint(kit::Point p) { path_.moveTo(p); }

void OrvelDrawingPenTool::moveFromPointToPoint(kit::Point from, kit::Point to) {
  // A curve needs a starting point, so an empty path begins at from.
  if (!path_.currentPoint()) path_.moveTo(from);
  // Moving from (0, 0) to (10, 0) ends the curve at (5, 0), halfway to the new touch.
  path_.quadCurveTo(from, midpoint(from, to));
}

kit::Rect OrvelDrawingPenTool::addPathPreviousPreviousPointWithPreviousPointWithCurrentPoint(kit::Point p2, kit::Point p1,
                                                                                             kit::Point c) {
  kit::Path segment;
  segment.moveTo(midpoint(p2, p1));
  segment.quadCurveTo(p1, midpoint(p1, c));
  // Taken before appending, so it covers the new segment alone, without the line's width.
  kit::Rect box = segment.boundingBox();
  path_.append(segment);
  return box;
}

void OrvelDrawingPenTool::draw(kit::GraphicsContext& ctx) {
  ctx.saveGState();
  ctx.beginPath();
  ctx.addPath(path_);
  ctx.setLineCap(kit::LineCap::Round);
  ctx.setLineWidth(lineWidth_);
  ctx.setStrokeColor(lineColor_);
  ctx.setBlendMode(kit::BlendMode::Normal);
  ctx.setAlpha(lineAlpha_);
  ctx.strokePath();
  ctx.restoreGState();
}

}  // namespace quillmark
