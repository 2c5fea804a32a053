// The sticker's attributed text view: one attribute set for the whole text, kept by typed
// properties, each with its own rule for when the text is styled again.
#include <gtest/gtest.h>

#include "kit/graphics/FontMap.h"
#include "tests/canvas/StickerFonts.h"
#include "Quillmark/canvas/VelaAttributedTextView.h"

using namespace quillmark;
using kit::Color;

namespace {

// Gives each test a view that already holds text. The text must not be empty, because shown()
// reads the attributes at index 0.
class VelaAttributedTextViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qmtest::registerStickerFonts();
    view = VelaAttributedTextView::initWithFrame({0, 0, 300, 120});
    view->setText("Poster");
  }
  // The attributes the displayed text carries over its whole length.
  const kit::TextAttributes& shown() const { return view->attributedText().attributesAt(0); }
  kit::Ref<VelaAttributedTextView> view;
};

// The properties have starting values, but none of them is in the attribute set yet: a key appears
// only once a setter has run its rule.
TEST_F(VelaAttributedTextViewTest, ANewViewHasItsInitialValuesAndNoAttributes) {
  auto fresh = VelaAttributedTextView::initWithFrame();
  EXPECT_TRUE(fresh->textAttributes().empty());
  EXPECT_EQ(fresh->fontName(), "Noteworthy-Bold");
  EXPECT_EQ(fresh->fontSize(), 20);
  EXPECT_EQ(fresh->strokeWidth(), 5);
  EXPECT_EQ(fresh->textAlpha(), 1);
  EXPECT_EQ(fresh->underline(), 0);
  ASSERT_TRUE(fresh->shadow()) << "a default shadow is present";
  ASSERT_TRUE(fresh->paragraphStyle());
  EXPECT_FALSE(fresh->foregroundColor());
  EXPECT_FALSE(fresh->strokeColor());
  EXPECT_FALSE(fresh->textBackgroundColor());
  EXPECT_FALSE(fresh->textBackgroundAlpha());
  EXPECT_FALSE(fresh->textShadowOffset());
  EXPECT_FALSE(fresh->textShadowColor());
  EXPECT_FALSE(fresh->textShadowBlur());
  EXPECT_FALSE(fresh->font()) << "no rule ran: the text view's own default font";
}

TEST_F(VelaAttributedTextViewTest, AlphaAppliesToTheForegroundColourOnlyWhenAlphaIsSet) {
  view->setForegroundColor(Color::red());
  // Setting the alpha rewrites the current foreground colour, while setting a colour writes it
  // with its own alpha. The second call below passes 0.5 again and must still take effect, so the
  // setter may not return early for an unchanged value.
  view->setTextAlpha(0.5);
  EXPECT_EQ(view->textAttributes().foregroundColor, Color::red().withAlpha(0.5));
  view->setForegroundColor(Color::blue());
  EXPECT_EQ(view->textAttributes().foregroundColor, Color::blue()) << "the colour's own alpha";
  view->setTextAlpha(0.5);
  EXPECT_EQ(view->textAttributes().foregroundColor, Color::blue().withAlpha(0.5));
  EXPECT_EQ(shown().foregroundColor, Color::blue().withAlpha(0.5));

  // With no colour there is nothing for the alpha to change, so setting it must not bring the key
  // back.
  view->setForegroundColor(std::nullopt);
  view->setTextAlpha(0.7);
  EXPECT_FALSE(view->textAttributes().foregroundColor);
}

TEST_F(VelaAttributedTextViewTest, FontRuleLooksTheNameUpAtEveryChange) {
  view->setFontSize(32);
  ASSERT_TRUE(view->textAttributes().font);
  EXPECT_EQ(view->textAttributes().font->fontName(), "Noteworthy-Bold");
  EXPECT_EQ(view->textAttributes().font->pointSize(), 32);
  ASSERT_TRUE(view->font());
  EXPECT_EQ(view->font()->pointSize(), 32);
  EXPECT_TRUE(kit::sameFont(shown().font, view->font()));

  // A name that is not found clears the font from the attributes and from the view, instead of
  // leaving the previous one in place.
  view->setFontName("No-Such-Face");
  EXPECT_FALSE(view->textAttributes().font);
  EXPECT_FALSE(view->font());
  view->setFontSize(40);
  EXPECT_FALSE(view->textAttributes().font) << "the unknown name is looked up again, and again not found";
  EXPECT_EQ(view->fontName(), "No-Such-Face");
  view->setFontName("Noteworthy-Bold");
  // The size of 40 was set while the name was unknown. It was remembered all the same and is used
  // as soon as a known name returns.
  EXPECT_EQ(view->textAttributes().font->pointSize(), 40);
}

