#pragma once
// kit/ui internals: plain text for labels and buttons, in one place so it can move onto the
// shared text layout later.
#include <string>

#include "kit/graphics/Font.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/ui/Label.h"

namespace kit::uitext {

struct Style {
  Ref<Font> font;  // null: the system font at 17 points
  double pointSize = 0;  // when > 0, replaces the font's size
  Color color = Color::black();
  TextAlignment alignment = TextAlignment::Natural;
  int numberOfLines = 1;  // 0 = any
  LineBreakMode lineBreak = LineBreakMode::TruncatingTail;
};

// Size of the text laid out within maxWidth (<= 0: unlimited).
Size measure(const std::string& text, const Style& style, double maxWidth);
// Draws the text in rect, centred vertically.
void draw(GraphicsContext& ctx, const std::string& text, const Style& style, const Rect& rect);

}  // namespace kit::uitext
