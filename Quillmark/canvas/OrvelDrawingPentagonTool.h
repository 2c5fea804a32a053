/*
 * Gives the regular polygon tool five sides; dragging, filling and drawing are all inherited.
 */
#pragma once
#include "Quillmark/canvas/OrvelDrawingRegularPolygonTool.h"

namespace quillmark {

class OrvelDrawingPentagonTool : public OrvelDrawingRegularPolygonTool {
 public:
  OrvelDrawingPentagonTool() : OrvelDrawingRegularPolygonTool(5) {}
};

}  // namespace quillmark
