// Font fitting: the bisection over font sizes (with a fake measurer, then with real fonts) and
// wrapping a sticker to its text.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kit/graphics/FontMap.h"
#include "tests/canvas/StickerFonts.h"
#include "kit/graphics/TextLayout.h"
#include "Quillmark/canvas/VelaFontFitting.h"
#include "Quillmark/canvas/VelaStickerLabelView.h"

using namespace quillmark;
using Fit = adjustFontSizeToFillRectProtocol;

namespace {

// Restores the text system's measurement when a test replaced it.
struct MeasureGuard {
  ~MeasureGuard() { Fit::setMeasure(nullptr); }
};

struct BisectionCase {
  const char* name;
  std::function<double(double)> heightAtSize;
  double boxHeight;
  double expected;
  int measurements;  // 0: not checked
};

class FontFitBisectionTest : public ::testing::TestWithParam<BisectionCase> {};

TEST_P(FontFitBisectionTest, ClosesAsTheSearchSays) {
  const auto& c = GetParam();
  int count = 0;
  const double size = Fit::fitFontSize(c.heightAtSize, c.boxHeight, &count);
  EXPECT_DOUBLE_EQ(size, c.expected);
  if (c.measurements) {
    EXPECT_EQ(count, c.measurements);
  }
  EXPECT_LE(count, 7);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FontFitBisectionTest,
    ::testing::Values(
        // Every size up to 200 fits: the search runs up to 199.5.
        BisectionCase{"EverythingFits", [](double) { return 10.0; }, 1000, 199.5, 7},
        // The height at 105 equals the box: one measurement.
        BisectionCase{"ExactAtTheFirstMid", [](double s) { return s; }, 105, 105, 1},
        // Fits at 105.1 at most: the range closes after a too-tall step at 106.5, and that
        // step's size is the answer.
        BisectionCase{"ClosesOnATooTallSize", [](double s) { return s; }, 105.1, 106.5, 7},
        // Nothing from 10 up fits: the search ends at 10.5, found too tall.
        BisectionCase{"NothingFits", [](double) { return 1000.0; }, 50, 10.5, 7},
        // The range closes after a step with room to spare: that step's size.
        BisectionCase{"ClosesWithRoomToSpare", [](double s) { return s; }, 56.9, 55.5, 7},
        // Twice the size fits in 120: exactly 60.
        BisectionCase{"HalfTheBox", [](double s) { return 2 * s; }, 120, 60, 6}),
    [](const auto& info) { return std::string(info.param.name); });

// For text that grows with its size, the answer lies within one step of the largest size
// that fits, on either side.
TEST(FontFitBisection, EndsWithinOneStepOfTheLargestFittingSize) {
  auto height = [](double s) { return std::floor(s * 1.37) + 3; };
  for (double box = 20; box < 270; box += 7.3) {
    double largest = 0;
    for (double s = Fit::kLowSize; s <= Fit::kHighSize; s += 0.01)
      if (height(s) <= box) largest = s;
    const double size = Fit::fitFontSize(height, box);
    EXPECT_NEAR(size, largest, 1.5) << "box " << box;
  }
}

class FontFittingStickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qmtest::registerStickerFonts();
    sticker = VelaStickerLabelView::initWithFrame({0, 0, 400, 300});
    text = sticker->labelTextView();
  }
  kit::Ref<VelaStickerLabelView> sticker;
  kit::Ref<VelaAttributedTextView> text;
  MeasureGuard guard;
};

TEST_F(FontFittingStickerTest, MeasuresAtTheRectangleWidthLess30WithTheTextViewsFont) {
  text->setText("Sale");
  text->setForegroundColor(kit::Color::red());
  std::vector<kit::Size> sizes;
  std::vector<int> options;
  std::vector<double> points;
  Fit::setMeasure([&](const kit::AttributedString& s, kit::Size size, int opts) {
    sizes.push_back(size);
    options.push_back(opts);
    const auto& a = s.attributesAt(0);
    EXPECT_EQ(s.string(), "Sale");
    EXPECT_EQ(a.foregroundColor, kit::Color::red()) << "measured with a copy of the attributes";
    points.push_back(a.font ? a.font->pointSize() : 0);
    return kit::Rect(0, 0, 10, a.font ? a.font->pointSize() : 0);
  });
  sticker->adjustFontSizeToFillRect({500, 700, 250, 105}, *sticker, *text);
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0].width, 220);
  EXPECT_GE(sizes[0].height, kit::kUnboundedTextExtent);
  EXPECT_EQ(options[0], 3);
  EXPECT_EQ(points[0], 105);
  EXPECT_EQ(text->fontSize(), 105);
  ASSERT_TRUE(text->textAttributes().font);
  EXPECT_EQ(text->textAttributes().font->pointSize(), 105) << "the font rule ran";
}

TEST_F(FontFittingStickerTest, AnUnknownFontNameLeavesTheSizeAlone) {
  text->setFontName("No-Such-Face");
  text->setFontSize(33);
  sticker->adjustFontSizeToFillRect({0, 0, 400, 300}, *sticker, *text);
  EXPECT_EQ(text->fontSize(), 33);
}

struct WrapCase {
  const char* name;
  kit::Size measured;
  kit::Size expected;  // width 0: the sticker's width before
};

