/*
 * Paints a path with an optional fill and an optional stroke. The setters store a value and call
 * changed(), and drawContent() reads the stored fields when it runs. contentArea() reports how far
 * the painting may reach, so a new setting that paints further out has to widen it too.
 */
#include "kit/ui/ShapeLayer.h"

namespace kit {

void ShapeLayer::setPath(const Path& p) {
  path_ = p;
  changed();
}
void ShapeLayer::setFillColor(std::optional<Color> c) {
  fillColor_ = c;
  changed();
}
void ShapeLayer::setStrokeColor(std::optional<Color> c) {
  strokeColor_ = c;
  changed();
}
void ShapeLayer::setLineWidth(double w) {
  lineWidth_ = w;
  changed();
}
void ShapeLayer::setLineDashPattern(const std::vector<double>& d) {
  dash_ = d;
  changed();
}
void ShapeLayer::setLineDashPhase(double p) {
  dashPhase_ = p;
  changed();
}
void ShapeLayer::setLineCap(LineCap c) {
  cap_ = c;
  changed();
}
void ShapeLayer::setLineJoin(LineJoin j) {
  join_ = j;
  changed();
}
void ShapeLayer::setEvenOddFill(bool e) {
  evenOdd_ = e;
  changed();
}
void ShapeLayer::setStrokeEnd(double e) {
  strokeEnd_ = e;
  changed();
}

Rect ShapeLayer::contentArea() const {
  if (path_.isEmpty()) return bounds();
  // With a line width of 2 the margin is 2 * 5 + 1 = 11 for mitred corners, 2 + 1 = 3 for other
  // joins, and 1 without a stroke.
  const double grow = (strokeColor_ ? lineWidth_ * (join_ == LineJoin::Miter ? 5 : 1) : 0) + 1;
  return bounds().unionWith(path_.boundingBox().insetBy(-grow, -grow));
}

void ShapeLayer::drawContent(GraphicsContext& ctx) {
  if (path_.isEmpty()) return;
  if (fillColor_ && fillColor_->a > 0) {
    ctx.saveGState();
    ctx.beginPath();
    ctx.addPath(path_);
    ctx.setFillColor(*fillColor_);
    ctx.drawPath(evenOdd_ ? PathDrawingMode::EOFill : PathDrawingMode::Fill);
    ctx.restoreGState();
  }
  // The stroke comes second so that it lies over the edge of the fill.
  if (strokeColor_ && strokeColor_->a > 0 && lineWidth_ > 0 && strokeEnd_ > 0) {
    ctx.saveGState();
    ctx.beginPath();
    ctx.addPath(path_);
    ctx.setStrokeColor(*strokeColor_);
    ctx.setLineWidth(lineWidth_);
    ctx.setLineCap(cap_);
    ctx.setLineJoin(join_);
    if (!dash_.empty()) ctx.setLineDash(dashPhase_, dash_);
    ctx.strokePath();
    ctx.restoreGState();
  }
}

}  // namespace kit
