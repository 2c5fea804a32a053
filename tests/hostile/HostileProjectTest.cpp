// Projects and preferences made of the files that once aborted, hung or exhausted the
// application: it starts, lists and opens them within a bounded amount of memory, skips what
// cannot be used and keeps the rest through a save.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>

#include "AllocationPeak.h"
#include "HostileFiles.h"
#include "Quillmark/app/QKAppDelegate.h"
#include "Quillmark/app/QKDrawingsViewController.h"
#include "Quillmark/canvas/QKDrawingLayer.h"
#include "Quillmark/canvas/VelaAttributedTextView.h"
#include "Quillmark/canvas/VelaStickerLabelView.h"
#include "Quillmark/editor/QKProjectStore.h"
#include "Quillmark/resources/Storyboards.h"
#include "editor/SetupTestFixture.h"
#include "kit/foundation/FileManager.h"
#include "kit/foundation/KeyedArchiver.h"
#include "kit/components/AlertDialog.h"
#include "kit/services/ActivityViewController.h"
#include "kit/services/ReviewPrompt.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Renderer.h"
#include "kit/ui/Storyboard.h"
#include "kit/ui/Window.h"

using quillmark::QKDrawingLayer;
namespace fs = std::filesystem;

namespace {

constexpr int64_t kMB = 1 << 20;

std::vector<std::string> layerIDs(const quillmark::QKDrawingViewController& e) {
  std::vector<std::string> ids;
  for (const auto& l : const_cast<quillmark::QKDrawingViewController&>(e).layers()) ids.push_back(l->layerID());
  return ids;
}

kit::RGBA8 centreColour(const kit::Ref<QKDrawingLayer>& l) {
  auto iv = l->imageView();
  auto img = iv ? iv->image() : nullptr;
  return img ? img->colorAt(img->pixelWidth() / 2, img->pixelHeight() / 2) : kit::RGBA8{};
}

kit::Bytes bytesOfFile(const std::string& path) {
  auto bytes = kit::FileManager::defaultManager().contentsAtPath(path);
  return bytes ? *bytes : kit::Bytes();
}

size_t linesStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
  size_t n = 0;
  for (const auto& l : lines) n += l.rfind(prefix, 0) == 0;
  return n;
}

}  // namespace

TEST(HostileProject, IdentifiersThatAreNotTextAreKeptRepeatsSkippedAndTheRestSurvivesASave) {
  qmtest::EditorSession s;
  const auto projects = hostile::writeHostileHome(s.home().string());
  const std::string id = projects[0].id;
  auto e = s.open(id);
  // "caf\xE9" is not UTF-8; "x\0y" and "x\0z" hold NUL (they were both read as "x" and shared
  // "x.png"): not shown, kept as they are. The second "Front" would share the first one's picture.
  EXPECT_EQ(layerIDs(*e), (std::vector<std::string>{"Front", "Back"}));
  EXPECT_EQ(linesStartingWith(s.logLines, "Layer skipped"), 1u);
  EXPECT_EQ(linesStartingWith(s.logLines, "Layer kept as it is"), 3u);
  EXPECT_EQ(e->keptLayerCount(), 3u);
  EXPECT_EQ(centreColour(e->layers()[0]), (kit::RGBA8{0xE0, 0x20, 0x20, 255}));
  EXPECT_EQ(centreColour(e->layers()[1]), (kit::RGBA8{0x20, 0x40, 0xE0, 255}));

  ASSERT_TRUE(e->saveCurrentDrawing());
  const std::string folder = s.projectFolder(id);
  std::vector<std::string> listed;
  for (const auto& l : QKDrawingLayer::layersFromFile(folder + "/layers.txt")) listed.push_back(l->layerID());
  // The list holds text: "caf\xE9" is saved as "caf" U+FFFD, and its picture follows it.
  const std::string cafe = "caf\xEF\xBF\xBD";
  EXPECT_EQ(listed, (std::vector<std::string>{"Front", cafe, std::string("x\0y", 3), std::string("x\0z", 3), "Back"}));
  EXPECT_EQ(bytesOfFile(folder + "/" + cafe + ".png"), hostile::solidPng(100, 100, 0x20E020));
  auto again = s.open(id);
  EXPECT_EQ(layerIDs(*again), (std::vector<std::string>{"Front", cafe, "Back"}));
  EXPECT_EQ(again->keptLayerCount(), 2u);
  EXPECT_EQ(centreColour(again->layers()[0]), (kit::RGBA8{0xE0, 0x20, 0x20, 255}));
  EXPECT_EQ(centreColour(again->layers()[1]), (kit::RGBA8{0x20, 0xE0, 0x20, 255}));
  EXPECT_EQ(centreColour(again->layers()[2]), (kit::RGBA8{0x20, 0x40, 0xE0, 255}));
}

