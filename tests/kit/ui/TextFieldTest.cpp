// The one-line text field: focus by tap or request, typing through the window, caret keys,
// editing events and the delegate's say.
#include <gtest/gtest.h>

#include "kit/foundation/RunLoop.h"
#include "kit/graphics/TextLayout.h"
#include "kit/ui/TextField.h"
#include "kit/ui/Window.h"

using namespace kit;

namespace {

// Logs the editing calls in order; allowBegin is the answer given when the field asks to begin.
struct FieldDelegate : TextFieldDelegate {
  bool allowBegin = true;
  std::vector<std::string> calls;
  bool textFieldShouldBeginEditing(TextField&) override {
    calls.push_back("shouldBegin");
    return allowBegin;
  }
  void textFieldDidBeginEditing(TextField&) override { calls.push_back("didBegin"); }
  void textFieldDidEndEditing(TextField&) override { calls.push_back("didEnd"); }
};

class TextFieldTest : public ::testing::Test {
 protected:
  // The main run loop is shared by all tests in the process, so each one starts by resetting it
  // and giving it a virtual clock, which moves only when a test advances it.
  void SetUp() override {
    RunLoop::main().reset();
    RunLoop::main().setClock(std::make_shared<VirtualClock>());
    window = Window::create({0, 0, 320, 200});
    field = TextField::create({10, 10, 200, 40});
    window->addSubview(field);
    delegate = std::make_shared<FieldDelegate>();
    field->setDelegate(delegate);
    // One target per event, each capturing its own code, so events lists exactly which were sent
    // and in what order.
    for (unsigned e : {ControlEventEditingDidBegin, ControlEventEditingChanged, ControlEventEditingDidEnd,
                       ControlEventEditingDidEndOnExit}) {
      field->addTarget([this, e](Control&) { events.push_back(e); }, e);
    }
  }
  void TearDown() override {
    // The first responder is global state; giving it up before the window goes keeps focus from
    // leaking into the next test.
    if (auto r = Responder::currentFirstResponder()) r->resignFirstResponder();
    window.reset();
    RunLoop::main().reset();
  }
  void tap(Point p) {
    // Touch times only grow: the first tap is down at 0.5 and up at 0.55, the next down at 1.05.
    window->touchDown(1, p, t_ += 0.5);
    window->touchUp(1, p, t_ += 0.05);
    RunLoop::main().advance(0.5);
  }
  void key(KeyCode k) { window->sendKey(KeyEvent{k, {}, true}); }

  Ref<Window> window;
  Ref<TextField> field;
  Ref<FieldDelegate> delegate;
  std::vector<unsigned> events;
  double t_ = 0;
};

}  // namespace

TEST_F(TextFieldTest, TapFocusesAndTypingEditsAtTheCaret) {
  window->sendText("lost");  // no first responder yet: dropped
  EXPECT_EQ(field->text(), "");

  tap({50, 30});
  ASSERT_TRUE(field->isFirstResponder());
  EXPECT_TRUE(field->isEditing());
  EXPECT_EQ(delegate->calls, (std::vector<std::string>{"shouldBegin", "didBegin"}));

  window->sendText("Helo");
  // Left moves the caret from 4 to 3, between "l" and "o", so the typed "l" completes "Hello" and
  // leaves the caret at 4.
  key(KeyCode::Left);
  window->sendText("l");
  EXPECT_EQ(field->text(), "Hello");
  EXPECT_EQ(field->caretPosition(), 4u);
  key(KeyCode::End);
  window->sendText(" wörld");
  key(KeyCode::Backspace);
  EXPECT_EQ(field->text(), "Hello wörl");
  key(KeyCode::Home);
  key(KeyCode::Delete);
  EXPECT_EQ(field->text(), "ello wörl");
  window->sendText("line\nbreak");
  EXPECT_EQ(field->text(), "line breakello wörl");  // one line only

  EXPECT_EQ(events.front(), ControlEventEditingDidBegin);
  // Three insertions before Home and End are done with, one Backspace, one Delete and the pasted
  // line make six; caret moves send no change.
  EXPECT_EQ(std::count(events.begin(), events.end(), ControlEventEditingChanged), 6);

  // the caret sits after the text in the tint colour's rectangle, inside the field
  field->setText("abc");
  const Rect caret = field->caretRect();
  EXPECT_GT(caret.x(), 0);
  EXPECT_LT(caret.maxX(), field->bounds().width());

  // Return sends its own event; the ordinary end event follows when the field resigns.
  key(KeyCode::Return);
  EXPECT_EQ(events.back(), ControlEventEditingDidEndOnExit);
  field->resignFirstResponder();
  EXPECT_FALSE(field->isEditing());
  EXPECT_EQ(events.back(), ControlEventEditingDidEnd);
  EXPECT_EQ(delegate->calls.back(), "didEnd");
  window->sendText("more");
  EXPECT_EQ(field->text(), "abc");
}

TEST_F(TextFieldTest, DelegateCanRefuseFocus) {
  delegate->allowBegin = false;
  tap({50, 30});
  EXPECT_FALSE(field->isFirstResponder());
  EXPECT_FALSE(field->becomeFirstResponder());
  EXPECT_TRUE(events.empty());
  field->setEnabled(false);
  // The delegate now agrees, so the refusal below comes from the field being disabled.
  delegate->allowBegin = true;
  EXPECT_FALSE(field->becomeFirstResponder());
}

TEST_F(TextFieldTest, SetTextSendsNoEventsAndPlaceholderShowsWhenEmpty) {
  field->setText("quiet");
  EXPECT_TRUE(events.empty());
  field->setText("");
  field->setPlaceholder("Type here");
  // Red text keeps the text colour out of the search: a grey pixel cannot come from it.
  field->setTextColor(Color::red());
  // At scale 1 one pixel is one point, so the loops below cover the field's whole 200 by 40 area.
  auto ctx = GraphicsContext::createImage({200, 40}, false, 1);
  field->draw(*ctx, field->bounds());
  auto img = ctx->makeImage();
  bool grey = false;
  for (int y = 0; y < 40 && !grey; ++y)
    for (int x = 0; x < 200 && !grey; ++x) {
      auto p = img->colorAt(x, y);
      // Counts as grey when more than half opaque, with equal channels above 100, which rules out
      // black.
      grey = p.a > 128 && p.r == p.g && p.g == p.b && p.r > 100;
    }
  EXPECT_TRUE(grey);
  // Unbounded in both directions, so the text is measured at its natural size without wrapping.
  const Size s = TextField::boundingSizeOfText("Type here", field->font(), {TextField::kUnboundedExtent, TextField::kUnboundedExtent});
  EXPECT_GT(s.width, 40);
  EXPECT_GT(s.height, 10);
}
