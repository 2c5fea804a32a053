// Layers the editor cannot take in (a picture it cannot read, an identifier that cannot name its
// files) are not shown, the user is told once, and every save keeps their records in place and
// their files byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "HostileFiles.h"
#include "PermissionsApply.h"
#include "support/PngFileCheck.h"
#include "Quillmark/canvas/QKDrawingLayer.h"
#include "Quillmark/editor/QKDrawingViewController.h"
#include "Quillmark/editor/QKProjectStore.h"
#include "editor/SetupTestFixture.h"
#include "kit/components/AlertDialog.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ImageView.h"

using quillmark::QKDrawingLayer;
namespace fs = std::filesystem;

namespace {

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> listedIDs(const std::string& folder) {
  std::vector<std::string> ids;
  for (const auto& l : QKDrawingLayer::layersFromFile(folder + "/layers.txt")) ids.push_back(l->layerID());
  return ids;
}

std::vector<std::string> shownIDs(quillmark::QKDrawingViewController& e) {
  std::vector<std::string> ids;
  for (const auto& l : e.layers()) ids.push_back(l->layerID());
  return ids;
}

std::vector<std::string> dialogTexts() {
  std::vector<std::string> texts;
  for (const auto& d : kit::AlertDialog::visibleDialogs()) texts.push_back(d->subtitle());
  return texts;
}

void closeDialogs() {
  for (const auto& d : kit::AlertDialog::visibleDialogs()) d->hide();
}

// A stroke drawn by a drag across the middle of the canvas.
void drawStroke(qmtest::EditorSession& s, quillmark::QKDrawingViewController& e) {
  auto canvas = e.layerContainerView();
  const kit::Rect r = canvas->convertRectToView(canvas->bounds(), nullptr);
  s.backend().drag({r.x() + r.width() * 0.3, r.center().y}, {r.x() + r.width() * 0.7, r.center().y + 20});
  s.backend().advance(0.5);
}

struct Case {
  const char* what;
  std::string id;       // the layer that cannot be taken in
  kit::Bytes picture;   // its picture file
  bool unreadable = false;
};

// A project of three layers, the middle one not taken in. It is opened, one stroke is drawn, it
// is saved twice and opened again: the middle layer's record stays between the other two, its
// files are the same files, and the message says so at each opening.
void keepsTheMiddleLayerThroughEverySave(const Case& c) {
  SCOPED_TRACE(c.what);
  qmtest::EditorSession s;
  const std::string id = "0BAD0000-0000-4000-8000-00000000CA5E";
  const std::string folder = s.projectFolder(id);
  hostile::writeFile(folder + "/layers.txt", hostile::layerList({"Front", c.id, "Back"}));
  const kit::Size canvas{1080, 1920};
  for (const std::string& layer : {std::string("Front"), c.id, std::string("Back")}) {
    hostile::writeFile(folder + "/" + layer, hostile::layerState(canvas));
  }
  hostile::writeFile(folder + "/Front.png", hostile::solidPng(40, 40, 0xE02020));
  hostile::writeFile(folder + "/Back.png", hostile::solidPng(40, 40, 0x2040E0));
  hostile::writeFile(folder + "/" + c.id + ".png", c.picture);
  hostile::writeFile(folder + "/" + c.id + "Label.txt", hostile::layerState(canvas));
  const std::vector<std::string> kept = {c.id, c.id + ".png", c.id + "Label.txt"};
  std::map<std::string, std::string> before;
  for (const auto& name : kept) before[name] = fileBytes(folder + "/" + name);

  std::optional<qmtest::PermissionsApply> permissions;
  if (c.unreadable) {
    ::chmod((folder + "/" + c.id + ".png").c_str(), 0);
    permissions.emplace();
    std::ifstream probe(folder + "/" + c.id + ".png");
    if (probe.good() || !permissions->active()) {
      ::chmod((folder + "/" + c.id + ".png").c_str(), 0644);
      GTEST_SKIP() << "permissions cannot be made to apply";
    }
  }

  auto e = s.open(id);
  s.backend().advance(1);
  EXPECT_EQ(shownIDs(*e), (std::vector<std::string>{"Front", "Back"}));
  EXPECT_EQ(e->keptLayerCount(), 1u);
  EXPECT_EQ(dialogTexts(), std::vector<std::string>{"1 layer could not be shown and is kept as it is."});
  closeDialogs();

  drawStroke(s, *e);
  ASSERT_FALSE(e->layers().empty());
  const std::string stroke = e->layers()[0]->layerID();
  EXPECT_EQ(shownIDs(*e), (std::vector<std::string>{stroke, "Front", "Back"})) << "the stroke is a layer of its own";
  ASSERT_TRUE(e->saveCurrentDrawing());
  e->setDidUserMakeChanges(true);
  ASSERT_TRUE(e->saveCurrentDrawing()) << "and again";

  EXPECT_EQ(listedIDs(folder), (std::vector<std::string>{stroke, "Front", c.id, "Back"}));
  for (const auto& name : kept) {
    EXPECT_TRUE(fs::exists(folder + "/" + name)) << name;
    if (!c.unreadable || name != c.id + ".png") {
      EXPECT_EQ(fileBytes(folder + "/" + name), before[name]) << name;
    }
  }
  if (c.unreadable) {
    struct stat st {};
    EXPECT_EQ(::stat((folder + "/" + c.id + ".png").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0u) << "the same file, as it was";
    permissions.reset();
    EXPECT_EQ(fileBytes(folder + "/" + c.id + ".png"), before[c.id + ".png"]);
  }
  // The flattened image is the canvas, with what could be shown.
  auto flat = kit::Image::infoOfFile(folder + "/flat.png");
  EXPECT_TRUE(flat);
  EXPECT_EQ(flat ? flat->width : 0, 1080);
  EXPECT_EQ(flat ? flat->height : 0, 1920);

  if (c.unreadable) permissions.emplace();
  auto again = s.open(id);
  s.backend().advance(1);
  EXPECT_EQ(shownIDs(*again), (std::vector<std::string>{stroke, "Front", "Back"}));
  EXPECT_EQ(again->keptLayerCount(), 1u);
  EXPECT_EQ(dialogTexts(), std::vector<std::string>{"1 layer could not be shown and is kept as it is."});
  closeDialogs();
  ASSERT_TRUE(again->layers()[1]->imageView()->image());
  EXPECT_EQ(again->layers()[1]->imageView()->image()->colorAt(20, 20), (kit::RGBA8{0xE0, 0x20, 0x20, 255}));
  permissions.reset();
}

}  // namespace

TEST(KeptLayers, ALayerThatCannotBeShownKeepsItsRecordAndFilesThroughEverySave) {
  const kit::Bytes png = hostile::solidPng(40, 40, 0x30C050);
  const Case cases[] = {
      {"a truncated picture", "Cut", kit::Bytes(png.begin(), png.begin() + long(png.size() / 2))},
      {"a GIF", "Gif", kit::Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'}},
      {"a picture whose zlib check value is wrong", "Damaged", pngcheck::withWrongCheckValueAfterTheRows(png)},
      {"a picture too large to open", "Wide", hostile::solidPng(65535, 1, 0x30C050)},
      {"an identifier of 201 bytes", std::string(201, 'L'), png},
      {"an identifier holding a backslash", "back\\slash", png},
  };
  for (const auto& c : cases) keepsTheMiddleLayerThroughEverySave(c);
}

// A test of its own: where file permissions cannot be made to apply, only this case is skipped.
TEST(KeptLayers, AnUnreadablePictureKeepsItsRecordAndFileThroughEverySave) {
  keepsTheMiddleLayerThroughEverySave({"an unreadable picture", "Locked", hostile::solidPng(40, 40, 0x30C050), true});
}

// A text layer whose text state cannot be read is kept too (its sticker cannot be rebuilt, and a
// save would drop the state). Kept records stay in front of the layer that was behind them when
// the shown layers are reordered, and one at the back stays at the back.
TEST(KeptLayers, KeptRecordsStayInFrontOfTheLayerThatWasBehindThem) {
  qmtest::EditorSession s;
  const std::string id = "0BAD0000-0000-4000-8000-00000000CA5F";
  const std::string folder = s.projectFolder(id);
  hostile::writeFile(folder + "/layers.txt", hostile::layerList({"A", "T", "B", "C", "G"}));
  for (const char* layer : {"A", "T", "B", "C", "G"}) {
    hostile::writeFile(folder + "/" + layer, hostile::layerState({1080, 1920}));
    hostile::writeFile(folder + "/" + layer + ".png", hostile::solidPng(20, 20, 0x808080));
  }
  hostile::writeFile(folder + "/TLabel.txt", kit::Bytes{'b', 'p', 'l', 'i', 's', 't', '0', '0', 1, 2, 3});
  hostile::writeFile(folder + "/G.png", kit::Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'});
  const std::string label = fileBytes(folder + "/TLabel.txt");

  auto e = s.open(id);
  s.backend().advance(1);
  EXPECT_EQ(shownIDs(*e), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(dialogTexts(), std::vector<std::string>{"2 layers could not be shown and are kept as they are."});
  closeDialogs();
  e->reorderLayersFromTo(2, 0);
  ASSERT_EQ(shownIDs(*e), (std::vector<std::string>{"C", "A", "B"}));
  e->setDidUserMakeChanges(true);
  ASSERT_TRUE(e->saveCurrentDrawing());
  EXPECT_EQ(listedIDs(folder), (std::vector<std::string>{"C", "A", "T", "B", "G"}));
  EXPECT_EQ(fileBytes(folder + "/TLabel.txt"), label);
  EXPECT_TRUE(fs::exists(folder + "/G.png"));
}
