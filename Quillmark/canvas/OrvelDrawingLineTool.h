/*
 * Gives the two-point tool a straight line to draw between its ends.
 */
#pragma once
#include "Quillmark/canvas/OrvelDrawingTwoPointTool.h"

namespace quillmark {

class OrvelDrawingLineTool : public OrvelDrawingTwoPointTool {
 public:
  void draw(kit::GraphicsContext& ctx) override;
};

}  // namespace quillmark
