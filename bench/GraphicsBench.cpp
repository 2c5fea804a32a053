// Image codec speed on story-sized (1080x1920) pictures of the realistic scene.
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "Quillmark/editor/QKDrawingViewController.h"
#include "RealisticScene.h"
#include "kit/graphics/Image.h"

using namespace kit;

namespace {

// The pictures the program encodes and decodes: a flattened realistic poster (photo, wallpapers,
// designs, text, strokes and shapes, as a save's "flat.png" and a Full HD export hold it) and one
// photo-like layer picture.
const Ref<Image>& poster() {
  // A function-local static, so the scene is built once, on the first call, and later benchmarks
  // share the picture. Callers fetch it before their timed loop, which keeps the building out of
  // the figures.
  static Ref<Image> img = [] {
    const std::string home =
        (std::filesystem::temp_directory_path() / ("qm-codec-bench-" + std::to_string(::getpid()))).string();
    // Declared outside the inner block so that the picture outlives the editor. The editor is gone
    // at that block's end, before its home folder is removed.
    Ref<Image> flat;
    {
      realistic::HeadlessEditor e(home);
      realistic::makeRealisticScene(e, 20);
      flat = e.editor->imagForBubbleShare();
    }
    std::filesystem::remove_all(home);
    return flat;
  }();
  return img;
}

const Ref<Image>& photo() {
  static Ref<Image> img = realistic::photoLikePicture({1080, 1920}, 5);
  return img;
}

// 0 gives the poster, any other number the photo.
const Ref<Image>& picture(int which) { return which == 0 ? poster() : photo(); }

// Args: picture (0 = poster, 1 = photo), level (0 = Fast, 1 = Default).
void BM_PngEncode(benchmark::State& state) {
  const auto& img = picture(int(state.range(0)));
  PngLevel level = state.range(1) ? PngLevel::Default : PngLevel::Fast;
  size_t bytes = 0;
  // Each pass also frees the encoded buffer, as only its size is kept for the counter.
  for (auto _ : state) bytes = img->pngData(level).size();
  state.counters["bytes"] = double(bytes);
}
// Wall-clock time decides here: the library's default counts the processor time of the benchmark's
// own thread alone, and would leave out work done on others.
BENCHMARK(BM_PngEncode)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference the fast path is measured against: libpng at level 1, straight RGBA rows.
void BM_PngEncodeLibpngLevel1(benchmark::State& state) {
  const auto& img = picture(int(state.range(0)));
  size_t bytes = 0;
  // One row, reused for the whole picture: 4 bytes per pixel, so 4320 bytes for the 1080 pixel
  // wide photo.
  std::vector<uint8_t> row(size_t(img->pixelWidth()) * 4);
  for (auto _ : state) {
    // Fresh in each pass, so the growing of the output is timed along with the compression.
    std::vector<uint8_t> out;
    png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(p);
    // libpng hands over its output piece by piece. The callback captures nothing and finds the
    // vector through the io pointer given here.
    png_set_write_fn(
        p, &out,
        [](png_structp pp, png_bytep d, png_size_t n) {
          auto* o = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(pp));
          o->insert(o->end(), d, d + n);
        },
        nullptr);
    png_set_compression_level(p, 1);
    png_set_IHDR(p, info, png_uint_32(img->pixelWidth()), png_uint_32(img->pixelHeight()), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(p, info);
    for (int y = 0; y < img->pixelHeight(); ++y) {
      for (int x = 0; x < img->pixelWidth(); ++x) {
        // Read pixel by pixel and laid out as R, G, B, A, the order PNG_COLOR_TYPE_RGBA asks for.
        // This conversion is part of the measured time.
        RGBA8 c = img->colorAt(x, y);
        uint8_t* d = &row[size_t(x) * 4];
        d[0] = c.r, d[1] = c.g, d[2] = c.b, d[3] = c.a;
      }
      png_write_row(p, row.data());
    }
    png_write_end(p, info);
    png_destroy_write_struct(&p, &info);
    // Read only after png_write_end, which writes the closing chunk.
    bytes = out.size();
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_PngEncodeLibpngLevel1)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PngDecode(benchmark::State& state) {
  // Encoded once ahead of the loop, so the figure holds decoding alone, and of a file written at
  // the Fast level.
  auto data = picture(int(state.range(0)))->pngData(PngLevel::Fast);
  for (auto _ : state) benchmark::DoNotOptimize(Image::decode(data));
}
BENCHMARK(BM_PngDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_JpegEncode(benchmark::State& state) {
  const auto& img = picture(int(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) bytes = img->jpegData(0.9).size();
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_JpegEncode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JpegDecode(benchmark::State& state) {
  // As for PNG, the input is made before timing starts, at the same quality of 0.9 that the
  // encoding benchmark uses.
  auto data = picture(int(state.range(0)))->jpegData(0.9);
  for (auto _ : state) benchmark::DoNotOptimize(Image::decode(data));
}
BENCHMARK(BM_JpegDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
