#include <gtest/gtest.h>

#include "kit/graphics/AttributedString.h"

namespace {

using kit::AttributedString;
using kit::Color;
using kit::TextAttributes;
using kit::TextRange;

TextAttributes colored(const Color& c) {
  TextAttributes a;
  a.foregroundColor = c;
  return a;
}

TEST(AttributedStringTest, PositionsCountUtf16Units) {
  struct Case {
    const char* text;
    size_t length;
    std::vector<size_t> bytes;  // byte offset of every UTF-16 index, end included
  } cases[] = {
      {"abc", 3, {0, 1, 2, 3}},
      {"\xC3\xA9", 1, {0, 2}},                           // é precomposed
      {"e\xCC\x81", 2, {0, 1, 3}},                        // e + combining acute
      {"\xF0\x9F\x98\x80", 2, {0, 0, 4}},                 // emoji: a surrogate pair
      {"a\xF0\x9F\x98\x80" "b", 4, {0, 1, 1, 5, 6}},
      {"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", 4, {0, 0, 4, 4, 8}},  // flag: two pairs
      {"\xE2\x82\xAC" "1", 2, {0, 3, 4}},                 // euro sign, three bytes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    AttributedString s(c.text);
    EXPECT_EQ(s.length(), c.length);
    EXPECT_EQ(kit::utf16Length(c.text), c.length);
    for (size_t i = 0; i < c.bytes.size(); ++i) EXPECT_EQ(s.byteOffset(i), c.bytes[i]) << i;
    // Back from bytes: a byte inside a character maps to that character's first unit.
    for (size_t i = 0; i <= c.length; ++i) {
      size_t back = s.utf16Index(s.byteOffset(i));
      EXPECT_LE(back, i);
      EXPECT_EQ(s.byteOffset(back), s.byteOffset(i));
    }
    EXPECT_EQ(s.byteOffset(c.length + 10), s.string().size());
  }
}

TEST(AttributedStringTest, RangesNeverSplitACharacter) {
  // "a😀b": setting colour on units 1..2 (the pair) colours the whole emoji; a range that ends
  // inside the pair takes the whole emoji too.
  AttributedString s("a\xF0\x9F\x98\x80" "b", colored(Color::black()));
  s.setAttributes(colored(Color::red()), {2, 2});  // starts on the trailing surrogate
  TextRange eff;
  EXPECT_EQ(*s.attributesAt(1, &eff).foregroundColor, Color::red());
  EXPECT_EQ(eff, (TextRange{1, 3}));
  EXPECT_EQ(*s.attributesAt(0, &eff).foregroundColor, Color::black());
  EXPECT_EQ(eff, (TextRange{0, 1}));

  AttributedString t("a\xF0\x9F\x98\x80" "b", colored(Color::black()));
  t.setAttributes(colored(Color::blue()), {0, 2});  // ends inside the pair
  EXPECT_EQ(*t.attributesAt(2, &eff).foregroundColor, Color::blue());
  EXPECT_EQ(eff, (TextRange{0, 3}));
  EXPECT_EQ(*t.attributesAt(3).foregroundColor, Color::black());
}

TEST(AttributedStringTest, CombiningMarksAreTheirOwnUnits) {
  // "e" + U+0301 + "x": the mark is index 1, as the platform counts.
  AttributedString s("e\xCC\x81x", colored(Color::black()));
  s.setAttributes(colored(Color::red()), {1, 1});
  TextRange eff;
  EXPECT_EQ(*s.attributesAt(1, &eff).foregroundColor, Color::red());
  EXPECT_EQ(eff, (TextRange{1, 1}));
  auto sub = s.substring({1, 2});
  EXPECT_EQ(sub.string(), "\xCC\x81x");
  EXPECT_EQ(sub.length(), 2u);
}

TEST(AttributedStringTest, AttributeRunsSplitMergeAndReportEffectiveRanges) {
  AttributedString s("Hello world", colored(Color::black()));
  TextAttributes under;
  under.underlineStyle = kit::UnderlineStyle::Double;
  s.addAttributes(under, {6, 5});
  TextRange eff;
  const auto& a = s.attributesAt(8, &eff);
  EXPECT_EQ(eff, (TextRange{6, 5}));
  EXPECT_EQ(*a.foregroundColor, Color::black());  // added, not replaced
  EXPECT_EQ(*a.underlineStyle, 9);
  EXPECT_FALSE(s.attributesAt(2).underlineStyle.has_value());
  // Setting the same attributes over everything leaves one run.
  s.setAttributes(colored(Color::black()), {0, 100});
  EXPECT_EQ(s.runs().size(), 1u);
  EXPECT_EQ(s.runs()[0].range, (TextRange{0, 11}));
}

TEST(AttributedStringTest, ReplacingTextKeepsAndShiftsRuns) {
  AttributedString s("abcdef", colored(Color::black()));
  s.setAttributes(colored(Color::red()), {2, 2});  // "cd"
  s.replaceCharacters({3, 0}, "\xF0\x9F\x98\x80");  // insert an emoji inside the red run
  EXPECT_EQ(s.string(), "abc\xF0\x9F\x98\x80" "def");
  TextRange eff;
  EXPECT_EQ(*s.attributesAt(3, &eff).foregroundColor, Color::red());
  EXPECT_EQ(eff, (TextRange{2, 4}));
  EXPECT_EQ(*s.attributesAt(6).foregroundColor, Color::black());

  s.replaceCharacters({0, 3}, "");  // delete "abc"
  EXPECT_EQ(s.string(), "\xF0\x9F\x98\x80" "def");
  EXPECT_EQ(*s.attributesAt(0, &eff).foregroundColor, Color::red());
  EXPECT_EQ(eff, (TextRange{0, 3}));
  EXPECT_EQ(s.length(), 5u);

  // Appending at the end continues the last run's attributes.
  s.replaceCharacters({s.length(), 0}, "!");
  EXPECT_EQ(*s.attributesAt(s.length() - 1).foregroundColor, Color::black());
}

TEST(AttributedStringTest, MalformedUtf8BecomesReplacementCharacters) {
  AttributedString s(std::string("a\xFF" "b\xE2\x82", 5));
  EXPECT_EQ(s.string(), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(s.length(), 5u);
}

TEST(AttributedStringTest, SharedParagraphStyleChangesShowThroughTheKey) {
  auto style = kit::ParagraphStyle::make();
  TextAttributes a;
  a.paragraphStyle = style;
  AttributedString s("x", a);
  std::string before = s.layoutKey();
  style->alignment = kit::TextAlignment::Center;  // changed in place, as the text view does
  EXPECT_NE(s.layoutKey(), before);
  EXPECT_EQ(s.attributesAt(0).paragraphStyle, style);
}

}  // namespace
