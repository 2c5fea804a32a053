// Keys reach the first responder, else the controller on screen; the keyboard's undo and redo
// act on the undo manager the responder chain answers, unless a responder takes them first.
#include <gtest/gtest.h>

#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/UndoManager.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TextField.h"
#include "kit/ui/ViewController.h"

using namespace kit;

namespace {

class Screen : public ViewController {
 public:
  Ref<UndoManager> manager = std::make_shared<UndoManager>();
  Ref<UndoManager> undoManager() const override { return manager; }
};

class KeyCommandsTest : public ::testing::Test {
 protected:
  // One undoable step: value becomes `to`; its inverse is the same kind of step back.
  void step(int to) {
    const int from = value;
    value = to;
    screen->manager->registerUndo(nullptr, [this, from] { step(from); });
  }
  HeadlessBackend backend;
  Ref<Screen> screen = std::make_shared<Screen>();
  int value = 0;
};

TEST_F(KeyCommandsTest, UndoAndRedoReachTheChainsUndoManager) {
  // The screen is shown inside a navigation controller, and nothing has the focus.
  auto nav = NavigationController::create(screen);
  backend.setRootViewController(nav);
  backend.runDue();
  screen->manager->setGroupsByEvent(false);
  step(1);
  ASSERT_EQ(backend.window()->keyResponder(), screen);
  backend.pressKey(KeyCode::Undo, {.control = true});
  EXPECT_EQ(value, 0);
  backend.pressKey(KeyCode::Undo, {.control = true});  // nothing left: nothing happens
  EXPECT_EQ(value, 0);
  backend.pressKey(KeyCode::Redo, {.shift = true, .control = true});
  EXPECT_EQ(value, 1);

  // A focused text field inside the screen: the commands go up its chain to the same manager,
  // while Backspace stays with the field.
  auto field = TextField::create({10, 100, 200, 40});
  screen->view()->addSubview(field);
  ASSERT_TRUE(field->becomeFirstResponder());
  backend.typeText("ab");
  backend.pressKey(KeyCode::Undo, {.control = true});
  EXPECT_EQ(value, 0);
  backend.pressKey(KeyCode::Backspace);
  EXPECT_EQ(field->text(), "a");
  EXPECT_EQ(value, 0);
}

TEST_F(KeyCommandsTest, AResponderThatTakesTheCommandKeepsIt) {
  struct Taking : Screen {
    int undos = 0;
    bool keyPressed(const KeyEvent& key) override {
      if (key.key != KeyCode::Undo) return Screen::keyPressed(key);
      ++undos;
      return true;
    }
  };
  auto taking = std::make_shared<Taking>();
  screen = taking;
  backend.setRootViewController(taking);
  backend.runDue();
  screen->manager->setGroupsByEvent(false);
  step(1);
  backend.pressKey(KeyCode::Undo, {.control = true});
  EXPECT_EQ(taking->undos, 1);
  EXPECT_EQ(value, 1) << "the manager was left to the responder";

  // No undo manager anywhere in the chain: the command does nothing.
  auto plain = std::make_shared<ViewController>();
  backend.setRootViewController(plain);
  backend.runDue();
  backend.pressKey(KeyCode::Undo, {.control = true});
  backend.pressKey(KeyCode::Delete);
  EXPECT_EQ(value, 1);
}

}  // namespace

#include "kit/components/AlertDialog.h"
#include "kit/services/ActivityViewController.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/TextView.h"
#include "kit/ui/TextViewAccessoryBar.h"

namespace {

// Escape backs out of what is open, as its cancel button would: a dialog over everything
// first (even with a text field focused under it), a presented alert or share sheet, a text
// view's keyboard bar by its Done; what is under a dialog never hears of it.
TEST_F(KeyCommandsTest, EscapeBacksOutThroughTheCancelButton) {
  struct Escaped : Screen {
    int escapes = 0;
    bool keyPressed(const KeyEvent& key) override {
      if (key.key != KeyCode::Escape) return Screen::keyPressed(key);
      ++escapes;
      return true;
    }
  };
  auto escaped = std::make_shared<Escaped>();
  backend.setRootViewController(escaped);
  backend.runDue();
  auto field = TextField::create({10, 100, 200, 40});
  escaped->view()->addSubview(field);
  ASSERT_TRUE(field->becomeFirstResponder());

  // A dialog with a close button: Escape presses it, once.
  int closed = 0, saved = 0;
  auto dialog = AlertDialog::create();
  dialog->addButton("Save", [&] { ++saved; });
  dialog->setCloseAction([&] { ++closed; });
  ASSERT_TRUE(dialog->show(AlertDialogStyle::Warning, "Leave?", "", "Cancel"));
  backend.pressKey(KeyCode::Escape);
  EXPECT_FALSE(dialog->isShowing());
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(saved, 0);
  EXPECT_EQ(escaped->escapes, 0) << "the dialog took the key";
  // A dialog without one keeps the key from the screen and stays.
  auto notice = AlertDialog::create();
  notice->addButton("OK", [] {});
  ASSERT_TRUE(notice->show(AlertDialogStyle::Error, "Failed", "", ""));
  backend.pressKey(KeyCode::Escape);
  EXPECT_TRUE(notice->isShowing());
  EXPECT_EQ(escaped->escapes, 0);
  notice->hide();
  // Nothing over the screen: the key goes its usual way (the field gives up the focus).
  field->resignFirstResponder();
  backend.pressKey(KeyCode::Escape);
  EXPECT_EQ(escaped->escapes, 1);

  // A presented alert: its cancel action.
  std::string chosen;
  auto alert = AlertController::create("Title", "Message");
  alert->addAction(AlertAction::create("Go", AlertActionStyle::Default, [&](AlertAction&) { chosen = "Go"; }));
  alert->addAction(AlertAction::create("Never mind", AlertActionStyle::Cancel, [&](AlertAction&) { chosen = "Cancel"; }));
  escaped->presentViewController(alert, false);
  backend.run(0.5);
  backend.pressKey(KeyCode::Return);
  EXPECT_EQ(chosen, "") << "Return chooses only an alert's one button";
  backend.pressKey(KeyCode::Escape);
  backend.run(0.5);
  EXPECT_EQ(chosen, "Cancel");
  EXPECT_FALSE(escaped->presentedViewController());

  // A presented share sheet: Cancel, reported as no activity.
  std::optional<std::string> reported;
  auto sheet = ActivityViewController::create({std::string("text")});
  sheet->setCompletionWithItemsHandler([&](const std::string& type, bool, const std::optional<Error>&) { reported = type; });
  escaped->presentViewController(sheet, false);
  backend.run(0.5);
  backend.pressKey(KeyCode::Escape);
  backend.run(0.5);
  ASSERT_TRUE(reported);
  EXPECT_EQ(*reported, "");
  EXPECT_FALSE(escaped->presentedViewController());
  EXPECT_EQ(escaped->escapes, 1);

  // A text view whose keyboard bar has Done: Escape is that Done.
  auto text = TextView::create({10, 200, 200, 80});
  int done = 0;
  auto bar = TextViewAccessoryBar::create();
  bar->setItems({TextViewAccessoryBar::button("Done", nullptr, [&] {
    ++done;
    text->resignFirstResponder();
  }, true)});
  text->setInputAccessoryView(bar);
  escaped->view()->addSubview(text);
  ASSERT_TRUE(text->becomeFirstResponder());
  backend.pressKey(KeyCode::Escape);
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(text->isFirstResponder());
  EXPECT_EQ(escaped->escapes, 1);
}

}  // namespace
