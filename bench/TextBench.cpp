#include <benchmark/benchmark.h>

#include "Quillmark/resources/FontMapData.h"
#include "kit/graphics/AttributedString.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/TextLayout.h"

namespace {

constexpr double kMax = 1.7976931348623157e308;
const char* kSticker =
    "Life is made of ever\nso many partings\nwelded together.";

kit::TextAttributes stickerAttributes(double size, double strokeWidth) {
  quillmark::registerApplicationFonts();
  kit::TextAttributes a;
  a.font = kit::Font::named("Noteworthy-Bold", size);
  a.foregroundColor = kit::Color::whiteColor();
  a.strokeColor = kit::Color::black();
  a.strokeWidth = strokeWidth;
  a.paragraphStyle = kit::ParagraphStyle::make();
  a.paragraphStyle->alignment = kit::TextAlignment::Center;
  return a;
}

// A new layout of a three-line sticker and its measure, as a text change does.
void BM_TextLayoutAndMeasure(benchmark::State& state) {
  kit::AttributedString s(kSticker, stickerAttributes(60, -3));
  for (auto _ : state) {
    auto layout = kit::TextLayout::make(s, 0);
    benchmark::DoNotOptimize(layout->usedSize());
  }
}
BENCHMARK(BM_TextLayoutAndMeasure)->Unit(benchmark::kMillisecond);

// A new layout of one letter with N combining marks (a text state can hold 100,000): the
// time grew with the square of N until the marks of one cluster were held to what shaping takes.
void BM_TextLayoutLetterWithMarks(benchmark::State& state) {
  std::string text = "a";
  for (int64_t i = 0; i < state.range(0); ++i) text += "\xCC\x81";
  kit::AttributedString s(text, stickerAttributes(60, -3));
  for (auto _ : state) {
    auto layout = kit::TextLayout::make(s, 0);
    benchmark::DoNotOptimize(layout->usedSize());
  }
}
BENCHMARK(BM_TextLayoutLetterWithMarks)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

// The cached measure: what repeated fitting of an unchanged sticker costs.
void BM_TextMeasureCached(benchmark::State& state) {
  kit::AttributedString s(kSticker, stickerAttributes(60, -3));
  for (auto _ : state)
    benchmark::DoNotOptimize(kit::TextLayout::boundingRect(s, {570, kMax}, 3));
}
BENCHMARK(BM_TextMeasureCached)->Unit(benchmark::kMicrosecond);

// Outline text (fill plus stroke) of the sticker into a 600x300 image at scale 2.
void BM_TextOutlineDraw(benchmark::State& state) {
  kit::AttributedString s(kSticker, stickerAttributes(60, -3));
  auto layout = kit::TextLayout::make(s, 600);
  auto ctx = kit::GraphicsContext::createImage({600, 300}, false, 2);
  for (auto _ : state) {
    ctx->clearRect(kit::Rect(0, 0, 600, 300));
    layout->draw(*ctx, {0, 0});
  }
}
BENCHMARK(BM_TextOutlineDraw)->Unit(benchmark::kMillisecond);

// Font fitting of the sticker into 600x300 by bisection over 10..200 points, every size a new
// measure (the sizes differ, so nothing comes from the cache).
void BM_TextFontFitBisection(benchmark::State& state) {
  auto base = stickerAttributes(20, -3);
  double shift = 0;
  for (auto _ : state) {
    // A tiny shift per iteration keeps the cache from answering.
    shift += 1e-7;
    double low = 10, high = 200, result = 10;
    int measures = 0;
    while (true) {
      double mid = low + (high - low) * 0.5 + shift;
      auto a = base;
      a.font = kit::Font::named("Noteworthy-Bold", mid);
      kit::Rect r = kit::TextLayout::boundingRect(kit::AttributedString(kSticker, a),
                                                  {600 - 30, kMax}, 3);
      ++measures;
      double diff = 300 - r.height();
      if (mid == low || mid == high) {
        result = diff < 0 ? mid - 1 : mid;
        break;
      }
      if (diff < 0) {
        high = mid - 1;
        if (low > high) { result = mid; break; }
      } else if (diff > 0) {
        low = mid + 1;
        if (low > high) { result = mid; break; }
      } else {
        result = mid;
        break;
      }
    }
    benchmark::DoNotOptimize(result);
    state.counters["measures"] = measures;
  }
}
BENCHMARK(BM_TextFontFitBisection)->Unit(benchmark::kMillisecond);

}  // namespace
