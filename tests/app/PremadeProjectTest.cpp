// The premade project "Logo Preview Projects"/"Template" that the build makes with the editor:
// found through the bundle, a complete project folder, opened by the editor as a template the
// way the gallery opens it, and made again byte for byte by its tool. Also the deterministic
// identifiers the tool installs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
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
#include "kit/foundation/KeyedArchiver.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/UUID.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ImageView.h"
#include "TempDir.h"

namespace fs = std::filesystem;
using quillmark::QKDrawingLayer;
using quillmark::QKDrawingViewController;

namespace {

// Reads in binary mode so that no byte is translated. A file that cannot be opened gives an empty
// result, the same as an empty file.
std::vector<uint8_t> readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Keys are paths relative to the folder, so copies in different places compare equal. Only regular
// files are listed, so an empty subfolder leaves no trace in the map.
std::map<std::string, std::vector<uint8_t>> folderBytes(const fs::path& folder) {
  std::map<std::string, std::vector<uint8_t>> out;
  for (auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) out[fs::relative(e.path(), folder).string()] = readBytes(e.path());
  return out;
}

std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> out;
  for (auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
  return out;
}

// The geometry a layer's state file holds.
struct SavedGeometry {
  kit::Rect bounds;
  kit::Point center;
  kit::AffineTransform transform;
};

// Reads the state file without failing the test itself: a root that is no dictionary gives the
// default geometry, and a key that is missing or not text is passed on as an empty string.
SavedGeometry savedGeometry(const fs::path& file) {
  auto root = kit::KeyedUnarchiver::unarchiveObjectWithFile(file.string());
  SavedGeometry g;
  if (root.kind() != kit::ArchiveValue::Kind::Dictionary) return g;
  auto text = [&](const char* key) {
    auto it = root.dictionary().find(key);
    return it == root.dictionary().end() || it->second.kind() != kit::ArchiveValue::Kind::String
               ? std::string()
               : it->second.string();
  };
  g.bounds = kit::rectFromString(text("bounds"));
  g.center = kit::pointFromString(text("center"));
  g.transform = kit::affineTransformFromString(text("transform"));
  return g;
}

// Accepts only the 36-character form in groups of 8, 4, 4, 4 and 12, which puts the dashes at 8,
// 13, 18 and 23. Digits and A to F pass, lower case fails. The cast to unsigned char keeps isdigit
// defined for negative characters.
bool isUUIDText(const std::string& s) {
  if (s.size() != 36) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? s[i] != '-' : !(std::isdigit((unsigned char)s[i]) || (s[i] >= 'A' && s[i] <= 'F'))) return false;
  }
  return kit::UUID::fromString(s).has_value();
}

// The gallery's side for a template project.
class Opener : public quillmark::QKPosterOpener {
 public:
  std::string projectModeName() const override { return mode; }
  void setProjectModeName(const std::string& m) override { mode = m; }
  int64_t templateNumber() const override { return 3; }
  std::string mode = "Template";
};

// Finds the built project through the bundle and decodes its layer list before each test. The
// assertions in SetUp are fatal, so without the project the test bodies are skipped rather than
// run on a missing folder.
class PremadeProject : public ::testing::Test {
 protected:
  void SetUp() override {
    // Drops search paths that an earlier test in the same process may have set, so the build's own
    // resources are searched.
    kit::Bundle::main().reset();
    auto found = kit::Bundle::main().pathForResource("Logo Preview Projects");
    ASSERT_TRUE(found) << "no \"Logo Preview Projects\" among the resources; is QM_RESOURCE_DIR set?";
    premade_ = fs::path(*found) / "Template";
    ASSERT_TRUE(fs::is_directory(premade_)) << premade_;
    layers_ = QKDrawingLayer::layersFromFile((premade_ / "layers.txt").string());
  }

