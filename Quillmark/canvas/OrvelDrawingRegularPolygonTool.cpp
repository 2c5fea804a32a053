/*
 * Computes polygon corners from the two drag points, joins them into a path and strokes or fills
 * it.
 */
#include "Quillmark/canvas/OrvelDrawingRegularPolygonTool.h"

#include <cmath>
#include <numbers>

namespace quillmark {

std::vector<kit::Point> OrvelDrawingRegularPolygonTool::vertices() const {
  const kit::Point c{(firstPoint_.x + lastPoint_.x) / 2, (firstPoint_.y + lastPoint_.y) / 2};
  const double r = std::hypot(lastPoint_.x - firstPoint_.x, lastPoint_.y - firstPoint_.y) / 2;
  std::vector<kit::Point> v;
  v.push_back({c.x, c.y + r});
  // Running k up to sides_ returns to the start: a drag from (0, 0) to (0, 20) with three sides
  // gives about (0, 20), (8.66, 5), (-8.66, 5), (0, 20).
  for (int k = 1; k <= sides_; ++k) {
    const double phi = double(2 * k) * std::numbers::pi / sides_;
    v.push_back({c.x + r * std::sin(float(phi)), c.y + r * std::cos(float(phi))});
  }
  return v;
}

kit::Path OrvelDrawingRegularPolygonTool::path() const {
  const auto v = vertices();
  kit::Path p;
  p.moveTo(v.front());
  for (size_t i = 1; i < v.size(); ++i) p.lineTo(v[i]);
  return p;
}

void OrvelDrawingRegularPolygonTool::draw(kit::GraphicsContext& ctx) {
  ctx.saveGState();
  ctx.setAlpha(lineAlpha_);
  ctx.setStrokeColor(lineColor_);
  ctx.setFillColor(lineColor_);
  ctx.setLineWidth(lineWidth_);
  // The path is not closed explicitly, so round caps cover the seam where its ends meet.
  ctx.setLineCap(kit::LineCap::Round);
  ctx.setLineJoin(kit::LineJoin::Round);
  ctx.beginPath();
  ctx.addPath(path());
  ctx.drawPath(fill_ ? kit::PathDrawingMode::FillStroke : kit::PathDrawingMode::Stroke);
  ctx.restoreGState();
}

}  // namespace quillmark
