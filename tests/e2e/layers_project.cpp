// layers_project HOME: writes a project of four solid layers into HOME/Documents/drawings with
// the editor's own save code, headless, and prints what the layers strip test needs:
//   project <id>
//   layer <id> <name> <colour>      (front-most first; the new project's empty layer last)
// Front to back: blue, green, red, yellow, side by side on the white canvas.
#include <cstdio>
#include <memory>
#include <string>

#include "Quillmark/canvas/QKDrawingLayer.h"
#include "Quillmark/editor/QKDrawingViewController.h"
#include "Quillmark/editor/QKDrawingViewControllerDelegate.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ImageView.h"

namespace {

class Opener : public quillmark::QKDrawingViewControllerDelegate {
 public:
  void viewControllerDidSaveDrawing(quillmark::QKDrawingViewController&) override {}
  void viewControllerDidCancelDrawing(quillmark::QKDrawingViewController&) override {}
  void viewControllerDidDeleteDrawing(quillmark::QKDrawingViewController&) override {}
  uint64_t projectWidthValue() const override { return 1080; }
  void setProjectWidthValue(uint64_t) override {}
  uint64_t projectHeightValue() const override { return 1920; }
  void setProjectHeightValue(uint64_t) override {}
  std::string projectModeName() const override { return "BlankProject"; }
  void setProjectModeName(const std::string&) override {}
  int64_t templateNumber() const override { return 0; }
  void setTemplateNumber(int64_t) override {}
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: layers_project HOME\n");
    return 2;
  }
  kit::Paths::setHome(argv[1]);
  kit::UserDefaults::resetStandard();
  kit::HeadlessBackend::Options options;
  options.renderOnStep = false;
  kit::HeadlessBackend backend(options);
  auto opener = std::make_shared<Opener>();
  auto editor = std::make_shared<quillmark::QKDrawingViewController>();
  editor->setDelegate(opener);
  backend.setRootViewController(editor);
  backend.advance(3);  // every delayed step of the load has run

  // Added back to front, so the list ends up blue, green, red, yellow.
  struct Solid {
    const char* name;
    kit::Color color;
    kit::Rect frame;
  };
  const Solid solids[] = {{"yellow", kit::Color(1, 1, 0, 1), kit::Rect(600, 1300, 360, 360)},
                          {"red", kit::Color(1, 0, 0, 1), kit::Rect(120, 1300, 360, 360)},
                          {"green", kit::Color(0, 1, 0, 1), kit::Rect(600, 300, 360, 360)},
                          {"blue", kit::Color(0, 0, 1, 1), kit::Rect(120, 300, 360, 360)}};
  for (const Solid& s : solids) {
    auto ctx = kit::GraphicsContext::createImage(s.frame.size, false, 1);
    ctx->setFillColor(s.color);
    ctx->fillRect(kit::Rect({0, 0}, s.frame.size));
    editor->addNewLayer();
    auto layer = editor->layers().front();
    layer->setLayerName("Extra");
    layer->imageView()->setImage(ctx->makeImage());
    layer->imageView()->setFrame(s.frame);
  }
  editor->setDidUserMakeChanges(true);
  if (!editor->saveCurrentDrawing()) {
    std::fprintf(stderr, "layers_project: the save failed\n");
    return 1;
  }
  std::printf("project %s\n", editor->drawingID().c_str());
  const char* names[] = {"blue", "green", "red", "yellow"};
  size_t i = 0;
  for (const auto& layer : editor->layers()) {
    std::printf("layer %s %s %s\n", layer->layerID().c_str(), layer->layerName().c_str(), i < 4 ? names[i] : "none");
    ++i;
  }
  return 0;
}
