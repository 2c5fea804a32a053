#include <gtest/gtest.h>

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "kit/graphics/AttributedString.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/TextLayout.h"

#include "PixelDifference.h"

namespace {

using kit::AttributedString;
using kit::Color;
using kit::Font;
using kit::GraphicsContext;
using kit::RGBA8;
using kit::Rect;
using kit::TextAttributes;
using kit::TextLayout;

bool isRed(const RGBA8& p) { return p.a > 200 && p.r > 200 && p.b < 60; }
bool isBlue(const RGBA8& p) { return p.a > 200 && p.b > 200 && p.r < 60; }

// A full block glyph at a large size: a filled square whose inside and edges are easy to find.
struct Block {
  kit::Ref<kit::Image> image;
  double left, right, top, bottom;  // ink edges in points
};

Block drawBlock(double strokeWidth) {
  TextAttributes a;
  a.font = Font::named("DejaVuSansMono-Bold", 100);
  a.foregroundColor = Color::red();
  a.strokeColor = Color::blue();
  a.strokeWidth = strokeWidth;
  AttributedString s("\xE2\x96\x88", a);  // U+2588 FULL BLOCK
  auto layout = TextLayout::make(s);
  PangoRectangle ink;
  pango_layout_get_extents(layout->pangoLayout(), &ink, nullptr);
  auto ctx = GraphicsContext::createImage({140, 180}, false, 1);
  kit::Point origin{20, 20};
  layout->draw(*ctx, origin);
  // Ink is relative to pango's own line stacking; the single line starts at 0 in both.
  double x0 = origin.x + double(ink.x) / PANGO_SCALE, y0 = origin.y + double(ink.y) / PANGO_SCALE;
  return {ctx->makeImage(), x0, x0 + double(ink.width) / PANGO_SCALE, y0,
          y0 + double(ink.height) / PANGO_SCALE};
}

TEST(TextDrawingTest, StrokeWidthSignChoosesOutlineOrFillAndOutline) {
  struct Case {
    double width;
    bool filledInside;
    bool outlined;
  } cases[] = {{6, false, true}, {-6, true, true}, {0, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    Block b = drawBlock(c.width);
    ASSERT_NE(b.image, nullptr);
    ASSERT_GT(b.right - b.left, 30);
    int cx = int((b.left + b.right) / 2), cy = int((b.top + b.bottom) / 2);
    RGBA8 inside = b.image->colorAt(cx, cy);
    RGBA8 edge = b.image->colorAt(int(b.left + 1), cy);  // inside the 6-point outline
    if (c.filledInside)
      EXPECT_TRUE(isRed(inside)) << int(inside.r) << "," << int(inside.b) << "," << int(inside.a);
    else
      EXPECT_EQ(inside.a, 0) << "a hollow outline has no fill";
    EXPECT_EQ(isBlue(edge), c.outlined) << int(edge.r) << "," << int(edge.b) << "," << int(edge.a);
    // The outline also reaches outside the glyph by half its width.
    RGBA8 outside = b.image->colorAt(int(b.left - 2), cy);
    EXPECT_EQ(isBlue(outside), c.outlined);
    if (!c.filledInside) {
      // No red anywhere: a positive width never fills.
      int red = 0;
      for (int y = 0; y < b.image->pixelHeight(); ++y)
        for (int x = 0; x < b.image->pixelWidth(); ++x) red += b.image->colorAt(x, y).r > 128;
      EXPECT_EQ(red, 0);
    }
  }
}

// Dark bands in one pixel column, top to bottom: (first row, rows).
std::vector<std::pair<int, int>> bands(const kit::Image& img, int x, int fromY) {
  std::vector<std::pair<int, int>> out;
  bool in = false;
  for (int y = fromY; y < img.pixelHeight(); ++y) {
    bool dark = img.colorAt(x, y).a > 100;
    if (dark && !in) out.push_back({y, 0});
    if (dark) out.back().second++;
    in = dark;
  }
  return out;
}

TEST(TextDrawingTest, UnderlineStyles) {
  struct Case {
    int style;
    size_t lines;
  } cases[] = {{kit::UnderlineStyle::None, 0},
               {kit::UnderlineStyle::Single, 1},
               {kit::UnderlineStyle::Thick, 1},
               {kit::UnderlineStyle::Double, 2}};
  int singleRows = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    TextAttributes a;
    a.font = Font::named("DejaVuSans", 60);
    a.foregroundColor = Color::black();
    a.underlineStyle = c.style;
    // Spaces draw no glyph ink: only the underline shows.
    auto layout = TextLayout::make(AttributedString("        ", a));
    auto ctx = GraphicsContext::createImage({300, 100}, false, 2);
    layout->draw(*ctx, {0, 0});
    auto img = ctx->makeImage();
    int baselinePx = int(layout->lines()[0].baseline * 2);
    auto found = bands(*img, 100, baselinePx);
    ASSERT_EQ(found.size(), c.lines);
    if (c.style == kit::UnderlineStyle::Single) singleRows = found[0].second;
    if (c.style == kit::UnderlineStyle::Thick) {
      EXPECT_GT(found[0].second, singleRows);
    }
    if (c.style == kit::UnderlineStyle::Double) {
      EXPECT_GE(found[1].first - (found[0].first + found[0].second), 1) << "lines must not touch";
    }
  }
}

TEST(TextDrawingTest, ColoursFollowAttributeRuns) {
  TextAttributes black;
  black.font = Font::named("DejaVuSansMono-Bold", 40);
  black.foregroundColor = Color::black();
  AttributedString s("\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88", black);
  TextAttributes red = black;
  red.foregroundColor = Color::red();
  s.setAttributes(red, {1, 1});
  auto layout = TextLayout::make(s);
  auto ctx = GraphicsContext::createImage({200, 80}, false, 1);
  layout->draw(*ctx, {0, 0});
  auto img = ctx->makeImage();
  double cell = layout->caretRect(1).x();
  int y = int(layout->lines()[0].baseline - 10);
  EXPECT_FALSE(isRed(img->colorAt(int(cell * 0.5), y)));
  EXPECT_TRUE(isRed(img->colorAt(int(cell * 1.5), y)));
  EXPECT_FALSE(isRed(img->colorAt(int(cell * 2.5), y)));
}

TEST(TextDrawingTest, ShadowIsDrawnOffsetBehindTheText) {
  TextAttributes a;
  a.font = Font::named("DejaVuSansMono-Bold", 60);
  a.foregroundColor = Color::red();
  a.shadow = kit::Shadow::make(Color::blue(), {20, 20}, 0);
  auto layout = TextLayout::make(AttributedString("\xE2\x96\x88", a));
  auto ctx = GraphicsContext::createImage({150, 150}, false, 1);
  layout->draw(*ctx, {10, 10});
  auto img = ctx->makeImage();
  Rect caret = layout->caretRect(1);
  double right = 10 + caret.x();
  int y = int(10 + layout->lines()[0].baseline - 20);
  EXPECT_TRUE(isRed(img->colorAt(int(right - 10), y)));
  EXPECT_TRUE(isBlue(img->colorAt(int(right + 10), y + 20)));
}

// A styled text drawn again after an edit reuses the lines that did not change and blurs
// again only the rows of its shadow that did: each state must look as drawn with nothing kept,
// its letters as drawn without a shadow, and its shadow must be there.
TEST(TextDrawingTest, ATextDrawnAgainAfterAnEditLooksAsDrawnAfresh) {
  auto attributes = [](kit::Size shadowOffset) {
    TextAttributes a;
    a.font = Font::named("DejaVuSans-Bold", 40);
    a.foregroundColor = Color::whiteColor();
    a.strokeColor = Color::black();
    a.strokeWidth = -3;
    a.shadow = kit::Shadow::make(Color(0, 0, 0, 0.8), shadowOffset, 4);
    auto centred = kit::ParagraphStyle::make();
    centred->alignment = kit::TextAlignment::Center;
    a.paragraphStyle = centred;
    return a;
  };
  auto draw = [&](const char* text, const TextAttributes& a, kit::Point origin = {20.25, 10.5}) {
    auto ctx = GraphicsContext::createImage({460, 260}, false, 2);
    ctx->setFillColor(Color(0.3, 0.6, 0.9, 1));
    ctx->fillRect({0, 0, 460, 260});
    TextLayout::make(AttributedString(text, a), 400)->draw(*ctx, origin);
    return ctx->makeImage();
  };
  const TextAttributes styled = attributes({3, 3});
  // Typing into the middle line, one character after another, and into the last.
  const char* states[] = {"Grand\nopening\ntonight", "Grand\nopenings\ntonight", "Grand\nopenings!\ntonight",
                          "Grand\nopening\ntonight!", "Grand\n\ntonight!"};
  for (const char* text : states) {
    auto kept = draw(text, styled);
    TextLayout::clearDrawingCaches();
    auto fresh = draw(text, styled);
    EXPECT_TRUE(fresh->pixels().bytes == kept->pixels().bytes) << text;
    draw(states[0], styled);  // something else drawn in between
  }

  // The letters: with the shadow thrown out of the picture, what is left is the text as drawn
  // without any shadow (lines are composed from their own pictures: at most a rounding apart),
  // also where the same lines fall elsewhere within a pixel.
  TextAttributes bare = styled;
  bare.shadow = nullptr;
  for (kit::Point origin : {kit::Point{20.25, 10.5}, kit::Point{20.5, 10.7}, kit::Point{21.1, 10.5}})
    for (const char* text : {states[2], states[4]}) {
      auto letters = draw(text, attributes({1000, 1000}), origin);
      EXPECT_LE(largestChannelDifference(*letters, *draw(text, bare, origin)), 1) << text << " at " << origin.x;
    }

  // The shadow: darker blue below and right of the white letters.
  auto shadowed = draw(states[2], styled), plain = draw(states[2], bare);
  int darker = 0;
  for (int y = 0; y < shadowed->pixelHeight(); ++y)
    for (int x = 0; x < shadowed->pixelWidth(); ++x) {
      auto p = shadowed->colorAt(x, y), q = plain->colorAt(x, y);
      darker += q.b > 200 && p.b + 60 < q.b;
    }
  EXPECT_GT(darker, 500);
}

// Emoji draw in their own colours, whatever the text's colour and outline: a party popper
// (U+1F389) and a grinning face (U+1F600) in black text show coloured pixels, not a box or a
// black silhouette; the grinning face is yellow.
TEST(TextDrawingTest, EmojiDrawInColour) {
  auto colourful = [](const kit::Ref<kit::Image>& img, int* yellow) {
    int n = 0;
    *yellow = 0;
    for (int y = 0; y < img->pixelHeight(); ++y)
      for (int x = 0; x < img->pixelWidth(); ++x) {
        const RGBA8 p = img->colorAt(x, y);
        if (p.a < 200) continue;
        const int hi = std::max({p.r, p.g, p.b}), lo = std::min({p.r, p.g, p.b});
        if (hi - lo > 80) ++n;
        if (p.r > 200 && p.g > 160 && p.b < 100) ++*yellow;
      }
    return n;
  };
  struct Case {
    const char* text;
    double strokeWidth;
  } cases[] = {{"\xF0\x9F\x8E\x89", 0}, {"\xF0\x9F\x98\x80", 0}, {"\xF0\x9F\x98\x80", -4},
               {"\xF0\x9F\x98\x80", 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " stroke " + std::to_string(c.strokeWidth));
    TextAttributes a;
    a.font = Font::named("DejaVuSans", 80);
    a.foregroundColor = Color::black();
    a.strokeColor = Color::whiteColor();
    a.strokeWidth = c.strokeWidth;
    auto layout = TextLayout::make(AttributedString(c.text, a));
    auto ctx = GraphicsContext::createImage({160, 160}, false, 1);
    layout->draw(*ctx, {20, 20});
    int yellow = 0;
    const int coloured = colourful(ctx->makeImage(), &yellow);
    EXPECT_GT(coloured, 800) << "coloured pixels";
    if (std::string(c.text) == "\xF0\x9F\x98\x80") {
      EXPECT_GT(yellow, 800) << "a yellow face";
    }
  }
}

}  // namespace
