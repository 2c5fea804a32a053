#include "RealisticScene.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "Quillmark/canvas/OrvelDrawingView.h"
#include "Quillmark/canvas/QKDrawingLayer.h"
#include "Quillmark/canvas/VelaAttributedTextView.h"
#include "Quillmark/canvas/VelaStickerLabelView.h"
#include "Quillmark/editor/QKDrawingViewController.h"
#include "Quillmark/editor/QKPosterOpener.h"
#include "Quillmark/resources/FontMapData.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/Device.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/UndoManager.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ImageView.h"

namespace realistic {

namespace {

using quillmark::QKDrawingViewController;

// Pictures the scene uses, made once per process (they are deterministic).
const kit::Ref<kit::Image>& photo(size_t n) {
  static std::vector<kit::Ref<kit::Image>> made;
  while (made.size() <= n) made.push_back(photoLikePicture({1080, 1920}, uint32_t(made.size() * 7 + 3)));
  return made[n];
}

void settle(HeadlessEditor& e, double seconds = 0.6) { e.backend->advance(seconds); }

// Nothing selected, no panel open: the canvas takes strokes again.
void deselect(HeadlessEditor& e) {
  auto& ed = *e.editor;
  if (ed.currentlyEditingLabel())
    if (auto tv = ed.currentlyEditingLabel()->labelTextView()) tv->resignFirstResponder();
  ed.resizeOKButtonPressed();
  settle(e, 0.3);
  ed.closeAllViews();
  settle(e, 0.6);
}

// A picture the user picked, fitted into the canvas as the gallery's picked pictures are.
void addPicture(HeadlessEditor& e, const kit::Ref<kit::Image>& picture) {
  auto& ed = *e.editor;
  ed.setStartingPictures({picture});
  ed.addStartingPictures();
  settle(e, 0.1);
}

// A cut-out: the photo in a soft-edged oval or rounded shape somewhere on a transparent canvas.
const kit::Ref<kit::Image>& cutOut(size_t n) {
  static std::vector<kit::Ref<kit::Image>> made;
  while (made.size() <= n) {
    const size_t k = made.size();
    auto ctx = kit::GraphicsContext::createImage({1080, 1920}, false, 1);
    const double w = 520 + double(k * 97 % 380), h = 600 + double(k * 151 % 700);
    const kit::Rect shape(double(k * 173 % (1080 - int(w))), double(k * 389 % (1920 - int(h))), w, h);
    kit::Path path;
    if (k % 2) path.addEllipseInRect(shape);
    else path.addRoundedRect(shape, 60);
    ctx->clipToPath(path);
    ctx->drawImage(*photo(k + 100), kit::Rect(0, 0, 1080, 1920));
    made.push_back(ctx->makeImage());
  }
  return made[n];
}

// A design from the picker's tab, as a pick in it adds it.
void addDesign(HeadlessEditor& e, const std::string& tab, const std::string& name, double grow) {
  auto& ed = *e.editor;
  ed.setActiveTabName(tab);
  ed.addDesignPicture(ed.designPictureNamed(name));
  settle(e);
  ed.setActiveTabName("");
  auto iv = ed.layers().front()->imageView();
  if (!iv) return;
  // The user's pinch.
  if (grow != 1) iv->setTransform(iv->transform().scaled(grow, grow));
  deselect(e);
}

void addText(HeadlessEditor& e, size_t n) {
  static const char* kTexts[] = {"Grand\nopening\ntonight", "Summer\nSALE", "Live music\nevery Friday",
                                 "Fresh\nbakery", "Open house\n10 am"};
  auto& ed = *e.editor;
  ed.showEmojiTextTool(nullptr);
  settle(e, 0.5);
  ed.textButtonAddAction();
  settle(e, 0.1);
  auto sticker = ed.currentlyEditingLabel();
  if (!sticker) return;
  std::string text = kTexts[n % 5];
  for (size_t start = 0; start <= text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    e.backend->typeText(text.substr(start, end - start));
    if (end < text.size()) e.backend->pressKey(kit::KeyCode::Return);
    start = end + 1;
  }
  auto tv = sticker->labelTextView();
  tv->setForegroundColor(kit::Color::hsb(double(n % 7) / 7, 0.6, 1));
  tv->setStrokeColor(kit::Color::black());
  tv->setStrokeWidth(-3);
  sticker->layer().setShadowColor(kit::Color(0.1, 0.1, 0.1, 1));
  sticker->layer().setShadowOffset({12, 12});
  sticker->layer().setShadowRadius(8);
  sticker->layer().setShadowOpacity(1);
  settle(e, 0.1);
  sticker->doneBtnFromKeyboardClicked();
  settle(e, 0.5);
  // Dragged into its place, as the pan moves a sticker with its layer.
  const kit::Point at{300.0 + double(n * 170 % 500), 380.0 + double(n * 530 % 1200)};
  sticker->setCenter(at);
  if (auto layer = ed.layerOfSticker(sticker.get()))
    if (auto iv = layer->imageView()) iv->setCenter(at);
  deselect(e);
  ed.showEmojiTextTool(nullptr);  // closes the text panel
  settle(e);
}

// A finger along `points` (canvas coordinates) at 60 samples a second.
void drawAlong(HeadlessEditor& e, const std::vector<kit::Point>& points) {
  e.backend->touchDown(1, e.onScreen(points.front()));
  for (size_t i = 1; i < points.size(); ++i) {
    e.backend->advance(1.0 / 60);
    e.backend->touchMove(1, e.onScreen(points[i]));
  }
  e.backend->touchUp(1, e.onScreen(points.back()));
  settle(e, 0.3);
}

// A pen stroke across most of the canvas.
void addStroke(HeadlessEditor& e, size_t n) {
  auto& ed = *e.editor;
  // The pen: the shape menu's line entry is the last drawing tool; the pen is the drawing view's
  // own default, chosen back by its code.
  if (auto dv = ed.drawingView()) {
    dv->setDrawTool(0);
    dv->setLineColor(kit::Color::hsb(double(n % 5) / 5, 0.9, 0.9));
    dv->setLineWidth(18 + double(n % 3) * 10);
  }
  std::vector<kit::Point> points;
  for (int i = 0; i < 60; ++i) {
    const double t = i / 59.0;
    points.push_back({80 + 920 * t, 200 + 1500 * t + 160 * std::sin(t * 9 + double(n))});
  }
  drawAlong(e, points);
  deselect(e);
}

// A shape from the shape menu, dragged out over a large part of the canvas.
void addShape(HeadlessEditor& e, size_t n) {
  auto& ed = *e.editor;
  const auto& entries = QKDrawingViewController::shapeMenuEntries();
  // Filled and outlined ellipses, rectangles, hexagons in turn.
  static const size_t kPick[] = {1, 2, 9, 0, 3, 8};
  ed.shapeMenuChose(int64_t(kPick[n % 6] % (entries.size() - 1)));
  if (auto dv = ed.drawingView()) {
    dv->setLineColor(kit::Color::hsb(double(n % 6) / 6 + 0.05, 0.7, 0.95));
    dv->setLineWidth(14);
  }
  const double x = 120 + double(n * 97 % 300), y = 300 + double(n * 331 % 900);
  std::vector<kit::Point> points;
  for (int i = 0; i <= 12; ++i) points.push_back({x + 55.0 * i, y + 60.0 * i});
  drawAlong(e, points);
  deselect(e);
}

}  // namespace

HeadlessEditor::HeadlessEditor(const std::string& homeDir, const std::string& drawingID) : home(homeDir) {
  previousLog = kit::setLogSink([](const std::string&) {});
  quillmark::registerApplicationFonts();
  std::filesystem::create_directories(home);
  kit::Paths::setHome(home);
  kit::UserDefaults::resetStandard();
  scale = kit::Device::current().scale;
  kit::HeadlessBackend::Options options;
  options.renderScale = scale;
  options.renderOnStep = false;
  backend = std::make_unique<kit::HeadlessBackend>(options);
  opener = std::make_shared<quillmark::QKPosterOpener>();
  editor = std::make_shared<QKDrawingViewController>();
  editor->setDrawingID(drawingID);
  editor->setDelegate(opener);
  backend->setRootViewController(editor);
  backend->advance(3);  // every delayed step of the load has run
}

HeadlessEditor::~HeadlessEditor() {
  editor.reset();
  backend.reset();
  kit::setLogSink(previousLog);
}

kit::Point HeadlessEditor::onScreen(kit::Point canvas) const {
  return editor->layerContainerView()->convertPointToView(canvas, nullptr);
}

void makeRealisticScene(HeadlessEditor& e, size_t layerCount, SceneKind kind) {
  auto& ed = *e.editor;
  size_t photos = 0, cutOuts = 0, wallpapers = 0, designs = 0, texts = 0, strokes = 0, shapes = 0;
  auto count = [&] {
    size_t n = 0;
    for (const auto& l : ed.layers())
      if (auto iv = l->imageView(); iv && (iv->image() || l->layerName() == "Text")) ++n;
    return n;
  };
  // A wallpaper at the back; over it, the back two thirds are pictures over the whole canvas
  // (cut-out photos, brand designs grown to the canvas's width, a photo); stickers, strokes,
  // shapes and designs lie in front.
  const size_t back = layerCount - layerCount / 3;
  for (size_t guard = 0; count() < layerCount && guard < 3 * layerCount + 4; ++guard) {
    const size_t i = count();
    if (kind == SceneKind::Photos) {
      addPicture(e, photo(photos++));
    } else if (i == 0) {
      addDesign(e, "Wallpaper", "wp_" + std::to_string(1 + wallpapers++ * 5 % 40), 1);
    } else if (i < back) {
      switch ((i - 1) % 3) {
        case 0:
          addPicture(e, cutOut(cutOuts++));
          break;
        case 1:
          addDesign(e, "Brand", "brandDesign" + std::to_string(1 + designs++ * 7 % 54), 1.35);
          break;
        default:
          addPicture(e, cutOut(cutOuts++));
          break;
      }
    } else {
      switch ((i - back) % 4) {
        case 0:
          addText(e, texts++);
          break;
        case 1:
          addStroke(e, strokes++);
          break;
        case 2:
          addShape(e, shapes++);
          break;
        default:
          addDesign(e, "Brand", "brandDesign" + std::to_string(2 + designs++ * 7 % 54), 1);
          break;
      }
    }
  }
  deselect(e);
  if (auto undo = ed.undoManager()) undo->removeAllActions();
  ed.setActiveLayerIndex(0);
}

std::string writeRealisticProject(const std::string& home, size_t layerCount, SceneKind kind) {
  HeadlessEditor e(home);
  makeRealisticScene(e, layerCount, kind);
  e.editor->setDidUserMakeChanges(true);
  if (!e.editor->saveCurrentDrawing()) return "";
  return e.editor->drawingID();
}

}  // namespace realistic