TEST(HostileProject, TheLayerListIsDecodedOnceWhenAProjectOpens) {
  qmtest::EditorSession s;
  const std::string id = "0BAD0000-0000-4000-8000-0000000000AA";
  std::vector<std::string> ids = {"A", "B", "C", "D", "E"};
  hostile::writeFile(s.projectFolder(id) + "/layers.txt", hostile::layerList(ids));
  QKDrawingLayer::registerCodingClass();
  int made = 0;
  kit::KeyedUnarchiver::registerClass(QKDrawingLayer::kClassName, [&made](kit::KeyedUnarchiver& c) -> kit::Ref<kit::Coding> {
    ++made;
    return QKDrawingLayer::initWithCoder(c);
  });
  auto e = s.open(id);
  kit::KeyedUnarchiver::registerClass(QKDrawingLayer::kClassName, [](kit::KeyedUnarchiver& c) -> kit::Ref<kit::Coding> {
    return QKDrawingLayer::initWithCoder(c);
  });
  EXPECT_EQ(layerIDs(*e), ids);
  EXPECT_EQ(made, 5);
}

// Eight layers of a 700-byte JPEG that says 32768 x 2048 and "turn a quarter" took 5 s and
// 520 MB each (a second buffer for the turn), eight at a time.
TEST(HostileProject, HugeClaimedPicturesOpenReducedWithinMemory) {
  qmtest::EditorSession s;
  const auto projects = hostile::writeHostileHome(s.home().string());
  allocation::resetPeak();
  auto e = s.open(projects[3].id);
  const int64_t peak = allocation::peakSinceReset();
  ASSERT_EQ(e->layers().size(), 8u);
  for (const auto& l : e->layers()) {
    auto img = l->imageView()->image();
    ASSERT_TRUE(img) << l->layerID();
    // Turned: taller than wide; at most four 1080 x 1920 canvases of pixels.
    EXPECT_LT(img->pixelWidth(), img->pixelHeight());
    EXPECT_LE(int64_t(img->pixelWidth()) * img->pixelHeight(), 4 * 1080 * 1920);
    // The same picture in points, at fewer pixels.
    EXPECT_NEAR(img->size().width, 2048, 2);
  }
  EXPECT_LT(peak, 400 * kMB) << "peak " << peak / kMB << " MB";
}

