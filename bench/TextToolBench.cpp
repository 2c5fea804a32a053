// Typing into a text sticker in the editor: one character typed into a fitted three-line
// sticker (outline and shadow on), through the editor's text-change path (the text layer kept
// over the sticker), to the next frame of the window.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Quillmark/editor/QKPosterOpener.h"
#include "Quillmark/canvas/VelaAttributedTextView.h"
#include "Quillmark/canvas/VelaStickerLabelView.h"
#include "Quillmark/editor/QKDrawingViewController.h"
#include "Quillmark/resources/FontMapData.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/Device.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/ui/Renderer.h"
#include "kit/ui/Window.h"

namespace {

using quillmark::QKDrawingViewController;

void BM_EditorTypedCharacterToFrame(benchmark::State& state) {
  auto previousLog = kit::setLogSink([](const std::string&) {});
  quillmark::registerApplicationFonts();
  const auto home = std::filesystem::temp_directory_path() / ("qm-text-bench-" + std::to_string(::getpid()));
  std::filesystem::remove_all(home);
  kit::Paths::setHome(home.string());
  kit::UserDefaults::resetStandard();
  const double scale = kit::Device::current().scale;
  kit::HeadlessBackend::Options options;
  options.renderScale = scale;
  options.renderOnStep = false;
  auto backend = std::make_unique<kit::HeadlessBackend>(options);
  auto editor = std::make_shared<QKDrawingViewController>();
  auto opener = std::make_shared<quillmark::QKPosterOpener>();
  editor->setDelegate(opener);
  backend->setRootViewController(editor);
  backend->advance(3);

  // The sticker, added and typed as the user does, with an outline and a shadow.
  editor->showEmojiTextTool(nullptr);
  backend->advance(0.5);
  editor->textButtonAddAction();
  backend->advance(0.1);
  auto sticker = editor->currentlyEditingLabel();
  auto text = sticker->labelTextView();
  backend->typeText("Grand");
  backend->pressKey(kit::KeyCode::Return);
  backend->typeText("opening");
  backend->pressKey(kit::KeyCode::Return);
  backend->typeText("tonight");
  text->setStrokeColor(kit::Color::black());
  text->setStrokeWidth(-3);
  sticker->layer().setShadowColor(kit::Color(0.2, 0.2, 0.2, 1));
  sticker->layer().setShadowOffset({12, 12});
  sticker->layer().setShadowRadius(8);
  sticker->layer().setShadowOpacity(1);
  text->setSelectedRange({std::string("Grand\nopening").size(), 0});
  backend->advance(0.1);

  auto window = backend->window();
  auto frame = kit::GraphicsContext::createImage(window->bounds().size, true, scale);
  window->layoutTree();
  kit::Renderer::renderView(*window, *frame);
  bool typed = false;
  for (auto _ : state) {
    if (typed)
      backend->backspace();
    else
      backend->typeText("s");
    typed = !typed;
    backend->advance(1.0 / 60);  // the text layer's refit runs within the frame
    window->layoutTree();
    kit::Renderer::renderView(*window, *frame);
  }
  if (text->text().find("opening") == std::string::npos) state.SkipWithError("the text was not edited");
  state.counters["scale"] = scale;
  editor.reset();
  backend.reset();
  kit::setLogSink(previousLog);
  std::filesystem::remove_all(home);
}
BENCHMARK(BM_EditorTypedCharacterToFrame)->Unit(benchmark::kMillisecond);

}  // namespace