TEST_F(VelaAttributedTextViewTest, NumberRulesKeepTheirKeyFromTheFirstChange) {
  view->setStrokeWidth(-3);
  EXPECT_EQ(view->textAttributes().strokeWidth, -3);
  view->setStrokeWidth(0);
  // The attribute is optional and an absent one does not equal 0, so this comparison also proves
  // that the key is still there. The stroke colour below differs: setting it to none removes its
  // key.
  EXPECT_EQ(view->textAttributes().strokeWidth, 0) << "zero keeps the key";
  view->setUnderline(kit::UnderlineStyle::Single);
  EXPECT_EQ(shown().underlineStyle, kit::UnderlineStyle::Single);
  view->setUnderline(0);
  EXPECT_EQ(view->textAttributes().underlineStyle, 0);
  view->setStrokeColor(Color::green());
  EXPECT_EQ(shown().strokeColor, Color::green());
  view->setStrokeColor(std::nullopt);
  EXPECT_FALSE(view->textAttributes().strokeColor);
}

TEST_F(VelaAttributedTextViewTest, ShadowRulesWriteTheParagraphStyleToo) {
  auto shadow = view->shadow();
  view->setShadow(nullptr);
  EXPECT_FALSE(view->textAttributes().shadow);
  // Removing the shadow also puts the current paragraph style into the attribute set, which had no
  // style before this call.
  EXPECT_EQ(view->textAttributes().paragraphStyle, view->paragraphStyle());

  // Without a shadow, a shadow part only removes the key and rewrites the style.
  auto before = view->textAttributes();
  view->setTextShadowColor(Color::red());
  EXPECT_FALSE(view->textAttributes().shadow);
  EXPECT_TRUE(view->textAttributes().isEqual(before));

  // With a shadow, the parts change the very object the caller assigned.
  auto mine = kit::Shadow::make();
  view->setShadow(mine);
  view->setTextShadowOffset(kit::Size{3, 4});
  view->setTextShadowColor(Color::blue());
  view->setTextShadowBlur(2);
  EXPECT_EQ(mine->shadowOffset, (kit::Size{3, 4}));
  EXPECT_EQ(mine->shadowColor, Color::blue());
  EXPECT_EQ(mine->shadowBlurRadius, 2);
  // Compares the objects themselves, not their contents: the displayed text refers to the caller's
  // shadow, so a change to one of its parts needs no new assignment.
  EXPECT_EQ(shown().shadow, mine);
  view->setTextShadowColor(std::nullopt);
  EXPECT_FALSE(mine->shadowColor);
  // None for offset and blur put the shadow back at rest rather than failing.
  view->setTextShadowOffset(std::nullopt);
  view->setTextShadowBlur(std::nullopt);
  EXPECT_EQ(mine->shadowOffset, (kit::Size{0, 0}));
  EXPECT_EQ(mine->shadowBlurRadius, 0);

  // Both forms of shadow() that take arguments return the view, so calls can be chained. The
  // three-part form leaves the view with a shadow holding the given values, and the null form
  // clears it.
  auto returned = view->shadow(Color::black(), {1, 2}, 3);
  EXPECT_EQ(returned, view);
  EXPECT_EQ(view->shadow()->shadowOffset, (kit::Size{1, 2}));
  EXPECT_EQ(view->shadow(nullptr), view);
  EXPECT_FALSE(view->shadow());
}

TEST_F(VelaAttributedTextViewTest, ParagraphStyleReplacementShowsOnlyAtTheNextReapply) {
  auto centred = kit::ParagraphStyle::make();
  centred->alignment = kit::TextAlignment::Center;
  // Updates the attribute set but does not style the text again. The alignment getter already
  // follows the new style, while the displayed text changes only when another rule, here the
  // stroke width, applies the whole set.
  view->setParagraphStyle(centred);
  EXPECT_EQ(view->textAttributes().paragraphStyle, centred);
  EXPECT_FALSE(shown().paragraphStyle) << "not shown yet";
  EXPECT_EQ(view->alignment(), kit::TextAlignment::Center);
  view->setStrokeWidth(-2);
  EXPECT_EQ(shown().paragraphStyle, centred);

  // The field rules change the current style in place and show at once.
  view->setLineSpacing(6);
  view->setParagraphSpacing(4);
  view->setAlignment(kit::TextAlignment::Right);
  EXPECT_EQ(centred->lineSpacing, 6);
  EXPECT_EQ(centred->paragraphSpacing, 4);
  EXPECT_EQ(shown().paragraphStyle->alignment, kit::TextAlignment::Right);
}