  // Returns a pointer into layers_, or null when no layer has the name; it stays valid as long as
  // layers_ is not changed. Of several layers with one name, the first is returned.
  const kit::Ref<QKDrawingLayer>* layerNamed(const std::string& name) const {
    auto it = std::find_if(layers_.begin(), layers_.end(), [&](auto& l) { return l->layerName() == name; });
    return it == layers_.end() ? nullptr : &*it;
  }

  fs::path premade_;
  std::vector<kit::Ref<QKDrawingLayer>> layers_;
};

TEST_F(PremadeProject, IsACompleteProjectFolder) {
  ASSERT_FALSE(layers_.empty()) << "layers.txt does not decode";
  // Front to back: the text, the brand design, the wallpaper.
  std::vector<std::string> kinds;
  for (auto& l : layers_) kinds.push_back(l->layerName());
  EXPECT_EQ(kinds, (std::vector<std::string>{"Text", "Brand", "Wallpaper"}));

  // Every file the folder holds belongs to it, and every file a layer needs is there.
  std::set<std::string> expected = {"layers.txt", "flat.png"};
  for (auto& l : layers_) {
    SCOPED_TRACE(l->layerName());
    EXPECT_TRUE(isUUIDText(l->layerID())) << l->layerID();
    EXPECT_TRUE(l->visible());
    EXPECT_EQ(l->transparency(), 0);
    // Every layer has a state file named by its identifier alone, plus a second file: a label for
    // the text, a PNG for the others. Three layers and the two shared files make eight names.
    expected.insert(l->layerID());
    if (l->layerName() == "Text") {
      expected.insert(l->layerID() + "Label.txt");
    } else {
      expected.insert(l->layerID() + ".png");
      auto picture = kit::Image::contentsOfFile((premade_ / (l->layerID() + ".png")).string());
      ASSERT_TRUE(picture) << "the layer's picture does not decode";
      EXPECT_GT((*picture)->pixelWidth(), 100);
    }
  }
  EXPECT_EQ(namesIn(premade_), expected);
  EXPECT_EQ(namesIn(premade_.parent_path()), std::set<std::string>{"Template"}) << "nothing left over beside it";

  // The flattened image is the poster at the project's size, and shows more than one colour.
  auto flat = kit::Image::contentsOfFile((premade_ / "flat.png").string());
  ASSERT_TRUE(flat);
  EXPECT_EQ((*flat)->pixelWidth(), 1080);
  EXPECT_EQ((*flat)->pixelHeight(), 1920);
  std::set<uint32_t> colours;
  // Every 37th pixel both ways gives 52 rows of 30, 1,560 samples in all, enough to tell a picture
  // from a plain fill without reading two million pixels.
  for (int y = 0; y < 1920; y += 37)
    for (int x = 0; x < 1080; x += 37) {
      auto c = (*flat)->colorAt(x, y);
      colours.insert(uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
      EXPECT_EQ(c.a, 255) << "the poster is opaque at " << x << "," << y;
    }
  EXPECT_GT(colours.size(), 50u);

  // Geometry as the editor's tools leave it: the wallpaper covers the canvas, the brand design
  // sits in its middle, the text layer's image view lies on its sticker's centre.
  auto wallpaper = layerNamed("Wallpaper");
  auto brand = layerNamed("Brand");
  auto text = layerNamed("Text");
  ASSERT_TRUE(wallpaper && brand && text);
  auto w = savedGeometry(premade_ / (*wallpaper)->layerID());
  EXPECT_GE(w.bounds.width(), 1079);
  EXPECT_GE(w.bounds.height(), 1919);
  EXPECT_NEAR(w.center.x, 540, 1);
  EXPECT_NEAR(w.center.y, 960, 1);
  auto b = savedGeometry(premade_ / (*brand)->layerID());
  EXPECT_EQ(b.center, kit::Point(540, 960));
  // 1080 / 1.35 is 800, so the brand design may be 799.5 to 800.5 wide.
  EXPECT_NEAR(b.bounds.width(), 1080 / 1.35, 0.5);
  auto t = savedGeometry(premade_ / (*text)->layerID());
  auto label = kit::KeyedUnarchiver::unarchiveObjectWithFile((premade_ / ((*text)->layerID() + "Label.txt")).string());
  ASSERT_EQ(label.kind(), kit::ArchiveValue::Kind::Dictionary);
  auto& S = label.dictionary();
  ASSERT_TRUE(S.count("viewCenterView") && S.count("labelText"));
  EXPECT_EQ(kit::pointFromString(S.at("viewCenterView").string()), t.center);
  EXPECT_EQ(S.at("labelText").string(), "YOUR LOGO");
  EXPECT_GT(t.bounds.width(), 0);
  EXPECT_GT(t.bounds.height(), 0);
}

// The gallery copies the folder into a new project and opens the editor on it in "Template"
// mode: the layers come back empty-sized and get their geometry 0.3 s later; the sticker is
// rebuilt over its text layer.
TEST_F(PremadeProject, OpensInTheEditorAsATemplate) {
  // The editor saves into the project it opens, so the test works on a copy in a home folder of
  // its own and the built folder under premade_ is just read.
  const std::string home = qmtest::makeTempDir("qm-premade");
  ASSERT_FALSE(home.empty());
  kit::Paths::setHome(home);
  kit::UserDefaults::resetStandard();
  quillmark::registerApplicationFonts();
  auto previousSink = kit::setLogSink([](const std::string&) {});
  const std::string id = kit::UUID().UUIDString();
  const fs::path project = fs::path(kit::Paths::documents()) / "drawings" / id;
  fs::create_directories(project);
  for (auto& e : fs::directory_iterator(premade_)) fs::copy(e.path(), project / e.path().filename());

  {
    // The block ends the editor and the backend before the log sink is put back and the home
    // folder removed, so neither is left working on deleted files.
    kit::HeadlessBackend backend;
    auto opener = std::make_shared<Opener>();
    auto editor = std::make_shared<QKDrawingViewController>();
    editor->setDrawingID(id);
    editor->setDelegate(opener);
    backend.setRootViewController(editor);
    // Runs what is due without moving the clock, so the delayed geometry has not been applied yet
    // and the bounds are still empty.
    backend.runDue();
    ASSERT_FALSE(editor->projectLoadFailed());
    ASSERT_EQ(editor->layers().size(), layers_.size());
    for (auto& l : editor->layers()) EXPECT_EQ(l->imageView()->bounds(), kit::Rect{}) << l->layerName();

    backend.advance(0.3);
    for (size_t i = 0; i < layers_.size(); ++i) {
      auto& l = editor->layers()[i];
      SCOPED_TRACE(l->layerName());
      EXPECT_EQ(l->layerID(), layers_[i]->layerID());
      // The expected values are read anew from the state files in the project copy, so the check
      // does not depend on what the editor holds in memory.
      auto saved = savedGeometry(project / l->layerID());
      auto iv = l->imageView();
      EXPECT_EQ(iv->bounds(), saved.bounds);
      EXPECT_EQ(iv->center(), saved.center);
      EXPECT_TRUE(iv->transform() == saved.transform);
      EXPECT_EQ(bool(iv->image()), l->layerName() != "Text");
    }

    backend.advance(3);
    ASSERT_EQ(editor->labels().size(), 1u);
    auto sticker = editor->labels().front();
    EXPECT_EQ(sticker->labelTextView()->text(), "YOUR LOGO");
    auto textLayer = editor->layers().front();
    ASSERT_EQ(textLayer->layerName(), "Text");
    EXPECT_EQ(sticker->center(), textLayer->imageView()->center());
    EXPECT_EQ(editor->stickersOfLayer(textLayer), std::vector<kit::Ref<quillmark::VelaStickerLabelView>>{sticker});

    // Saved again as the user's project, it shows the same poster.
    editor->setDidUserMakeChanges(true);
    ASSERT_TRUE(editor->saveCurrentDrawing());
    auto before = kit::Image::contentsOfFile((premade_ / "flat.png").string());
    auto after = kit::Image::contentsOfFile((project / "flat.png").string());
    ASSERT_TRUE(before && after);
    ASSERT_EQ((*after)->pixelWidth(), 1080);
    ASSERT_EQ((*after)->pixelHeight(), 1920);
    // Every third pixel both ways gives 640 rows of 360, 230,400 samples, so the limit below is
    // 230.4 and up to 230 of them may differ.
    long differing = 0;
    for (int y = 0; y < 1920; y += 3)
      for (int x = 0; x < 1080; x += 3) {
        auto p = (*before)->colorAt(x, y), q = (*after)->colorAt(x, y);
        // A sample counts when its worst channel is off by more than 8: green 50 against 58
        // passes, 50 against 59 counts.
        differing += std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)}) > 8;
      }
    EXPECT_LT(differing, 360L * 640 / 1000) << "more than a thousandth of the poster changed";
  }
  kit::setLogSink(previousSink);
  kit::UserDefaults::resetStandard();
  fs::remove_all(home);
}

