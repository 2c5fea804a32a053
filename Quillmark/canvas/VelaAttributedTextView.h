#pragma once
#include <optional>
#include <string>

#include "kit/graphics/AttributedString.h"
#include "kit/ui/TextView.h"

namespace quillmark {

// The editable text of a text sticker. The whole text carries one attribute set,
// `textAttributes`, kept by the typed properties below: every change of one of them updates
// the set and (for most) applies it again to the entire text, so no partial styling survives.
class VelaAttributedTextView : public kit::TextView {
 public:
  // initWithFrame:textContainer: (the container is the view's own).
  explicit VelaAttributedTextView(const kit::Rect& frame = {});
  static kit::Ref<VelaAttributedTextView> initWithFrame(const kit::Rect& frame = {}) {
    return std::make_shared<VelaAttributedTextView>(frame);
  }
  kit::Ref<VelaAttributedTextView> selfTextView() {
    return std::static_pointer_cast<VelaAttributedTextView>(self());
  }

  const kit::TextAttributes& textAttributes() const { return textAttributes_; }

  double textAlpha() const { return textAlpha_; }
  virtual void setTextAlpha(double a);
  const std::string& fontName() const { return fontName_; }
  virtual void setFontName(const std::string& name);
  double fontSize() const { return fontSize_; }
  virtual void setFontSize(double size);
  std::optional<kit::Color> foregroundColor() const { return foregroundColor_; }
  virtual void setForegroundColor(std::optional<kit::Color> c);
  std::optional<kit::Color> strokeColor() const { return strokeColor_; }
  virtual void setStrokeColor(std::optional<kit::Color> c);
  // Percent of the font size: 0 no outline, positive hollow letters, negative filled letters
  // with an outline.
  double strokeWidth() const { return strokeWidth_; }
  virtual void setStrokeWidth(double w);
  // kit::UnderlineStyle raw value.
  long underline() const { return underline_; }
  virtual void setUnderline(long style);
  std::optional<kit::Color> textBackgroundColor() const { return textBackgroundColor_; }
  virtual void setTextBackgroundColor(std::optional<kit::Color> c);
  std::optional<double> textBackgroundAlpha() const { return textBackgroundAlpha_; }
  virtual void setTextBackgroundAlpha(std::optional<double> a);
  // The style object itself is kept (no copy).
  const kit::Ref<kit::ParagraphStyle>& paragraphStyle() const { return paragraphStyle_; }
  virtual void setParagraphStyle(kit::Ref<kit::ParagraphStyle> style);
  // Fields of the current paragraph style.
  kit::TextAlignment alignment() const { return paragraphStyle_->alignment; }
  virtual void setAlignment(kit::TextAlignment a);
  double lineSpacing() const { return paragraphStyle_->lineSpacing; }
  virtual void setLineSpacing(double s);
  double paragraphSpacing() const { return paragraphStyle_->paragraphSpacing; }
  virtual void setParagraphSpacing(double s);
  // The shadow object itself is kept; the shadow parts below change it in place.
  const kit::Ref<kit::Shadow>& shadow() const { return shadow_; }
  virtual void setShadow(kit::Ref<kit::Shadow> s);
  std::optional<kit::Size> textShadowOffset() const { return textShadowOffset_; }
  virtual void setTextShadowOffset(std::optional<kit::Size> offset);
  std::optional<kit::Color> textShadowColor() const { return textShadowColor_; }
  virtual void setTextShadowColor(std::optional<kit::Color> c);
  std::optional<double> textShadowBlur() const { return textShadowBlur_; }
  virtual void setTextShadowBlur(std::optional<double> blur);

  // shadow(color:offset:blurRadius:) and shadow(_:): set the shadow, return the view itself.
  kit::Ref<VelaAttributedTextView> shadow(const kit::Color& color, kit::Size offset, double blurRadius);
  kit::Ref<VelaAttributedTextView> shadow(kit::Ref<kit::Shadow> s);

  // The caret reaches from the top of the line to below the baseline: as tall as the font's
  // point size minus its descender.
  kit::Rect caretRectForPosition(size_t position) const override;

  // Builds the text again from its characters with `textAttributes` over the whole string.
  void reapplyAttributes();

 private:
  void fontRule();
  void shadowRule();
  void shadowPartRule();
  void paragraphFieldRule();

  kit::TextAttributes textAttributes_;
  double textAlpha_ = 1;
  std::string fontName_ = "Noteworthy-Bold";
  double fontSize_ = 20;
  std::optional<kit::Color> foregroundColor_;
  std::optional<kit::Color> strokeColor_;
  double strokeWidth_ = 5;
  long underline_ = 0;
  std::optional<kit::Color> textBackgroundColor_;
  std::optional<double> textBackgroundAlpha_;
  kit::Ref<kit::ParagraphStyle> paragraphStyle_ = kit::ParagraphStyle::make();
  kit::Ref<kit::Shadow> shadow_ = kit::Shadow::make();
  std::optional<kit::Size> textShadowOffset_;
  std::optional<kit::Color> textShadowColor_;
  std::optional<double> textShadowBlur_;
};

}  // namespace quillmark
