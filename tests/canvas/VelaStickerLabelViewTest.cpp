// The text sticker on the headless backend: set-up, typing over the placeholder, the caret
// after edits, whole characters, styling and its pixels, moving, rotating and resizing, the
// keyboard toolbar and the messages to the delegate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/Log.h"
#include "kit/graphics/FontMap.h"
#include "tests/canvas/StickerFonts.h"
#include "kit/graphics/TextLayout.h"
#include "kit/ui/Renderer.h"
#include "Quillmark/canvas/VelaStickerLabelView.h"

using namespace quillmark;
using kit::Color;
using kit::Point;
using kit::Rect;
using S = kit::GestureRecognizerState;

namespace {

// A delegate that notes the name of each message in the order received, so tests can compare whole
// sequences and not just counts.
struct StickerRecorder : VelaStickerLabelViewDelegate {
  std::vector<std::string> calls;
  std::vector<const VelaStickerLabelView*> stickers;
  // Ten low bits set, as many as there are messages below. A test sets it to 0 to pose as a
  // delegate that implements nothing; the overrides would still record, so a message sent without
  // asking first shows up.
  unsigned implemented = 0x3FF;
  unsigned implementedLabelViewMessages() const override { return implemented; }
  void note(const char* what, VelaStickerLabelView& s) {
    calls.push_back(what);
    stickers.push_back(&s);
  }
  void labelViewDidClose(VelaStickerLabelView& s) override { note("close", s); }
  void labelViewDidShowEditingHandles(VelaStickerLabelView& s) override { note("show", s); }
  void labelViewDidHideEditingHandles(VelaStickerLabelView& s) override { note("hide", s); }
  void labelViewDidStartEditing(VelaStickerLabelView& s) override { note("start", s); }
  void labelViewDidBeginEditing(VelaStickerLabelView& s) override { note("begin", s); }
  void labelViewDidChangeEditing(VelaStickerLabelView& s) override { note("change", s); }
  void labelViewDidEndEditing(VelaStickerLabelView& s) override { note("end", s); }
  void labelViewDidSelected(VelaStickerLabelView& s) override { note("selected", s); }
  void labelTextChanged(VelaStickerLabelView& s) override { note("textChanged", s); }
  void setUpResizeButtonsAndView(VelaStickerLabelView& s) override { note("resize", s); }
  size_t count(const std::string& what) const { return size_t(std::count(calls.begin(), calls.end(), what)); }
};

// A sticker on a white canvas that fills the headless window, driven by taps, typing and drags
// from the backend. Canvas and window share their origin, so sticker centres and window points can
// be compared directly.
class VelaStickerLabelViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qmtest::registerStickerFonts();
    kit::GraphicsContext::setMainScreenScale(1);
    backend = std::make_unique<kit::HeadlessBackend>();
    window = backend->window();
    canvas = kit::View::create(window->bounds());
    canvas->setBackgroundColor(Color::whiteColor());
    window->addSubview(canvas);
    sticker = VelaStickerLabelView::initWithFrame({20, 100, 360, 240});
    canvas->addSubview(sticker);
    recorder = std::make_shared<StickerRecorder>();
    // Set after the sticker is made, so messages sent during initWithFrame() are not in the
    // record.
    sticker->setDelegate(recorder);
    text = sticker->labelTextView();
    // The sink captures this fixture, so TearDown must put the previous one back; a later log line
    // would otherwise write into a destroyed `console`.
    previousSink = kit::setLogSink([this](const std::string& line) { console.push_back(line); });
  }
  void TearDown() override {
    kit::setLogSink(previousSink);
    // Done while the backend still exists, since the responder may be this sticker's text view
    // inside the backend's window.
    if (auto r = kit::Responder::currentFirstResponder()) r->resignFirstResponder();
    backend.reset();
  }
  // The centre of the text view in window coordinates.
  Point textCentre() const { return text->convertPointToView(text->bounds().center(), nullptr); }
  // A failed ASSERT leaves just this helper, not the test that called it, so the test runs on with
  // the failure recorded.
  void focus() {
    backend->tap(textCentre());
    ASSERT_TRUE(text->isFirstResponder());
  }
  // Clears the placeholder by typing, then sets up a known text with the caret at `caret`.
  void startWith(const std::string& s, size_t caret) {
    focus();
    // The first edit replaces the whole placeholder, so the text is exactly `s` afterwards and
    // later edits behave as ordinary ones.
    backend->typeText(s);
    ASSERT_EQ(text->text(), s);
    // `caret` counts UTF-16 units, not characters or bytes: after one emoji it is 2.
    text->setSelectedRange({caret, 0});
    // Drops the messages caused by focusing and typing, so tests count just their own. `console`
    // is not cleared and still holds the typed text.
    recorder->calls.clear();
  }

  std::unique_ptr<kit::HeadlessBackend> backend;
  kit::Ref<kit::Window> window;
  kit::Ref<kit::View> canvas;
  kit::Ref<VelaStickerLabelView> sticker;
  kit::Ref<VelaAttributedTextView> text;
  kit::Ref<StickerRecorder> recorder;
  std::vector<std::string> console;
  kit::LogSink previousSink;
};

