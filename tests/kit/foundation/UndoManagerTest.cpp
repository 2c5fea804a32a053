#include <gtest/gtest.h>

#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UndoManager.h"

using namespace kit;

namespace {

// A value whose setter registers its own inverse, the way the editor's transform steps do:
// open a group, register, close.
struct Model {
  UndoManager undo;
  int value = 0;
  std::vector<std::string> calls;

  void set(int v) {
    int old = value;
    undo.beginUndoGrouping();
    undo.registerUndo(this, [this, old] { set(old); });
    undo.endUndoGrouping();
    value = v;
    calls.push_back(std::string(undo.isUndoing() ? "u" : undo.isRedoing() ? "r" : "") + std::to_string(v));
  }
};

class UndoManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RunLoop::main().reset();
    RunLoop::main().setClock(std::make_shared<VirtualClock>());
    m.undo.setGroupsByEvent(false);
  }
  void TearDown() override { RunLoop::main().reset(); }
  Model m;
};

TEST_F(UndoManagerTest, UndoAndRedoWalkTheSteps) {
  EXPECT_FALSE(m.undo.canUndo());
  m.set(1);
  m.set(2);
  m.set(3);
  m.undo.undo();
  EXPECT_EQ(m.value, 2);
  EXPECT_TRUE(m.undo.canRedo());
  m.undo.undo();
  EXPECT_EQ(m.value, 1);
  m.undo.redo();
  m.undo.redo();
  EXPECT_EQ(m.value, 3);
  EXPECT_FALSE(m.undo.canRedo());
  EXPECT_EQ(m.undo.undoCount(), 3u);
  // Inverses ran as undo and redo steps.
  EXPECT_EQ(m.calls, (std::vector<std::string>{"1", "2", "3", "u2", "u1", "r2", "r3"}));
  while (m.undo.canUndo()) m.undo.undo();
  EXPECT_EQ(m.value, 0);
  m.undo.undo();  // nothing left: no effect
  EXPECT_EQ(m.value, 0);
}

TEST_F(UndoManagerTest, OneGroupIsOneStepAndNestedGroupsFold) {
  std::string log;
  m.undo.beginUndoGrouping();
  m.undo.registerUndo(nullptr, [&] { log += "a"; });
  m.undo.beginUndoGrouping();
  m.undo.registerUndo(nullptr, [&] { log += "b"; });
  m.undo.endUndoGrouping();
  m.undo.registerUndo(nullptr, [&] { log += "c"; });
  m.undo.endUndoGrouping();
  // Empty groups leave nothing to undo.
  m.undo.beginUndoGrouping();
  m.undo.beginUndoGrouping();
  m.undo.endUndoGrouping();
  m.undo.endUndoGrouping();
  m.undo.endUndoGrouping();  // unbalanced: ignored
  EXPECT_EQ(m.undo.undoCount(), 1u);
  m.undo.undo();
  EXPECT_EQ(log, "cba");  // newest first
  EXPECT_FALSE(m.undo.canUndo());
}

TEST_F(UndoManagerTest, NinetyNineLevelsKeepTheNewest) {
  m.undo.setLevelsOfUndo(99);
  for (int i = 1; i <= 120; ++i) m.set(i);
  EXPECT_EQ(m.undo.undoCount(), 99u);
  int steps = 0;
  while (m.undo.canUndo()) {
    m.undo.undo();
    ++steps;
  }
  EXPECT_EQ(steps, 99);
  EXPECT_EQ(m.value, 21);  // the 21 oldest steps were dropped
  EXPECT_EQ(m.undo.redoCount(), 99u);
  // Lowering the bound drops the oldest of what is kept.
  m.undo.setLevelsOfUndo(10);
  EXPECT_EQ(m.undo.redoCount(), 10u);
}

TEST_F(UndoManagerTest, ANewRegistrationClearsRedo) {
  m.set(1);
  m.set(2);
  m.undo.undo();
  ASSERT_TRUE(m.undo.canRedo());
  m.set(5);
  EXPECT_FALSE(m.undo.canRedo());
  m.undo.undo();
  EXPECT_EQ(m.value, 1);
  // Registrations made while redoing keep the rest of the redo stack.
  m.undo.undo();
  m.undo.redo();
  EXPECT_TRUE(m.undo.canRedo());
}

TEST_F(UndoManagerTest, RemovingActions) {
  int a = 0, b = 0;
  m.undo.registerUndo(&a, [&] { a++; });
  m.undo.beginUndoGrouping();
  m.undo.registerUndo(&a, [&] { a++; });
  m.undo.registerUndo(&b, [&] { b++; });
  m.undo.endUndoGrouping();
  m.undo.removeAllActionsWithTarget(&a);
  EXPECT_EQ(m.undo.undoCount(), 1u);  // the group of only `a` actions is gone
  m.undo.undo();
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  m.set(3);
  m.set(4);
  m.undo.undo();
  m.undo.removeAllActions();
  EXPECT_FALSE(m.undo.canUndo());
  EXPECT_FALSE(m.undo.canRedo());
}

TEST_F(UndoManagerTest, WeakTargetsAreSkippedOnceGone) {
  auto target = std::make_shared<int>(0);
  m.undo.registerUndoWithTarget<int>(target, [](int& v) { v = 9; });
  m.undo.registerUndoWithTarget<int>(target, [](int& v) { v = 7; });
  m.undo.undo();
  EXPECT_EQ(*target, 7);
  target.reset();
  m.undo.undo();  // the object is gone: nothing runs, nothing crashes
  EXPECT_FALSE(m.undo.canUndo());
}

TEST_F(UndoManagerTest, GroupingByEventCollectsOneRunLoopTurn) {
  UndoManager u;  // groups by event, as the platform does by default
  ASSERT_TRUE(u.groupsByEvent());
  std::string log;
  u.registerUndo(nullptr, [&] { log += "a"; });
  u.registerUndo(nullptr, [&] { log += "b"; });
  EXPECT_TRUE(u.canUndo());
  RunLoop::main().runDue();  // the turn ends
  u.registerUndo(nullptr, [&] { log += "c"; });
  RunLoop::main().runDue();
  EXPECT_EQ(u.undoCount(), 2u);
  u.undo();
  EXPECT_EQ(log, "c");
  u.undo();
  EXPECT_EQ(log, "cba");
  // Undo closes a group still open in this turn.
  u.registerUndo(nullptr, [&] { log += "d"; });
  u.undo();
  EXPECT_EQ(log, "cbad");
}

}  // namespace
