/*
 * Fixes the regular polygon tool at six sides and inherits the rest.
 */
#pragma once
#include "Quillmark/canvas/OrvelDrawingRegularPolygonTool.h"

namespace quillmark {

class OrvelDrawingHexagonTool : public OrvelDrawingRegularPolygonTool {
 public:
  OrvelDrawingHexagonTool() : OrvelDrawingRegularPolygonTool(6) {}
};

}  // namespace quillmark
