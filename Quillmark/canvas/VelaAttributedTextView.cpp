/*
 * Keeps one attribute set for the whole text and pushes it into the text view. A typical setter
 * stores its value, updates the matching entry in the set, then rebuilds the attributed text from
 * the plain characters. The background is different: it goes to the layer and leaves the text
 * alone. The paragraph style and shadow are shared objects edited in place, and they enter the set
 * only once a setter or rule puts them there.
 */
#include "Quillmark/canvas/VelaAttributedTextView.h"

#include "kit/graphics/Font.h"

namespace quillmark {

using kit::Color;
using kit::Ref;

// The initial values are plain member values: no rule runs, so a new view has an empty
// attribute set and shows its text in the text view's own defaults.
VelaAttributedTextView::VelaAttributedTextView(const kit::Rect& frame) : kit::TextView(frame) {}

void VelaAttributedTextView::reapplyAttributes() {
  // Replaces the entire attributed text, so each setter that ends here costs a full rebuild.
  setAttributedText(kit::AttributedString(text(), textAttributes_));
}

// ---- rules ----

void VelaAttributedTextView::fontRule() {
  Ref<kit::Font> font = kit::Font::fontWithNameSize(fontName_, fontSize_);
  textAttributes_.font = font;  // none removes the key
  reapplyAttributes();
  setFont(font);
}

void VelaAttributedTextView::shadowRule() {
  textAttributes_.shadow = shadow_;
  // The paragraph style goes in along with the shadow, so on a new view the first shadow change
  // also adds the view's default style to the set.
  textAttributes_.paragraphStyle = paragraphStyle_;
  reapplyAttributes();
}

void VelaAttributedTextView::shadowPartRule() {
  textAttributes_.shadow = shadow_;  // removed when there is no shadow
  textAttributes_.paragraphStyle = paragraphStyle_;
  reapplyAttributes();
}

void VelaAttributedTextView::paragraphFieldRule() {
  textAttributes_.paragraphStyle = paragraphStyle_;
  reapplyAttributes();
}

// ---- properties ----

void VelaAttributedTextView::setTextAlpha(double a) {
  textAlpha_ = a;
  if (foregroundColor_)
    textAttributes_.foregroundColor = foregroundColor_->withAlpha(textAlpha_);
  else
    textAttributes_.foregroundColor.reset();
  reapplyAttributes();
}

void VelaAttributedTextView::setFontName(const std::string& name) {
  fontName_ = name;
  fontRule();
}

void VelaAttributedTextView::setFontSize(double size) {
  fontSize_ = size;
  fontRule();
}

void VelaAttributedTextView::setForegroundColor(std::optional<Color> c) {
  foregroundColor_ = c;
  // Goes in with its own alpha; textAlpha_ isn't applied here. To combine the two, set the colour
  // first and the alpha after it.
  textAttributes_.foregroundColor = c;
  reapplyAttributes();
}

void VelaAttributedTextView::setStrokeColor(std::optional<Color> c) {
  strokeColor_ = c;
  textAttributes_.strokeColor = c;
  reapplyAttributes();
}

void VelaAttributedTextView::setStrokeWidth(double w) {
  strokeWidth_ = w;
  textAttributes_.strokeWidth = w;
  reapplyAttributes();
}

void VelaAttributedTextView::setUnderline(long style) {
  underline_ = style;
  textAttributes_.underlineStyle = int(style);
  reapplyAttributes();
}

void VelaAttributedTextView::setTextBackgroundColor(std::optional<Color> c) {
  textBackgroundColor_ = c;
  // As with the text colour, a stored background alpha takes effect only when
  // setTextBackgroundAlpha runs after this.
  layer().setBackgroundColor(c);
}

void VelaAttributedTextView::setTextBackgroundAlpha(std::optional<double> a) {
  textBackgroundAlpha_ = a;
  if (!textBackgroundColor_) {
    layer().setBackgroundColor(std::nullopt);
    return;
  }
  // No alpha: the background colour as it was given.
  layer().setBackgroundColor(a ? textBackgroundColor_->withAlpha(*a) : *textBackgroundColor_);
}

void VelaAttributedTextView::setParagraphStyle(Ref<kit::ParagraphStyle> style) {
  // A view always has a style to read its fields from.
  paragraphStyle_ = style ? std::move(style) : kit::ParagraphStyle::make();
  // Only the set is updated; the text shows the new style at the next reapplyAttributes().
  textAttributes_.paragraphStyle = paragraphStyle_;
}

void VelaAttributedTextView::setAlignment(kit::TextAlignment a) {
  // Changes the shared object, so anyone else holding this style sees the new alignment too.
  paragraphStyle_->alignment = a;
  paragraphFieldRule();
}

void VelaAttributedTextView::setLineSpacing(double s) {
  paragraphStyle_->lineSpacing = s;
  paragraphFieldRule();
}

void VelaAttributedTextView::setParagraphSpacing(double s) {
  paragraphStyle_->paragraphSpacing = s;
  paragraphFieldRule();
}

void VelaAttributedTextView::setShadow(Ref<kit::Shadow> s) {
  // The separate textShadow values are neither read nor updated here: a new shadow keeps its own
  // offset, colour and blur.
  shadow_ = std::move(s);
  shadowRule();
}

void VelaAttributedTextView::setTextShadowOffset(std::optional<kit::Size> offset) {
  textShadowOffset_ = offset;
  // Without a shadow the offset is only remembered, and isn't carried over to one set later. An
  // empty offset resets the shadow's to zero.
  if (shadow_) shadow_->shadowOffset = offset.value_or(kit::Size{0, 0});
  shadowPartRule();
}

void VelaAttributedTextView::setTextShadowColor(std::optional<Color> c) {
  textShadowColor_ = c;
  if (shadow_) shadow_->shadowColor = c;
  shadowPartRule();
}

void VelaAttributedTextView::setTextShadowBlur(std::optional<double> blur) {
  textShadowBlur_ = blur;
  if (shadow_) shadow_->shadowBlurRadius = blur.value_or(0);
  shadowPartRule();
}

Ref<VelaAttributedTextView> VelaAttributedTextView::shadow(const Color& color, kit::Size offset, double blurRadius) {
  setShadow(kit::Shadow::make(color, offset, blurRadius));
  // Returning the view lets calls be chained.
  return selfTextView();
}

Ref<VelaAttributedTextView> VelaAttributedTextView::shadow(Ref<kit::Shadow> s) {
  setShadow(std::move(s));
  return selfTextView();
}

kit::Rect VelaAttributedTextView::caretRectForPosition(size_t position) const {
  kit::Rect r = kit::TextView::caretRectForPosition(position);
  const Ref<kit::Font> f = font();
  if (!f) return r;
  // Only the height changes; position and width stay as the base class computed them. Size 20 with
  // a descender of -5 gives 25.
  r.size.height = f->pointSize() - f->descender();
  return r;
}

}  // namespace quillmark