// The whole home at once: preferences with a key holding U+0000 (libplist aborted at every
// launch), a flattened image of 8192 x 8192 in 260 KB (264 MB to show as a tile), layer lists of
// 40,000 references and of 10,000 records. The application launches, moves the preferences
// aside, starts with defaults and lists every project, within tens of megabytes.
TEST(HostileProject, TheApplicationStartsOnAHomeHoldingEveryHostileFile) {
  const fs::path home = fs::temp_directory_path() / ("qk-hostile-" + std::to_string(::getpid()));
  fs::remove_all(home);
  const auto projects = hostile::writeHostileHome(home.string());
  kit::Paths::setHome(home.string());
  kit::UserDefaults::resetStandard();
  std::vector<std::string> lines;
  auto previousSink = kit::setLogSink([&lines](const std::string& l) { lines.push_back(l); });
  {
    kit::HeadlessBackend::Options options;
    options.renderOnStep = false;
    kit::HeadlessBackend backend(options);
    kit::Storyboard::resetRegistry();
    quillmark::Storyboards::registerAll();
    auto previousPrompt = kit::ReviewPrompt::setShared(std::make_shared<kit::RecordingReviewPrompt>());
    auto delegate = std::make_shared<quillmark::QKAppDelegate>();
    allocation::resetPeak();
    ASSERT_TRUE(backend.launch(delegate, quillmark::Storyboards::kMain));
    backend.advance(1);
    // The carousel's pages laid out and their pictures read in the background.
    backend.step(0.05);
    kit::DispatchQueue::global().waitIdle();
    backend.step(0.05);
    const int64_t peak = allocation::peakSinceReset();
    auto nav = kit::cast<kit::NavigationController>(backend.window()->rootViewController());
    ASSERT_TRUE(nav);
    auto gallery = kit::cast<quillmark::QKDrawingsViewController>(nav->topViewController());
    ASSERT_TRUE(gallery);
    EXPECT_EQ(gallery->drawings().size(), projects.size());
    for (size_t page = 1; page <= projects.size(); ++page) {
      auto picture = gallery->pictureOfPage(int64_t(page));
      ASSERT_TRUE(picture) << "page " << page;
      auto img = picture->image();
      ASSERT_TRUE(img) << "page " << page;
      EXPECT_LE(img->pixelHeight(), 2000);
    }
    EXPECT_LT(peak, 64 * kMB) << "peak " << peak / kMB << " MB";
    // Defaults, and the unreadable file kept aside.
    EXPECT_TRUE(kit::UserDefaults::standard().boolForKey("HasLaunchedOnce"));
    EXPECT_TRUE(fs::exists(home / "Library/Preferences/quillmark.plist.unreadable"));
    EXPECT_EQ(linesStartingWith(lines, "Preferences could not be read"), 1u);
    kit::ReviewPrompt::setShared(previousPrompt);
  }
  kit::setLogSink(previousSink);
  kit::UserDefaults::resetStandard();
  fs::remove_all(home);
}

// The share and export buttons read the project's "flat.png" to hand it on: a 260 KB file that
// says 8192 x 8192 took 265 MB. It is read within the gallery's picture budget.
TEST(HostileProject, SharingAPictureThatClaimsToBeHugeStaysWithinMemory) {
  const fs::path home = fs::temp_directory_path() / ("qk-hostile-share-" + std::to_string(::getpid()));
  fs::remove_all(home);
  const auto projects = hostile::writeHostileHome(home.string());
  kit::Paths::setHome(home.string());
  kit::UserDefaults::resetStandard();
  {
    kit::HeadlessBackend::Options options;
    options.renderOnStep = false;
    kit::HeadlessBackend backend(options);
    kit::Storyboard::resetRegistry();
    quillmark::Storyboards::registerAll();
    auto previousPrompt = kit::ReviewPrompt::setShared(std::make_shared<kit::RecordingReviewPrompt>());
    auto delegate = std::make_shared<quillmark::QKAppDelegate>();
    ASSERT_TRUE(backend.launch(delegate, quillmark::Storyboards::kMain));
    backend.advance(1);
    kit::DispatchQueue::global().waitIdle();
    backend.step(0.05);
    auto nav = kit::cast<kit::NavigationController>(backend.window()->rootViewController());
    ASSERT_TRUE(nav);
    auto gallery = kit::cast<quillmark::QKDrawingsViewController>(nav->topViewController());
    ASSERT_TRUE(gallery);
    const auto& listed = gallery->drawings();
    const auto at = std::find_if(listed.begin(), listed.end(),
                                 [&](const std::string& d) { return fs::path(d).filename() == projects[4].id; });
    ASSERT_NE(at, listed.end());
    const int64_t budget = quillmark::QKDrawingsViewController::sharePixelBudget();
    EXPECT_LE(budget, 8 * 1024 * 1024) << "the budget itself is a few screens' worth";

    gallery->setCurrentIndexEmoji(at - listed.begin());
    allocation::resetPeak();
    gallery->shareTapped();
    const int64_t sharePeak = allocation::peakSinceReset();
    auto sheet = kit::cast<kit::ActivityViewController>(nav->presentedViewController());
    ASSERT_TRUE(sheet);
    auto shared = std::get<kit::Ref<kit::Image>>(sheet->activityItems().at(0));
    ASSERT_TRUE(shared);
    EXPECT_LE(int64_t(shared->pixelWidth()) * shared->pixelHeight(), budget);
    EXPECT_EQ(shared->pixelWidth(), shared->pixelHeight()) << "reduced, its shape kept";
    EXPECT_LT(sharePeak, 64 * kMB) << "peak " << sharePeak / kMB << " MB";
    sheet->cancel();
    backend.advance(0.5);

    allocation::resetPeak();
    gallery->showVideoExportMenu();
    const int64_t menuPeak = allocation::peakSinceReset();
    auto image = gallery->exportTempImage()->image();
    ASSERT_TRUE(image);
    EXPECT_LE(int64_t(image->pixelWidth()) * image->pixelHeight(), budget);
    EXPECT_LT(menuPeak, 64 * kMB) << "peak " << menuPeak / kMB << " MB";
    for (auto& d : kit::AlertDialog::visibleDialogs()) d->hide();
    kit::ReviewPrompt::setShared(previousPrompt);
  }
  kit::UserDefaults::resetStandard();
  fs::remove_all(home);
}

