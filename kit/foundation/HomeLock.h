#pragma once
#include <string>

namespace kit {

// One running program per home: an exclusive lock on <home>/Library/quillmark.lock, held while
// the object lives (the program keeps it for its whole life). The system lets the lock go with
// the process, however it ends, so a killed program leaves nothing that stops the next start.
// A second program on the same home would list, clean up and reconcile what the first one is
// in the middle of writing.
class HomeLock {
 public:
  static constexpr const char* kFileName = "quillmark.lock";
  enum class State {
    Held,         // this object holds the home
    Busy,         // another running program holds it
    Unavailable,  // the lock file cannot be made or locked (a read-only home): nothing is held
  };

  explicit HomeLock(const std::string& home);
  ~HomeLock();
  HomeLock(const HomeLock&) = delete;
  HomeLock& operator=(const HomeLock&) = delete;

  State state() const { return state_; }
  const std::string& path() const { return path_; }
  // Why the lock is unavailable.
  const std::string& error() const { return error_; }

 private:
  int fd_ = -1;
  State state_ = State::Unavailable;
  std::string path_;
  std::string error_;
};

}  // namespace kit
