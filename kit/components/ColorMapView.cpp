/*
 * Shows a grid of colour tiles, hue across and saturation falling from top to bottom, and lets a
 * touch pick one. colorAtPoint is the single mapping from position to colour: draw paints the
 * tiles with it and pick reads the touched tile from it, so both agree. draw finds the ringed tile
 * by the inverse mapping from hue_ and saturation_. Setters only redraw; each pick also sends
 * ValueChanged, even on the same tile.
 */
#include "kit/components/ColorMapView.h"

#include <algorithm>
#include <cmath>

namespace kit {

ColorMapView::ColorMapView(const Rect& frame, double saturationUpperLimit)
    : Control(frame), saturationLimit_(std::clamp(saturationUpperLimit, 0.0, 1.0)) {}

void ColorMapView::setTileSize(double s) {
  // At least 1, because the tile size is a divisor.
  tileSize_ = s > 1 ? s : 1;
  setNeedsDisplay();
}

void ColorMapView::setBrightness(double b) {
  brightness_ = std::clamp(b, 0.0, 1.0);
  setNeedsDisplay();
}

Color ColorMapView::color() const { return Color::hsb(hue_, saturation_, brightness_); }

void ColorMapView::setColor(const Color& c) {
  double h = 0, s = 0, v = 0, a = 0;
  if (!c.getHSB(h, s, v, a)) return;
  hue_ = h;
  // Only hue and saturation are taken over; the brightness stays as setBrightness left it.
  saturation_ = std::min(s, saturationLimit_);
  setNeedsDisplay();
}

Size ColorMapView::intrinsicContentSize() const {
  Size s = frame().size;
  // Rounded down to whole tiles: 315 points with 10-point tiles give 310.
  return {std::floor(s.width / tileSize_) * tileSize_, std::floor(s.height / tileSize_) * tileSize_};
}

int ColorMapView::columns() const { return std::max(1, int(std::floor(bounds().width() / tileSize_))); }
int ColorMapView::rows() const { return std::max(1, int(std::floor(bounds().height() / tileSize_))); }

Color ColorMapView::colorAtPoint(Point p) const {
  const int cols = columns(), rws = rows();
  // The tiles stretch to fill the bounds: 315 points hold 31 columns of about 10.16 each.
  const double w = bounds().width() / cols, h = bounds().height() / rws;
  // A drag outside the view picks the nearest edge tile.
  const int col = std::clamp(int(std::floor(p.x / w)), 0, cols - 1);
  const int row = std::clamp(int(std::floor(p.y / h)), 0, rws - 1);
  const double hue = (col + 0.5) / cols;
  // The top row has the full limit and the bottom row none: five rows with a limit of 1 give 1,
  // 0.75, 0.5, 0.25 and 0. A single row uses the limit and avoids dividing by zero.
  const double sat = rws > 1 ? saturationLimit_ * (1 - double(row) / (rws - 1)) : saturationLimit_;
  return Color::hsb(hue, sat, brightness_);
}

void ColorMapView::pick(Point p) {
  Color c = colorAtPoint(p);
  double h = 0, s = 0, v = 0, a = 0;
  c.getHSB(h, s, v, a);
  // A grey tile has no hue of its own: keep the column's.
  const int cols = columns();
  const double w = bounds().width() / cols;
  hue_ = (std::clamp(int(std::floor(p.x / w)), 0, cols - 1) + 0.5) / cols;
  saturation_ = s;
  setNeedsDisplay();
  sendActionsForControlEvents(ControlEventValueChanged);
}

bool ColorMapView::beginTrackingWithTouch(const Touch& touch, const Event*) {
  pick(touch.locationInView(this));
  return true;
}

bool ColorMapView::continueTrackingWithTouch(const Touch& touch, const Event*) {
  pick(touch.locationInView(this));
  return true;
}

void ColorMapView::draw(GraphicsContext& ctx, const Rect&) {
  const int cols = columns(), rws = rows();
  const double w = bounds().width() / cols, h = bounds().height() / rws;
  // Tiles meet on whole points, so no seams show between them.
  for (int r = 0; r < rws; ++r) {
    const double y0 = std::round(r * h), y1 = std::round((r + 1) * h);
    for (int c = 0; c < cols; ++c) {
      const double x0 = std::round(c * w), x1 = std::round((c + 1) * w);
      ctx.setFillColor(colorAtPoint({(c + 0.5) * w, (r + 0.5) * h}));
      ctx.fillRect(Rect(x0, y0, x1 - x0, y1 - y0));
    }
  }
  // The ring around the picked tile.
  const int col = std::clamp(int(std::floor(hue_ * cols)), 0, cols - 1);
  // Reverses the row formula: saturation 0.75 of 1 in five rows gives 0.25 * 4 = row 1.
  const int row = saturationLimit_ > 0 && rws > 1
                      ? std::clamp(int(std::lround((1 - saturation_ / saturationLimit_) * (rws - 1))), 0, rws - 1)
                      : 0;
  Rect tile(col * w, row * h, w, h);
  ctx.setLineWidth(2);
  ctx.setStrokeColor(Color::whiteColor());
  ctx.strokeRect(tile.insetBy(1, 1));
  // A darker line just outside the white one keeps the ring visible on pale tiles.
  ctx.setLineWidth(1);
  ctx.setStrokeColor(Color::white(0, 0.5));
  ctx.strokeRect(tile.insetBy(-0.5, -0.5));
}

}  // namespace kit
