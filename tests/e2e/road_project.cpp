// road_project HOME [layers]: writes one small project into HOME/Documents/drawings with the
// editor's own save code, headless, and prints what the end-to-end script needs to find it
// again:
//   project <id>
//   layer <id> <name> <centre x> <centre y>      (front-most first)
// Two solid layers on the white canvas: red at the upper left, blue lower down. With "layers":
// four layers side by side, front to back blue, green, red, yellow, each line ending in its
// colour's name instead ("none" for the new project's empty layer). With "tint RRGGBB": the two
// squares over a layer of that colour covering the whole canvas. With "large N SIDE": N layers
// over the whole canvas, each picture then replaced by one of SIDE x SIDE pixels (far more than
// a layer's share of the picture budget, as a project copied in from elsewhere can hold).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "Quillmark/canvas/QKDrawingLayer.h"
#include "Quillmark/editor/QKDrawingViewController.h"
#include "Quillmark/editor/QKPosterOpener.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ImageView.h"

namespace {

using Opener = quillmark::QKPosterOpener;

void addLayer(quillmark::QKDrawingViewController& editor, const kit::Rect& frame, kit::Color color) {
  auto ctx = kit::GraphicsContext::createImage(frame.size, false, 1);
  ctx->setFillColor(color);
  ctx->fillRect(kit::Rect({0, 0}, frame.size));
  editor.addNewLayer();
  auto layer = editor.layers().front();
  layer->setLayerName("Extra");
  layer->imageView()->setImage(ctx->makeImage());
  layer->imageView()->setFrame(frame);
}

}  // namespace

int main(int argc, char** argv) {
  const bool four = argc == 3 && std::string(argv[2]) == "layers";
  const bool tint = argc == 4 && std::string(argv[2]) == "tint";
  const bool large = argc == 5 && std::string(argv[2]) == "large";
  if (argc != 2 && !four && !tint && !large) {
    std::fprintf(stderr, "usage: road_project HOME [layers | tint RRGGBB | large N SIDE]\n");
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

  const char* colours[] = {"blue", "green", "red", "yellow"};
  const int count = large ? std::atoi(argv[3]) : 0;
  const int side = large ? std::atoi(argv[4]) : 0;
  if (large) {
    for (int i = 0; i < count; ++i)
      addLayer(*editor, kit::Rect(0, 0, 1080, 1920), kit::Color(double(i % 7) / 7, 0.5, double(i % 3) / 3, 1));
  } else if (four) {
    // Added back to front.
    addLayer(*editor, kit::Rect(600, 1300, 360, 360), kit::Color(1, 1, 0, 1));
    addLayer(*editor, kit::Rect(120, 1300, 360, 360), kit::Color(1, 0, 0, 1));
    addLayer(*editor, kit::Rect(600, 300, 360, 360), kit::Color(0, 1, 0, 1));
    addLayer(*editor, kit::Rect(120, 300, 360, 360), kit::Color(0, 0, 1, 1));
  } else {
    if (tint) {
      const unsigned long rgb = std::strtoul(argv[3], nullptr, 16);
      addLayer(*editor, kit::Rect(0, 0, 1080, 1920),
               kit::Color(double((rgb >> 16) & 255) / 255, double((rgb >> 8) & 255) / 255, double(rgb & 255) / 255, 1));
    }
    addLayer(*editor, kit::Rect(120, 240, 360, 360), kit::Color(1, 0, 0, 1));
    addLayer(*editor, kit::Rect(480, 1080, 420, 420), kit::Color(0, 0, 1, 1));
  }
  editor->setDidUserMakeChanges(true);
  if (!editor->saveCurrentDrawing()) {
    std::fprintf(stderr, "road_project: the save failed\n");
    return 1;
  }
  if (large) {
    // Each layer's picture becomes a copy of one large opaque picture: a gradient, small on
    // disk, that still takes every pixel's work to decode.
    kit::PixelBuffer px(side, side);
    for (int y = 0; y < side; ++y) {
      uint32_t* row = px.row(y);
      for (int x = 0; x < side; ++x)
        row[x] = 0xFF000000u | uint32_t(x * 255 / side) << 16 | uint32_t(y * 255 / side) << 8 | 0x80u;
    }
    const std::string folder = std::string(argv[1]) + "/Documents/drawings/" + editor->drawingID();
    const std::string first = folder + "/large.png";
    if (!kit::Image::fromPixels(std::move(px))->writePNG(first, kit::PngLevel::Default)) {
      std::fprintf(stderr, "road_project: the large picture could not be written\n");
      return 1;
    }
    for (const auto& layer : editor->layers()) {
      const std::string picture = folder + "/" + layer->layerID() + ".png";
      if (std::filesystem::exists(picture))
        std::filesystem::copy_file(first, picture, std::filesystem::copy_options::overwrite_existing);
    }
    std::filesystem::remove(first);
  }
  std::printf("project %s\n", editor->drawingID().c_str());
  size_t i = 0;
  for (const auto& layer : editor->layers()) {
    const kit::Point c = layer->imageView()->center();
    if (four)
      std::printf("layer %s %s %s\n", layer->layerID().c_str(), layer->layerName().c_str(), i < 4 ? colours[i] : "none");
    else
      std::printf("layer %s %s %g %g\n", layer->layerID().c_str(), layer->layerName().c_str(), c.x, c.y);
    ++i;
  }
  return 0;
}