TEST_F(VelaAttributedTextViewTest, EveryChangeStylesTheWholeTextAgain) {
  view->setForegroundColor(Color::red());
  kit::AttributedString partly = view->attributedText();
  kit::TextAttributes green;
  green.foregroundColor = Color::green();
  green.kern = 3;
  // Styles only "Pos" of "Poster", so the text carries attributes that the view's own set knows
  // nothing about.
  partly.setAttributes(green, {0, 3});
  view->setAttributedText(partly);
  view->setUnderline(kit::UnderlineStyle::Single);
  // A single run shows that the underline rule replaced the attributes over the full length
  // instead of merging with them; the green colour and the kern are gone.
  ASSERT_EQ(view->attributedText().runs().size(), 1u);
  EXPECT_EQ(shown().foregroundColor, Color::red());
  EXPECT_FALSE(shown().kern);
}

TEST_F(VelaAttributedTextViewTest, BackgroundRulesTouchOnlyTheLayer) {
  auto before = view->textAttributes();
  view->setTextBackgroundColor(Color::yellow());
  EXPECT_EQ(view->layer().backgroundColor(), Color::yellow());
  // The alpha is applied to the colour as it was set, not to the last result, so clearing it
  // brings back plain yellow.
  view->setTextBackgroundAlpha(0.25);
  EXPECT_EQ(view->layer().backgroundColor(), Color::yellow().withAlpha(0.25));
  view->setTextBackgroundAlpha(std::nullopt);
  EXPECT_EQ(view->layer().backgroundColor(), Color::yellow());
  view->setTextBackgroundColor(std::nullopt);
  // An alpha without a colour must not create a background.
  view->setTextBackgroundAlpha(0.5);
  EXPECT_FALSE(view->layer().backgroundColor());
  EXPECT_TRUE(view->textAttributes().isEqual(before));
}

TEST_F(VelaAttributedTextViewTest, CaretReachesBelowTheBaseline) {
  // The qualified call bypasses the override and gives the base class's caret for comparison.
  const kit::Rect base = view->kit::TextView::caretRectForPosition(2);
  EXPECT_EQ(view->caretRectForPosition(2), base) << "no font: the base caret";
  view->setFontSize(30);
  const kit::Rect caret = view->caretRectForPosition(2);
  const kit::Rect plain = view->kit::TextView::caretRectForPosition(2);
  EXPECT_EQ(caret.origin, plain.origin);
  EXPECT_EQ(caret.width(), plain.width());
  // The descender is negative below the baseline, so subtracting it makes the caret taller than
  // the font size: with -7 the height would be 37. Origin and width stay those of the base caret.
  EXPECT_DOUBLE_EQ(caret.height(), 30 - view->font()->descender());
  EXPECT_GT(caret.height(), 30);
}

TEST_F(VelaAttributedTextViewTest, CaretAndClicksAfterACutRunOfAccentsAreThoseOfTheText) {
  // The sticker lays out at most thirty accents on a letter; "e" and forty, then "abc".
  std::string text = "e";
  // The two bytes are the UTF-8 form of one combining acute accent. Positions count characters,
  // not bytes: "e" and its accents take 0 to 40, so "a" starts at 41, "b" at 42, "c" at 43, and 44
  // is the end of the text.
  for (int i = 0; i < 40; ++i) text += "\xCC\x81";
  view->setFontSize(30);
  view->setText(text + "abc");
  double before = view->caretRectForPosition(0).x();
  // Positions counted in the shortened layout would be ten accents off after the cut. The carets
  // must therefore keep moving right by more than 5, and a click just right of each one must lead
  // back to the same position.
  for (size_t p : {41, 42, 43, 44}) {
    const kit::Rect caret = view->caretRectForPosition(p);
    EXPECT_GT(caret.x(), before + 5) << p;
    before = caret.x();
    EXPECT_EQ(view->closestPositionToPoint({caret.x() + 2, caret.midY()}), p);
  }
  // What is typed at a clicked place shows where the caret stood.
  const kit::Rect caret = view->caretRectForPosition(43);
  // The range has length zero, so "X" is inserted between "b" and "c" and replaces nothing.
  view->replaceRangeWithText({view->closestPositionToPoint({caret.x() + 2, caret.midY()}), 0}, "X");
  EXPECT_EQ(view->text(), text + "abXc");
  // Position 43 now lies before the "X", so its caret should stay where it was before typing, to
  // within one unit.
  EXPECT_NEAR(view->caretRectForPosition(43).x(), caret.x(), 1);
}

}  // namespace
