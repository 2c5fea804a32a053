// A new process that opens a saved project in the editor as the program does (headless, at the
// device's scale) and says on its output when each step is on screen: "shown" once the first
// frame is drawn; "ready N" once every layer has its picture (what the first touch waits for)
// and the next frame is drawn, N counting the layers with a picture file but no picture. The
// open benchmark times it from its start.
// Arguments: HOME PROJECT-ID [all-at-once]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "Quillmark/canvas/QKDrawingLayer.h"
#include "Quillmark/editor/QKDrawingViewController.h"
#include "Quillmark/editor/QKPosterOpener.h"
#include "Quillmark/panels/QuorinFontPickerView.h"
#include "Quillmark/resources/FontMapData.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/Device.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ImageView.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s HOME PROJECT-ID [all-at-once]\n", argv[0]);
    return 2;
  }
  const bool allAtOnce = argc > 3 && std::string(argv[3]) == "all-at-once";
  kit::setLogSink([](const std::string&) {});
  quillmark::QKDrawingViewController::setDefersHiddenLayerPictures(!allAtOnce);
  quillmark::registerApplicationFonts();
  quillmark::QuorinFontPickerView::prepareFontList();
  kit::Paths::setHome(argv[1]);
  const double scale = kit::Device::current().scale;
  kit::GraphicsContext::setMainScreenScale(scale);
  kit::HeadlessBackend::Options options;
  options.renderScale = scale;
  options.renderOnStep = false;
  kit::HeadlessBackend backend(options);
  auto opener = std::make_shared<quillmark::QKPosterOpener>();
  auto editor = std::make_shared<quillmark::QKDrawingViewController>();
  editor->setDrawingID(argv[2]);
  editor->setDelegate(opener);
  backend.setRootViewController(editor);
  backend.runDue();
  if (!backend.render()) return 1;
  std::printf("shown\n");
  std::fflush(stdout);
  editor->finishLoadingLayerPictures();
  if (!backend.render()) return 1;
  const std::filesystem::path folder = std::filesystem::path(argv[1]) / "Documents" / "drawings" / argv[2];
  size_t missing = 0;
  for (const auto& layer : editor->layers())
    if (auto iv = layer->imageView(); iv && !iv->image() && std::filesystem::exists(folder / (layer->layerID() + ".png")))
      ++missing;
  std::printf("ready %zu\n", missing);
  std::fflush(stdout);
  // What the process holds goes with it.
  std::_Exit(0);
}
