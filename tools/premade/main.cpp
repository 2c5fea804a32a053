// premade: builds a premade project with the editor itself and writes it with the editor's own
// save, so the folder is always in the format the editor reads back.
//   premade --resources DIR [--name Template] [--out DIR] [--work DIR] [--stamp FILE]
//           [--seed N]
// The editor runs headless on the virtual clock over a home folder of its own, in which the
// project is built the way a user builds one (a wallpaper, a brand design, a text sticker) and
// saved; the saved folder then becomes DIR/"Logo Preview Projects"/<name>.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "Quillmark/canvas/QKDrawingLayer.h"
#include "Quillmark/canvas/UUIDString.h"
#include "Quillmark/canvas/VelaAttributedTextView.h"
#include "Quillmark/canvas/VelaStickerLabelView.h"
#include "Quillmark/editor/QKDrawingViewController.h"
#include "Quillmark/editor/QKPosterOpener.h"
#include "Quillmark/resources/FontMapData.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Device.h"
#include "kit/foundation/FileManager.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/ui/ImageView.h"

namespace fs = std::filesystem;
using quillmark::QKDrawingLayer;
using quillmark::QKDrawingViewController;
using quillmark::VelaStickerLabelView;

namespace {

constexpr const char* kPremadeFolder = "Logo Preview Projects";
// Fixed so that every build names the project and its layers alike.
constexpr uint64_t kDefaultSeed = 0x51A7E0F7E3B1A7E5ull;
// The device the editor is laid out for; the project itself does not depend on it, but a fixed
// one keeps the run the same on every machine.
constexpr const char* kDevice = "iPhone6Plus";

// What the poster is made of.
constexpr const char* kWallpaper = "wp_1";
constexpr const char* kBrandDesign = "brandDesign44";
constexpr const char* kText = "YOUR LOGO";
constexpr const char* kFontName = "AcariSans-Bold";
constexpr double kTextScale = 1.7;

struct Options {
  std::string resources, name = "Template", out, work, stamp;
  uint64_t seed = kDefaultSeed;
};

bool parseArgs(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--resources") o.resources = value();
    else if (a == "--name") o.name = value();
    else if (a == "--out") o.out = value();
    else if (a == "--work") o.work = value();
    else if (a == "--stamp") o.stamp = value();
    else if (a == "--seed") o.seed = std::strtoull(value().c_str(), nullptr, 0);
    else {
      std::fprintf(stderr, "premade: unknown argument %s\n", a.c_str());
      return false;
    }
  }
  if (o.out.empty() && !o.resources.empty()) o.out = (fs::path(o.resources) / kPremadeFolder / o.name).string();
  return !o.resources.empty() && !o.name.empty() && o.name.find('/') == std::string::npos;
}

using Opener = quillmark::QKPosterOpener;

kit::Rect scaledSize(const kit::Rect& r, double f) { return kit::Rect(r.x(), r.y(), r.width() * f, r.height() * f); }

// A design chosen in the design picker ("Wallpaper" or "Brand" tab) becomes the picture of the
// front layer, sized and centred as the editor's design hand-off does it.
bool placeDesign(QKDrawingViewController& e, kit::HeadlessBackend& backend, const std::string& tab,
                 const std::string& resource) {
  e.setActiveTabName(tab);
  if (e.currentlyEditingLabel()) e.nilTextEditingLabel();
  if (e.layers().empty()) e.addNewLayer();
  auto active = e.activeLayer();
  if (!active || active->layerName() == "Text" || (active->imageView() && active->imageView()->image())) {
    e.addNewLayer();
  } else {
    active->setLayerName(tab == "Wallpaper" ? "Wallpaper" : tab == "Brand" ? "Brand" : "Extra");
    e.setUpResizingStrokeBorder();
  }
  e.setActiveLayerIndex(0);
  auto layer = e.layers().front();
  auto iv = layer->imageView();
  auto picture = kit::imageNamed(resource, tab == "Wallpaper" ? "jpg" : "png");
  if (!iv || !picture) {
    std::fprintf(stderr, "premade: the design \"%s\" is missing\n", resource.c_str());
    return false;
  }
  const kit::Rect canvas = e.layerContainerView()->bounds();
  const double W = canvas.width(), H = canvas.height(), S = std::min(W, H);
  iv->setFrame(kit::Rect(0, 0, S, S));
  const kit::Rect R = QKDrawingViewController::cropRectForImage(picture);
  const double a = R.width() / R.height();
  kit::Rect f(0, 0, a * S, S);
  if (tab == "Brand") {
    f = scaledSize(f, (W / 1.35) / f.width());
  } else {
    if (f.width() < W && f.height() == H) {
      f = scaledSize(f, W / f.width());
    } else if (f.height() < H) {
      f = scaledSize(f, H / f.height());
      if (f.width() < W && f.height() == H) f = scaledSize(f, W / f.width());
    }
  }
  iv->setFrame(f);
  iv->setImage(QKDrawingViewController::cropImageRect(picture, R));
  iv->setCenter(e.viewCenterPoint());
  e.updateStrokeBorder();
  e.setDidUserMakeChanges(true);
  // The next turn: the undo step that parks the picture again.
  const kit::Point home = iv->center();
  e.setTranslateOfViewUndoTranslate(home, iv, {QKDrawingViewController::kParkedCoordinate,
                                               QKDrawingViewController::kParkedCoordinate});
  e.setDeletedUndoLayerCenterPoint({QKDrawingViewController::kParkedCoordinate,
                                    QKDrawingViewController::kParkedCoordinate});
  iv->setCenter(home);
  e.setActiveTabName("");
  backend.advance(0.5);
  e.updateLayerTapGestures();
  return true;
}

