#pragma once
// What the editor's own controls can make of a layer and a text sticker. Every number read
// from a project folder is brought into these ranges before it reaches drawing or layout, so a
// file can ask for nothing the editor could not have made (a shadow blur of 1.5e9 overflowed
// the blur's margin and wrote out of bounds).
#include <algorithm>
#include <cmath>

#include "kit/foundation/Geometry.h"

namespace quillmark {

struct QKEditorRanges {
  // Text: the sizes the font fitting picks; the outline widths of the slider (which goes to 10
  // and sets -10 times its value: an outline around filled letters) up to the text view's own
  // initial width; the styles of the underline buttons (none, single, thick, double).
  static constexpr double kMinFontSize = 9, kMaxFontSize = 200;
  static constexpr double kMinStrokeWidth = -100, kMaxStrokeWidth = 5;
  static constexpr long kUnderlineStyles[] = {0, 1, 2, 9};
  // The sticker layer's shadow: the same slider sets ten times its value as the blur; the
  // offset sliders go from -100 to 100.
  static constexpr double kMaxShadowRadius = 100;
  static constexpr double kMaxShadowOffset = 100;
  // Geometry, in canvas points. Canvases are at most 8192 points a side, stickers start at one
  // and a half canvases, and parked views sit at 4400: positions and sizes stay well inside a
  // million points, and a move, pinch or turn scales a view at most a thousand times.
  static constexpr double kMaxCoordinate = 1e6;
  static constexpr double kMaxSize = 1e6;
  static constexpr double kMaxScale = 1e3;

  // `v` within [lo, hi]; `fallback` when it is not a number.
  static double bounded(double v, double lo, double hi, double fallback) {
    return std::isfinite(v) ? std::clamp(v, lo, hi) : std::clamp(fallback, lo, hi);
  }
  // Alpha, opacity and colour components: 0 to 1.
  static double unit(double v, double fallback = 1) { return bounded(v, 0, 1, fallback); }
  static double fontSize(double v) { return bounded(v, kMinFontSize, kMaxFontSize, 20); }
  static double strokeWidth(double v) { return bounded(v, kMinStrokeWidth, kMaxStrokeWidth, 0); }
  static double shadowRadius(double v) { return bounded(v, 0, kMaxShadowRadius, 0); }
  static double shadowOffset(double v) { return bounded(v, -kMaxShadowOffset, kMaxShadowOffset, 0); }
  static long underlineStyle(long v) {
    return std::find(std::begin(kUnderlineStyles), std::end(kUnderlineStyles), v) != std::end(kUnderlineStyles) ? v
                                                                                                                : 0;
  }
  static kit::Point point(kit::Point p) {
    return {bounded(p.x, -kMaxCoordinate, kMaxCoordinate, 0), bounded(p.y, -kMaxCoordinate, kMaxCoordinate, 0)};
  }
  static kit::Rect rect(const kit::Rect& r) {
    return kit::Rect(bounded(r.x(), -kMaxCoordinate, kMaxCoordinate, 0),
                     bounded(r.y(), -kMaxCoordinate, kMaxCoordinate, 0), bounded(r.width(), 0, kMaxSize, 0),
                     bounded(r.height(), 0, kMaxSize, 0));
  }
  static kit::AffineTransform transform(const kit::AffineTransform& t) {
    auto scale = [](double v, double fallback) { return bounded(v, -kMaxScale, kMaxScale, fallback); };
    auto move = [](double v) { return bounded(v, -kMaxCoordinate, kMaxCoordinate, 0); };
    return kit::AffineTransform{scale(t.a, 1), scale(t.b, 0), scale(t.c, 0), scale(t.d, 1), move(t.tx), move(t.ty)};
  }
};

}  // namespace quillmark