// A sticker's text from a text state may hold NUL: every character is still one caret step
// (the characters were counted up to the first NUL, and pango wrote past the array sized so).
TEST(HostileProject, StickerTextHoldingNulKeepsEveryCharacter) {
  qmtest::EditorSession s;
  auto sticker = quillmark::VelaStickerLabelView::initWithFrame({0, 0, 100, 60});
  auto tv = sticker->labelTextView();
  const std::string text("a\0b\0\xC3\xA9", 6);
  tv->setText(text);
  ASSERT_EQ(tv->text(), text);
  for (long i = 0; i <= 5; ++i) EXPECT_EQ(tv->positionFromPositionOffset(0, i), size_t(i)) << i;
}

namespace {

kit::Bytes textLayerList(const std::vector<std::string>& ids, int32_t transparency = 0) {
  std::vector<kit::Ref<QKDrawingLayer>> layers;
  for (const auto& id : ids) {
    auto l = hostile::layerRecord(id);
    l->setLayerName("Text");
    l->setTransparency(transparency);
    layers.push_back(l);
  }
  return QKDrawingLayer::archivedDataWithLayers(layers);
}

}  // namespace

// Every number of a text state and a layer record far beyond what the editor makes (a shadow
// blur of 1.5e9 crashed the drawing and the save): each is held to the editor's own range, the
// canvas draws and saves, and the project reopens the same.
TEST(HostileProject, NumbersBeyondTheEditorsRangesAreHeldToThem) {
  qmtest::EditorSession s;
  const std::string id = "0BAD0000-0000-4000-8000-0000000000C2";
  const std::string folder = s.projectFolder(id);
  const kit::Size canvas{1080, 1920};
  hostile::writeFile(folder + "/layers.txt", textLayerList({"T", "G"}, std::numeric_limits<int32_t>::max()));
  hostile::writeFile(folder + "/T", hostile::layerState(canvas));
  hostile::writeFile(folder + "/G", hostile::layerState(canvas));
  hostile::writeFile(folder + "/TLabel.txt", hostile::textStateOfHugeNumbers({540, 960}));
  hostile::writeFile(folder + "/GLabel.txt", hostile::textStateOfHugeNumbers({540, 960}, true));

  auto check = [](quillmark::QKDrawingViewController& e) {
    ASSERT_EQ(e.layers().size(), 2u);
    for (const auto& l : e.layers()) EXPECT_EQ(l->transparency(), 100);
    ASSERT_EQ(e.labels().size(), 2u);
    for (const auto& sticker : e.labels()) {
      auto tv = sticker->labelTextView();
      const kit::Layer& props = sticker->layer();
      EXPECT_EQ(props.shadowRadius(), 100);
      EXPECT_EQ(props.shadowOpacity(), 1);
      EXPECT_EQ(props.shadowOffset(), (kit::Size{100, -100}));
      EXPECT_EQ(tv->strokeWidth(), -100);
      EXPECT_EQ(tv->fontSize(), 200);
      EXPECT_EQ(tv->alpha(), 1);
      EXPECT_EQ(tv->underline(), 0);
      ASSERT_TRUE(tv->strokeColor());
      EXPECT_EQ(tv->strokeColor()->a, 0);
      ASSERT_TRUE(tv->shadow());
      EXPECT_EQ(tv->shadow()->shadowBlurRadius, 100);
      EXPECT_EQ(tv->shadow()->shadowOffset, (kit::Size{100, -100}));
      if (auto font = tv->font()) {
        EXPECT_LE(font->pointSize(), 200);
      }
      const kit::AffineTransform t = sticker->transform();
      for (double v : {t.a, t.b, t.c, t.d}) EXPECT_LE(std::abs(v), 1e3);
      for (double v : {t.tx, t.ty, sticker->center().x, sticker->center().y}) EXPECT_LE(std::abs(v), 1e6);
      for (double v : {sticker->bounds().width(), sticker->bounds().height(), tv->bounds().width()}) {
        EXPECT_LE(v, 1e6);
      }
    }
  };
  auto e = s.open(id);
  s.backend().advance(2.5);
  check(*e);
  // The canvas with its stickers draws, and saves.
  s.backend().step(0.05);
  auto drawn = kit::renderViewToImage(*e->layerContainerView(), 1.0, false);
  ASSERT_TRUE(drawn);
  ASSERT_TRUE(e->saveCurrentDrawing());
  auto again = s.open(id);
  s.backend().advance(2.5);
  check(*again);
}

