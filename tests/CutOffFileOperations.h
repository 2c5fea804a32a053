#pragma once
// The project store's file operations, counted: those that change the disk fail from a step on,
// or at that step only, or end the process there, so that a save can be cut off or killed at
// every step. Used by the store's, the editor's and the kept layers' tests.
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "Quillmark/editor/QKProjectStore.h"
#include "kit/foundation/FileManager.h"

namespace qmtest {

class CutOffOperations : public quillmark::QKProjectStore::FileOperations {
 public:
  enum class Mode { None, FailFrom, FailOnly, ExitAt };
  // The exit status of a process ended at its step.
  static constexpr int kExitStatus = 42;
  Mode mode = Mode::None;
  int at = -1;
  int count = 0;
  // Files that can be neither linked nor copied (another user's, unreadable).
  std::set<std::string> unlinkable;

  kit::FileStatus createDirectory(const std::string& p) override {
    return step() ? FileOperations::createDirectory(p) : refused();
  }
  kit::FileStatus writeFile(const std::string& p, const kit::Bytes& b) override {
    return step() ? FileOperations::writeFile(p, b) : refused();
  }
  kit::FileStatus moveItem(const std::string& a, const std::string& b) override {
    return step() ? FileOperations::moveItem(a, b) : refused();
  }
  kit::FileStatus linkItem(const std::string& a, const std::string& b) override {
    if (!step()) return refused();
    if (unlinkable.count(kit::lastPathComponent(a))) return kit::FileStatus::failure("cannot be linked nor read");
    return FileOperations::linkItem(a, b);
  }
  kit::FileStatus removeItem(const std::string& p) override {
    return step() ? FileOperations::removeItem(p) : refused();
  }
  bool syncDirectory(const std::string& p) override { return step() && FileOperations::syncDirectory(p); }

 private:
  static kit::FileStatus refused() { return kit::FileStatus::failure("injected failure"); }
  bool step() {
    const int k = count++;
    switch (mode) {
      case Mode::None: return true;
      case Mode::FailFrom: return k < at;
      case Mode::FailOnly: return k != at;
      case Mode::ExitAt:
        if (k == at) _exit(kExitStatus);
        return true;
    }
    return true;
  }
};

struct CutOffSave {
  bool ok = false;        // the save said it went through
  bool finished = false;  // it was not cut off: `at` was past its last step
  bool ran = true;        // false when no child process could be made, or it did not exit
};

// Runs `save` (true when it went through) with the store's default file operations cut off at
// step `at`: failing from it on, or, `killed`, in a child process that ends there.
inline CutOffSave saveCutOffAt(int at, bool killed, const std::function<bool()>& save,
                               const std::set<std::string>& unlinkable = {}) {
  using quillmark::QKProjectStore;
  auto ops = std::make_shared<CutOffOperations>();
  ops->at = at;
  ops->unlinkable = unlinkable;
  CutOffSave outcome;
  if (killed) {
    ops->mode = CutOffOperations::Mode::ExitAt;
    const pid_t child = fork();
    if (child < 0) return {false, false, false};
    if (child == 0) {
      QKProjectStore::setDefaultFileOperations(ops);
      _exit(save() ? 0 : 1);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return {false, false, false};
    outcome.ok = WEXITSTATUS(status) == 0;
    outcome.finished = WEXITSTATUS(status) != CutOffOperations::kExitStatus;
  } else {
    ops->mode = CutOffOperations::Mode::FailFrom;
    QKProjectStore::setDefaultFileOperations(ops);
    outcome.ok = save();
    QKProjectStore::setDefaultFileOperations(nullptr);
    outcome.finished = ops->count <= at;
  }
  return outcome;
}

}  // namespace qmtest
