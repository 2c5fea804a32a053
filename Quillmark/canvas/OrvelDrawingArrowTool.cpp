/*
 * Draws an arrow between the two points as one stroked path, its head sized from the line width
 * and turned to the shaft's angle.
 */
#include "Quillmark/canvas/OrvelDrawingArrowTool.h"

#include <cmath>

namespace quillmark {

namespace {
constexpr double kBarbAngle = 2.748893571891069;  // 7/8 of a half turn
}

// Coincident points give atan2(0, 0), which is 0, so the head then points along positive x.
double OrvelDrawingArrowTool::angleWithFirstPointSecondPoint(kit::Point a, kit::Point b) const {
  return std::atan2(float(b.y - a.y), float(b.x - a.x));
}

kit::Point OrvelDrawingArrowTool::pointWithAngleDistance(double angle, double distance) const {
  return {distance * std::cos(float(angle)), distance * std::sin(float(angle))};
}

kit::Path OrvelDrawingArrowTool::path() const {
  const double w = lineWidth_;
  const kit::Point L = lastPoint_;
  const double theta = angleWithFirstPointSecondPoint(firstPoint_, lastPoint_);
  kit::Path p;
  p.moveTo(firstPoint_);
  p.lineTo(L);
  // A new subpath keeps the head unjoined to the shaft. With w = 2 and a shaft ending rightward at
  // (100, 0), the barbs end near (92.6, ±3.1) and the tip is (102, 0).
  p.moveTo(L + pointWithAngleDistance(theta + kBarbAngle, 4 * w));
  p.lineTo(L + pointWithAngleDistance(theta, w));
  p.lineTo(L + pointWithAngleDistance(theta - kBarbAngle, 4 * w));
  return p;
}

void OrvelDrawingArrowTool::draw(kit::GraphicsContext& ctx) {
  ctx.saveGState();
  ctx.setStrokeColor(lineColor_);
  ctx.setLineCap(kit::LineCap::Square);
  ctx.setLineWidth(lineWidth_);
  ctx.setAlpha(lineAlpha_);
  ctx.beginPath();
  ctx.addPath(path());
  ctx.strokePath();
  ctx.restoreGState();
}

}  // namespace quillmark