class WrapToTextTest : public FontFittingStickerTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(WrapToTextTest, SetsTheBoundsFromTheMeasuredText) {
  const auto& c = GetParam();
  std::vector<std::pair<kit::Size, int>> calls;
  Fit::setMeasure([&](const kit::AttributedString&, kit::Size size, int opts) {
    calls.push_back({size, opts});
    return kit::Rect(0, 0, c.measured.width, c.measured.height);
  });
  const double before = sticker->bounds().width();
  sticker->adjustsWidthToFillItsContens(*sticker, *text);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_GE(calls[0].first.width, kit::kUnboundedTextExtent);
  EXPECT_GE(calls[0].first.height, kit::kUnboundedTextExtent);
  EXPECT_EQ(calls[0].second, 1);
  const kit::Size want{c.expected.width > 0 ? c.expected.width : before, c.expected.height};
  EXPECT_EQ(sticker->bounds().size, want);
  // The text view follows, inset by 19 on every side.
  EXPECT_EQ(text->frame(), sticker->bounds().insetBy(19, 19));
  // Wrapping the same text again changes nothing.
  for (int i = 0; i < 10; ++i) sticker->adjustsWidthToFillItsContens(*sticker, *text);
  EXPECT_EQ(sticker->bounds().size, want);
}

INSTANTIATE_TEST_SUITE_P(Cases, WrapToTextTest,
                         ::testing::Values(
                             // Nothing measured: at least 98 high, as wide as before.
                             WrapCase{"Empty", {0, 0}, {0, 98}},
                             WrapCase{"JustUnder", {25, 30}, {0, 102}},
                             // 26 wide: w = 50, not below 50.
                             WrapCase{"TwentySix", {26, 10}, {80, 98}},
                             WrapCase{"Rounded", {100.2, 60.5}, {155, 133}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The fit may end on a size a little too tall for the box; the callers wrap the sticker to
// its text right after, so the text never overflows the sticker's text view.
TEST_F(FontFittingStickerTest, FitThenWrapKeepsRealTextInsideTheSticker) {
  text->setText("Summer\nSale\nToday");
  text->setStrokeWidth(-3);
  for (kit::Size box : {kit::Size{400, 300}, kit::Size{250, 400}, kit::Size{600, 200}, kit::Size{120, 90},
                        kit::Size{90, 20}}) {
    const kit::Rect rect{0, 0, box.width, box.height};
    sticker->adjustFontSizeToFillRect(rect, *sticker, *text);
    sticker->adjustsWidthToFillItsContens(*sticker, *text);
    const double size = text->fontSize();
    EXPECT_GE(size, 10.5);
    // Near the largest size that fits the box: one step either way.
    kit::TextAttributes smaller = text->textAttributes();
    smaller.font = kit::Font::fontWithNameSize(text->fontName(), std::max(10.0, size - 1.5));
    const kit::Rect below = kit::TextLayout::boundingRect(
        kit::AttributedString(text->text(), smaller), {box.width - 30, kit::kUnboundedTextExtent}, 3);
    EXPECT_TRUE(below.height() <= box.height || size == 10.5) << box.width << "x" << box.height << " at " << size;
    // Nothing overflows the text view the sticker was wrapped to.
    const kit::Rect textFrame = text->frame();
    const kit::Rect measured = kit::TextLayout::boundingRect(
        text->attributedText(), {kit::kUnboundedTextExtent, kit::kUnboundedTextExtent},
        kit::StringDrawing::UsesLineFragmentOrigin);
    EXPECT_LE(measured.width(), textFrame.width()) << box.width << "x" << box.height << " at " << size;
    EXPECT_LE(measured.height(), textFrame.height()) << box.width << "x" << box.height << " at " << size;
    EXPECT_EQ(textFrame, sticker->bounds().insetBy(19, 19));
  }
}

TEST_F(FontFittingStickerTest, RefittingTheSameTextKeepsTheSticker) {
  for (const char* s : {"Hi", "", "A much longer line of text\nand a second one"}) {
    text->setText(s);
    sticker->adjustFontSizeToFillRect({0, 0, 400, 300}, *sticker, *text);
    sticker->updateFont();
    const kit::Rect bounds = sticker->bounds();
    const double size = text->fontSize();
    for (int i = 0; i < 10; ++i) {
      sticker->adjustFontSizeToFillRect({0, 0, 400, 300}, *sticker, *text);
      sticker->updateFont();
    }
    EXPECT_EQ(sticker->bounds(), bounds) << "'" << s << "'";
    EXPECT_EQ(text->fontSize(), size);
  }
}

TEST(FontFittingWithoutTextView, LeavesTheStickerAlone) {
  auto sticker = VelaStickerLabelView::initWithFrame({0, 0, 200, 200});
  auto text = sticker->labelTextView();
  const kit::Rect bounds = sticker->bounds();
  sticker->setLabelTextView(nullptr);
  sticker->adjustFontSizeToFillRect({0, 0, 50, 50}, *sticker, *text);
  sticker->adjustsWidthToFillItsContens(*sticker, *text);
  sticker->updateFont();
  sticker->updateFontWithSize(12);
  EXPECT_EQ(sticker->bounds(), bounds);
}

}  // namespace
