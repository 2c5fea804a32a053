// The sticker image view: adding stickers at random offsets, tracking the sticker being edited,
// forwarding text attributes to it, rendering and fitting to the superview.
#include <gtest/gtest.h>

#include <deque>

#include "kit/foundation/RunLoop.h"
#include "kit/graphics/FontMap.h"
#include "tests/canvas/StickerFonts.h"
#include "kit/ui/Window.h"
#include "Quillmark/canvas/VelaStickerImageView.h"

using namespace quillmark;
using kit::Color;
using kit::Rect;

namespace {

// Drawn at scale 1, so the image has the size w x h in points as well as pixels, and the aspect
// tests can count with those numbers directly.
kit::Ref<kit::Image> solidImage(int w, int h) {
  auto gc = kit::GraphicsContext::createImage({double(w), double(h)}, true, 1);
  gc->setFillColor(Color::green());
  gc->fillRect({0, 0, double(w), double(h)});
  return gc->makeImage();
}

// Each test gets a window with a 300 x 200 host whose random numbers are scripted. Stickers are
// placed from the host's middle, (150, 100), so the expected positions below depend on this size.
class VelaStickerImageViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qmtest::registerStickerFonts();
    qmtest::registerBaskervilleBoldItalic();
    kit::RunLoop::main().reset();
    // The main loop is shared by all tests in the process, so it is reset first and then put on a
    // virtual clock. TearDown resets it again for the next test.
    kit::RunLoop::main().setClock(std::make_shared<kit::VirtualClock>());
    kit::GraphicsContext::setMainScreenScale(1);
    window = kit::Window::create({0, 0, 400, 700});
    host = VelaStickerImageView::initWithFrame({50, 50, 300, 200});
    window->addSubview(host);
    // Hands out `randoms` from the front and falls back to 0 once the queue is empty. Tests that
    // add stickers without filling it therefore get offset 0 on both axes.
    host->setRandomSource([this] {
      const uint32_t v = randoms.empty() ? 0 : randoms.front();
      if (!randoms.empty()) randoms.pop_front();
      return v;
    });
  }
  void TearDown() override {
    // The first responder is kept globally, outside the fixture, so a text view still being edited
    // has to give it up before its window goes. Otherwise it would carry over into the next test.
    if (auto r = kit::Responder::currentFirstResponder()) r->resignFirstResponder();
    window.reset();
    kit::RunLoop::main().reset();
  }
  kit::Ref<kit::Window> window;
  kit::Ref<VelaStickerImageView> host;
  // Each addLabel() takes two numbers: the first for the x offset, the second for y.
  std::deque<uint32_t> randoms;
};

TEST_F(VelaStickerImageViewTest, AddLabelPlacesASmallStickerNearTheMiddle) {
  EXPECT_TRUE(host->isUserInteractionEnabled());
  EXPECT_TRUE(host->labels().empty());
  // 32-bit randoms, each taken modulo 20: 19 and 0.
  randoms = {4000000019u, 40u};
  // 4000000019 does not fit a signed 32-bit integer. Taken as unsigned its remainder is 19, giving
  // x = 150 - 19 = 131; read as signed it would be -294967277 with remainder -17, and the sticker
  // would land at 167.
  host->addLabel();
  ASSERT_EQ(host->labels().size(), 1u);
  auto sticker = host->labels().front();
  EXPECT_EQ(host->currentlyEditingLabel(), sticker);
  EXPECT_EQ(sticker->superview(), host);
  EXPECT_EQ(sticker->delegate(), host);
  EXPECT_FALSE(sticker->showsContentShadow());
  EXPECT_EQ(sticker->borderColor(), Color::whiteColor());
  EXPECT_EQ(sticker->labelTextView()->fontName(), "Baskerville-BoldItalic");
  ASSERT_TRUE(sticker->labelTextView()->textAttributes().font);
  // Made at (150 - 19, 100 - 0), 60 x 50; wrapping to the placeholder keeps its centre.
  EXPECT_DOUBLE_EQ(sticker->center().x, 131 + 30);
  EXPECT_DOUBLE_EQ(sticker->center().y, 100 + 25);
  // Made only 50 high, the sticker must have grown to at least 98, while the centre checked above
  // stays that of the 60 x 50 frame.
  EXPECT_GE(sticker->bounds().height(), 98);
  // Bound once by reference, so that begin() and end() in the search come from the same container.
  const auto& recognizers = host->gestureRecognizers();
  EXPECT_NE(std::find(recognizers.begin(), recognizers.end(), host->tapOutsideGestureRecognizer()), recognizers.end());
}