// Keeps a text layer's image view exactly over its sticker, as the text tool does after every
// change of the text or its style.
void fitTextLayer(const kit::Ref<QKDrawingLayer>& layer, const kit::Ref<VelaStickerLabelView>& sticker) {
  auto iv = layer->imageView();
  auto tv = sticker->labelTextView();
  iv->setTransform(kit::AffineTransform::identity());
  iv->setFrame(tv->frame());
  iv->setTransform(sticker->transform());
  iv->setCenter(sticker->center());
}

// The text tool's "add" button followed by typing, a font from the font strip and a colour,
// outline and shadow from the colour strip in the three modes of the text panel.
kit::Ref<QKDrawingLayer> addTextSticker(QKDrawingViewController& e, kit::HeadlessBackend& backend,
                                        const std::string& text) {
  if (e.currentlyEditingLabel()) e.nilTextEditingLabel();
  e.setActiveTabName("Text");  // the text panel is open
  e.setDidUserMakeChanges(true);
  e.hideResizeBorder();
  auto container = e.layerContainerView();
  const kit::Rect cb = container->bounds();
  auto sticker = VelaStickerLabelView::initWithFrame(kit::Rect(0, 0, 1.5 * cb.width(), 1.5 * cb.height()));
  const double side = cb.height() >= cb.width() ? sticker->bounds().width() : sticker->bounds().height();
  const double s = std::min(cb.width(), cb.height()) / 2.3 / side;
  sticker->setTransform(sticker->transform().scaled(s, s));
  const kit::Point place(container->center().x, container->center().y / 2);
  sticker->setCenter(place);
  auto tv = sticker->labelTextView();
  tv->setFontName("Helvetica");
  tv->setForegroundColor(kit::Color::black());
  e.labels().insert(e.labels().begin(), sticker);
  sticker->setShowsContentShadow(true);
  container->addSubview(sticker);
  e.setCurrentlyEditingLabel(sticker);
  e.addNewLayerVector();
  auto layer = e.layers().front();
  layer->setLayerName("Text");
  layer->setTextSticker(sticker);
  e.updateLayerTapGestures();
  tv->setUnderline(0);
  sticker->layer().setShadowOpacity(1);
  // The next turn: the undo step that parks the sticker.
  e.setTranslateOfViewUndoTranslate(place, sticker, {QKDrawingViewController::kParkedCoordinate,
                                                     QKDrawingViewController::kParkedCoordinate});
  sticker->setCenter(place);
  // 0.05 s later: the remembered outline and shadow, the alignment, the fit.
  tv->setStrokeColor(kit::Color::whiteColor());
  sticker->layer().setShadowColor(kit::Color::clear());
  tv->setStrokeWidth(0);
  tv->setAlignment(kit::TextAlignment(e.currentTextAligment()));
  sticker->setHidden(false);
  sticker->updateFont();
  fitTextLayer(layer, sticker);

  // Typing, then the style.
  tv->setText(text);
  tv->setFontName(kFontName);
  tv->setForegroundColor(kit::Color::whiteColor());
  tv->setStrokeColor(kit::Color::rgba(0x1C / 255.0, 0x1C / 255.0, 0x3A / 255.0));
  tv->setStrokeWidth(-10 * 0.3);
  sticker->layer().setShadowColor(kit::Color::black());
  sticker->layer().setShadowOpacity(0.45);
  sticker->layer().setShadowRadius(10 * 0.6);
  sticker->layer().setShadowOffset({0, 4});
  tv->setAlignment(tv->alignment());
  sticker->updateFont();
  fitTextLayer(layer, sticker);
  // A pinch makes it the poster's headline; the text layer follows its sticker.
  const kit::AffineTransform before = sticker->transform();
  e.setTransformOfViewUndoTransform(before.scaled(kTextScale, kTextScale), sticker, before);
  fitTextLayer(layer, sticker);

  // Done on the keyboard: the panel closes and the sticker is no longer being edited.
  backend.advance(0.5);
  e.setActiveTabName("");
  e.nilTextEditingLabel();
  return layer;
}