TEST_F(VelaStickerLabelViewTest, SetUpMakesAnInsetTextViewWithThePlaceholderAndToolbar) {
  // A frame smaller than the sticker allows is enlarged: 10 x 10 must come out at least 25 wide
  // and 98 high.
  auto tiny = VelaStickerLabelView::initWithFrame({5, 5, 10, 10});
  EXPECT_GE(tiny->bounds().height(), 98);
  EXPECT_GE(tiny->bounds().width(), 25);

  EXPECT_EQ(sticker->globalInset(), 19);
  EXPECT_EQ(sticker->subviews().front(), text);
  // The inset applies on every side, so the text view is 38 points narrower and lower than the
  // sticker.
  EXPECT_EQ(text->frame(), sticker->bounds().insetBy(19, 19));
  EXPECT_EQ(text->text(), VelaStickerLabelView::kPlaceholderText);
  EXPECT_EQ(text->autoresizingMask(), 18u);
  EXPECT_EQ(sticker->autoresizingMask(), 18u);
  EXPECT_TRUE(text->clipsToBounds());
  EXPECT_FALSE(text->isScrollEnabled());
  EXPECT_TRUE(text->isSelectable());
  EXPECT_EQ(text->textContainerInset(), (kit::EdgeInsets{0, 0, 0, 0}));
  EXPECT_EQ(sticker->backgroundColor(), Color::clear());
  EXPECT_TRUE(sticker->enableMoveRestriction());
  EXPECT_FALSE(sticker->enableClose());
  EXPECT_FALSE(sticker->enableRotate());
  EXPECT_TRUE(sticker->showsContentShadow());
  EXPECT_EQ(sticker->layer().shadowOpacity(), 1);
  EXPECT_EQ(sticker->layer().shadowRadius(), 4);
  EXPECT_EQ(sticker->layer().shadowOffset(), (kit::Size{0, 5}));
  EXPECT_TRUE(sticker->isShowingEditingHandles());
  EXPECT_FALSE(sticker->oneTimeBoolTextReplacment());
  EXPECT_TRUE(sticker->cursorPlaceIsNUll());
  // The placeholder was fitted into the frame (measured at 330 wide) and the sticker wraps it.
  EXPECT_GT(text->fontSize(), 20);
  EXPECT_GE(sticker->bounds().height(), 98);

  auto bar = sticker->keyboardToolbar();
  ASSERT_TRUE(bar);
  EXPECT_EQ(text->inputAccessoryView(), bar);
  // An ASSERT, because the items are indexed next. The order matters elsewhere too: the toolbar
  // test taps items 0, 2 and 4 by index as back, forward and Done.
  ASSERT_EQ(bar->items().size(), 5u);
  EXPECT_EQ(bar->items()[0].title, "<");
  EXPECT_EQ(bar->items()[1].kind, kit::TextViewAccessoryBar::Item::Kind::FixedSpace);
  EXPECT_EQ(bar->items()[2].title, ">");
  EXPECT_EQ(bar->items()[3].kind, kit::TextViewAccessoryBar::Item::Kind::FlexibleSpace);
  EXPECT_EQ(bar->items()[4].title, "Done");
  EXPECT_EQ(bar->tintColor(), Color::darkGray());
  EXPECT_EQ(bar->backgroundColor(), Color::lightGray());
}