TEST_F(VelaStickerImageViewTest, RandomOffsetsStayWithinTwentyPoints) {
  // Covers both ends of the range and the wrap: 0, 7 and 19 stay as they are, 20 gives 0, and the
  // largest 32-bit value, 4294967295, gives 15.
  for (uint32_t r : {0u, 7u, 19u, 20u, 4294967295u}) {
    // Refilled on each pass with exactly the two numbers addLabel() uses up, so nothing is left
    // over for the next sticker.
    randoms = {r, r};
    host->addLabel();
    const auto& s = host->labels().back();
    // The frame origin before wrapping lies between (131, 81) and (150, 100).
    const double x = s->center().x - 30, y = s->center().y - 25;
    EXPECT_GE(x, 131);
    EXPECT_LE(x, 150);
    EXPECT_GE(y, 81);
    EXPECT_LE(y, 100);
    // The remainder is at most 19, so this unsigned subtraction cannot wrap. For 4294967295 it
    // gives 150 - 15 = 135.
    EXPECT_EQ(x, 150 - r % 20);
  }
}

TEST_F(VelaStickerImageViewTest, SecondLabelEndsTheFirstAndBecomesCurrent) {
  host->addLabel();
  // A copy of the reference, not an alias into the list: the second addLabel() may move the list's
  // storage.
  auto first = host->labels().front();
  host->addLabel();
  ASSERT_EQ(host->labels().size(), 2u);
  EXPECT_EQ(host->currentlyEditingLabel(), host->labels().back());
  EXPECT_NE(host->currentlyEditingLabel(), first);

  // Selecting the first ends editing on all, then shows its handles, which makes it current.
  host->labelViewDidSelected(*first);
  EXPECT_EQ(host->currentlyEditingLabel(), first);
  // The delegate messages are called on the host directly, without the sticker sending them, to
  // show what each does alone: hiding clears the current sticker, starting to edit sets it.
  host->labelViewDidHideEditingHandles(*first);
  EXPECT_FALSE(host->currentlyEditingLabel());
  host->labelViewDidStartEditing(*first);
  EXPECT_EQ(host->currentlyEditingLabel(), first);

  // A tap outside ends editing but keeps the current sticker.
  host->tapOutside();
  EXPECT_EQ(host->currentlyEditingLabel(), first);
  // A closed sticker stays in the list.
  first->closeSticker();
  EXPECT_EQ(host->labels().size(), 2u);
}

// Goes through the host's optional attributes one by one. The setters treat none differently: for
// the font name and the text alpha it leaves the sticker as it was, for the text colour it clears
// the value.
TEST_F(VelaStickerImageViewTest, ForwardingReachesTheStickerBeingEdited) {
  // Nothing being edited: reads give none, writes do nothing.
  EXPECT_FALSE(host->fontName());
  EXPECT_FALSE(host->textColor());
  EXPECT_FALSE(host->textShadowOffset());
  host->setFontName("Noteworthy-Bold");
  host->setTextColor(Color::red());

  host->addLabel();
  auto sticker = host->currentlyEditingLabel();
  auto text = sticker->labelTextView();
  // The new sticker has its default font, so the name set while nothing was being edited was
  // dropped, not kept for later.
  EXPECT_EQ(host->fontName(), "Baskerville-BoldItalic");
  host->setFontName("Noteworthy-Bold");
  EXPECT_EQ(text->fontName(), "Noteworthy-Bold");
  host->setFontName(std::nullopt);
  EXPECT_EQ(text->fontName(), "Noteworthy-Bold") << "none changes nothing";

  host->setTextColor(Color::red());
  EXPECT_EQ(host->textColor(), Color::red());
  host->setTextAlpha(0.5);
  // The alpha is applied to the colour already set, so the foreground is still red, now at one
  // half.
  EXPECT_EQ(text->textAttributes().foregroundColor, Color::red().withAlpha(0.5));
  host->setTextAlpha(std::nullopt);
  EXPECT_EQ(text->textAlpha(), 0.5);
  host->setTextColor(std::nullopt);
  EXPECT_FALSE(text->foregroundColor()) << "none is passed on for colours";

  host->setTextAlignment(kit::TextAlignment::Right);
  EXPECT_EQ(host->textAlignment(), kit::TextAlignment::Right);
  // Measured with the placeholder still in place. The two-line text is put straight into the text
  // view, and the height is compared after setLineSpacing(), which must leave the sticker fitted
  // to it.
  const double heightBefore = sticker->bounds().height();
  text->setText("two\nlines");
  host->setLineSpacing(30);
  EXPECT_EQ(host->lineSpacing(), 30);
  EXPECT_GT(sticker->bounds().height(), heightBefore) << "wrapped to the spaced text";

  host->setTextBackgroundColor(Color::blue());
  host->setTextBackgroundAlpha(0.5);
  // Colour and alpha end up in one layer colour, so setting the alpha second must keep the blue
  // set before it.
  EXPECT_EQ(text->layer().backgroundColor(), Color::blue().withAlpha(0.5));
  EXPECT_EQ(host->textBackgroundAlpha(), 0.5);

  // The three setters change one shadow a part at a time. They are read back after the last one,
  // so a setter that started a new shadow would lose the earlier parts and fail here.
  host->setTextShadowOffset(kit::Size{2, 3});
  host->setTextShadowColor(Color::black());
  host->setTextShadowBlur(4);
  EXPECT_EQ(host->textShadowOffset(), (kit::Size{2, 3}));
  EXPECT_EQ(host->textShadowColor(), Color::black());
  EXPECT_EQ(host->textShadowBlur(), 4);
  // Offset, colour and blur all come from the text view's shadow, so removing it turns all three
  // reads to none.
  text->setShadow(nullptr);
  EXPECT_FALSE(host->textShadowOffset());
  EXPECT_FALSE(host->textShadowColor());
  EXPECT_FALSE(host->textShadowBlur());
}