// Layer identifiers that name the files of others ("A.png" is layer A's picture, "flat" the
// flattened image's, "layers.txt" the layer archive itself, "BLabel" B's text state, "a"
// beside "A"): one save overwrote pictures with state files, and "layers.txt" made every save
// fail. The first of each clash keeps its identifier, the others get new ones as the project
// opens, every picture stays with its layer through saves, and no file is written twice.
TEST(HostileProject, IdentifiersThatNameTheFilesOfOthersAreRenamedAndNoPictureIsLost) {
  qmtest::EditorSession s;
  const std::string id = "0BAD0000-0000-4000-8000-0000000000C1";
  std::map<std::string, uint32_t> colours;
  for (const auto& [name, bytes] : hostile::clashingProjectFiles(&colours)) {
    hostile::writeFile(s.projectFolder(id) + "/" + name, bytes);
  }
  const std::vector<std::string> original = {"A", "A.png", "flat", "layers.txt", "title", "B", "BLabel", "a"};
  auto picture = [&](const std::string& was) -> std::optional<kit::RGBA8> {
    auto it = colours.find(was);
    if (it == colours.end()) return std::nullopt;
    return kit::RGBA8{uint8_t(it->second >> 16), uint8_t(it->second >> 8), uint8_t(it->second), 255};
  };
  auto check = [&](quillmark::QKDrawingViewController& e, const char* when) {
    const auto ids = layerIDs(e);
    ASSERT_EQ(ids.size(), original.size()) << when;
    for (size_t i = 0; i < ids.size(); ++i) {
      const bool keeps = original[i] == "A" || original[i] == "B";
      EXPECT_EQ(ids[i] == original[i], keeps) << when << ": " << original[i] << " is " << ids[i];
      auto img = e.layers()[i]->imageView()->image();
      if (auto colour = picture(original[i])) {
        ASSERT_TRUE(img) << when << ": " << original[i];
        EXPECT_EQ(centreColour(e.layers()[i]), *colour) << when << ": " << original[i];
      } else {
        EXPECT_FALSE(img) << when << ": " << original[i] << " shows another's file";
      }
    }
    // No two layers, and no layer and the project, name one file.
    quillmark::QKProjectStore::FolderNames names;
    for (const auto& layerID : ids) EXPECT_TRUE(names.takeLayer(layerID)) << when << ": " << layerID;
  };
  auto e = s.open(id);
  check(*e, "opened");
  EXPECT_EQ(linesStartingWith(s.logLines, "Layer renamed"), 6u);
  const auto renamed = layerIDs(*e);
  ASSERT_TRUE(e->saveCurrentDrawing());
  auto again = s.open(id);
  EXPECT_EQ(layerIDs(*again), renamed);
  check(*again, "saved and reopened");
  ASSERT_TRUE(again->saveCurrentDrawing());
  check(*s.open(id), "saved twice");
}

