/*
 * Checks text measurement and caret geometry, mainly through relations that hold in any font: a
 * box against the font's own metrics, or one layout against another. boundingRect measures a
 * string under a size limit and option flags, while TextLayout::make gives a layout that turns an
 * index into a caret and a point back into an index. Character positions in a layout count UTF-16
 * units, but the source strings are UTF-8 bytes, so the tests convert wherever the two meet.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "kit/graphics/AttributedString.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/TextLayout.h"

namespace {

using kit::AttributedString;
using kit::Font;
using kit::Rect;
using kit::TextAttributes;
using kit::TextLayout;
namespace Opt = kit::StringDrawing;

// The largest finite double, passed as a width or height to mean no limit; comparing a width with
// it also tells whether a case can wrap.
constexpr double kMax = 1.7976931348623157e308;

// Sets the font alone, so callers that need a paragraph style add it to the result before building
// a string.
TextAttributes withFont(const char* name, double size) {
  TextAttributes a;
  a.font = Font::named(name, size);
  return a;
}

TEST(TextLayoutTest, MeasuringALongerStringNeverGivesASmallerBox) {
  // Mixes a line break, a four-byte emoji, precomposed letters and an e followed by a combining
  // accent, so that prefixes end next to each kind.
  const std::string text =
      "Take time to sit back and enjoy.\nLife is made of ever so many partings "
      "welded together. \xF0\x9F\x98\x80 Caf\xC3\xA9 e\xCC\x81t\xC3\xA9!";
  struct Case {
    const char* font;
    double size;
    double width;
    int options;
  } cases[] = {
      {"DejaVuSans", 20, kMax, Opt::UsesLineFragmentOrigin},
      {"DejaVuSans", 20, 200, Opt::UsesLineFragmentOrigin | Opt::UsesFontLeading},
      {"Lato-Black", 33.5, 120, Opt::UsesLineFragmentOrigin | Opt::UsesFontLeading},
      {"Lato-Regular", 12, 60, Opt::UsesLineFragmentOrigin},
      {"DejaVuSansMono-Bold", 48, kMax, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.font) + " width " + std::to_string(c.width));
    auto attrs = withFont(c.font, c.size);
    ASSERT_NE(attrs.font, nullptr);
    Rect previous;
    // n counts bytes. A prefix is skipped when the first byte left out, text[n], is a continuation
    // byte (10xxxxxx), as that would cut a character in two. The combining accent starts with a
    // lead byte, so the bare e before it is still measured.
    for (size_t n = 1; n <= text.size(); ++n) {
      // Whole characters only.
      if (n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) continue;
      AttributedString s(text.substr(0, n), attrs);
      Rect r = TextLayout::boundingRect(s, {c.width, kMax}, c.options);
      bool wraps = c.width < kMax && (c.options & Opt::UsesLineFragmentOrigin);
      // When lines wrap, a longer text may re-break into narrower lines, never fewer lines.
      EXPECT_GE(r.height() + 1e-9, previous.height()) << "at " << n;
      if (wraps) {
        EXPECT_LE(r.width(), c.width + 1e-6);
      } else {
        // Without wrapping the width is that of the widest line, so text after the line break
        // cannot shrink it. The 1e-9 only absorbs floating-point noise.
        EXPECT_GE(r.width() + 1e-9, previous.width()) << "at " << n;
      }
      previous = r;
    }
  }
}

TEST(TextLayoutTest, BoundingRectOptions) {
  auto attrs = withFont("Lato-Regular", 40);
  auto font = attrs.font;
  AttributedString one("Sticker", attrs);
  Rect fragment = TextLayout::boundingRect(one, {kMax, kMax}, Opt::UsesLineFragmentOrigin);
  Rect leading = TextLayout::boundingRect(
      one, {kMax, kMax}, Opt::UsesLineFragmentOrigin | Opt::UsesFontLeading);
  // Without the fragment option the box is relative to the baseline: y grows downwards, so its top
  // lies one ascender above, at a negative y.
  Rect baseline = TextLayout::boundingRect(one, {kMax, kMax}, 0);
  EXPECT_EQ(fragment.origin, (kit::Point{0, 0}));
  EXPECT_NEAR(fragment.height(), font->ascender() - font->descender(), 0.5);
  EXPECT_NEAR(leading.height(), font->lineHeight(), 0.5);
  EXPECT_NEAR(baseline.y(), -font->ascender(), 0.5);
  EXPECT_DOUBLE_EQ(baseline.width(), fragment.width());

  // Three lines are three line heights; without the fragment option line breaks do not count.
  AttributedString three("One\nTwo\nThree", attrs);
  Rect stacked = TextLayout::boundingRect(
      three, {kMax, kMax}, Opt::UsesLineFragmentOrigin | Opt::UsesFontLeading);
  EXPECT_NEAR(stacked.height(), 3 * leading.height(), 0.01);
  EXPECT_NEAR(TextLayout::boundingRect(three, {kMax, kMax}, 0).height(), baseline.height(), 0.01);

  // Wrapping to a width.
  AttributedString words("alpha beta gamma delta", attrs);
  // A height above two single lines means that at least three lines were needed.
  Rect narrow = TextLayout::boundingRect(words, {150, kMax}, Opt::UsesLineFragmentOrigin);
  EXPECT_LE(narrow.width(), 150);
  EXPECT_GT(narrow.height(), 2 * fragment.height());
  // Dividing by the height of one line recovers the line count, which ties boundingRect to
  // TextLayout::make: both must break the words at the same places.
  EXPECT_EQ(TextLayout::make(words, 150)->lineCount(), size_t(std::lround(narrow.height() /
                                                                          fragment.height())));

  // Nothing to measure.
  EXPECT_EQ(TextLayout::boundingRect(AttributedString(""), {100, 100}, 3), Rect());
}

TEST(TextLayoutTest, ParagraphStyleSpacingAndAlignment) {
  auto attrs = withFont("DejaVuSans", 20);
  // Built before the style goes into attrs, so it measures the default spacing.
  AttributedString plain("a\nb\nc", attrs);
  auto style = kit::ParagraphStyle::make();
  style->lineSpacing = 5;
  style->paragraphSpacing = 7;
  attrs.paragraphStyle = style;
  AttributedString spaced("a\nb\nc", attrs);
  double h0 = TextLayout::boundingRect(plain, {kMax, kMax}, 1).height();
  double h1 = TextLayout::boundingRect(spaced, {kMax, kMax}, 1).height();
  // Three paragraphs have two gaps, each adding 5 + 7 points, so 24 in total; nothing is added
  // after the last one.
  EXPECT_NEAR(h1 - h0, 2 * (5 + 7), 0.01);

  // attrs holds this same style object, so strings built from it below are centred without setting
  // it again.
  style->alignment = kit::TextAlignment::Center;
  auto centered = TextLayout::make(AttributedString("mid", attrs), 300);
  auto left = TextLayout::make(AttributedString("mid", withFont("DejaVuSans", 20)), 300);
  // The left-aligned copy supplies the natural width. If it were 40, the centred caret would start
  // at (300 - 40) / 2 = 130.
  double w = left->lines()[0].rect.width();
  EXPECT_NEAR(centered->caretRect(0).x(), (300 - w) / 2, 0.5);
  EXPECT_NEAR(left->caretRect(0).x(), 0, 0.01);
}

TEST(TextLayoutTest, CaretAndHitTestRoundTrip) {
  // Each caret position maps back to itself, with wrapping, emoji and combining marks.
  const char* texts[] = {
      "Hello sticker world, wrapped over a few lines",
      "Caf\xC3\xA9 e\xCC\x81t\xC3\xA9 \xF0\x9F\x98\x80\xF0\x9F\x98\x80 ok",
      "two\nlines\n\nand a blank",
  };
  for (const char* t : texts) {
    SCOPED_TRACE(t);
    AttributedString s(t, withFont("DejaVuSans", 24));
    auto layout = TextLayout::make(s, 160);
    // Runs to length() inclusive, because the position after the last character has a caret too.
    for (size_t i = 0; i <= s.length(); ++i) {
      Rect caret = layout->caretRect(i);
      EXPECT_GT(caret.height(), 0);
      size_t back = layout->characterIndexForPoint({caret.x(), caret.midY()});
      // Units inside a surrogate pair or a cluster belong to the position before them.
      size_t start = s.utf16Index(s.byteOffset(i));
      // Recognises a combining mark by its UTF-8 lead byte 0xCC, which is enough for the U+0301
      // used here; marks with another lead byte would need a wider test.
      bool combining = i < s.length() && i > 0 &&
                       static_cast<unsigned char>(s.string()[s.byteOffset(i)]) == 0xCC;
      if (start == i && !combining) {
        EXPECT_EQ(back, i) << "index " << i;
      } else {
        // An index inside a character cannot survive the round trip: in the second text, 11 is the
        // low half of the first emoji, which starts at 10. The result must still be the start of a
        // character.
        EXPECT_NE(back, i) << "index " << i;
        EXPECT_EQ(s.utf16Index(s.byteOffset(back)), back);
      }
    }
  }
}

TEST(TextLayoutTest, HitTestingOutsideTheTextClampsToLines) {
  AttributedString s("first line\nsecond", withFont("DejaVuSans", 20));
  // Width 0 means no wrapping here: the only break is the newline, although the first line
  // contains a space.
  auto layout = TextLayout::make(s, 0);
  ASSERT_EQ(layout->lineCount(), 2u);
  EXPECT_EQ(layout->characterIndexForPoint({-50, -50}), 0u);
  EXPECT_EQ(layout->characterIndexForPoint({1000, 5}), 10u);     // end of the first line
  EXPECT_EQ(layout->characterIndexForPoint({1000, 500}), s.length());
  // The right half of a character gives the position after it.
  Rect c0 = layout->caretRect(0), c1 = layout->caretRect(1);
  EXPECT_EQ(layout->characterIndexForPoint({c0.x() + 0.8 * (c1.x() - c0.x()), 5}), 1u);
  EXPECT_EQ(layout->characterIndexForPoint({c0.x() + 0.2 * (c1.x() - c0.x()), 5}), 0u);
  // The caret of the second line sits below the first.
  EXPECT_GE(layout->caretRect(11).y(), layout->caretRect(0).maxY() - 0.01);
}

TEST(TextLayoutTest, EmptyTextHasACaretButNoSize) {
  auto font = Font::named("Lato-Regular", 30);
  // An empty string carries no font of its own, so the caret height comes from the font passed as
  // the last argument.
  auto layout = TextLayout::make(AttributedString(""), 100, false, font);
  EXPECT_EQ(layout->lineCount(), 0u);
  EXPECT_EQ(layout->usedSize(), (kit::Size{0, 0}));
  Rect caret = layout->caretRect(0);
  EXPECT_NEAR(caret.height(), font->ascender() - font->descender(), 0.5);
  EXPECT_EQ(layout->characterIndexForPoint({40, 40}), 0u);
}

}  // namespace