TEST_F(VelaStickerLabelViewTest, FirstKeystrokeReplacesThePlaceholderOnce) {
  focus();
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"start"}));
  auto bar = sticker->keyboardToolbar();
  EXPECT_EQ(bar->superview(), window) << "the toolbar shows with the keyboard focus";

  backend->typeText("H");
  // The flag goes up with the first edit and marks the placeholder as used. From then on its
  // wording is treated like any other text.
  EXPECT_TRUE(sticker->oneTimeBoolTextReplacment());
  EXPECT_EQ(text->text(), "H");
  EXPECT_EQ(text->selectedRange(), (kit::TextRange{1, 0}));
  // Two letters typed in one call arrive as one edit, which is why two messages and two console
  // lines are expected for three letters.
  backend->typeText("ey");
  EXPECT_EQ(text->text(), "Hey");
  EXPECT_EQ(text->selectedRange(), (kit::TextRange{3, 0}));
  EXPECT_EQ(recorder->count("textChanged"), 2u);
  EXPECT_EQ(console, (std::vector<std::string>{"H", "ey"})) << "each replacement text goes to the console";

  // A text that becomes the placeholder again by editing is not emptied again.
  text->setSelectedRange({0, 3});
  backend->typeText(VelaStickerLabelView::kPlaceholderText);
  EXPECT_EQ(text->text(), VelaStickerLabelView::kPlaceholderText);
  // The caret stands at the end after the typing, so "!" is appended. If the text were compared
  // with the placeholder without regard to the flag, just "!" would be left.
  backend->typeText("!");
  EXPECT_EQ(text->text(), std::string(VelaStickerLabelView::kPlaceholderText) + "!");
}

TEST_F(VelaStickerLabelViewTest, PastingOverThePlaceholderKeepsAllOfThePaste) {
  focus();
  text->setSelectedRange({6, 4});  // "your", as a user selection
  // The selection covers part of the placeholder, yet the whole of it must go: no "Enter"-like
  // remains may stand before or after the paste.
  text->paste("Grand opening \xF0\x9F\x8E\x89");
  EXPECT_EQ(text->text(), "Grand opening \xF0\x9F\x8E\x89");
  // Compared with the end of the document because the emoji counts as two UTF-16 units: 14 for the
  // words and spaces plus 2 puts the caret at 16.
  EXPECT_EQ(text->selectedRange().location, text->endOfDocument()) << "the caret ends after the paste";
}

TEST_F(VelaStickerLabelViewTest, BackspaceOnThePlaceholderLeavesAnEmptyTextAndReportsNothing) {
  focus();
  const Rect before = sticker->bounds();
  // A deletion as the first edit also clears the whole placeholder, not just its last character.
  backend->backspace();
  EXPECT_TRUE(text->text().empty());
  EXPECT_EQ(sticker->bounds(), before) << "no wrap for an empty text";
  EXPECT_EQ(recorder->count("textChanged"), 0u);
  // The emptied sticker must still take text, and the placeholder must not come back.
  backend->typeText("A");
  EXPECT_EQ(text->text(), "A");
}

// One edit and its expected result. Positions and lengths are in UTF-16 units, and `name` becomes
// part of the test's name, so it must be unique and made of letters and digits.
struct CaretCase {
  const char* name;
  std::string start;
  kit::TextRange selection;
  std::string typed;  // empty: one backspace
  std::string expected;
  size_t caret;
};

class StickerCaretTest : public VelaStickerLabelViewTest, public ::testing::WithParamInterface<CaretCase> {};

// startWith() has already used up the placeholder, so each case tests an ordinary edit. The caret
// must end as an empty selection, and one edit must send exactly one textChanged.
TEST_P(StickerCaretTest, TheCaretEndsAfterWhatWasTypedOrWhereTheDeletionWas) {
  const auto& c = GetParam();
  startWith(c.start, 0);
  text->setSelectedRange(c.selection);
  if (c.typed.empty())
    backend->backspace();
  else
    backend->typeText(c.typed);
  EXPECT_EQ(text->text(), c.expected);
  EXPECT_EQ(text->selectedRange(), (kit::TextRange{c.caret, 0}));
  // Ties the two ways of counting together: the view's last position must equal the UTF-16 length
  // of its UTF-8 text.
  EXPECT_EQ(kit::utf16Length(text->text()), text->endOfDocument());
  EXPECT_EQ(recorder->count("textChanged"), 1u);
}

