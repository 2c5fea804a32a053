/*
 * Collects inverse actions into groups and replays them. A registration joins the open group,
 * which moves to a stack when the outermost level closes. Undo and redo pop a group and replay it
 * inside a new one, so what the inverses register becomes the step back. There is no lock, so
 * calls must not overlap between threads.
 */
#include "kit/foundation/UndoManager.h"

#include "kit/foundation/RunLoop.h"

namespace kit {

// The posted closing task holds a bare this, so it must not outlive the object.
UndoManager::~UndoManager() { RunLoop::main().cancelAll(this); }

void UndoManager::setLevelsOfUndo(size_t levels) {
  levels_ = levels;
  trim(undoStack_);
  trim(redoStack_);
}

void UndoManager::trim(std::deque<Group>& stack) {
  while (levels_ > 0 && stack.size() > levels_) stack.pop_front();
}

void UndoManager::push(std::deque<Group>& stack, Group group) {
  if (group.empty()) return;
  stack.push_back(std::move(group));
  trim(stack);
}

void UndoManager::beginUndoGrouping() { ++level_; }

void UndoManager::endUndoGrouping() {
  if (level_ == 0) return;
  if (--level_ > 0) return;
  implicitGroup_ = false;
  Group group = std::move(open_);
  open_.clear();
  // Undoing collects onto the redo stack; anything else onto the undo stack.
  push(undoing_ ? redoStack_ : undoStack_, std::move(group));
}

void UndoManager::closeAllGroups() {
  while (level_ > 0) endUndoGrouping();
}

void UndoManager::registerUndo(const void* target, std::function<void()> inverse) {
  if (!inverse) return;
  if (!undoing_ && !redoing_) redoStack_.clear();
  if (level_ == 0) {
    if (groupsByEvent_ && !undoing_ && !redoing_) {
      // The group ends with the current turn of the main run loop.
      beginUndoGrouping();
      // Lets the posted task tell whether an implicit group is still open; closing the outermost
      // level clears the flag.
      implicitGroup_ = true;
      RunLoop::main().post([this] {
        if (implicitGroup_) closeAllGroups();
      }, this);
    } else {
      open_.push_back({target, std::move(inverse)});
      Group single = std::move(open_);
      open_.clear();
      push(undoing_ ? redoStack_ : undoStack_, std::move(single));
      return;
    }
  }
  open_.push_back({target, std::move(inverse)});
}

bool UndoManager::canUndo() const { return !undoStack_.empty() || (!undoing_ && !redoing_ && !open_.empty()); }
bool UndoManager::canRedo() const { return !redoStack_.empty(); }

void UndoManager::runGroup(Group group) {
  // Inverse actions register the opposite step; one group collects them all.
  beginUndoGrouping();
  // Registered as A, B, C, the actions run C, B, A; their inverses then replay as A, B, C.
  for (auto it = group.rbegin(); it != group.rend(); ++it) it->fn();
  closeAllGroups();
}

void UndoManager::undo() {
  if (undoing_ || redoing_) return;
  closeAllGroups();
  if (undoStack_.empty()) return;
  // Taken off first, because the actions may change the stacks.
  Group group = std::move(undoStack_.back());
  undoStack_.pop_back();
  undoing_ = true;
  // The flag must stay set until runGroup closes its group, since endUndoGrouping reads it to
  // choose the stack.
  runGroup(std::move(group));
  undoing_ = false;
}

void UndoManager::redo() {
  if (undoing_ || redoing_) return;
  closeAllGroups();
  if (redoStack_.empty()) return;
  Group group = std::move(redoStack_.back());
  redoStack_.pop_back();
  redoing_ = true;
  runGroup(std::move(group));
  redoing_ = false;
}

void UndoManager::removeAllActions() {
  undoStack_.clear();
  redoStack_.clear();
  open_.clear();
}

void UndoManager::removeAllActionsWithTarget(const void* target) {
  auto strip = [target](std::deque<Group>& stack) {
    for (auto& g : stack) std::erase_if(g, [target](const Action& a) { return a.target == target; });
    // An empty group would make canUndo true for a step that does nothing.
    std::erase_if(stack, [](const Group& g) { return g.empty(); });
  };
  strip(undoStack_);
  strip(redoStack_);
  std::erase_if(open_, [target](const Action& a) { return a.target == target; });
}

}  // namespace kit
