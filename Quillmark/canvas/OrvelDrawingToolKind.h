/*
 * Numbers the drawing modes that the view stores as a plain int32_t and switches on when a touch
 * begins. Rectangle and ellipse list stroke before fill, while triangle, pentagon and hexagon list
 * fill first.
 */
#pragma once
#include <cstdint>

namespace quillmark {

// The drawing view's tool codes; any other value selects no tool.
enum OrvelDrawingToolKind : int32_t {
  OrvelDrawingToolTypePen = 0,
  OrvelDrawingToolTypeLine = 1,
  OrvelDrawingToolTypeArrow = 2,
  OrvelDrawingToolTypeRectangleStroke = 3,
  OrvelDrawingToolTypeRectangleFill = 4,
  OrvelDrawingToolTypeEllipseStroke = 5,
  OrvelDrawingToolTypeEllipseFill = 6,
  OrvelDrawingToolTypeEraser = 7,
  OrvelDrawingToolTypeDraggableText = 8,
  OrvelDrawingToolTypeCustom = 9,
  OrvelDrawingToolTypeTriangleFill = 10,
  OrvelDrawingToolTypeTriangleStroke = 11,
  OrvelDrawingToolTypePentagonFill = 12,
  OrvelDrawingToolTypePentagonStroke = 13,
  OrvelDrawingToolTypeHexagonFill = 14,
  OrvelDrawingToolTypeHexagonStroke = 15,
};

}  // namespace quillmark
