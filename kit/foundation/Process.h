#pragma once
#include <functional>
#include <string>
#include <vector>

namespace kit {

// Other programs, always started with an argument vector: no shell ever sees an argument.
struct Process {
  // Runs argv (argv[0] looked up in PATH) and waits for it. Standard input reads /dev/null and
  // standard error goes to /dev/null; `output`, when given, receives what it writes to its
  // standard output (at most `maxOutput` bytes). Returns its exit status, -1 when it could not
  // be started or did not exit normally.
  static int run(const std::vector<std::string>& argv, std::string* output = nullptr,
                 size_t maxOutput = 64 * 1024);
  // Starts argv and waits for it on a thread of its own, never on the caller's; `done`, when
  // given, is then called on that thread with the exit status (-1 when it could not be started).
  static void launchDetached(const std::vector<std::string>& argv, std::function<void(int status)> done = {});
};

}  // namespace kit