// The family emoji is three emoji of 2 units and two joiners of 1, so 8 units typed at 1 put the
// caret at 9. Backspace after an accent removes letter and accent together, from 3 to 1. A caret
// at 2 inside the pair at 1 to 3 moves back to 1 before the "Z" goes in, ending at 2. Literals are
// split after \x80 where a hex digit follows, because "\x80def" would be read as one long escape.
INSTANTIATE_TEST_SUITE_P(
    Edits, StickerCaretTest,
    ::testing::Values(CaretCase{"TypeInTheMiddle", "abcdef", {3, 0}, "X", "abcXdef", 4},
                      CaretCase{"TypeAtTheEnd", "abcdef", {6, 0}, "X", "abcdefX", 7},
                      CaretCase{"PasteInTheMiddle", "abcdef", {3, 0}, "XYZ", "abcXYZdef", 6},
                      CaretCase{"BackspaceInTheMiddle", "abcdef", {3, 0}, "", "abdef", 2},
                      CaretCase{"BackspaceOverASelection", "abcdef", {1, 3}, "", "aef", 1},
                      CaretCase{"TypeOverASelection", "abcdef", {1, 3}, "Q", "aQef", 2},
                      // Emoji and accents: whole characters, UTF-16 positions.
                      CaretCase{"EmojiInTheMiddle", "abcdef", {3, 0}, "\xF0\x9F\x98\x80", "abc\xF0\x9F\x98\x80" "def", 5},
                      CaretCase{"FamilyEmoji", "ab", {1, 0},
                                "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7",
                                "a\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7" "b", 9},
                      CaretCase{"CombiningAccentPasted", "cafe", {4, 0}, "\xCC\x81 ok", "cafe\xCC\x81 ok", 8},
                      CaretCase{"BackspaceAfterEmoji", "a\xF0\x9F\x98\x80" "b", {3, 0}, "", "ab", 1},
                      CaretCase{"BackspaceAfterAccent", "ne\xCC\x81" "e", {3, 0}, "", "ne", 1},
                      CaretCase{"CaretInsideAPairTypesBeforeIt", "a\xF0\x9F\x98\x80", {2, 0}, "Z",
                                "aZ\xF0\x9F\x98\x80", 2}),
    [](const auto& info) { return std::string(info.param.name); });

// Here the placeholder is long gone, so the empty text comes from an ordinary deletion. It must be
// treated like the cleared placeholder: no wrap and no message.
TEST_F(VelaStickerLabelViewTest, DeletingTheLastCharacterNeitherWrapsNorReports) {
  startWith("A", 1);
  const Rect before = sticker->bounds();
  backend->backspace();
  EXPECT_TRUE(text->text().empty());
  EXPECT_EQ(sticker->bounds(), before);
  EXPECT_EQ(recorder->count("textChanged"), 0u);
}

TEST_F(VelaStickerLabelViewTest, KeyboardToolbarMovesTheCaretByWholeCharactersAndDoneEndsEditing) {
  // In UTF-16 units "a" is at 0, the emoji at 1 and 2, "e" at 3 and its accent at 4, so character
  // boundaries are 0, 1, 3 and 5. Each tap has to move between those and must not stop at 2 or 4.
  startWith("a\xF0\x9F\x98\x80" "e\xCC\x81", 5);
  auto bar = sticker->keyboardToolbar();
  const auto frames = bar->itemFrames();
  // Item frames are in the bar's own coordinates and the backend taps in the window's, hence the
  // conversion. The bar must be on screen, which startWith() ensures by focusing the text.
  auto tapItem = [&](size_t i) { backend->tap(bar->convertPointToView(frames[i].center(), nullptr)); };
  tapItem(0);
  EXPECT_EQ(text->selectedRange(), (kit::TextRange{3, 0}));
  tapItem(0);
  EXPECT_EQ(text->selectedRange(), (kit::TextRange{1, 0}));
  tapItem(0);
  tapItem(0);
  EXPECT_EQ(text->selectedRange(), (kit::TextRange{0, 0})) << "no position before the start: nothing";
  // Forward from 0 goes to 1 and then over the whole emoji to 3.
  tapItem(2);
  tapItem(2);
  EXPECT_EQ(text->selectedRange(), (kit::TextRange{3, 0}));
  // Selects the emoji. Forward counts from the selection's start, 1, and one character of two
  // units leads to 3.
  text->setSelectedRange({1, 2});
  tapItem(2);
  EXPECT_EQ(text->selectedRange(), (kit::TextRange{3, 0})) << "one character after the selection's start";

  // Done does three things, checked in turn: it logs a line, sends the resize message and gives up
  // focus, which takes the toolbar away.
  tapItem(4);
  EXPECT_EQ(console.back(), "Done Button Clicked.");
  EXPECT_EQ(recorder->calls.back(), "resize");
  EXPECT_FALSE(text->isFirstResponder());
  EXPECT_FALSE(bar->superview());
}

