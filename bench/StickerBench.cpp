#include <benchmark/benchmark.h>

#include "Quillmark/canvas/VelaStickerLabelView.h"
#include "Quillmark/resources/FontMapData.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/ui/Renderer.h"

namespace {

const char* kThreeLines = "Grand\nopening\ntonight";

kit::Ref<quillmark::VelaStickerLabelView> styledSticker() {
  quillmark::registerApplicationFonts();
  auto sticker = quillmark::VelaStickerLabelView::initWithFrame({0, 0, 600, 450});
  auto text = sticker->labelTextView();
  text->setText(kThreeLines);
  text->setForegroundColor(kit::Color::whiteColor());
  text->setStrokeColor(kit::Color::black());
  text->setStrokeWidth(-3);
  text->shadow(kit::Color::black(), {3, 3}, 4);
  text->setAlignment(kit::TextAlignment::Center);
  return sticker;
}

// A resize step of the rotate handle: the font fitted into a new box, then the sticker wrapped.
// The box changes every iteration, as it does under the finger.
void BM_StickerFitAndWrap(benchmark::State& state) {
  auto sticker = styledSticker();
  auto text = sticker->labelTextView();
  double w = 400;
  for (auto _ : state) {
    w = w >= 600 ? 400 : w + 7;
    sticker->adjustFontSizeToFillRect({0, 0, w, w * 0.75}, *sticker, *text);
    sticker->adjustsWidthToFillItsContens(*sticker, *text);
    benchmark::DoNotOptimize(sticker->bounds());
  }
}
BENCHMARK(BM_StickerFitAndWrap)->Unit(benchmark::kMillisecond);

// Fit, wrap and render the three-line sticker (outline and shadow) into an image at 2x.
void BM_StickerFitAndRender(benchmark::State& state) {
  auto sticker = styledSticker();
  auto text = sticker->labelTextView();
  double w = 400;
  for (auto _ : state) {
    w = w >= 600 ? 400 : w + 7;
    sticker->adjustFontSizeToFillRect({0, 0, w, w * 0.75}, *sticker, *text);
    sticker->updateFont();
    auto image = kit::renderViewToImage(*sticker, 2);
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(BM_StickerFitAndRender)->Unit(benchmark::kMillisecond);

}  // namespace
