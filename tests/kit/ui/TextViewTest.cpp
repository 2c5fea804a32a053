// The editable multi-line text view: focus, typing and pasting through the window, whole
// characters in every edit and caret move, the delegate's say, insets and the accessory bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UndoManager.h"
#include "kit/graphics/TextLayout.h"
#include "kit/ui/TextView.h"
#include "kit/ui/TextViewAccessoryBar.h"
#include "kit/ui/Window.h"

using namespace kit;

namespace {

// Logs the delegate calls in order and, for each proposed edit, the range and replacement text.
// allowChange decides the edit, and duringChange lets a test alter the view while the view is
// still waiting for the answer.
struct TextRecorder : TextViewDelegate {
  std::vector<std::string> calls;
  std::vector<std::pair<TextRange, std::string>> changes;
  bool allowChange = true;
  std::function<void(TextView&)> duringChange;
  bool textViewShouldBeginEditing(TextView&) override {
    calls.push_back("shouldBegin");
    return true;
  }
  void textViewDidBeginEditing(TextView&) override { calls.push_back("didBegin"); }
  void textViewDidEndEditing(TextView&) override { calls.push_back("didEnd"); }
  // The range is stored before duringChange runs, so it describes the text as it was when the view
  // asked, even if the callback then replaces that text.
  bool textViewShouldChangeTextInRangeReplacementText(TextView& v, TextRange r, const std::string& t) override {
    calls.push_back("shouldChange");
    changes.push_back({r, t});
    if (duringChange) duringChange(v);
    return allowChange;
  }
  void textViewDidChange(TextView&) override { calls.push_back("didChange"); }
};

class TextViewTest : public ::testing::Test {
 protected:
  // The main run loop outlives each test, so it is reset and given a virtual clock that moves only
  // when advanced. The font size is fixed because several tests tap or measure at positions that
  // depend on it.
  void SetUp() override {
    RunLoop::main().reset();
    RunLoop::main().setClock(std::make_shared<VirtualClock>());
    window = Window::create({0, 0, 320, 480});
    view = TextView::create({10, 10, 300, 200});
    view->setFont(Font::systemFont(20));
    window->addSubview(view);
    delegate = std::make_shared<TextRecorder>();
    view->setDelegate(delegate);
  }
  void TearDown() override {
    // Focus is global, so it is given up while the window still exists and cannot carry over to
    // the next test.
    if (auto r = Responder::currentFirstResponder()) r->resignFirstResponder();
    window.reset();
    RunLoop::main().reset();
  }
  void tap(Point p) {
    // Each touch is stamped later than the last, half a second between taps and 0.05 seconds from
    // down to up; the run loop then advances so delayed work can finish.
    window->touchDown(1, p, t_ += 0.5);
    window->touchUp(1, p, t_ += 0.05);
    RunLoop::main().advance(0.5);
  }
  void key(KeyCode k) { window->sendKey(KeyEvent{k, {}, true}); }
  // Setting the text leaves the caret at its end, where the edits of a test then begin. A failed
  // ASSERT here returns from this helper only; the calling test goes on.
  void focusWith(const std::string& text) {
    view->setText(text);
    ASSERT_TRUE(view->becomeFirstResponder());
  }