// A layer list whose 3,000 entries all refer to one record of 8,000 keys (65 KB) took seconds
// to decode and froze the window; it is refused at once, with the message of any project that
// cannot be opened, and the folder is left as it was.
TEST(HostileProject, ALayerListThatRunsOverTheDecodeBudgetIsRefused) {
  qmtest::EditorSession s;
  const std::string id = "0BAD0000-0000-4000-8000-0000000000C3";
  const std::string folder = s.projectFolder(id);
  hostile::writeFile(folder + "/layers.txt", hostile::layerListSharingOneWideRecord());
  hostile::writeFile(folder + "/Wide.png", hostile::solidPng(10, 10, 0x808080));
  auto e = s.open(id);
  EXPECT_TRUE(e->projectLoadFailed());
  EXPECT_TRUE(s.loggedLine("This project could not be opened: " + folder + "/layers.txt"));
  EXPECT_FALSE(e->saveCurrentDrawing());
  EXPECT_TRUE(fs::exists(folder + "/Wide.png"));
  EXPECT_FALSE(quillmark::QKProjectStore::isDecodableLayersArchive(hostile::layerListSharingOneWideRecord()));
}

// A 250 MB "layers.txt" took the program from 183 to 695 MB on a click: the gallery read up to
// 256 MB of it, where the editor stops at 16 MB, and copied the bytes again to decode. Every
// reader now refuses one larger than the editor takes, unread; one within it is read once.
TEST(HostileProject, EveryReaderOfTheLayerListStopsAtOneLimit) {
  qmtest::EditorSession s;
  const std::string id = "0BAD0000-0000-4000-8000-0000000000C4";
  const std::string folder = s.projectFolder(id);
  // A layer list of 20 MB: one record whose name is that long.
  auto record = hostile::layerRecord("Long");
  record->setLayerName(std::string(20 * kMB, 'n'));
  hostile::writeFile(folder + "/layers.txt", QKDrawingLayer::archivedDataWithLayers({record}));
  hostile::writeFile(folder + "/flat.png", hostile::solidPng(10, 10, 0x808080));
  allocation::resetPeak();
  EXPECT_FALSE(quillmark::QKDrawingsViewController::inspectProject(folder));
  EXPECT_LT(allocation::peakSinceReset(), kMB) << "refused unread";
  auto e = s.open(id);
  EXPECT_TRUE(e->projectLoadFailed()) << "the editor refuses it as the gallery does";

  // Within the limit it opens.
  record->setLayerName(std::string(8 * kMB, 'n'));
  hostile::writeFile(folder + "/layers.txt", QKDrawingLayer::archivedDataWithLayers({record}));
  EXPECT_TRUE(quillmark::QKDrawingsViewController::inspectProject(folder));
  EXPECT_FALSE(s.open(id)->projectLoadFailed());
}