TEST_F(VelaStickerLabelViewTest, StyledStickerRendersItsOutlineAndShadowWhereTheyBelong) {
  startWith("Sale", 4);
  // Ends editing so that the keyboard toolbar is not in the picture.
  text->resignFirstResponder();
  // The sticker's own shadow is switched off, leaving the red text shadow as the one that is
  // measured.
  sticker->setShowsContentShadow(false);
  text->setFontSize(90);
  text->setForegroundColor(Color::yellow());
  text->setStrokeColor(Color::blue());
  // With this negative width the letters keep their yellow fill inside the blue outline; both
  // colours are needed for the boxes below.
  text->setStrokeWidth(-10);
  // Set to none first, so that the yellow box covers the letters alone and can be compared with
  // the underlined picture later.
  text->setUnderline(kit::UnderlineStyle::None);
  // Straight down: the text view clips at its sides, where the wrapped text leaves little room.
  text->shadow(Color::red(), {0, 14}, 0);
  text->setAlignment(kit::TextAlignment::Center);
  // Called after all the styling, so the font is fitted and the sticker wrapped for the final look
  // before anything is drawn.
  sticker->updateFont();
  backend->step();

  auto image = backend->render();
  ASSERT_TRUE(image);
  image->writePNG(::testing::TempDir() + "sticker.png");
  // Each channel must be within 60, which keeps blended edge pixels out: halfway between blue and
  // white is about (128, 128, 255), 128 away from blue.
  auto close = [](kit::RGBA8 p, int r, int g, int b) {
    return std::abs(p.r - r) < 60 && std::abs(p.g - g) < 60 && std::abs(p.b - b) < 60;
  };
  // Returns the smallest box around all pixels near the colour, or the null rectangle if there are
  // none. It captures `image` by reference, so after a new render the same lambda measures the new
  // picture.
  auto boxOf = [&](int r, int g, int b) {
    Rect box = Rect::null();
    for (int y = 0; y < image->pixelHeight(); ++y)
      for (int x = 0; x < image->pixelWidth(); ++x)
        if (close(image->colorAt(x, y), r, g, b)) {
          Rect px(x, y, 1, 1);
          // The first pixel is taken as it is, so the null rectangle does not enter the union.
          box = box.isNull() ? px : box.unionWith(px);
        }
    return box;
  };
  const Rect outline = boxOf(0, 0, 255);
  const Rect fill = boxOf(255, 255, 0);
  const Rect shadow = boxOf(255, 0, 0);
  ASSERT_FALSE(outline.isNull()) << "blue outline drawn";
  ASSERT_FALSE(fill.isNull()) << "yellow letters drawn";
  ASSERT_FALSE(shadow.isNull()) << "red shadow drawn";
  // The letters lie inside their outline; the shadow is the same shape 14 points lower.
  EXPECT_TRUE(outline.insetBy(-1, -1).contains(fill));
  EXPECT_NEAR(shadow.minX(), outline.minX(), 3);
  EXPECT_NEAR(shadow.maxX(), outline.maxX(), 3);
  // Top and bottom are both checked, so a shadow that was shifted but clipped or stretched would
  // fail.
  EXPECT_NEAR(shadow.minY() - outline.minY(), 14, 3);
  EXPECT_NEAR(shadow.maxY() - outline.maxY(), 14, 3);
  // Inside the sticker, centred in its text view.
  const Rect textFrame = text->convertRectToView(text->bounds(), nullptr);
  // Negative insets enlarge the rectangle, here by 2 points on each side, to allow for edge
  // pixels.
  EXPECT_TRUE(textFrame.insetBy(-2, -2).contains(outline));
  EXPECT_NEAR(outline.midX(), textFrame.midX(), 4);

  // An underline adds a line under the letters, in the letters' colour.
  text->setUnderline(kit::UnderlineStyle::Single);
  backend->step();
  image = backend->render();
  image->writePNG(::testing::TempDir() + "sticker-underlined.png");
  // The fill box is measured again in the new picture; `fill` still holds the one without the
  // underline.
  const Rect underlined = boxOf(255, 255, 0);
  EXPECT_GT(underlined.maxY(), fill.maxY()) << "the underline reaches below the letters";
}

