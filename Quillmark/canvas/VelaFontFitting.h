#pragma once
#include <functional>

#include "kit/foundation/Geometry.h"
#include "kit/graphics/AttributedString.h"

namespace quillmark {

class VelaStickerLabelView;
class VelaAttributedTextView;

// The two sizing operations of a text sticker, shared as default behaviour by the classes that
// adopt the protocol (the sticker and the sticker image view).
class adjustFontSizeToFillRectProtocol {
 public:
  virtual ~adjustFontSizeToFillRectProtocol() = default;

  // Sets the font size of the sticker's text view so that its text fills `rect` (only its size
  // is used): a bisection between 10 and 200 points measuring the text at the rectangle's
  // width minus 30. When the range closes on a size found too tall, that size is the answer
  // (10.5 when nothing fits), so the text may overflow `rect` slightly: every caller wraps the
  // sticker to its text (adjustsWidthToFillItsContens) right after.
  void adjustFontSizeToFillRect(const kit::Rect& rect, VelaStickerLabelView& view, VelaAttributedTextView& labelView);
  // Sets the sticker's bounds from the size of the text view's text. A short text (under 26
  // points wide) keeps the sticker's width.
  void adjustsWidthToFillItsContens(VelaStickerLabelView& view, VelaAttributedTextView& labelView);

  // The bisection on its own: `heightAtSize` measures the text at a font size; `boxHeight` is
  // the height to fill. `measurements`, when given, counts the calls of `heightAtSize`.
  static double fitFontSize(const std::function<double(double)>& heightAtSize, double boxHeight,
                            int* measurements = nullptr);

  // The text measurement both operations use (the platform's bounding-rect measurement);
  // replaceable for tests. An empty function restores the text system's.
  using Measure = std::function<kit::Rect(const kit::AttributedString&, kit::Size, int options)>;
  static void setMeasure(Measure measure);
  static kit::Rect measure(const kit::AttributedString& text, kit::Size size, int options);

  static constexpr double kLowSize = 10;
  static constexpr double kHighSize = 200;
  static constexpr double kWidthMargin = 30;
};

}  // namespace quillmark
