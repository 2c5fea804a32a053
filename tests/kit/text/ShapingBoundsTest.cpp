// What reaches the shaper: a cluster of tens of thousands of combining marks aborted it and a
// few thousand made layout take seconds; texts without end took as long.
#include <gtest/gtest.h>

#include "kit/graphics/ShapingBounds.h"
#include "kit/graphics/TextLayout.h"

namespace {

using kit::AttributedString;
using kit::ShapingBounds;

std::string repeated(const std::string& piece, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += piece;
  return s;
}

const std::string kAcute = "\xCC\x81";               // U+0301, two bytes
const std::string kDotBelowMark = "\xE2\x83\x9B";    // U+20DB, three bytes
const std::string kSkinTone = "\xF0\x9F\x8F\xBB";    // U+1F3FB, four bytes, two UTF-16 units
const std::string kGrin = "\xF0\x9F\x98\x80";        // U+1F600

TEST(ShapingBounds, ClustersKeepThirtyJoiningCharactersAndTheTextAfterThem) {
  struct Case {
    std::string text, shaped;
  } cases[] = {
      {"plain text", "plain text"},
      {"a" + repeated(kAcute, 30) + "b", "a" + repeated(kAcute, 30) + "b"},
      {"a" + repeated(kAcute, 31) + "b", "a" + repeated(kAcute, 30) + "b"},
      {"a" + repeated(kAcute, 100000) + "b" + repeated(kAcute, 40), "a" + repeated(kAcute, 30) + "b" + repeated(kAcute, 30)},
      {"a" + repeated(kAcute + kDotBelowMark, 20) + "c", "a" + repeated(kAcute + kDotBelowMark, 15) + "c"},
      {kGrin + repeated(kSkinTone, 50), kGrin + repeated(kSkinTone, 30)},
      {repeated(kAcute, 40), repeated(kAcute, 30)},
      {"\xEA\xB0\x80" + repeated("\xE1\x86\xA8", 45), "\xEA\xB0\x80" + repeated("\xE1\x86\xA8", 30)},  // jamo
      {"a\xE2\x80\x8D" + kGrin + "\xE2\x80\x8D" + kGrin, "a\xE2\x80\x8D" + kGrin + "\xE2\x80\x8D" + kGrin},
      {"ill\xFF" + repeated(kAcute, 35) + "formed", "ill\xEF\xBF\xBD" + repeated(kAcute, 30) + "formed"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShapingBounds::bounded(c.text), c.shaped) << c.text.size();
  }
}

TEST(ShapingBounds, LongTextsStopAtTheLimitOnACharacter) {
  const std::string letters(ShapingBounds::kMaxLength + 500, 'x');
  EXPECT_EQ(ShapingBounds::bounded(letters).size(), ShapingBounds::kMaxLength);
  // A character of two UTF-16 units across the limit is left out whole.
  const std::string odd = std::string(ShapingBounds::kMaxLength - 1, 'x') + kGrin + "y";
  EXPECT_EQ(ShapingBounds::bounded(odd), std::string(ShapingBounds::kMaxLength - 1, 'x'));
}

TEST(ShapingBounds, AttributesStayWithTheirCharactersAndTheTextItselfKeepsEverything) {
  kit::TextAttributes red, blue;
  red.foregroundColor = kit::Color::rgba(1, 0, 0);
  blue.foregroundColor = kit::Color::rgba(0, 0, 1);
  AttributedString text("a" + repeated(kAcute, 1000) + "bc", red);
  text.setAttributes(blue, kit::TextRange{1001, 2});  // "bc"
  const AttributedString shaped = ShapingBounds::bounded(text);
  ASSERT_EQ(shaped.string(), "a" + repeated(kAcute, 30) + "bc");
  EXPECT_TRUE(shaped.attributesAt(0).isEqual(red));
  EXPECT_TRUE(shaped.attributesAt(30).isEqual(red));
  EXPECT_TRUE(shaped.attributesAt(31).isEqual(blue));
  EXPECT_TRUE(shaped.attributesAt(32).isEqual(blue));
  EXPECT_EQ(text.length(), 1003u);

  // What is laid out is what the shaper may take; the text handed in is not changed.
  const AttributedString marks("a" + repeated(kAcute, 100000));
  auto layout = kit::TextLayout::make(marks, 300);
  EXPECT_EQ(layout->text().length(), 31u);
  EXPECT_GT(layout->usedSize().width, 0);
  EXPECT_EQ(marks.length(), 100001u);
}

}  // namespace
