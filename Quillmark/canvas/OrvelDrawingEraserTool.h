#pragma once
#include "Quillmark/canvas/OrvelDrawingPenTool.h"

namespace quillmark {

// A pen whose stroke clears what it covers, whatever its colour and opacity.
class OrvelDrawingEraserTool : public OrvelDrawingPenTool {
 public:
  void draw(kit::GraphicsContext& ctx) override;
};

}  // namespace quillmark
