// One running program per home: the lock is exclusive between open files (so between processes
// and within one), goes with its holder however it ends, is not passed on to the programs it
// starts, and nothing placed inside the home defeats it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>

#include "PermissionsApply.h"
#include "TempDir.h"
#include "kit/foundation/HomeLock.h"
#include "kit/foundation/Process.h"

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

// Whatever sits where earlier versions kept their lock file (Library/quillmark.lock), or however
// Library is, a second lock on the home is refused while the first holds, and taking the lock
// changes nothing in the home. Earlier, each of these but the ordinary case left the program
// without a lock, and any number of copies ran on one home.
TEST(HomeLockTest, NothingInsideTheHomeDefeatsTheLock) {
  const std::string elsewhere = qmtest::makeTempDir("qm-lock-elsewhere");
  const std::string target = elsewhere + "/file";
  std::ofstream(target) << "theirs";
  struct Case {
    const char* what;
    std::function<void(const std::string& library)> make;
  };
  auto lockPath = [](const std::string& library) { return library + "/quillmark.lock"; };
  const Case cases[] = {
      {"the ordinary case", [](const std::string&) {}},
      {"no Library yet", [](const std::string& library) { fs::remove(library); }},
      {"a folder at the lock path", [&](const std::string& library) { fs::create_directory(lockPath(library)); }},
      {"a dangling link there",
       [&](const std::string& library) { fs::create_symlink(library + "/missing", lockPath(library)); }},
      {"a link to a file elsewhere", [&](const std::string& library) { fs::create_symlink(target, lockPath(library)); }},
      // Mode bits do not stop root: the checks run with the permissions applied (PermissionsApply).
      {"Library not writable", [](const std::string& library) { ::chmod(library.c_str(), 0555); }},
      {"a lock file nobody may open",
       [&](const std::string& library) {
         ::close(::open(lockPath(library).c_str(), O_WRONLY | O_CREAT, 0644));
         ::chmod(lockPath(library).c_str(), 0);
       }},
      // Not opened by anyone, root included.
      {"a socket at the lock path",
       [&](const std::string& library) {
         sockaddr_un addr{};
         addr.sun_family = AF_UNIX;
         std::strncpy(addr.sun_path, lockPath(library).c_str(), sizeof addr.sun_path - 1);
         int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
         ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
         ::close(s);
       }},
  };
  auto listing = [](const std::string& home) {
    std::map<std::string, int> out;
    for (auto& e : fs::recursive_directory_iterator(home)) out[e.path().string()] = int(e.symlink_status().type());
    return out;
  };
  for (const Case& c : cases) {
    const std::string home = qmtest::makeTempDir("qm-lock-case");
    fs::create_directories(home + "/Library");
    c.make(home + "/Library");
    const auto before = listing(home);
    {
      qmtest::PermissionsApply permissions;
      EXPECT_TRUE(permissions.active()) << c.what;
      HomeLock first(home);
      EXPECT_EQ(first.state(), HomeLock::State::Held) << c.what << ": " << first.error();
      HomeLock second(home);
      EXPECT_EQ(second.state(), HomeLock::State::Busy) << c.what << ": " << second.error();
    }
    EXPECT_EQ(HomeLock(home).state(), HomeLock::State::Held) << c.what;
    EXPECT_EQ(listing(home), before) << c.what;
    if (fs::exists(home + "/Library")) fs::permissions(home + "/Library", fs::perms::owner_all);
    fs::remove_all(home);
  }
  std::string text;
  std::getline(std::ifstream(target), text);
  EXPECT_EQ(text, "theirs");
  fs::remove_all(elsewhere);
}

// A helper the program started (xdg-open, a mail program) may outlive it: it must not keep the
// home held.
TEST(HomeLockTest, AProgramStartedWhileHeldDoesNotKeepTheHome) {
  const std::string home = qmtest::makeTempDir("qm-lock-helper");
  const std::string fifo = home + "/go";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::promise<int> ended;
  int w = -1;
  {
    HomeLock lock(home);
    ASSERT_EQ(lock.state(), HomeLock::State::Held) << lock.error();
    kit::Process::launchDetached({"sh", "-c", "read line < '" + fifo + "'"},
                                 [&](int status) { ended.set_value(status); });
    // Opened once the helper has opened its end: it runs, with whatever it inherited, until
    // this end is closed.
    w = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(w, 0);
  }
  EXPECT_EQ(HomeLock(home).state(), HomeLock::State::Held);
  ::close(w);
  ended.get_future().wait();
  fs::remove_all(home);
}
