#include "Quillmark/canvas/VelaFontFitting.h"

#include <cmath>
#include <limits>

#include "kit/graphics/Font.h"
#include "kit/graphics/TextLayout.h"
#include "Quillmark/canvas/VelaAttributedTextView.h"
#include "Quillmark/canvas/VelaStickerLabelView.h"

namespace quillmark {

namespace {
adjustFontSizeToFillRectProtocol::Measure& measureSlot() {
  static adjustFontSizeToFillRectProtocol::Measure slot;
  return slot;
}
constexpr double kUnbounded = std::numeric_limits<double>::max();
}  // namespace

void adjustFontSizeToFillRectProtocol::setMeasure(Measure measure) { measureSlot() = std::move(measure); }

kit::Rect adjustFontSizeToFillRectProtocol::measure(const kit::AttributedString& text, kit::Size size, int options) {
  if (const auto& m = measureSlot()) return m(text, size, options);
  return kit::TextLayout::boundingRect(text, size, options);
}

double adjustFontSizeToFillRectProtocol::fitFontSize(const std::function<double(double)>& heightAtSize,
                                                     double boxHeight, int* measurements) {
  double low = kLowSize, high = kHighSize;
  if (measurements) *measurements = 0;
  for (;;) {
    const double mid = low + (high - low) * 0.5;
    const double measured = heightAtSize(mid);
    if (measurements) ++*measurements;
    const double difference = boxHeight - measured;
    // The range has closed.
    if (mid == low || mid == high) return difference < 0 ? mid - 1 : mid;
    if (difference < 0) {
      high = mid - 1;
      // Closed on a size found too tall: that size is the answer. It may overflow the box by
      // a little; the callers wrap the sticker to its text right after.
      if (low > high) return mid;
    } else if (difference > 0) {
      low = mid + 1;
      if (low > high) return mid;
    } else {
      return mid;
    }
  }
}

void adjustFontSizeToFillRectProtocol::adjustFontSizeToFillRect(const kit::Rect& rect, VelaStickerLabelView& view,
                                                                VelaAttributedTextView& labelView) {
  auto textView = view.labelTextView();
  if (!textView) return;
  const std::string fontName = textView->fontName();
  // A name that names no font cannot be measured at any size: the size stays as it is.
  if (!kit::Font::fontWithNameSize(fontName, kLowSize)) return;
  const std::string text = textView->text();
  const kit::TextAttributes attributes = labelView.textAttributes();
  const kit::Size constraint{rect.width() - kWidthMargin, kUnbounded};
  const int options = kit::StringDrawing::UsesLineFragmentOrigin | kit::StringDrawing::UsesFontLeading;
  auto heightAtSize = [&](double size) {
    kit::TextAttributes copy = attributes;
    copy.font = kit::Font::fontWithNameSize(fontName, size);
    return measure(kit::AttributedString(text, copy), constraint, options).height();
  };
  textView->setFontSize(fitFontSize(heightAtSize, rect.height()));
}

void adjustFontSizeToFillRectProtocol::adjustsWidthToFillItsContens(VelaStickerLabelView& view,
                                                                    VelaAttributedTextView& labelView) {
  auto textView = view.labelTextView();
  if (!textView) return;
  const kit::Rect measured = measure(labelView.attributedText(), {kUnbounded, kUnbounded},
                                     kit::StringDrawing::UsesLineFragmentOrigin);
  const double w = std::ceil(measured.width()) + 24;
  const double h = std::max(std::ceil(measured.height()) + 24, 50.0);
  // A short text keeps the sticker as wide as it is (its text view's width plus both insets),
  // so wrapping the same text again never narrows it.
  const double width = w < 50 ? view.bounds().width() : w + 30;
  const kit::Rect textBounds = textView->bounds();
  view.setBounds(kit::Rect(textBounds.x(), textBounds.y(), width, h + 48));
}

}  // namespace quillmark
