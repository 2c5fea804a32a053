#pragma once
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

namespace qmtest {

// While alive, the calling thread's file permission checks apply even to root: the three
// capabilities that bypass them (reading, writing, and acting as the owner of another user's
// file, such as hard-linking it) are dropped from its effective set, and restored afterwards.
// Threads it starts meanwhile inherit the reduced set; threads started before (the worker
// pool's) keep theirs.
class PermissionsApply {
 public:
  PermissionsApply() {
    if (::geteuid() != 0) {
      active_ = true;
      return;
    }
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct reduced[2];
    std::memcpy(reduced, saved_, sizeof reduced);
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
      reduced[cap / 32].effective &= ~(1u << (cap % 32));
    active_ = changed_ = ::syscall(SYS_capset, &header_, reduced) == 0;
  }
  ~PermissionsApply() {
    if (changed_) ::syscall(SYS_capset, &header_, saved_);
  }
  bool active() const { return active_; }

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
  bool active_ = false, changed_ = false;
};

}  // namespace qmtest
