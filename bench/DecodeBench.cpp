// Reading what users copy, sync and restore: layer lists of growing length (the decoder must
// stay linear), and pictures whose files claim far more pixels than they hold, decoded the way
// they are shown.
#include <benchmark/benchmark.h>

#include "Quillmark/canvas/QKDrawingLayer.h"
#include "kit/graphics/Image.h"
#include "tests/hostile/HostileFiles.h"

namespace {

// A list of n distinct layers; time per list. With ->Complexity the fitted order is printed.
void BM_DecodeLayerList(benchmark::State& state) {
  const auto bytes = hostile::layerListOfRecords(size_t(state.range(0)));
  for (auto _ : state) {
    auto layers = quillmark::QKDrawingLayer::layersFromData(bytes);
    if (layers.size() != size_t(state.range(0))) state.SkipWithError("not every layer decoded");
    benchmark::DoNotOptimize(layers.data());
  }
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_DecodeLayerList)->Arg(100)->Arg(1000)->Arg(10000)->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);

// 40,000 references to one record: 40 KB.
void BM_DecodeLayerListOfRepeatedReferences(benchmark::State& state) {
  const auto bytes = hostile::layerListRepeating(40000);
  for (auto _ : state) {
    auto layers = quillmark::QKDrawingLayer::layersFromData(bytes);
    if (layers.size() != 40000) state.SkipWithError("not every reference decoded");
    benchmark::DoNotOptimize(layers.data());
  }
}
BENCHMARK(BM_DecodeLayerListOfRepeatedReferences)->Unit(benchmark::kMillisecond);

// Entries that all refer to one record of many keys, as a project opens it: 3,000 x 8,000
// (65 KB) and 13,000 x 40,000 (300 KB). Refused once the keys compared run over the budget.
void BM_DecodeLayerListSharingOneWideRecord(benchmark::State& state) {
  const auto bytes = hostile::layerListSharingOneWideRecord(size_t(state.range(0)), size_t(state.range(1)));
  for (auto _ : state) {
    auto layers = quillmark::QKDrawingLayer::layersFromData(bytes);
    benchmark::DoNotOptimize(layers.data());
  }
  state.counters["KB"] = double(bytes.size()) / 1024;
}
BENCHMARK(BM_DecodeLayerListSharingOneWideRecord)->Args({3000, 8000})->Args({13000, 40000})->Unit(benchmark::kMillisecond)->UseRealTime();

void decodeEach(benchmark::State& state, const std::vector<uint8_t>& bytes, const kit::ImageDecodeOptions& options) {
  for (auto _ : state) {
    auto img = kit::Image::decode(bytes, 1.0, options);
    if (!img) state.SkipWithError("not decoded");
    benchmark::DoNotOptimize(img);
  }
}

// 680 bytes saying 32768 x 2048, turned a quarter: as a layer of a 1080 x 1920 canvas.
void BM_DecodeHugeClaimedJpegAsLayer(benchmark::State& state) {
  kit::ImageDecodeOptions layer;
  layer.maxPixels = 4 * 1080 * 1920;
  decodeEach(state, hostile::jpegClaimingHugeRotated(), layer);
}
BENCHMARK(BM_DecodeHugeClaimedJpegAsLayer)->Unit(benchmark::kMillisecond)->UseRealTime();

// 260 KB holding 8192 x 8192 pixels, as a gallery tile.
void BM_DecodeHugePngAsThumbnail(benchmark::State& state) {
  kit::ImageDecodeOptions tile;
  tile.maxPixelWidth = tile.maxPixelHeight = 600;
  decodeEach(state, hostile::pngOfZeros(8192), tile);
}
BENCHMARK(BM_DecodeHugePngAsThumbnail)->Unit(benchmark::kMillisecond)->UseRealTime();

// A full-size 1080 x 1920 photo-like JPEG with an EXIF quarter turn, against the same unturned.
void BM_DecodeTurnedJpeg(benchmark::State& state) {
  kit::PixelBuffer px(1080, 1920);
  for (int y = 0; y < px.height; ++y)
    for (int x = 0; x < px.width; ++x) px.row(y)[x] = 0xFF000000u | uint32_t((x * 7 + y) & 0xFF) << 16 | uint32_t((y * 3) & 0xFF);
  auto jpeg = kit::Image::fromPixels(std::move(px))->jpegData(0.9);
  if (state.range(0) != 1) {
    const uint8_t o = uint8_t(state.range(0));
    const std::vector<uint8_t> exif = {0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8,
                                       0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, o, 0, 0, 0, 0, 0, 0};
    jpeg.insert(jpeg.begin() + 2, exif.begin(), exif.end());
  }
  decodeEach(state, jpeg, {});
}
BENCHMARK(BM_DecodeTurnedJpeg)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
