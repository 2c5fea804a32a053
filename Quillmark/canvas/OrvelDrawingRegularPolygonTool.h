#pragma once
#include <vector>

#include "Quillmark/canvas/OrvelDrawingTwoPointTool.h"

namespace quillmark {

// A regular polygon whose circumscribed circle has the drag as a diameter, with its first
// vertex straight below the centre. Filled polygons keep an outline in the line width.
class OrvelDrawingRegularPolygonTool : public OrvelDrawingTwoPointTool {
 public:
  explicit OrvelDrawingRegularPolygonTool(int sides) : sides_(sides) {}
  void draw(kit::GraphicsContext& ctx) override;

  bool fill() const { return fill_; }
  void setFill(bool fill) { fill_ = fill; }
  int sides() const { return sides_; }

  // The first vertex followed by the N vertices the path visits (the last is the first again).
  std::vector<kit::Point> vertices() const;
  kit::Path path() const;

 private:
  int sides_;
  bool fill_ = false;
};

}  // namespace quillmark
