/*
 * Checks that lists of drawing layers survive being archived to bytes or to a file and decoded
 * again. Records built by makeLayer go through the archiver and the decoder, and both sides are
 * then compared as the text lines of describe, so a mismatch shows which field differs. The format
 * is also tied to an outside reader and writer: a Python script reads an archive made here, and a
 * stored fixture is decoded. Tests that write files work in a temporary directory of their own,
 * and damaged input has to decode to an empty list.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <regex>
#include <sstream>

#include "Quillmark/canvas/QKDrawingLayer.h"
#include "Quillmark/canvas/UUIDString.h"
#include "kit/foundation/FileManager.h"

using namespace quillmark;
using kit::Bytes;
using kit::FileManager;

namespace {

// mkdtemp creates only the last path component, so the base directory has to exist first. It also
// replaces the six X characters in place, which is why it gets the writable buffer of a local
// string and not a literal.
std::string makeTempDir() {
  std::string base = std::string(QM_BINARY_DIR) + "/test-tmp";
  std::filesystem::create_directories(base);
  std::string templ = base + "/layers-XXXXXX";
  return mkdtemp(templ.data());
}

// Sets only the fields that are archived. Geometry and video keep the values of a plain record, so
// a test that needs them sets them afterwards.
kit::Ref<QKDrawingLayer> makeLayer(const std::string& id, const std::string& name, bool visible, int32_t transparency,
                                   const std::string& animation, double delay, double duration) {
  auto l = std::make_shared<QKDrawingLayer>();
  l->setLayerID(id);
  l->setLayerName(name);
  l->setVisible(visible);
  l->setTransparency(transparency);
  l->setLayerAnimationName(animation);
  l->setLayerAnimationDelay(delay);
  l->setLayerAnimationDuration(duration);
  return l;
}

// The seven archived fields, for comparing records.
std::string describe(const QKDrawingLayer& l) {
  std::ostringstream s;
  // Booleans print as 1 or 0 and whole doubles without a decimal point, giving lines such as
  // "ID|Extra|1|40|Fade|2|0". The stream keeps its default six significant digits, so smaller
  // differences between two delays would not show.
  s << l.layerID() << "|" << l.layerName() << "|" << l.visible() << "|" << l.transparency() << "|"
    << l.layerAnimationName() << "|" << l.layerAnimationDelay() << "|" << l.layerAnimationDuration();
  return s.str();
}

// Keeps the order of the list, so records that come back in another order make the comparison fail
// too.
std::vector<std::string> describeAll(const std::vector<kit::Ref<QKDrawingLayer>>& layers) {
  std::vector<std::string> out;
  for (const auto& l : layers) out.push_back(describe(*l));
  return out;
}

// Returns what the command wrote to standard output, or an empty string if it could not be
// started. The exit status is dropped, so a caller notices a failing command only by its output.
std::string runCommand(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  return out;
}

// SetUp runs anew for each test, so tests can reuse file names such as layers.txt without meeting
// each other's files. The name differs from the QKDrawingLayer suite because googletest does not
// allow TEST and TEST_F in one suite.
class QKDrawingLayerTest : public ::testing::Test {
 protected:
  void SetUp() override { dir = makeTempDir(); }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string dir;
};

TEST(QKDrawingLayer, PlainRecordIsEmptyAndZero) {
  QKDrawingLayer l;
  EXPECT_EQ(l.layerID(), "");
  EXPECT_EQ(l.layerName(), "");
  EXPECT_FALSE(l.imageView());
  EXPECT_FALSE(l.view());
  EXPECT_FALSE(l.visible());
  EXPECT_EQ(l.transparency(), 0);
  EXPECT_EQ(l.layerAnimationDelay(), 0);
  EXPECT_EQ(l.layerAnimationDuration(), 0);
  EXPECT_EQ(l.layerBounds(), kit::Rect());
  EXPECT_EQ(l.layerCenterTxt(), kit::Point());
  // The transforms of a plain record are all zeros, not the identity {1, 0, 0, 1, 0, 0}.
  EXPECT_EQ(l.layerTransform(), (kit::AffineTransform{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(l.layerTransformTxt(), (kit::AffineTransform{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(l.videoUrl(), "");
  EXPECT_EQ(l.videoDuration(), 0);
}

TEST_F(QKDrawingLayerTest, ArchiveIsReadByPlistlibWithSevenKeysAndDecodesBackEqual) {
  std::vector<kit::Ref<QKDrawingLayer>> layers = {
      makeLayer(UUIDString(), "Wallpaper", true, 25, "Copy Last EFX", 3, 1),
      makeLayer(UUIDString(), "Text", false, 100, "None", 0, 2),
      makeLayer("", "", true, 0, "", 0, 0),  // strings never set
  };
  const std::string path = dir + "/layers.txt";
  // An assertion that stops the test, since both the script and the decoder below read this file.
  ASSERT_TRUE(FileManager::defaultManager().writeAtomically(path, QKDrawingLayer::archivedDataWithLayers(layers)));

  // Read by a reader that knows nothing of our code: each line is the class name, the sorted
  // keys and the seven values ("$null" for a nil string).
  const char* script =
      "import plistlib,sys\n"
      "d=plistlib.load(open(sys.argv[1],'rb'))\n"
      "assert d['$archiver']=='NSKeyedArchiver' and d['$version']==100000, d\n"
      "o=d['$objects']\n"
      "assert o[0]=='$null'\n"
      "root=o[d['$top']['root'].data]\n"
      "print(o[root['$class'].data]['$classname'])\n"
      "for u in root['NS.objects']:\n"
      "  e=o[u.data]\n"
      "  c=o[e['$class'].data]\n"
      "  v=lambda k: o[e[k].data] if isinstance(e[k],plistlib.UID) else e[k]\n"
      "  ks=['layerID','layerName','visible','transparency','layerAnimationName','layerAnimationDelay','layerAnimationDuration']\n"
      "  print(c['$classname'],','.join(sorted(k for k in e if k!='$class')),*[repr(v(k)) for k in ks],sep='|')\n";
  const std::string scriptPath = dir + "/check.py";
  ASSERT_TRUE(FileManager::defaultManager().writeAtomically(scriptPath, std::string(script)));
  // The skip leaves the test at once, so the decoding comparison at its end runs only where
  // python3 with plistlib is present.
  if (std::system("python3 -c 'import plistlib' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is missing";
  // The quotes keep paths with spaces whole. Error output is merged in, so a failed Python
  // assertion appears in the mismatch message instead of an unexplained empty string.
  std::string out = runCommand("python3 '" + scriptPath + "' '" + path + "' 2>&1");
  const std::string keys =
      "layerAnimationDelay,layerAnimationDuration,layerAnimationName,layerID,layerName,transparency,visible";
  std::string expected = "NSMutableArray\n";
  // The script prints Python's repr of the values, so 3 and 1 also prove that the times are stored
  // as integers: a stored real would print as 3.0.
  expected += "QKDrawingLayer|" + keys + "|'" + layers[0]->layerID() + "'|'Wallpaper'|True|25|'Copy Last EFX'|3|1\n";
  expected += "QKDrawingLayer|" + keys + "|'" + layers[1]->layerID() + "'|'Text'|False|100|'None'|0|2\n";
  expected += "QKDrawingLayer|" + keys + "|'$null'|'$null'|True|0|'$null'|0|0\n";
  EXPECT_EQ(out, expected);

  // The third record shows that a string archived as "$null" decodes back to an empty string.
  EXPECT_EQ(describeAll(QKDrawingLayer::layersFromFile(path)), describeAll(layers));
}

TEST_F(QKDrawingLayerTest, WholeNumbersOnlyAndNothingButTheSevenKeys) {
  auto layer = makeLayer("ID", "Extra", true, 40, "Fade", 2.9, 0.99);
  // These fields get values unlike those of a plain record, so finding the plain values after
  // decoding proves that they were left out.
  layer->setLayerBounds({1, 2, 3, 4});
  layer->setLayerCenter({5, 6});
  layer->setLayerTransform(kit::AffineTransform::scale(2, 2));
  layer->setVideoUrl("file:///movie.mov");
  layer->setVideoDuration(12);
  struct Case {
    double in, out;
  } cases[] = {{2.9, 2}, {0.99, 0}, {1.7, 1}, {-0.5, 0}, {-2.5, -2}, {1e30, 9223372036854775807.0}, {NAN, 0}};
  // Fractions are cut toward zero, not rounded: 2.9 gives 2 and -2.5 gives -2. A value beyond the
  // 64-bit range, such as 1e30, stops at the largest integer, and NaN becomes 0. The times passed
  // to makeLayer above are overwritten here before anything is archived.
  for (const auto& c : cases) {
    layer->setLayerAnimationDelay(c.in);
    layer->setLayerAnimationDuration(c.in);
    auto back = QKDrawingLayer::layersFromData(QKDrawingLayer::archivedDataWithLayers({layer}));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0]->layerAnimationDelay(), c.out) << c.in;
    EXPECT_EQ(back[0]->layerAnimationDuration(), c.out) << c.in;
    EXPECT_EQ(back[0]->layerID(), "ID");
    EXPECT_EQ(back[0]->transparency(), 40);
    // Geometry and video are not archived.
    EXPECT_EQ(back[0]->layerBounds(), kit::Rect());
    EXPECT_EQ(back[0]->layerCenter(), kit::Point());
    EXPECT_EQ(back[0]->layerTransform(), (kit::AffineTransform{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(back[0]->videoUrl(), "");
    EXPECT_EQ(back[0]->videoDuration(), 0);
    EXPECT_FALSE(back[0]->imageView());
  }
}

TEST(QKDrawingLayer, FixtureWrittenByPlistlibDecodes) {
  const std::string path = std::string(QM_SOURCE_DIR) + "/tests/fixtures/layers_plistlib.txt";
  auto layers = QKDrawingLayer::layersFromFile(path);
  // The entry of an unknown class is skipped; the one without "visible" and "transparency"
  // is hidden and opaque.
  EXPECT_EQ(describeAll(layers),
            (std::vector<std::string>{
                "1B4E28BA-2FA1-11D2-883F-0016D3CCA427|Wallpaper|1|25|Copy Last EFX|2|1",
                "6FA459EA-EE8A-3CA4-894E-DB77E160355E|Text|0|0||0|3",
                "886313E1-3B8A-5372-9B90-0C9AEE199E5D|VideoLayer|1|100|None|-1|0",
            }));
}

TEST_F(QKDrawingLayerTest, BrokenFilesGiveAnEmptyList) {
  Bytes good = QKDrawingLayer::archivedDataWithLayers(
      {makeLayer("A", "Text", true, 1, "x", 1, 1), makeLayer("B", "Extra", false, 2, "y", 2, 2)});
  // The fixed seed yields the same random bytes in each run, so a failure can be repeated.
  std::mt19937 rng(7);
  // Besides an empty input and a single zero byte, a valid archive is cut in half and cut by one
  // byte. Even the nearly whole one must give no layers, not a partial list.
  std::vector<Bytes> inputs = {{}, {0}, Bytes(good.begin(), good.begin() + good.size() / 2),
                               Bytes(good.begin(), good.end() - 1)};
  for (int n : {1, 40, 500}) {
    Bytes r(n);
    for (auto& b : r) b = uint8_t(rng());
    inputs.push_back(r);
  }
  for (size_t i = 0; i < inputs.size(); ++i) {
    EXPECT_TRUE(QKDrawingLayer::layersFromData(inputs[i]).empty()) << i;
    const std::string path = dir + "/layers.txt";
    ASSERT_TRUE(FileManager::defaultManager().writeAtomically(path, inputs[i]));
    EXPECT_TRUE(QKDrawingLayer::layersFromFile(path).empty()) << i;
  }
  EXPECT_TRUE(QKDrawingLayer::layersFromFile(dir + "/missing.txt").empty());
}

TEST(UUIDString, NewUpperCaseIdentifiersEveryCall) {
  // The five groups have 8, 4, 4, 4 and 12 digits; these 32 and the four hyphens make the 36
  // characters checked below.
  const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
  std::string a = UUIDString(), b = UUIDString();
  EXPECT_NE(a, b);
  for (const auto& s : {a, b}) {
    EXPECT_EQ(s.size(), 36u);
    EXPECT_TRUE(std::regex_match(s, form)) << s;
  }
}

}  // namespace