TEST_F(VelaStickerLabelViewTest, MovesWithItsPanAndStaysInsideItsSuperview) {
  // Lets the backend's drag reach moveWithState() through real touches. The later parts call
  // moveWithState() directly to get exact positions.
  sticker->addGestureRecognizer(sticker->moveGestureRecognizer());
  startWith("Move me", 0);
  text->resignFirstResponder();
  const Point c0 = sticker->center();
  const Point from = textCentre();
  // The finger moves by (10, 60). The sticker may lag behind by the distance needed to recognise
  // the pan, so the checks allow 12 points.
  backend->drag(from, {from.x + 10, from.y + 60});
  // It follows the finger from where the pan began (after the slop).
  EXPECT_NEAR(sticker->center().x, c0.x + 10, 12);
  EXPECT_NEAR(sticker->center().y, c0.y + 60, 12);
  EXPECT_GT(sticker->center().y, c0.y + 40);
  EXPECT_EQ(recorder->calls.front(), "begin");
  EXPECT_GE(recorder->count("change"), 1u);
  EXPECT_EQ(recorder->calls.back(), "end");

  // Dragging far left would put half of it outside: x stays, y still follows.
  const Point c1 = sticker->center();
  const Point p{100, 300};
  // The starting point need not lie on the sticker: only the distance from it counts, here 400 to
  // the left and 30 down. Each axis is restricted by itself.
  sticker->moveWithState(S::Began, p);
  sticker->moveWithState(S::Changed, {p.x - 400, p.y + 30});
  EXPECT_EQ(sticker->center().x, c1.x);
  EXPECT_EQ(sticker->center().y, c1.y + 30);

  sticker->setEnableMoveRestriction(false);
  // No new Began, so the distance still counts from `c1`: y ends at c1.y + 30, not + 60, and x now
  // takes the full 400. The Ended state moves the sticker too.
  sticker->moveWithState(S::Ended, {p.x - 400, p.y + 30});
  EXPECT_EQ(sticker->center(), (Point{c1.x - 400, c1.y + 30}));

  // A move with the handles hidden first selects the sticker.
  sticker->setIsShowingEditingHandles(false);
  recorder->calls.clear();
  // The order matters: the handles are shown and the selection reported before the move itself
  // begins.
  sticker->moveWithState(S::Began, sticker->center());
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"show", "selected", "begin"}));
}

TEST_F(VelaStickerLabelViewTest, RotateHandleTurnsAndResizesTheSticker) {
  startWith("Turn", 4);
  text->resignFirstResponder();
  text->setStrokeColor(Color::blue());
  text->setStrokeWidth(-8);
  text->shadow(Color::red(), {0, 10}, 0);
  sticker->setShowsContentShadow(false);
  auto handle = std::make_shared<kit::ImageView>(Rect(0, 0, 30, 30));
  sticker->setRotateView(handle);
  sticker->setEnableRotate(true);
  EXPECT_TRUE(handle->isHidden()) << "the flag's change rule hides the handle while the flag is on";
  // Enabling rotation left the handle hidden; showing the handles is what brings it up.
  sticker->showEditingHandles();
  EXPECT_FALSE(handle->isHidden());
  // Half the handle's 30 points in from the corner, so the handle lies fully inside the sticker
  // and can be touched there.
  handle->setCenter({sticker->bounds().maxX() - 15, sticker->bounds().maxY() - 15});
  sticker->addSubview(handle);
  handle->addGestureRecognizer(sticker->panRotateGesture());

  // Drag the handle a quarter turn around the centre, at the same distance.
  const Point c = sticker->center();
  const Point h0 = handle->convertPointToView(handle->bounds().center(), nullptr);
  // The handle's position as distance and angle around the sticker's centre; the path below keeps
  // the distance and changes the angle.
  const double r = std::hypot(h0.x - c.x, h0.y - c.y);
  const double a0 = std::atan2(h0.y - c.y, h0.x - c.x);
  std::vector<Point> path;
  // Thirteen points, 7.5 degrees apart. Losing the first step to recognition costs about 0.13
  // radians, which the tolerance of 0.2 covers.
  for (int i = 0; i <= 12; ++i) {
    const double a = a0 + M_PI / 2 * i / 12;
    path.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
  }
  backend->dragAlong(path, 0.4);
  // The turn counts from where the pan began, one step into the drag.
  EXPECT_NEAR(sticker->transform().rotationAngle(), M_PI / 2, 0.2);
  EXPECT_EQ(recorder->count("begin"), 1u);
  EXPECT_EQ(recorder->calls.back(), "end");

  // Turned a quarter, the outline and its shadow are drawn inside the sticker's frame.
  backend->step();
  auto image = backend->render();
  ASSERT_TRUE(image);
  const Rect frame = sticker->frame();
  // Counts nearly pure blue and red pixels. The strict limits leave out blended edges, so more
  // than 50 of each means that both are really drawn after the turn.
  int blue = 0, red = 0;
  for (int y = int(frame.minY()); y < int(frame.maxY()); ++y)
    for (int x = int(frame.minX()); x < int(frame.maxX()); ++x) {
      const kit::RGBA8 px = image->colorAt(x, y);
      if (px.b > 200 && px.r < 60 && px.g < 60) ++blue;
      if (px.r > 200 && px.g < 60 && px.b < 60) ++red;
    }
  EXPECT_GT(blue, 50);
  EXPECT_GT(red, 50);
  image->writePNG(::testing::TempDir() + "sticker-turned.png");

  // Pulling the handle out to four times the distance doubles the box the font is fitted into.
  const double font1 = text->fontSize();
  const double angle = sticker->transform().rotationAngle();
  recorder->calls.clear();
  // Both touches lie straight to the right of the centre, so the angle stays the same and only the
  // distance changes, from 50 to 200.
  sticker->rotateWithState(S::Began, {c.x + 50, c.y});
  sticker->rotateWithState(S::Changed, {c.x + 200, c.y});
  EXPECT_NEAR(sticker->transform().rotationAngle(), angle, 1e-6) << "same angle as when it began";
  EXPECT_GT(text->fontSize(), font1);
  sticker->rotateWithState(S::Ended, {c.x + 200, c.y});
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"begin", "change", "end"}));
}

