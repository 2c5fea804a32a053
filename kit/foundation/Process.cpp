#include "kit/foundation/Process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace kit {
namespace {

// Starts argv without a shell. stdin reads /dev/null; stdout goes to `outFd` (or /dev/null);
// stderr to /dev/null so that desktop helpers do not write into our console.
pid_t spawn(const std::vector<std::string>& argv, int outFd) {
  if (argv.empty() || argv[0].empty()) return -1;
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (outFd >= 0)
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

int waitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return -1;
}

}  // namespace

int Process::run(const std::vector<std::string>& argv, std::string* output, size_t maxOutput) {
  int fds[2] = {-1, -1};
  if (output && pipe2(fds, O_CLOEXEC) != 0) return -1;
  pid_t pid = spawn(argv, output ? fds[1] : -1);
  if (output) {
    close(fds[1]);
    if (pid > 0) {
      char buf[4096];
      ssize_t n;
      while ((n = read(fds[0], buf, sizeof buf)) != 0) {
        if (n < 0) {
          if (errno == EINTR) continue;
          break;
        }
        // Past the limit the rest is read and dropped, so the program never blocks on a full pipe.
        if (output->size() < maxOutput) output->append(buf, std::min(size_t(n), maxOutput - output->size()));
      }
    }
    close(fds[0]);
  }
  if (pid <= 0) return -1;
  return waitFor(pid);
}

void Process::launchDetached(const std::vector<std::string>& argv, std::function<void(int)> done) {
  // Started and waited for on a thread of its own: neither the start (which loads the program)
  // nor a handler that stays until the program it started quits ever holds the caller's thread.
  std::thread([argv, done = std::move(done)] {
    pid_t pid = spawn(argv, -1);
    int status = pid > 0 ? waitFor(pid) : -1;
    if (done) done(status);
  }).detach();
}

}  // namespace kit
