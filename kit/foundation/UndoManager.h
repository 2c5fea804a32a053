#pragma once
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "kit/foundation/Ref.h"

namespace kit {

// The platform's undo manager: groups of inverse actions on an undo and a redo stack.
//
// - Actions registered while undoing go onto the redo stack, and while redoing onto the undo
//   stack; any other registration clears the redo stack.
// - Groups nest; an inner group folds into the outer one. A group without actions is dropped.
// - With groupsByEvent (on by default, as on the platform) a registration outside any group
//   opens a group that closes when the current main run loop turn ends. With it off, such a
//   registration forms a group of its own (the platform refuses it outright).
// - levelsOfUndo bounds each stack (0 = no bound); the oldest groups are dropped.
class UndoManager : public std::enable_shared_from_this<UndoManager> {
 public:
  UndoManager() = default;
  ~UndoManager();
  UndoManager(const UndoManager&) = delete;
  UndoManager& operator=(const UndoManager&) = delete;

  void setLevelsOfUndo(size_t levels);
  size_t levelsOfUndo() const { return levels_; }
  void setGroupsByEvent(bool on) { groupsByEvent_ = on; }
  bool groupsByEvent() const { return groupsByEvent_; }

  void beginUndoGrouping();
  // Ignored when no group is open.
  void endUndoGrouping();
  int groupingLevel() const { return level_; }

  // `target` identifies the receiver for removeAllActionsWithTarget; it may be null.
  void registerUndo(const void* target, std::function<void()> inverse);
  // The same with an object held weakly: the action does nothing once the object is gone.
  template <class T>
  void registerUndoWithTarget(const std::shared_ptr<T>& target, std::function<void(T&)> inverse) {
    std::weak_ptr<T> weak = target;
    registerUndo(target.get(), [weak, inverse = std::move(inverse)] {
      if (auto t = weak.lock()) inverse(*t);
    });
  }

  bool canUndo() const;
  bool canRedo() const;
  // Run the newest group's actions, newest first. Open groups are closed first.
  void undo();
  void redo();
  bool isUndoing() const { return undoing_; }
  bool isRedoing() const { return redoing_; }

  void removeAllActions();
  void removeAllActionsWithTarget(const void* target);

  size_t undoCount() const { return undoStack_.size(); }
  size_t redoCount() const { return redoStack_.size(); }

 private:
  struct Action {
    const void* target;
    std::function<void()> fn;
  };
  using Group = std::vector<Action>;

  void closeAllGroups();
  void push(std::deque<Group>& stack, Group group);
  void trim(std::deque<Group>& stack);
  void runGroup(Group group);

  std::deque<Group> undoStack_, redoStack_;
  Group open_;
  int level_ = 0;
  bool implicitGroup_ = false;
  size_t levels_ = 0;
  bool groupsByEvent_ = true;
  bool undoing_ = false, redoing_ = false;
};

}  // namespace kit
