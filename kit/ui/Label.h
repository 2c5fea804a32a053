#pragma once
#include <string>

#include "kit/graphics/AttributedString.h"
#include "kit/graphics/Font.h"
#include "kit/ui/View.h"

namespace kit {

// Static text: one font and colour, or attributed text. Lines wrap at the bounds' width,
// are limited by numberOfLines (0 = any number) and are centred vertically.
class Label : public View {
 public:
  Label();
  explicit Label(const Rect& frame);
  static Ref<Label> create(const Rect& frame = {}) { return std::make_shared<Label>(frame); }

  const std::string& text() const { return text_; }
  void setText(const std::string& t);
  // Null means the system font at 17 points.
  Ref<Font> font() const;
  void setFont(Ref<Font> f);
  Color textColor() const { return textColor_; }
  void setTextColor(const Color& c);
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment a);
  int numberOfLines() const { return lines_; }
  void setNumberOfLines(int n);
  LineBreakMode lineBreakMode() const { return lineBreak_; }
  void setLineBreakMode(LineBreakMode m);
  bool adjustsFontSizeToFitWidth() const { return adjustsFont_; }
  void setAdjustsFontSizeToFitWidth(bool a);
  double minimumScaleFactor() const { return minScale_; }
  void setMinimumScaleFactor(double s);
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool e);
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool h);
  Color highlightedTextColor() const { return highlightedColor_; }
  void setHighlightedTextColor(const Color& c) { highlightedColor_ = c; setNeedsDisplay(); }
  // Attributed text, when set, replaces text, font and colour for drawing.
  Ref<const AttributedString> attributedText() const { return attributed_; }
  void setAttributedText(Ref<const AttributedString> s);

  // The font size actually used when the text is shrunk to fit the width.
  double effectiveFontSize() const;
  Size sizeThatFits(Size s) const override;
  Size intrinsicContentSize() const override;
  void draw(GraphicsContext& ctx, const Rect& dirty) override;

 private:
  void changed();
  std::string text_;
  Ref<Font> font_;
  Color textColor_ = Color::black();
  Color highlightedColor_ = Color::whiteColor();
  TextAlignment alignment_ = TextAlignment::Natural;
  int lines_ = 1;
  LineBreakMode lineBreak_ = LineBreakMode::TruncatingTail;
  bool adjustsFont_ = false;
  double minScale_ = 0;
  bool enabled_ = true;
  bool highlighted_ = false;
  Ref<const AttributedString> attributed_;
};

}  // namespace kit