// Moves a folder into place, replacing what was there; a copy when the two are on different
// file systems.
bool moveFolder(const fs::path& from, const fs::path& to, std::string& error) {
  std::error_code ec;
  fs::create_directories(to.parent_path(), ec);
  const fs::path staging = to.parent_path() / ("." + to.filename().string() + ".new");
  fs::remove_all(staging, ec);
  fs::rename(from, staging, ec);
  if (ec) {
    ec.clear();
    fs::copy(from, staging, fs::copy_options::recursive, ec);
    if (ec) {
      error = "cannot copy " + from.string() + " to " + staging.string() + ": " + ec.message();
      fs::remove_all(staging, ec);
      return false;
    }
  }
  fs::remove_all(to, ec);
  fs::rename(staging, to, ec);
  if (ec) {
    error = "cannot move " + staging.string() + " to " + to.string() + ": " + ec.message();
    return false;
  }
  return true;
}

// The saved folder reads back as a complete project: an archive of layers, each with its
// state file and (when it shows a picture) its PNG, and the flattened image.
bool checkProject(const fs::path& folder, std::string& error) {
  auto layers = QKDrawingLayer::layersFromFile((folder / "layers.txt").string());
  if (layers.size() < 3) {
    error = "the saved layer archive holds " + std::to_string(layers.size()) + " layers";
    return false;
  }
  for (const auto& l : layers) {
    if (!fs::is_regular_file(folder / l->layerID())) {
      error = "no state file for layer " + l->layerID();
      return false;
    }
    if (l->layerName() != "Text" && !fs::is_regular_file(folder / (l->layerID() + ".png"))) {
      error = "no picture for layer " + l->layerID();
      return false;
    }
    if (l->layerName() == "Text" && !fs::is_regular_file(folder / (l->layerID() + "Label.txt"))) {
      error = "no text state for layer " + l->layerID();
      return false;
    }
  }
  auto flat = kit::Image::contentsOfFile((folder / "flat.png").string());
  if (!flat || (*flat)->pixelWidth() != 1080 || (*flat)->pixelHeight() != 1920) {
    error = "the flattened image is missing or not 1080x1920";
    return false;
  }
  return true;
}

int run(const Options& opt) {
  std::vector<std::string> console;
  auto previousSink = kit::setLogSink([&console](const std::string& line) { console.push_back(line); });
  auto fail = [&](const std::string& why) {
    for (const auto& l : console) std::fprintf(stderr, "premade: editor: %s\n", l.c_str());
    std::fprintf(stderr, "premade: %s\n", why.c_str());
    kit::setLogSink(previousSink);
    return 1;
  };

  kit::Bundle::main().setSearchPaths({opt.resources});
  if (kit::Bundle::main().searchPaths().empty()) return fail("no resource folder at " + opt.resources);

  // A home of our own: the editor saves into its Documents.
  std::error_code ec;
  const fs::path workRoot = opt.work.empty() ? fs::temp_directory_path() : fs::path(opt.work);
  fs::create_directories(workRoot, ec);
  std::string tmpl = (workRoot / "premade-home-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) return fail("cannot make a work folder in " + workRoot.string());
  const fs::path home = tmpl;
  struct RemoveHome {
    fs::path path;
    ~RemoveHome() {
      std::error_code e;
      fs::remove_all(path, e);
    }
  } removeHome{home};
  kit::Paths::setHome(home.string());
  kit::UserDefaults::resetStandard();
  quillmark::registerApplicationFonts();
  quillmark::setUUIDStringSource(quillmark::seededUUIDStringSource(opt.seed));

  std::string folderID;
  {
    kit::HeadlessBackend::Options options;
    if (auto p = kit::Device::profileNamed(kDevice)) options.device = *p;
    options.renderOnStep = false;
    kit::HeadlessBackend backend(options);
    auto opener = std::make_shared<Opener>();
    auto editor = std::make_shared<QKDrawingViewController>();
    editor->setDelegate(opener);
    backend.setRootViewController(editor);
    backend.advance(3);  // every delayed step of the load has run
    if (!editor->isNewDrawing()) return fail("the editor did not open a new project");

    if (!placeDesign(*editor, backend, "Wallpaper", kWallpaper)) return fail("no wallpaper");
    if (!placeDesign(*editor, backend, "Brand", kBrandDesign)) return fail("no brand design");
    addTextSticker(*editor, backend, kText);
    backend.advance(3);

    editor->setDidUserMakeChanges(true);
    if (!editor->saveCurrentDrawing()) return fail("the editor's save failed");
    folderID = editor->drawingID();
  }
  quillmark::setUUIDStringSource(nullptr);

  const fs::path saved = fs::path(kit::Paths::documents()) / "drawings" / folderID;
  std::string error;
  if (!checkProject(saved, error)) return fail(error);
  if (!moveFolder(saved, opt.out, error)) return fail(error);
  if (!opt.stamp.empty()) {
    if (!kit::FileManager::defaultManager().writeAtomically(opt.stamp, std::string("ok\n")).ok())
      return fail("cannot write " + opt.stamp);
  }
  kit::setLogSink(previousSink);
  std::printf("premade: wrote \"%s\"\n", opt.out.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  if (!parseArgs(argc, argv, opt)) {
    std::fprintf(stderr,
                 "usage: premade --resources DIR [--name NAME] [--out DIR] [--work DIR] [--stamp FILE] "
                 "[--seed N]\n");
    return 2;
  }
  return run(opt);
}
