// One running program per home: the lock is exclusive between open files (so between processes
// and within one), goes with its holder however it ends, and never makes a file through a link.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "TempDir.h"
#include "kit/foundation/HomeLock.h"

namespace fs = std::filesystem;
using kit::HomeLock;

TEST(HomeLockTest, OneHolderAtATimeAndTheLockGoesWithItsHolder) {
  const std::string home = qmtest::makeTempDir("qm-lock");
  fs::create_directories(home + "/Library");
  {
    HomeLock first(home);
    EXPECT_EQ(first.state(), HomeLock::State::Held) << first.error();
    EXPECT_EQ(HomeLock(home).state(), HomeLock::State::Busy);
    // Another home is another lock.
    const std::string other = qmtest::makeTempDir("qm-lock-other");
    fs::create_directories(other + "/Library");
    EXPECT_EQ(HomeLock(other).state(), HomeLock::State::Held);
    fs::remove_all(other);
  }
  EXPECT_EQ(HomeLock(home).state(), HomeLock::State::Held);

  // Held by a process that is killed: free again once it has gone.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HomeLock held(home);
    char c = held.state() == HomeLock::State::Held ? 'y' : 'n';
    if (::write(ready[1], &c, 1) != 1) _exit(1);
    for (;;) ::pause();
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  EXPECT_EQ(c, 'y');
  EXPECT_EQ(HomeLock(home).state(), HomeLock::State::Busy);
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(HomeLock(home).state(), HomeLock::State::Held);
  ::close(ready[0]);
  ::close(ready[1]);
  fs::remove_all(home);
}

TEST(HomeLockTest, ALinkInPlaceOfTheLockFileIsNotFollowed) {
  const std::string home = qmtest::makeTempDir("qm-lock-link");
  fs::create_directories(home + "/Library");
  fs::create_symlink(home + "/elsewhere", home + "/Library/" + HomeLock::kFileName);
  HomeLock lock(home);
  EXPECT_EQ(lock.state(), HomeLock::State::Unavailable);
  EXPECT_FALSE(lock.error().empty());
  EXPECT_FALSE(fs::exists(home + "/elsewhere"));
  fs::remove_all(home);
}