TEST_F(VelaStickerImageViewTest, LimitsItselfToTheSuperviewByTheImagesAspect) {
  auto parent = kit::View::create({0, 0, 300, 600});
  // 10 x 10 matches none of the sizes expected below, so sizing done too early would show.
  auto view = VelaStickerImageView::initWithFrame({0, 0, 10, 10});
  view->limitImageViewToSuperview();
  EXPECT_EQ(view->bounds().size, (kit::Size{10, 10})) << "no superview: nothing";
  parent->addSubview(view);
  view->limitImageViewToSuperview();
  EXPECT_EQ(view->bounds().size, (kit::Size{10, 10})) << "no image: nothing";

  struct Case {
    int w, h;
    kit::Size expected;
  };
  // In the 300 x 600 parent a wide image takes the width: 400 x 200 gives 300 by 300 * 200 / 400 =
  // 150. Otherwise the height decides: 200 x 400 gives 600 high and 600 * 200 / 400 = 300 wide,
  // and 100 x 100 gives 600 on both sides. One view runs through all cases, so no result may
  // depend on the size left by the one before.
  for (const Case& c : {Case{400, 200, {300, 150}}, Case{200, 400, {300, 600}}, Case{100, 100, {600, 600}}}) {
    view->setImage(solidImage(c.w, c.h));
    view->limitImageViewToSuperview();
    EXPECT_EQ(view->bounds().size, c.expected) << c.w << "x" << c.h;
  }
}

TEST_F(VelaStickerImageViewTest, RendersAViewOpaqueAtItsBoundsSize) {
  auto view = kit::View::create({0, 0, 40, 30});
  // Half-transparent on purpose: an alpha of 255 in the result must then come from the rendering,
  // not from the view.
  view->setBackgroundColor(Color::red().withAlpha(0.5));
  auto image = host->renderTextOnView(*view);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), (kit::Size{40, 30}));
  EXPECT_EQ(image->colorAt(5, 5).a, 255) << "opaque";
}

TEST_F(VelaStickerImageViewTest, DoneOnAHostedStickerSendsNothingAndDoesNotFail) {
  host->addLabel();
  auto sticker = host->currentlyEditingLabel();
  // Focus has to be there first, or the check that Done takes it away would pass without testing
  // anything.
  ASSERT_TRUE(sticker->labelTextView()->becomeFirstResponder());
  sticker->doneBtnFromKeyboardClicked();
  EXPECT_FALSE(sticker->labelTextView()->isFirstResponder());
  // The host implements neither of these optional messages, so the sticker must ask respondsTo()
  // before it sends one on Done or after an edit.
  EXPECT_FALSE(host->respondsTo(VelaStickerLabelViewDelegate::SetUpResizeButtonsAndView));
  EXPECT_FALSE(host->respondsTo(VelaStickerLabelViewDelegate::TextChanged));
}

}  // namespace
