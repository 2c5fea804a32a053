#pragma once
#include "Quillmark/canvas/OrvelDrawingTool.h"

namespace quillmark {

// Shared by the shape tools that are spanned by a drag: the start point and the latest point.
class OrvelDrawingTwoPointTool : public OrvelDrawingTool {
 public:
  void setInitialPoint(kit::Point p) override { firstPoint_ = p; }
  void moveFromPointToPoint(kit::Point, kit::Point to) override { lastPoint_ = to; }

  kit::Point firstPoint() const { return firstPoint_; }
  void setFirstPoint(kit::Point p) { firstPoint_ = p; }
  kit::Point lastPoint() const { return lastPoint_; }
  void setLastPoint(kit::Point p) { lastPoint_ = p; }

 protected:
  kit::Point firstPoint_;
  kit::Point lastPoint_;
};

}  // namespace quillmark
