/*
 * Gives the regular polygon tool three sides and leaves the rest to it.
 */
#pragma once
#include "Quillmark/canvas/OrvelDrawingRegularPolygonTool.h"

namespace quillmark {

class OrvelDrawingTriangleTool : public OrvelDrawingRegularPolygonTool {
 public:
  OrvelDrawingTriangleTool() : OrvelDrawingRegularPolygonTool(3) {}
};

}  // namespace quillmark
