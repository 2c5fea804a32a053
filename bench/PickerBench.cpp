// The picker's own costs: listing a large Pictures folder, and one grid thumbnail of a
// camera-sized photo (what a cell waits for).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "kit/graphics/Image.h"
#include "kit/media/MediaPickerLibrary.h"

using namespace kit;
namespace fs = std::filesystem;

namespace {

// A scratch folder for this run, removed at exit.
const fs::path& scratch() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("qm-picker-bench-" + std::to_string(::getpid()));
    fs::create_directories(d);
    // A function for atexit cannot capture, so the path is put together again; the process id
    // makes it the same one.
    std::atexit([] { fs::remove_all(fs::temp_directory_path() / ("qm-picker-bench-" + std::to_string(::getpid()))); });
    return d;
  }();
  return dir;
}

// A 4000 x 3000 photo-like JPEG (gradients and noise), as a phone camera writes.
const MediaPickerAsset& cameraPhoto() {
  static const MediaPickerAsset asset = [] {
    PixelBuffer px(4000, 3000);
    // A fixed seed gives the same noise, and so the same pixels, in each run.
    std::mt19937 rng(7);
    for (int y = 0; y < px.height; ++y)
      for (int x = 0; x < px.width; ++x) {
        // One noise value from 0 to 23 goes into all three channels, so it changes brightness more
        // than hue. Red and green reach at most 199 + 23 = 222, so the masks cut nothing off.
        uint32_t n = rng() % 24;
        uint32_t r = (x * 200 / px.width + n) & 255, g = (y * 200 / px.height + n) & 255, b = (120 + n) & 255;
        px.row(y)[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
      }
    auto bytes = Image::fromPixels(std::move(px))->jpegData(0.85);
    fs::path p = scratch() / "camera.jpg";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // scan below.
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    auto listed = MediaPickerLibrary::scan({scratch().string()}, false);
    // at() throws if the scan found nothing, so no benchmark runs on a missing photo.
    return listed.at(0);
  }();
  return asset;
}

void BM_PickerThumbnailOfCameraPhoto(benchmark::State& state) {
  const auto& asset = cameraPhoto();
  for (auto _ : state) {
    auto thumb = MediaPickerLibrary::thumbnail(asset, 309);  // a phone cell at 3 pixels per point
    if (!thumb) state.SkipWithError(thumb.error().c_str());
    benchmark::DoNotOptimize(thumb);
  }
}
BENCHMARK(BM_PickerThumbnailOfCameraPhoto)->Unit(benchmark::kMillisecond);

void BM_PickerListFolder(benchmark::State& state) {
  const int files = int(state.range(0));
  fs::path dir = scratch() / ("list-" + std::to_string(files));
  // The library may call this function several times while it settles the iteration count; the
  // folder is filled only the first time.
  if (!fs::exists(dir)) {
    for (int i = 0; i < files; ++i) {
      fs::path sub = dir / ("album" + std::to_string(i % 10));
      fs::create_directories(sub);
      std::ofstream(sub / ("IMG_" + std::to_string(i) + (i % 3 ? ".jpg" : ".png"))) << 'x';
      // Text files mixed in to be passed over: with 2000 pictures there are 400 of them, and the
      // check below still expects exactly 2000 entries.
      if (i % 5 == 0) std::ofstream(sub / ("notes" + std::to_string(i) + ".txt")) << 'x';
    }
  }
  for (auto _ : state) {
    auto listed = MediaPickerLibrary::scan({dir.string()}, true);
    if (listed.size() != size_t(files)) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(listed);
  }
}
BENCHMARK(BM_PickerListFolder)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
