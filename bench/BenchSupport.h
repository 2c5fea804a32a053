#pragma once
// What the editor benchmarks share: a home of their own, the window's frame drawn as the
// window backend draws it, and per-iteration times reported as median and 95th percentile.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "RealisticScene.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/ui/Window.h"
#include "kit/ui/WindowFrame.h"

namespace bench_support {

// A fixed number of iterations for a benchmark that times a whole wait of a user's (and gives
// its own median and p95); once in the test command's short pass (QM_BENCH_SHORT set), which
// only shows that every benchmark runs.
inline int64_t fixedIterations(int64_t n) { return std::getenv("QM_BENCH_SHORT") ? 1 : n; }

// A fresh home under /tmp, removed again when the benchmark ends.
struct TempHome {
  std::string path;
  explicit TempHome(const std::string& tag)
      : path((std::filesystem::temp_directory_path() / ("qm-bench-" + tag + "-" + std::to_string(::getpid())))
                 .string()) {
    std::filesystem::remove_all(path);
  }
  ~TempHome() { std::filesystem::remove_all(path); }
};

// The window's frame at the device's scale, drawn over from frame to frame.
struct ScreenFrame {
  kit::WindowFrame frame;
  kit::Ref<kit::Window> window;
  explicit ScreenFrame(realistic::HeadlessEditor& e) : ScreenFrame(e.backend->window(), e.scale) {}
  ScreenFrame(kit::Ref<kit::Window> w, double scale) : window(std::move(w)) {
    const kit::Size points = window->bounds().size;
    frame.reset(int(std::lround(points.width * scale)), int(std::lround(points.height * scale)), points);
  }
  bool draw() { return frame.draw(*window); }
  // With QM_BENCH_SHOTS set to a folder, the frame goes there as <name>.png (to look at).
  void shot(const std::string& name) const {
    if (const char* dir = std::getenv("QM_BENCH_SHOTS"))
      cairo_surface_write_to_png(frame.surface(), (std::string(dir) + "/" + name + ".png").c_str());
  }
};

// Durations of the timed part of each iteration.
class Durations {
 public:
  using Clock = std::chrono::steady_clock;
  void start() { t0_ = Clock::now(); }
  void stop() { ms_.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0_).count()); }
  void add(double ms) { ms_.push_back(ms); }
  double last() const { return ms_.empty() ? 0 : ms_.back(); }
  double percentile(double p) const {
    if (ms_.empty()) return 0;
    std::vector<double> v = ms_;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(std::ceil(p / 100 * double(v.size()))) - (p > 0 ? 1 : 0));
    return v[i];
  }
  // Counters `<name>median_ms` and `<name>p95_ms`.
  void report(benchmark::State& state, const std::string& name = "") const {
    state.counters[name + "median_ms"] = percentile(50);
    state.counters[name + "p95_ms"] = percentile(95);
  }

 private:
  Clock::time_point t0_;
  std::vector<double> ms_;
};

}  // namespace bench_support