  Ref<Window> window;
  Ref<TextView> view;
  Ref<TextRecorder> delegate;
  double t_ = 0;
};

TEST_F(TextViewTest, TapFocusesAndTypingGoesThroughTheDelegate) {
  view->setText("Hello");
  EXPECT_TRUE(delegate->calls.empty()) << "setting text is not an edit";
  EXPECT_EQ(view->selectedRange(), (TextRange{5, 0}));

  // x = 300 is inside the view but far right of the word, so the caret goes to the end of the
  // line.
  tap({300, 30});
  ASSERT_TRUE(view->isFirstResponder());
  EXPECT_TRUE(view->isEditing());
  window->sendText("!");
  EXPECT_EQ(view->text(), "Hello!");
  EXPECT_EQ(view->selectedRange(), (TextRange{6, 0}));
  EXPECT_EQ(delegate->calls, (std::vector<std::string>{"shouldBegin", "didBegin", "shouldChange", "didChange"}));
  // An insertion at the caret is proposed as an empty range, here at 5, the position before the
  // "!" went in.
  EXPECT_EQ(delegate->changes.back().first, (TextRange{5, 0}));

  // A tap near the start puts the caret there; typing lands there.
  tap({12, 30});
  EXPECT_EQ(view->selectedRange(), (TextRange{0, 0}));
  window->sendText(">");
  EXPECT_EQ(view->text(), ">Hello!");
  EXPECT_EQ(view->selectedRange(), (TextRange{1, 0}));

  view->resignFirstResponder();
  EXPECT_EQ(delegate->calls.back(), "didEnd");
  window->sendText("x");
  EXPECT_EQ(view->text(), ">Hello!") << "no focus, no typing";
}

// Typing and Backspace both ask first; after a refusal neither the text changes nor a change is
// reported.
TEST_F(TextViewTest, RefusedChangeLeavesTheText) {
  focusWith("abc");
  delegate->allowChange = false;
  window->sendText("d");
  key(KeyCode::Backspace);
  EXPECT_EQ(view->text(), "abc");
  EXPECT_EQ(std::count(delegate->calls.begin(), delegate->calls.end(), "didChange"), 0);
}

TEST_F(TextViewTest, DelegateThatReplacesTheTextGetsTheEditAppliedToTheNewText) {
  focusWith("Placeholder text");
  // Five units from position 3, a range that no longer exists once the callback has emptied the
  // text. The edit must be fitted to the new text: "Hi" goes in at 0 and the caret ends at 2.
  view->setSelectedRange({3, 5});
  delegate->duringChange = [](TextView& v) {
    // The condition limits the replacement to the original text, so later edits would pass through
    // untouched.
    if (v.text() == "Placeholder text") v.setText("");
  };
  window->sendText("Hi");
  EXPECT_EQ(view->text(), "Hi");
  EXPECT_EQ(view->selectedRange(), (TextRange{2, 0}));
  EXPECT_EQ(delegate->changes.front().first, (TextRange{3, 5})) << "asked with the range of the text as it was";
}

TEST_F(TextViewTest, ReturnStartsANewLineAndKeysMoveTheCaret) {
  focusWith("one");
  key(KeyCode::Return);
  window->sendText("two");
  // The newline is unit 3, so the first line covers positions 0 to 3 and the second starts at 4.
  // The ranges checked below rest on this.
  EXPECT_EQ(view->text(), "one\ntwo");
  EXPECT_EQ(view->textLayout()->lineCount(), 2u);
  // Home goes to the start of the whole text, not of the line: from the end of "two" it reaches 0,
  // not 4.
  key(KeyCode::Home);
  EXPECT_EQ(view->selectedRange().location, 0u);
  key(KeyCode::Down);
  EXPECT_GE(view->selectedRange().location, 4u);
  key(KeyCode::End);
  key(KeyCode::Up);
  EXPECT_LE(view->selectedRange().location, 3u);
  // The caret is on the first line here, yet End goes to the end of the text, position 7. Left
  // makes it 6 and Delete removes the "o" of "two"; stopping at the end of the line would have
  // damaged "one" instead.
  key(KeyCode::End);
  key(KeyCode::Left);
  key(KeyCode::Delete);
  EXPECT_EQ(view->text(), "one\ntw");
}

// Texts that mix single units, surrogate pairs, joined emoji and combining accents.
struct ClusterCase {
  // Becomes the suffix of the test's name, so it must be unique and made of letters and digits.
  const char* name;
  std::string text;
  // Ascending, starting with 0 and ending with the length of the text; the test reads the last
  // entry as the end of the document.
  std::vector<size_t> boundaries;  // every caret position, in UTF-16 units
};

class TextViewClusterTest : public TextViewTest, public ::testing::WithParamInterface<ClusterCase> {};

TEST_P(TextViewClusterTest, CaretMovesEditsAndSelectionsKeepCharactersWhole) {
  const ClusterCase& c = GetParam();
  focusWith("");
  // Pasted in one piece through the window's text input.
  window->sendText(c.text);
  // Everything after this assumes the text arrived whole, so a mismatch ends the test.
  ASSERT_EQ(view->text(), c.text);
  // Positions count UTF-16 units, not bytes: the SurrogatePair text has six bytes but ends at 4.
  EXPECT_EQ(view->endOfDocument(), c.boundaries.back());
  EXPECT_EQ(view->selectedRange(), (TextRange{c.boundaries.back(), 0}));

  // Left from the end visits exactly the boundaries, right comes back.
  std::vector<size_t> seen{view->selectedRange().location};
  // One press fewer than there are boundaries, since the starting position is already in the list.
  for (size_t i = 1; i < c.boundaries.size(); ++i) {
    key(KeyCode::Left);
    // The visits run from high to low; inserting at the front puts them in the ascending order of
    // the expected list.
    seen.insert(seen.begin(), view->selectedRange().location);
  }
  EXPECT_EQ(seen, c.boundaries);
  for (size_t i = 1; i < c.boundaries.size(); ++i) {
    key(KeyCode::Right);
    EXPECT_EQ(view->selectedRange().location, c.boundaries[i]);
  }
  // Offsets count whole characters.
  for (size_t i = 0; i < c.boundaries.size(); ++i) {
    // The offset is in characters and the result in units: in the SurrogatePair text, two
    // characters from the start is position 3.
    EXPECT_EQ(view->positionFromPositionOffset(0, long(i)), c.boundaries[i]);
  }
  // One character more than the text holds gives no position, rather than the end of the text.
  EXPECT_FALSE(view->positionFromPositionOffset(0, long(c.boundaries.size())));

  // Every position inside a character widens a selection to whole characters.
  for (size_t p = 0; p <= c.boundaries.back(); ++p) {
    // An empty selection must settle on a boundary at or before p. In the SurrogatePair text, 2
    // lies inside the emoji and cannot stay.
    view->setSelectedRange({p, 0});
    const size_t at = view->selectedRange().location;
    EXPECT_TRUE(std::find(c.boundaries.begin(), c.boundaries.end(), at) != c.boundaries.end()) << p;
    EXPECT_LE(at, p);
  }

  // Typing in the middle of the first character lands after it; the caret ends after the text.
  view->setSelectedRange({1, 0});
  // Read back rather than taken as 1, because 1 is a boundary in some texts only: in "abc" it
  // stays 1, in the flag text it falls back to 0.
  const size_t start = view->selectedRange().location;
  window->sendText("Z");
  EXPECT_EQ(view->selectedRange().location, start + 1);
  // Removes just the "Z", which restores the text for the deletions that follow.
  key(KeyCode::Backspace);
  EXPECT_EQ(view->text(), c.text);

  // Backspace removes one whole character at a time.
  view->setSelectedRange({c.boundaries.back(), 0});
  // Starts at the last boundary and expects the one before it after each press. Stopping above 0
  // keeps i - 1 from wrapping, as the index is unsigned.
  for (size_t i = c.boundaries.size() - 1; i > 0; --i) {
    key(KeyCode::Backspace);
    EXPECT_EQ(view->endOfDocument(), c.boundaries[i - 1]);
    // Measures the stored text itself, so it must agree with the length the view reports.
    EXPECT_EQ(utf16Length(view->text()), c.boundaries[i - 1]) << "no half character left";
  }
  EXPECT_TRUE(view->text().empty());
}

// Some literals are split because a hex escape takes in every hex digit after it: "\x80b" would be
// read as one escape, while "\x80" "b" ends it first. In the SurrogatePair case "a" is one unit,
// the emoji two and "b" one, hence 0, 1, 3, 4.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextViewClusterTest,
    ::testing::Values(ClusterCase{"Ascii", "abc", {0, 1, 2, 3}},
                      ClusterCase{"SurrogatePair", "a\xF0\x9F\x98\x80" "b", {0, 1, 3, 4}},
                      // woman + ZWJ + laptop: one character of five units.
                      ClusterCase{"ZwjSequence", "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB" "x", {0, 5, 6}},
                      // thumbs up + skin tone.
                      ClusterCase{"SkinTone", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", {0, 4}},
                      // flag: two regional indicators.
                      ClusterCase{"Flag", "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7" "!", {0, 4, 5}},
                      // e + combining acute, then a + combining ring + combining dot.
                      ClusterCase{"CombiningAccents", "e\xCC\x81" "a\xCC\x8A\xCC\x87", {0, 2, 5}}),
    [](const ::testing::TestParamInfo<ClusterCase>& info) { return std::string(info.param.name); });

// The letter and its accent arrive as two separate edits, yet they form one character of two
// units: the caret stands at 2, and one Backspace takes both away.
TEST_F(TextViewTest, ACombiningAccentTypedAfterALetterJoinsIt) {
  focusWith("");
  window->sendText("e");
  window->sendText("\xCC\x81");
  EXPECT_EQ(view->text(), "e\xCC\x81");
  EXPECT_EQ(view->selectedRange(), (TextRange{2, 0}));
  key(KeyCode::Backspace);
  EXPECT_TRUE(view->text().empty());
}

TEST_F(TextViewTest, AClickAfterACutRunOfAccentsTypesWhereTheCaretShows) {
  // Layout leaves out the accents past the thirtieth of a cluster; the view's positions are the
  // text's. "e" and forty accents, then "abc".
  std::string accents;
  // Each accent is two bytes in UTF-8 but one unit in UTF-16, so forty of them add 40 to a
  // position, and the 60 bytes cut out below are thirty accents.
  for (int i = 0; i < 40; ++i) accents += "\xCC\x81";
  focusWith("e" + accents + "abc");
  // Where "b" ends on screen: the width of what is drawn before it ("e", thirty accents, "ab").
  std::string shown = "e" + accents.substr(0, 60) + "ab";
  TextAttributes a;
  // The same font as the view's, or the width measured below would not match what the view draws.
  a.font = view->font();
  // The x where the text starts in the view plus the width of the drawn part.
  const double bEnd = view->caretRectForPosition(0).x() + TextLayout::make(AttributedString(shown, a))->usedSize().width;
  const Point origin = view->frame().origin;
  // Two points left of the edge of "b" is nearer its end than its start. The view sits directly in
  // the window, so adding its origin turns view coordinates into window ones.
  tap({origin.x + bEnd - 2, origin.y + view->caretRectForPosition(0).midY()});
  // One for "e", forty accents, then "a" and "b" make 43. Counting only what is drawn would give
  // 33 and put the "X" among the accents.
  EXPECT_EQ(view->selectedRange(), (TextRange{43, 0})) << "after the \"b\"";
  const Rect caret = view->caretRectForPosition(view->selectedRange().location);
  EXPECT_NEAR(caret.x(), bEnd, 0.01);
  window->sendText("X");
  EXPECT_EQ(view->text(), "e" + accents + "abXc");
  EXPECT_NEAR(view->caretRectForPosition(43).x(), caret.x(), 1) << "the X stands where the caret showed (kerned)";
  EXPECT_GT(view->caretRectForPosition(44).x(), caret.x() + 5) << "and the caret moved past it";
  EXPECT_EQ(view->selectedRange(), (TextRange{44, 0}));
}

TEST_F(TextViewTest, InsetsAndPaddingPlaceTheText) {
  view->setText("x");
  const Rect plain = view->caretRectForPosition(0);
  EXPECT_DOUBLE_EQ(plain.x(), 5) << "line fragment padding";
  EXPECT_DOUBLE_EQ(plain.y(), 8) << "default top inset";
  // With insets and padding at zero the container is as wide as the view, which is where the 300
  // in the wrapping check comes from.
  view->setTextContainerInset({0, 0, 0, 0});
  view->setLineFragmentPadding(0);
  EXPECT_DOUBLE_EQ(view->caretRectForPosition(0).x(), 0);
  EXPECT_DOUBLE_EQ(view->caretRectForPosition(0).y(), 0);
  // Wrapping follows the container width.
  view->setText("word word word word word word word word word word");
  EXPECT_GT(view->textLayout()->lineCount(), 1u);
  EXPECT_LE(view->textLayout()->usedSize().width, 300);
}

TEST_F(TextViewTest, AccessoryBarShowsAtTheWindowBottomWhileFocused) {
  auto bar = TextViewAccessoryBar::create();
  int done = 0;
  // The items are numbered in this order: 0 is "<", 1 the flexible space and 2 "Done". The counter
  // is captured by reference, so it must outlive the taps.
  bar->setItems({TextViewAccessoryBar::button("<", nullptr, [] {}), TextViewAccessoryBar::flexibleSpace(),
                 TextViewAccessoryBar::button("Done", nullptr, [&] { ++done; }, true)});
  bar->sizeToFit();
  view->setInputAccessoryView(bar);
  // Assigning the bar does not show it; it joins the window when the view takes the focus.
  EXPECT_FALSE(bar->superview());

  tap({100, 30});
  ASSERT_EQ(bar->superview(), window);
  EXPECT_EQ(bar->frame(), Rect(0, 480 - TextViewAccessoryBar::kHeight, 320, TextViewAccessoryBar::kHeight));
  const Rect doneFrame = bar->itemFrames().back();
  EXPECT_GT(doneFrame.minX(), 200) << "flexible space pushes Done to the right";
  // Item frames are in the bar's coordinates and tap expects window coordinates, hence the
  // conversion.
  const Point doneCenter = bar->convertPointToView(doneFrame.center(), window.get());
  tap(doneCenter);
  EXPECT_EQ(done, 1);
  EXPECT_TRUE(view->isFirstResponder()) << "tapping the bar keeps the focus";
  EXPECT_FALSE(bar->sendActionOfItem(1)) << "spaces have no action";

  view->resignFirstResponder();
  EXPECT_FALSE(bar->superview());
  // Focused again so that the removal itself, not a resign call, has to end the focus and take the
  // bar down.
  view->becomeFirstResponder();
  view->removeFromSuperview();
  EXPECT_FALSE(view->isFirstResponder());
  EXPECT_FALSE(bar->superview()) << "a focused view leaving the window takes its bar along";
}

TEST_F(TextViewTest, AlignmentRestylesCopiesOfSharedParagraphStyles) {
  // The test keeps its own reference to the style, so it can see whether the view changed the
  // shared object or worked on a copy.
  auto shared = ParagraphStyle::make();
  TextAttributes a;
  a.font = Font::systemFont(20);
  a.paragraphStyle = shared;
  view->setAttributedText(AttributedString("centre me", a));
  view->setTextAlignment(TextAlignment::Center);
  EXPECT_EQ(view->textAlignment(), TextAlignment::Center);
  EXPECT_EQ(shared->alignment, TextAlignment::Natural) << "someone else's style object is not changed";
  const Rect caret = view->caretRectForPosition(0);
  // The text would start at the 5-point padding if it were still aligned left, so 50 leaves no
  // doubt.
  EXPECT_GT(caret.x(), 50) << "centred text starts away from the left edge";
}

TEST_F(TextViewTest, NotEditableViewsTakeFocusButNoEdits) {
  view->setEditable(false);
  // Taking the focus must still succeed, as the helper asserts it; only editing is ruled out.
  focusWith("fixed");
  EXPECT_FALSE(view->isEditing());
  window->sendText("x");
  view->paste("y");
  key(KeyCode::Backspace);
  EXPECT_EQ(view->text(), "fixed");
  // Not even the question whether editing may begin is asked, and refused edits are not proposed
  // either.
  EXPECT_TRUE(delegate->calls.empty());
}

// A run of typing or of deleting is one step; undo and redo go through the delegate like the
// user's own edits, and never reach an undo manager further up the chain while focused.
TEST_F(TextViewTest, UndoAndRedoWalkTheTypingRunsOfTheFocusedView) {
  // Stands between the window and the text view with an undo manager of its own, the one a key
  // press would reach if the view passed it up the chain.
  struct Host : View {
    Ref<UndoManager> manager = std::make_shared<UndoManager>();
    Ref<UndoManager> undoManager() const override { return manager; }
  };
  auto host = std::make_shared<Host>();
  host->setFrame(window->bounds());
  window->addSubview(host);
  // Moves the view out of the window's direct children and under the host.
  host->addSubview(view);
  bool hostUndone = false;
  host->manager->setGroupsByEvent(false);
  // An action ready to be undone: if an Undo key got as far as the host, the flag would be set.
  host->manager->registerUndo(nullptr, [&] { hostUndone = true; });

  focusWith("ab");
  // Three separate insertions that must merge into one undo step.
  for (const char* c : {"c", "d", "e"}) window->sendText(c);
  // The two deletions form a second run, from "abcde" to "abc". Home then moves the caret, and "X"
  // begins a third.
  key(KeyCode::Backspace);
  key(KeyCode::Backspace);
  key(KeyCode::Home);
  window->sendText("X");
  ASSERT_EQ(view->text(), "Xabc");

  struct Step {
    KeyCode key;
    std::string text;
    size_t caret;
  };
  // Three undos take back "X", the deletions and the typing; the fourth has nothing left and must
  // change nothing. The redos mirror this, ending with one too many. Each step also restores the
  // caret: undoing the deletions puts it at 5, redoing them at 3.
  const Step steps[] = {
      {KeyCode::Undo, "abc", 0},   {KeyCode::Undo, "abcde", 5}, {KeyCode::Undo, "ab", 2},
      {KeyCode::Undo, "ab", 2},    {KeyCode::Redo, "abcde", 5}, {KeyCode::Redo, "abc", 3},
      {KeyCode::Redo, "Xabc", 1},  {KeyCode::Redo, "Xabc", 1},
  };
  for (const Step& step : steps) {
    const size_t reports = std::count(delegate->calls.begin(), delegate->calls.end(), "didChange");
    // Worked out before the key is sent, as the text afterwards matches the step either way. The
    // surplus undo and redo must report no change.
    const bool changes = view->text() != step.text;
    key(step.key);
    EXPECT_EQ(view->text(), step.text);
    EXPECT_EQ(view->selectedRange(), (TextRange{step.caret, 0})) << step.text;
    const size_t now = std::count(delegate->calls.begin(), delegate->calls.end(), "didChange");
    EXPECT_EQ(now - reports, changes ? 1u : 0u) << "an undone step is reported as a change";
  }
  EXPECT_FALSE(hostUndone) << "the chain's undo manager is left alone while the view has the focus";

  // An undo after more typing undoes only that typing; text set in code starts afresh.
  window->sendText("!");
  // Takes back only the "!", not the earlier "X" as well: the typing after the redos is a run of
  // its own.
  key(KeyCode::Undo);
  EXPECT_EQ(view->text(), "Xabc");
  view->setText("new");
  // Setting text in code drops the undo history, so there is nothing to go back to.
  key(KeyCode::Undo);
  EXPECT_EQ(view->text(), "new");
  // The host's pending action refers to the local flag by reference, so the host leaves the window
  // before the test's locals are gone.
  host->removeFromSuperview();
}

}  // namespace
