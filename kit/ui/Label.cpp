/*
 * Draws text in a view by packing its settings into a uitext::Style, from which measuring,
 * shrinking and drawing all start. Setters that can alter the text's size also request layout,
 * while those for colour, alignment and state only repaint. With shrinking on, each draw searches
 * again for the font size.
 */
#include "kit/ui/Label.h"

#include <algorithm>

#include "kit/ui/TextDrawing.h"

namespace kit {

Label::Label() { setUserInteractionEnabled(false); setBackgroundColor(std::nullopt); }
Label::Label(const Rect& frame) : View(frame) { setUserInteractionEnabled(false); }

void Label::changed() {
  setNeedsDisplay();
  setNeedsLayout();
}

void Label::setText(const std::string& t) {
  // Equal text still goes through while attributed text is set, since plain text has to replace
  // it.
  if (t == text_ && !attributed_) return;
  text_ = t;
  attributed_.reset();
  changed();
}
Ref<Font> Label::font() const {
  if (font_) return font_;
  return Font::systemFont(17);
}
void Label::setFont(Ref<Font> f) {
  font_ = std::move(f);
  changed();
}
void Label::setTextColor(const Color& c) {
  textColor_ = c;
  setNeedsDisplay();
}
void Label::setTextAlignment(TextAlignment a) {
  alignment_ = a;
  setNeedsDisplay();
}
void Label::setNumberOfLines(int n) {
  lines_ = std::max(0, n);
  changed();
}
void Label::setLineBreakMode(LineBreakMode m) {
  lineBreak_ = m;
  changed();
}
void Label::setAdjustsFontSizeToFitWidth(bool a) {
  adjustsFont_ = a;
  changed();
}
void Label::setMinimumScaleFactor(double s) {
  minScale_ = s;
  changed();
}
void Label::setEnabled(bool e) {
  enabled_ = e;
  setNeedsDisplay();
}
void Label::setHighlighted(bool h) {
  highlighted_ = h;
  setNeedsDisplay();
}
void Label::setAttributedText(Ref<const AttributedString> s) {
  attributed_ = std::move(s);
  changed();
}

namespace {
uitext::Style styleOf(const Label& l) {
  uitext::Style s;
  s.font = l.font();
  s.color = l.textColor();
  s.alignment = l.textAlignment();
  s.numberOfLines = l.numberOfLines();
  s.lineBreak = l.lineBreakMode();
  return s;
}
}  // namespace

double Label::effectiveFontSize() const {
  auto f = font();
  double size = f ? f->pointSize() : 17;
  if (!adjustsFont_ || text_.empty() || bounds().width() <= 0) return size;
  auto style = styleOf(*this);
  // Lifts the line limit so that the height test sees the whole text.
  style.numberOfLines = 0;
  // A factor of 0.5 on 17 points stops the search at 8.5. Sizes fall by 5%, but at least half a
  // point: 17, 16.15, about 15.34 and so on.
  double minSize = minScale_ > 0 ? size * minScale_ : 1;
  // Shrinks until the longest line fits the width (and the lines fit the height).
  for (double s = size; s >= minSize; s -= std::max(0.5, s * 0.05)) {
    style.pointSize = s;
    Size m = uitext::measure(text_, style, lines_ == 1 ? 0 : bounds().width());
    if (m.width <= bounds().width() && (lines_ == 1 || m.height <= bounds().height())) return s;
  }
  return minSize;
}

Size Label::sizeThatFits(Size s) const {
  auto style = styleOf(*this);
  // The offered height plays no part, and a single line ignores the width too. The font is
  // measured at full size, before shrinking.
  double maxW = lines_ == 1 ? 0 : s.width;
  Size m = uitext::measure(text_, style, maxW);
  return m;
}

Size Label::intrinsicContentSize() const { return sizeThatFits({0, 0}); }

void Label::draw(GraphicsContext& ctx, const Rect&) {
  auto style = styleOf(*this);
  if (highlighted_) style.color = highlightedColor_;
  // Follows the highlight choice, so a disabled label halves the alpha of whichever colour was
  // picked.
  if (!enabled_) style.color = style.color.withAlpha(style.color.a * 0.5);
  if (adjustsFont_) style.pointSize = effectiveFontSize();
  // Attributed text is drawn as its plain string until the shared text layout takes over.
  uitext::draw(ctx, text_, style, bounds());
}

}  // namespace kit