TEST_F(VelaStickerLabelViewTest, ResizeStopsAtTheMinimumSideSmallFontsAndEmptyText) {
  startWith("Small", 5);
  text->resignFirstResponder();
  const Point c = sticker->center();
  // Shrinking below 39 points on a side is refused; the rotation still applies.
  sticker->rotateWithState(S::Began, {c.x + 200, c.y});
  const Rect before = sticker->bounds();
  // Nearly at the centre, so the scale is close to zero and the resize is refused. The 0.01 keeps
  // the direction defined: straight down, a quarter turn from where the pan began.
  sticker->rotateWithState(S::Changed, {c.x, c.y + 0.01});
  EXPECT_EQ(sticker->bounds(), before);
  EXPECT_NEAR(sticker->transform().rotationAngle(), M_PI / 2, 1e-3);

  // A font of 9 points or less does not shrink further, but grows.
  text->setFontSize(9);
  // Back to no rotation, so this part does not start from the quarter turn above.
  sticker->setTransform({});
  sticker->rotateWithState(S::Began, {c.x + 100, c.y});
  const Rect small = sticker->bounds();
  // From 100 to 90 points asks for a smaller sticker and is refused at font size 9. The move to
  // 300 counts from the same Began and asks for a larger one, which is allowed.
  sticker->rotateWithState(S::Changed, {c.x + 90, c.y});
  EXPECT_EQ(sticker->bounds(), small);
  EXPECT_EQ(text->fontSize(), 9);
  sticker->rotateWithState(S::Changed, {c.x + 300, c.y});
  EXPECT_GT(text->fontSize(), 9);

  // An empty text turns but does not resize.
  text->setText("");
  sticker->setTransform({});
  sticker->rotateWithState(S::Began, {c.x + 100, c.y});
  const Rect emptyBounds = sticker->bounds();
  // Three times the distance and a quarter turn at once: the growth is ignored because there is no
  // text to fit, the rotation is applied.
  sticker->rotateWithState(S::Changed, {c.x, c.y + 300});
  EXPECT_EQ(sticker->bounds(), emptyBounds);
  EXPECT_NEAR(sticker->transform().rotationAngle(), M_PI / 2, 1e-3);

  // A change that never began has nothing to scale from and does not fail.
  auto fresh = VelaStickerLabelView::initWithFrame({0, 0, 200, 200});
  canvas->addSubview(fresh);
  // Nothing is checked afterwards; the test is that the call returns.
  fresh->rotateWithState(S::Changed, {10, 10});
}

