// Starting the real program on a home with realistic saved projects, from the new process until
// the gallery's first frame is drawn: `quillmark --screenshot FILE --after 0` draws its first
// frame, writes it and exits, so the figure is an upper bound (the picture's writing and the
// exit are in it). In a window when a display is set (as on a desktop), else headless.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "RealisticScene.h"

extern char** environ;

namespace {

const std::string& homeWithProjects() {
  static const struct Home {
    std::string path;
    Home() {
      path = (std::filesystem::temp_directory_path() / ("qm-launch-bench-" + std::to_string(::getpid()))).string();
      std::filesystem::remove_all(path);
      for (int i = 0; i < 3; ++i) realistic::writeRealisticProject(path, 10 + size_t(i) * 10);
    }
    ~Home() { std::filesystem::remove_all(path); }
  } home;
  return home.path;
}

void BM_LaunchToGalleryFirstFrame(benchmark::State& state) {
  const std::string& home = homeWithProjects();
  const std::string program = std::string(QM_BINARY_DIR) + "/Quillmark/quillmark";
  const std::string shot = home + "/first-frame.png";
  std::vector<std::string> args = {program, "--home", home, "--screenshot", shot, "--after", "0"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto _ : state) {
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("the program could not be started");
      break;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the program failed");
      break;
    }
  }
}
BENCHMARK(BM_LaunchToGalleryFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
