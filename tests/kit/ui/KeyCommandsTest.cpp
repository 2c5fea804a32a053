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
