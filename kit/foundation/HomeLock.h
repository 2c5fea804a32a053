#pragma once
#include <string>

namespace kit {

// One running program per home: an exclusive lock on the home folder itself, held while the
// object lives (the program keeps it for its whole life). Nothing placed at a path inside the
// home (a folder, a link, a file nobody may open) stands in its way, and taking it writes nothing.
// The system lets the lock go with the process, however it ends, so a killed program leaves
// nothing that stops the next start. A second program on the same home would list, clean up and
// reconcile what the first one is in the middle of writing.
class HomeLock {
 public:
  enum class State {
    Held,         // this object holds the home
    Busy,         // another running program holds it
    Unavailable,  // the home cannot be opened, or its file system takes no locks: nothing is held,
                  // and nothing tells whether another program runs with it
  };

  explicit HomeLock(const std::string& home);
  ~HomeLock();
  HomeLock(const HomeLock&) = delete;
  HomeLock& operator=(const HomeLock&) = delete;

  State state() const { return state_; }
  // Why the lock is unavailable.
  const std::string& error() const { return error_; }

 private:
  int fd_ = -1;
  State state_ = State::Unavailable;
  std::string error_;
};

}  // namespace kit
