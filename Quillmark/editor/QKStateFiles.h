#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kit/foundation/KeyedArchiver.h"

namespace quillmark {

// The small keyed archives of one project folder that describe its layers (a layer's state
// "<layerID>", a text layer's "<layerID>Label.txt"), read within one budget for the whole
// project: the size of every file read counts against it, across files, so that no layer list
// (however many layers, whatever files they name, links to one large file included) makes an
// open read and decode more than the budget. A name asked for again is read once.
class QKStateFiles {
 public:
  // A project's real state files take a few kilobytes each.
  static constexpr uint64_t kBudgetBytes = 32ull << 20;

  enum class Outcome {
    Missing,     // nothing there
    Read,        // decoded: `root`
    Unreadable,  // read, but not an archive
    Unopened,    // there, not read: not a regular file (a folder, a pipe, a link to nothing or
                 // to a device), no permission, or over the size of any archive
    OverBudget,  // there, not read: the project's budget went to the files before it
  };
  struct State {
    Outcome outcome = Outcome::Missing;
    std::shared_ptr<const kit::ArchiveValue> root;  // set when Read
    bool present() const { return outcome != Outcome::Missing; }
    // The root when it is a dictionary, else null.
    const kit::ArchiveValue::Dictionary* dictionary() const;
  };

  // The files `names` of `folder` (an empty name: none), in the same order. Sizes are taken in
  // list order, so the budget goes to the first files whatever the timing; the files within it
  // are then read and decoded side by side on up to `threads` threads.
  static std::vector<State> read(const std::string& folder, const std::vector<std::string>& names, int threads,
                                 uint64_t budget = kBudgetBytes);
};

}  // namespace quillmark
