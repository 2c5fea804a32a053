#include "kit/foundation/HomeLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kit/foundation/FileManager.h"

namespace kit {

HomeLock::HomeLock(const std::string& home) {
  const std::string library = pathByAppendingComponent(home, "Library");
  path_ = pathByAppendingComponent(library, kFileName);
  // Made only when missing (a second start changes nothing in the home). No link is followed,
  // so the file is never made elsewhere; no open of a pipe in its place can block; not passed
  // on to the programs this one starts, which would keep the home held after it ends.
  fd_ = ::open(path_.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    error_ = "Cannot open " + path_ + ": " + std::strerror(errno);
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
    error_ = "Cannot lock " + path_ + ": " + std::strerror(err);
  }
}

HomeLock::~HomeLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace kit
