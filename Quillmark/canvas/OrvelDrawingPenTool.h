#pragma once
#include "Quillmark/canvas/OrvelDrawingTool.h"

namespace quillmark {

// Freehand stroke through the midpoints of successive touch samples, each sample serving as
// the control point of a quadratic segment.
class OrvelDrawingPenTool : public OrvelDrawingTool {
 public:
  OrvelDrawingPenTool();

  void setInitialPoint(kit::Point p) override;
  void moveFromPointToPoint(kit::Point from, kit::Point to) override;
  void draw(kit::GraphicsContext& ctx) override;

  // Adds one segment (midpoint(p2, p1) -> midpoint(p1, c), control p1) and returns its
  // bounding box.
  kit::Rect addPathPreviousPreviousPointWithPreviousPointWithCurrentPoint(kit::Point p2, kit::Point p1, kit::Point c);

  const kit::Path& path() const { return path_; }
  kit::LineCap lineCapStyle() const { return kit::LineCap::Round; }

 protected:
  kit::Path path_;
};

}  // namespace quillmark
