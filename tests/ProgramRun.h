#pragma once
// Runs the built program (its path is QM_PROGRAM_PATH) on a home, headless, as a child process
// with a deadline: a program that does not end by then is killed and reported as not ended, so
// a hang fails the test rather than holding the test binary.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace qmtest {

// Waits for a child process up to `deadline` seconds, then kills it. Whether it ended by itself;
// its wait status in `status`.
inline bool endsWithin(pid_t pid, double deadline, int& status) {
  for (int waited = 0;; waited += 20) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return true;
    if (r < 0 || waited >= int(deadline * 1000)) {
      ::kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return false;
    }
    ::poll(nullptr, 0, 20);
  }
}

struct ProgramRun {
  bool ended = false;
  int status = -1;  // the exit status when it ended by itself
  std::string errors;
};

inline ProgramRun runProgram(const std::string& home, const std::string& screenshot, double after = 0,
                             double deadline = 120) {
  // No display: the program runs headless for its screenshot.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "WAYLAND_DISPLAY=", 16) != 0) env.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = {QM_PROGRAM_PATH, "--home", home, "--screenshot", screenshot, "--after",
                                   std::to_string(after)};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string errorsPath = screenshot + ".stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  ProgramRun run;
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  int status = 0;
  if (endsWithin(pid, deadline, status) && WIFEXITED(status)) {
    run.ended = true;
    run.status = WEXITSTATUS(status);
  }
  std::ifstream in(errorsPath);
  std::stringstream text;
  text << in.rdbuf();
  run.errors = text.str();
  return run;
}

}  // namespace qmtest
