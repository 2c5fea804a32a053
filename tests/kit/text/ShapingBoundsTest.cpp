// What reaches the shaper: a cluster of tens of thousands of combining marks aborted it and a
// few thousand made layout take seconds; texts without end took as long.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kit/graphics/Font.h"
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

// Clusters of a letter (or none) and the combining acutes after it; every character is one unit.
struct Cluster {
  std::string base;
  size_t marks;
};

// The text and where each cluster starts, with the text's end.
std::pair<std::string, std::vector<size_t>> clustered(const std::vector<Cluster>& clusters) {
  std::string text;
  std::vector<size_t> starts;
  size_t at = 0;
  for (const auto& c : clusters) {
    starts.push_back(at);
    text += c.base + repeated(kAcute, c.marks);
    at += c.base.size() + c.marks;
  }
  starts.push_back(at);
  return {text, starts};
}

kit::TextAttributes dejaVu() {
  kit::TextAttributes a;
  a.font = kit::Font::named("DejaVuSans", 24);
  return a;
}

// The layout shows a shorter text than the one edited; carets, hits and ranges are still the
// edited text's positions: the caret after "e" and forty accents stood still over "abc".
TEST(ShapingBounds, LayoutPositionsAreThoseOfTheWholeText) {
  struct Case {
    const char* name;
    std::vector<Cluster> clusters;
  } cases[] = {
      {"a run cut before letters", {{"e", 40}, {"a", 0}, {"b", 0}, {"c", 0}}},
      {"nothing cut", {{"e", 30}, {"a", 0}, {"b", 0}, {"c", 0}}},
      {"several cut runs", {{"a", 0}, {"e", 35}, {"b", 0}, {"o", 50}, {"c", 31}, {"d", 0}}},
      {"a cut run at the start", {{"", 40}, {"a", 0}, {"b", 0}}},
      {"a cut run at the end", {{"a", 0}, {"b", 0}, {"e", 40}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [string, starts] = clustered(c.clusters);
    const AttributedString text(string, dejaVu());
    ASSERT_EQ(text.length(), starts.back());
    auto layout = kit::TextLayout::make(text, 0);
    ASSERT_EQ(layout->lineCount(), 1u);
    EXPECT_EQ(layout->lines()[0].range, (kit::TextRange{0, text.length()}));

    std::vector<kit::Rect> carets;
    for (size_t at : starts) carets.push_back(layout->caretRect(at));
    const double y = carets[0].midY();
    for (size_t k = 0; k + 1 < starts.size(); ++k) {
      SCOPED_TRACE("cluster at " + std::to_string(starts[k]));
      const double x0 = carets[k].x(), x1 = carets[k + 1].x();
      EXPECT_GT(x1, x0) << "the caret after the cluster, at " << starts[k + 1];
      // Positions in the marks left out show the caret after the cluster.
      for (size_t p = starts[k] + c.clusters[k].base.size() + ShapingBounds::kMaxJoining + 1; p < starts[k + 1]; ++p)
        EXPECT_EQ(layout->caretRect(p), carets[k + 1]) << p;
      // A click near the cluster's start gives its start, anywhere on it a place beside it
      // (never one amid its marks); on the second half of a lone letter the place after it.
      EXPECT_EQ(layout->characterIndexForPoint({x0 + 0.25 * (x1 - x0), y}), starts[k]);
      for (double f = 0.05; f < 1; f += 0.1) {
        const size_t hit = layout->characterIndexForPoint({x0 + f * (x1 - x0), y});
        EXPECT_TRUE(hit == starts[k] || hit == starts[k + 1]) << hit << " at " << f;
      }
      if (c.clusters[k].marks == 0) {
        EXPECT_EQ(layout->characterIndexForPoint({x0 + 0.75 * (x1 - x0), y}), starts[k + 1]);
      }
      const kit::Rect piece = layout->boundingRectForRange({starts[k], starts[k + 1] - starts[k]});
      EXPECT_NEAR(piece.minX(), x0, 0.01);
      EXPECT_NEAR(piece.maxX(), x1, 0.01);
    }
    EXPECT_EQ(layout->characterIndexForPoint({carets.back().x() + 50, y}), text.length());
    EXPECT_EQ(layout->caretRect(text.length() + 5), carets.back());
  }
}

TEST(ShapingBounds, PositionsPastTheLengthLimitStandAtTheEndOfWhatIsShown) {
  const size_t shown = ShapingBounds::kMaxLength;
  const AttributedString text(std::string(shown + 500, 'x'), dejaVu());
  auto layout = kit::TextLayout::make(text, 0);
  ASSERT_EQ(layout->lineCount(), 1u);
  EXPECT_EQ(layout->lines()[0].range, (kit::TextRange{0, text.length()}));
  const kit::Rect last = layout->caretRect(shown - 1), end = layout->caretRect(shown);
  EXPECT_GT(end.x(), last.x());
  EXPECT_EQ(layout->caretRect(shown + 200), end);
  // The last "x" shown: its first half, its second half and beyond.
  EXPECT_EQ(layout->characterIndexForPoint({last.x() + 0.25 * (end.x() - last.x()), end.midY()}), shown - 1);
  EXPECT_EQ(layout->characterIndexForPoint({last.x() + 0.75 * (end.x() - last.x()), end.midY()}), text.length());
  EXPECT_EQ(layout->characterIndexForPoint({end.x() + 50, end.midY()}), text.length());
  const kit::Rect tail = layout->boundingRectForRange({shown - 1, 501});
  EXPECT_NEAR(tail.maxX(), end.x(), 0.01);
}

TEST(ShapingBounds, LinesAfterACutRunStartAtTheirOwnCharacters) {
  // "e" and forty accents, "a"; "b" and forty accents; "c".
  const std::string string = "e" + repeated(kAcute, 40) + "a\nb" + repeated(kAcute, 40) + "\nc";
  const AttributedString text(string, dejaVu());
  auto layout = kit::TextLayout::make(text, 0);
  ASSERT_EQ(layout->lineCount(), 3u);
  const kit::TextRange expected[] = {{0, 42}, {43, 41}, {85, 1}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(layout->lines()[i].range, expected[i]) << "line " << i;
    const kit::Rect caret = layout->caretRect(expected[i].location);
    EXPECT_NEAR(caret.x(), 0, 0.01) << "line " << i;
    EXPECT_NEAR(caret.y(), layout->lines()[i].rect.y(), 0.01) << "line " << i;
    EXPECT_EQ(layout->characterIndexForPoint({-5, caret.midY()}), expected[i].location) << "line " << i;
    EXPECT_EQ(layout->characterIndexForPoint({1000, caret.midY()}), expected[i].end()) << "line " << i;
  }
}

}  // namespace
