#include <benchmark/benchmark.h>

#include <string>

#include "Quillmark/canvas/VelaStickerLabelView.h"
#include "Quillmark/resources/FontMapData.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/ui/Renderer.h"
#include "kit/ui/Window.h"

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

// A character typed into the styled three-line sticker while it is edited, and the frame that
// shows it: the window (a 600x450 sticker on a plain page) drawn at 2x into one reused frame
// buffer, as the window backend draws. The middle line grows by the digits of a counter, so
// every typed state is new; every fourth character the typed ones are deleted again, untimed.
void BM_StickerTypedCharacterToFrame(benchmark::State& state) {
  auto window = kit::Window::create({0, 0, 700, 600});
  window->setBackgroundColor(kit::Color(0.95, 0.95, 0.9, 1));
  auto sticker = styledSticker();
  sticker->setCenter({350, 300});
  window->addSubview(sticker);
  auto text = sticker->labelTextView();
  text->setDelegate(sticker);
  text->becomeFirstResponder();
  const size_t caret = std::string("Grand\nopening").size();
  text->setSelectedRange({caret, 0});
  auto frame = kit::GraphicsContext::createImage({700, 600}, true, 2);
  auto draw = [&] {
    window->layoutTree();
    kit::Renderer::renderView(*window, *frame);
  };
  draw();
  int typed = 0;
  unsigned counter = 1000;
  std::string digits;
  for (auto _ : state) {
    if (typed == 4) {
      state.PauseTiming();
      for (; typed > 0; --typed) text->deleteBackward();
      draw();
      state.ResumeTiming();
    }
    if (digits.empty()) digits = std::to_string(counter++);
    text->insertText(std::string(1, digits.front()));
    digits.erase(digits.begin());
    ++typed;
    draw();
  }
  if (text->text().find("opening") == std::string::npos) state.SkipWithError("the text was not edited");
}
BENCHMARK(BM_StickerTypedCharacterToFrame)->Unit(benchmark::kMillisecond);

}  // namespace