TEST_F(VelaStickerLabelViewTest, HandlesBorderAndDelegateMessages) {
  // The sticker is handed its border layer and close handle from outside. It colours the border
  // itself and attaches it to the text view's layer when the handles show.
  auto border = kit::ShapeLayer::create();
  sticker->setBorder(border);
  sticker->setBorderColor(Color::whiteColor());
  EXPECT_EQ(border->strokeColor(), Color::whiteColor());
  auto closeHandle = std::make_shared<kit::ImageView>(Rect(0, 0, 20, 20));
  sticker->setCloseView(closeHandle);
  sticker->addSubview(closeHandle);

  // Showing twice: the second time the sticker is its own last touched view.
  sticker->showEditingHandles();
  EXPECT_EQ(sticker->lastTouchedView(), sticker);
  EXPECT_EQ(border->superlayer(), text->layerRef());
  // Showing first ends the last touched sticker. The first call had none, so it sent just "show";
  // now it is the sticker itself, which adds "end" before the second "show".
  sticker->showEditingHandles();
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"show", "end", "show"}));

  // A previous sticker gets its end through its own delegate.
  auto other = VelaStickerLabelView::initWithFrame({0, 0, 100, 100});
  auto otherRecorder = std::make_shared<StickerRecorder>();
  other->setDelegate(otherRecorder);
  canvas->addSubview(other);
  other->showEditingHandles();
  // Set by hand to stand for a sticker touched earlier. Its "end" must go to its own recorder, so
  // this sticker's recorder hears nothing but "show".
  sticker->setLastTouchedView(other);
  recorder->calls.clear();
  sticker->showEditingHandles();
  EXPECT_EQ(otherRecorder->calls.back(), "end");
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"show"}));

  recorder->calls.clear();
  // Hiding reports "end", not "hide", and leaves the flag alone, which is why the tap that follows
  // still counts as one with the handles showing.
  sticker->hideEditingHandlers();
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"end"}));
  EXPECT_TRUE(sticker->isShowingEditingHandles()) << "hiding changes no flag";

  sticker->contentTapped();
  EXPECT_EQ(recorder->calls.size(), 1u) << "a tap while the handles show does nothing";
  // Setting the flag alone is not relied on to remove the border; the refresh applies it. With the
  // flag off, a tap selects the sticker.
  sticker->setIsShowingEditingHandles(false);
  sticker->refreshHandlesAndBorder();
  EXPECT_FALSE(border->superlayer());
  sticker->contentTapped();
  EXPECT_EQ(recorder->calls.back(), "selected");

  // Handles keep their size on a zoomed canvas.
  canvas->setTransform(kit::AffineTransform::scale(2, 2));
  sticker->refreshHandlesAndBorder();
  // The handle is scaled by the inverse of the canvas zoom, 1 / 2 = 0.5, so it looks the same size
  // on screen.
  EXPECT_NEAR(closeHandle->transform().a, 0.5, 1e-9);
  EXPECT_NEAR(closeHandle->transform().d, 0.5, 1e-9);

  // The order of the arguments matters: the show/hide tap allows the close tap beside it, but not
  // the other way round.
  EXPECT_TRUE(sticker->gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
      *sticker->singleTapShowHide(), *sticker->closeTap()));
  EXPECT_FALSE(sticker->gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
      *sticker->closeTap(), *sticker->singleTapShowHide()));

  recorder->calls.clear();
  // Kept until last because it takes the sticker off the canvas; the fixture's reference keeps it
  // alive for the checks.
  sticker->closeSticker();
  EXPECT_FALSE(sticker->superview());
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"close"}));
}

// Runs through typing, handles, moving, rotating, Done and closing with no bit set. The recorder
// would still note any call, so an empty record means the sticker asked before each message.
TEST_F(VelaStickerLabelViewTest, ADelegateThatImplementsNothingHearsNothing) {
  recorder->implemented = 0;
  focus();
  backend->typeText("quiet");
  sticker->showEditingHandles();
  sticker->hideEditingHandlers();
  sticker->moveWithState(S::Began, sticker->center());
  sticker->rotateWithState(S::Began, {0, 0});
  sticker->doneBtnFromKeyboardClicked();
  sticker->closeSticker();
  EXPECT_TRUE(recorder->calls.empty());
}

TEST_F(VelaStickerLabelViewTest, UpdateFontWithSizeCentresTheText) {
  sticker->updateFontWithSize(44);
  EXPECT_EQ(text->fontSize(), 44);
  EXPECT_EQ(text->alignment(), kit::TextAlignment::Center);
  // The alignment must also be in the text's own attributes, not just in the view's property.
  EXPECT_EQ(text->attributedText().attributesAt(0).paragraphStyle->alignment, kit::TextAlignment::Center);
}

}  // namespace
