#pragma once
#include "kit/graphics/Color.h"
#include "kit/ui/Control.h"

namespace kit {

// A map of colours to pick from: hue runs from left to right, saturation from the upper
// limit at the top down to 0 at the bottom, all at one brightness. The map is made of square
// tiles; the picked tile carries a ring. Tapping or dragging picks the tile under the finger
// and sends ValueChanged.
class ColorMapView : public Control {
 public:
  static constexpr double kDefaultTileSize = 16;

  explicit ColorMapView(const Rect& frame = {}, double saturationUpperLimit = 1);
  static Ref<ColorMapView> colorMapWithFrameSaturationUpperLimit(const Rect& frame, double saturationUpperLimit) {
    return std::make_shared<ColorMapView>(frame, saturationUpperLimit);
  }

  double tileSize() const { return tileSize_; }
  void setTileSize(double s);
  double saturationUpperLimit() const { return saturationLimit_; }
  double brightness() const { return brightness_; }
  void setBrightness(double b);
  // The picked colour: its hue and saturation at the map's brightness.
  Color color() const;
  // Takes the hue and saturation of `c` (the brightness stays the map's).
  void setColor(const Color& c);
  double hue() const { return hue_; }
  double saturation() const { return saturation_; }

  // The frame's size cut down to whole tiles.
  Size intrinsicContentSize() const override;
  // The colour the map shows at a point of its bounds.
  Color colorAtPoint(Point p) const;

  bool beginTrackingWithTouch(const Touch& touch, const Event* event) override;
  bool continueTrackingWithTouch(const Touch& touch, const Event* event) override;
  void draw(GraphicsContext& ctx, const Rect& dirty) override;

 private:
  void pick(Point p);
  // The tile grid: columns and rows that fit, at least one each.
  int columns() const;
  int rows() const;
  double tileSize_ = kDefaultTileSize;
  double saturationLimit_ = 1;
  double brightness_ = 1;
  double hue_ = 0, saturation_ = 0;
};

}  // namespace kit
