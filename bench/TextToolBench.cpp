// Typing into a text sticker in the editor over a realistic project (30 layers): one character
// typed into a fitted three-line sticker with an outline and a shadow, through the editor's
// text-change path (the text layer kept over the sticker), to the window's next frame drawn at
// the device's scale as the window backend draws it.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "BenchSupport.h"
#include "Quillmark/canvas/VelaAttributedTextView.h"
#include "Quillmark/canvas/VelaStickerLabelView.h"
#include "Quillmark/editor/QKDrawingViewController.h"

namespace {

using bench_support::Durations;
using bench_support::ScreenFrame;
using bench_support::TempHome;

void BM_EditorTypedCharacterToFrame(benchmark::State& state) {
  TempHome home("text");
  realistic::HeadlessEditor e(home.path);
  realistic::makeRealisticScene(e, size_t(state.range(0)));
  auto& editor = *e.editor;
  auto& backend = *e.backend;

  // The sticker, added and typed as the user does, with an outline and a shadow.
  editor.showEmojiTextTool(nullptr);
  backend.advance(0.5);
  editor.textButtonAddAction();
  backend.advance(0.1);
  auto sticker = editor.currentlyEditingLabel();
  if (!sticker) return state.SkipWithError("no sticker");
  auto text = sticker->labelTextView();
  backend.typeText("Grand");
  backend.pressKey(kit::KeyCode::Return);
  backend.typeText("opening");
  backend.pressKey(kit::KeyCode::Return);
  backend.typeText("tonight");
  text->setStrokeColor(kit::Color::black());
  text->setStrokeWidth(-3);
  sticker->layer().setShadowColor(kit::Color(0.2, 0.2, 0.2, 1));
  sticker->layer().setShadowOffset({12, 12});
  sticker->layer().setShadowRadius(8);
  sticker->layer().setShadowOpacity(1);
  text->setSelectedRange({std::string("Grand\nopening").size(), 0});
  backend.advance(0.1);

  ScreenFrame screen(e);
  screen.draw();
  bool typed = false;
  Durations frames;
  for (auto _ : state) {
    frames.start();
    if (typed)
      backend.backspace();
    else
      backend.typeText("s");
    typed = !typed;
    backend.advance(1.0 / 60);  // the text layer's refit runs within the frame
    screen.draw();
    frames.stop();
  }
  if (text->text().find("opening") == std::string::npos) state.SkipWithError("the text was not edited");
  screen.shot("typing");
  frames.report(state);
  state.counters["scale"] = e.scale;
}
BENCHMARK(BM_EditorTypedCharacterToFrame)->Arg(30)->Unit(benchmark::kMillisecond);

}  // namespace
