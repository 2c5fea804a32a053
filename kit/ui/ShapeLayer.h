#pragma once
#include <optional>
#include <vector>

#include "kit/ui/Layer.h"

namespace kit {

// A layer that fills and strokes a path in its own coordinates.
class ShapeLayer : public Layer {
 public:
  static Ref<ShapeLayer> create() { return std::make_shared<ShapeLayer>(); }

  const Path& path() const { return path_; }
  void setPath(const Path& p);
  // Empty = no fill / no stroke. Fill defaults to black, stroke to none.
  std::optional<Color> fillColor() const { return fillColor_; }
  void setFillColor(std::optional<Color> c);
  std::optional<Color> strokeColor() const { return strokeColor_; }
  void setStrokeColor(std::optional<Color> c);
  double lineWidth() const { return lineWidth_; }
  void setLineWidth(double w);
  const std::vector<double>& lineDashPattern() const { return dash_; }
  void setLineDashPattern(const std::vector<double>& d);
  double lineDashPhase() const { return dashPhase_; }
  void setLineDashPhase(double p);
  LineCap lineCap() const { return cap_; }
  void setLineCap(LineCap c);
  LineJoin lineJoin() const { return join_; }
  void setLineJoin(LineJoin j);
  bool evenOddFill() const { return evenOdd_; }
  void setEvenOddFill(bool e);
  // Portion of the path stroked, 0..1 (only whole-path values are drawn exactly).
  double strokeEnd() const { return strokeEnd_; }
  void setStrokeEnd(double e);

  void drawContent(GraphicsContext& ctx) override;
  // The path with its stroke (a mitred corner reaches up to five line widths out).
  Rect contentArea() const override;

 private:
  Path path_;
  std::optional<Color> fillColor_ = Color::black();
  std::optional<Color> strokeColor_;
  double lineWidth_ = 1;
  std::vector<double> dash_;
  double dashPhase_ = 0;
  LineCap cap_ = LineCap::Butt;
  LineJoin join_ = LineJoin::Miter;
  bool evenOdd_ = false;
  double strokeEnd_ = 1;
};

}  // namespace kit
