// Saving and opening realistic 1080x1920 projects through the editor at the device's scale:
// opening a project until its first frame is drawn into the window's buffer, a save where every
// layer is a new photo-like picture, and a save after one layer was moved (no picture changed).
// The editor is on screen: a frame is drawn before each save (untimed), as the window shows it.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BenchSupport.h"
#include "Quillmark/canvas/QKDrawingLayer.h"
#include "Quillmark/editor/QKDrawingViewController.h"
#include "Quillmark/editor/QKPosterOpener.h"
#include "RealisticScene.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/Paths.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ImageView.h"

extern char** environ;

namespace {

using quillmark::QKDrawingViewController;
using realistic::SceneKind;

std::string benchHome(const std::string& what) {
  return (std::filesystem::temp_directory_path() / ("qm-storage-bench-" + std::to_string(::getpid()) + "-" + what))
      .string();
}

// A saved realistic project, made once per process for each size and kind: its home and
// identifier. The homes go when the process ends.
struct SavedProject {
  std::string home, id;
  ~SavedProject() {
    if (!home.empty()) std::filesystem::remove_all(home);
  }
};

const SavedProject& savedProject(size_t layers, SceneKind kind) {
  static std::map<std::pair<size_t, SceneKind>, std::unique_ptr<SavedProject>> made;
  auto& slot = made[{layers, kind}];
  if (!slot) {
    slot = std::make_unique<SavedProject>();
    slot->home = benchHome(std::to_string(layers) + (kind == SceneKind::Photos ? "-photos" : "-mixed"));
    std::filesystem::remove_all(slot->home);
    slot->id = realistic::writeRealisticProject(slot->home, layers, kind);
  }
  return *slot;
}

SceneKind kindOf(int64_t arg) { return arg == 0 ? SceneKind::Mixed : SceneKind::Photos; }

// Opening a saved project in a new process, as a user waits for it from cold: the program
// (bench/child) started, the editor made, its view loaded and the first frame drawn at the
// device's scale ("shown", the iteration's time); then until every layer has its picture and
// the frame after is drawn ("ready": the layers can be dragged). Nothing is kept from one open
// to the next but the files in the system's cache. `at_once` 1: every picture decoded before
// the first frame, as the program opened projects before.
void BM_OpenProjectInNewProcess(benchmark::State& state) {
  const size_t layers = size_t(state.range(0));
  const SavedProject& project = savedProject(layers, kindOf(state.range(1)));
  if (project.id.empty()) {
    state.SkipWithError("the project could not be written");
    return;
  }
  const std::string program = std::string(QM_BINARY_DIR) + "/bench/qm_open_child";
  std::vector<std::string> args = {program, project.home, project.id};
  if (state.range(2) != 0) args.push_back("all-at-once");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  bench_support::Durations shown, ready;
  for (auto _ : state) {
    int out[2];
    if (::pipe(out) != 0) {
      state.SkipWithError("no pipe");
      break;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    pid_t pid = 0;
    shown.start();
    ready.start();
    const bool started = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    FILE* lines = ::fdopen(out[0], "r");
    char line[64] = {};
    const bool wasShown = started && std::fgets(line, sizeof line, lines) && std::string(line) == "shown\n";
    shown.stop();
    size_t missing = 0;
    const bool wasReady =
        wasShown && std::fgets(line, sizeof line, lines) && std::sscanf(line, "ready %zu", &missing) == 1;
    ready.stop();
    state.SetIterationTime(shown.last() / 1000);
    std::fclose(lines);
    int status = 0;
    if (started) ::waitpid(pid, &status, 0);
    if (!wasReady || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the program failed");
      break;
    }
    if (missing > 0) {
      state.SkipWithError("not every layer has its picture");
      break;
    }
  }
  shown.report(state, "shown_");
  ready.report(state, "ready_");
}
BENCHMARK(BM_OpenProjectInNewProcess)
    ->ArgNames({"layers", "photos", "at_once"})
    ->Args({30, 1, 0})
    ->Args({30, 1, 1})
    ->Args({30, 0, 0})
    ->Args({30, 0, 1})
    ->Args({55, 1, 0})
    ->Args({55, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// Every layer holds a new photo-like picture since the last save (two sets in turn), as after
// adding them.
void BM_SaveProjectAllChanged(benchmark::State& state) {
  const size_t layers = size_t(state.range(0));
  realistic::HeadlessEditor e(benchHome("save-all"));
  realistic::makeRealisticScene(e, layers, SceneKind::Photos);
  e.editor->setDidUserMakeChanges(true);
  std::vector<kit::Ref<kit::Image>> pictures[2];
  for (size_t i = 0; i < layers; ++i) {
    pictures[0].push_back(realistic::photoLikePicture({1080, 1920}, uint32_t(1000 + i)));
    pictures[1].push_back(realistic::photoLikePicture({1080, 1920}, uint32_t(2000 + i)));
  }
  int turn = 0;
  for (auto _ : state) {
    state.PauseTiming();
    turn ^= 1;
    size_t i = 0;
    for (const auto& layer : e.editor->layers())
      if (auto iv = layer->imageView(); iv && iv->image()) iv->setImage(pictures[turn][i++ % layers]);
    benchmark::DoNotOptimize(e.backend->render().get());
    state.ResumeTiming();
    const bool ok = e.editor->saveCurrentDrawing();
    if (!ok) state.SkipWithError("the save failed");
  }
  std::filesystem::remove_all(e.home);
}
BENCHMARK(BM_SaveProjectAllChanged)->Arg(30)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// One layer moved since the last save: its state and the flattened image change, no picture.
void BM_SaveProjectOneLayerMoved(benchmark::State& state) {
  const SavedProject& project = savedProject(size_t(state.range(0)), SceneKind::Mixed);
  if (project.id.empty()) {
    state.SkipWithError("the project could not be written");
    return;
  }
  realistic::HeadlessEditor e(project.home, project.id);
  e.editor->setDidUserMakeChanges(true);
  auto moved = e.editor->layers()[e.editor->layers().size() / 2]->imageView();
  const kit::Point start = moved->center();
  double dx = 0;
  for (auto _ : state) {
    state.PauseTiming();
    dx = dx > 100 ? 0 : dx + 7;
    moved->setCenter({start.x + dx, start.y});
    benchmark::DoNotOptimize(e.backend->render().get());
    state.ResumeTiming();
    const bool ok = e.editor->saveCurrentDrawing();
    if (!ok) state.SkipWithError("the save failed");
  }
}
BENCHMARK(BM_SaveProjectOneLayerMoved)->Arg(30)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
