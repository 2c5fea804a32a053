#pragma once
#include "Quillmark/canvas/OrvelDrawingTwoPointTool.h"

namespace quillmark {

// The rectangle spanned by the drag, filled without an outline or stroked.
class OrvelDrawingRectangleTool : public OrvelDrawingTwoPointTool {
 public:
  void draw(kit::GraphicsContext& ctx) override;

  bool fill() const { return fill_; }
  void setFill(bool fill) { fill_ = fill; }
  // Origin at the first point; negative width or height when dragged left or up.
  kit::Rect rect() const {
    return {firstPoint_, {lastPoint_.x - firstPoint_.x, lastPoint_.y - firstPoint_.y}};
  }

 private:
  bool fill_ = false;
};

}  // namespace quillmark
