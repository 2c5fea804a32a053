#include "kit/foundation/HomeLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kit {

HomeLock::HomeLock(const std::string& home) {
  // The folder itself, not a file in it: whatever sits at a path inside the home cannot defeat
  // the lock, and nothing is made. Not passed on to the programs this one starts (xdg-open and
  // the like), which would keep the home held after it ends.
  fd_ = ::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) {
    error_ = "Cannot lock the home " + home + ": " + std::strerror(errno);
    return;
  }
  int r;
  do r = ::flock(fd_, LOCK_EX | LOCK_NB);
  while (r != 0 && errno == EINTR);
  if (r == 0) {
    state_ = State::Held;
    return;
  }
  const int err = errno;
  ::close(fd_);
  fd_ = -1;
  if (err == EWOULDBLOCK) {
    state_ = State::Busy;
  } else {
    // ENOLCK, EOPNOTSUPP, EBADF: some network file systems take no such lock.
    error_ = "Cannot lock the home " + home + ": " + std::strerror(err);
  }
}

HomeLock::~HomeLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace kit