TEST_F(PremadeProject, ToolMakesTheSameFolderAgain) {
  const fs::path tool = fs::path(QM_BINARY_DIR) / "tools" / "premade" / "premade";
  ASSERT_TRUE(fs::exists(tool));
  const fs::path out = fs::temp_directory_path() / ("qm-premade-again-" + std::to_string(::getpid()));
  fs::remove_all(out);
  // The project lies two levels below the resource folder, hence the double parent. The work
  // folder is out itself, around the finished Template, so anything the tool forgets to clear away
  // shows in the listing below.
  const std::string cmd = tool.string() + " --resources " + premade_.parent_path().parent_path().string() +
                          " --out " + (out / "Template").string() + " --work " + out.string() + " > /dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(namesIn(out), std::set<std::string>{"Template"}) << "the tool's work folder is gone";
  auto again = folderBytes(out / "Template");
  auto built = folderBytes(premade_);
  // With equal sizes, finding each built name in the new map proves the two sets of names the
  // same, so one loop is enough.
  ASSERT_EQ(again.size(), built.size());
  for (auto& [name, bytes] : built) {
    ASSERT_TRUE(again.count(name)) << name;
    EXPECT_TRUE(again[name] == bytes) << name << " differs";
  }
  fs::remove_all(out);
}

TEST(SeededUUIDStrings, RepeatForASeedAndKeepTheUUIDForm) {
  // Each source keeps its own position, so a and b stay equal because the loop calls them equally
  // often.
  auto a = quillmark::seededUUIDStringSource(7), b = quillmark::seededUUIDStringSource(7);
  auto c = quillmark::seededUUIDStringSource(8);
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string x = a(), y = b(), z = c();
    EXPECT_TRUE(isUUIDText(x)) << x;
    // In a UUID the high half of byte 6 is the version, and 4 marks the random kind.
    EXPECT_EQ(kit::UUID::fromString(x)->bytes()[6] >> 4, 4) << x;
    EXPECT_EQ(x, y);
    EXPECT_NE(x, z);
    seen.insert(x);
    seen.insert(z);
  }
  EXPECT_EQ(seen.size(), 400u) << "no identifier repeats within or across seeds";

  // Installed, it feeds UUIDString(); removed, identifiers are random again.
  quillmark::setUUIDStringSource(quillmark::seededUUIDStringSource(7));
  const std::string first = quillmark::UUIDString();
  // A new source with the same seed starts from the beginning; the one installed before would give
  // its second identifier here.
  quillmark::setUUIDStringSource(quillmark::seededUUIDStringSource(7));
  EXPECT_EQ(quillmark::UUIDString(), first);
  // Removing the source also keeps seeded identifiers from reaching later tests in the process.
  quillmark::setUUIDStringSource(nullptr);
  const std::string r1 = quillmark::UUIDString(), r2 = quillmark::UUIDString();
  EXPECT_NE(r1, first);
  EXPECT_NE(r1, r2);
  EXPECT_TRUE(isUUIDText(r1));
}

}  // namespace
