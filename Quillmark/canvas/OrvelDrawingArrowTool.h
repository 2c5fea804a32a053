#pragma once
#include "Quillmark/canvas/OrvelDrawingTwoPointTool.h"

namespace quillmark {

// A straight shaft with an open head: the tip lies one line width beyond the last point and
// each barb is four line widths long, at 22.5 degrees to the shaft.
class OrvelDrawingArrowTool : public OrvelDrawingTwoPointTool {
 public:
  void draw(kit::GraphicsContext& ctx) override;

  // Angle of the segment, single precision as the head geometry is defined.
  double angleWithFirstPointSecondPoint(kit::Point a, kit::Point b) const;
  kit::Point pointWithAngleDistance(double angle, double distance) const;

  // Shaft, then barb - tip - barb.
  kit::Path path() const;
};

}  // namespace quillmark
