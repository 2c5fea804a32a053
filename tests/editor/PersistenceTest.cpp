// The editor's project folder: save and load of layers, images, geometry, stickers and the
// flattened image; the archive layout; saves cut off at every file operation; refusal of
// unreadable archives and of identifiers that are not plain names; colour strings and crops.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>

#include "Quillmark/canvas/QKDrawingLayer.h"
#include "Quillmark/canvas/VelaAttributedTextView.h"
#include "Quillmark/canvas/VelaStickerLabelView.h"
#include "Quillmark/editor/QKDrawingViewController.h"
#include "Quillmark/editor/QKDrawingViewControllerDelegate.h"
#include "Quillmark/editor/QKProjectStore.h"
#include "Quillmark/resources/FontMapData.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/FileManager.h"
#include "kit/foundation/KeyedArchiver.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/OwnedFiles.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ImageView.h"
#include "CutOffFileOperations.h"
#include "TempDir.h"

using namespace quillmark;
namespace fs = std::filesystem;
using kit::Color;
using kit::Point;
using kit::Rect;

namespace {

// The canvas size that the delegate reports for each project here. The flattened image is expected
// to measure exactly W by H pixels, and a layer without readable geometry is expected to cover 0,
// 0, W, H. Both must stay whole numbers, since the delegate hands them over through a cast to
// uint64_t.
constexpr double W = 120, H = 200;

// Stands in for the screen that owns the editor. The size is fixed: its setters drop what they are
// given, so an editor cannot change the canvas for the ones opened after it. The mode is kept as
// set, because open() chooses it before each load.
class Opener : public QKDrawingViewControllerDelegate {
 public:
  void viewControllerDidSaveDrawing(QKDrawingViewController&) override {}
  void viewControllerDidCancelDrawing(QKDrawingViewController&) override {}
  void viewControllerDidDeleteDrawing(QKDrawingViewController&) override {}
  uint64_t projectWidthValue() const override { return uint64_t(W); }
  void setProjectWidthValue(uint64_t) override {}
  uint64_t projectHeightValue() const override { return uint64_t(H); }
  void setProjectHeightValue(uint64_t) override {}
  std::string projectModeName() const override { return mode; }
  void setProjectModeName(const std::string& m) override { mode = m; }
  int64_t templateNumber() const override { return 0; }
  void setTemplateNumber(int64_t) override {}
  std::string mode = "BlankProject";
};

// An opaque picture with a transparent band, so PNG round trips are exact.
kit::Ref<kit::Image> picture(int w, int h, uint32_t argb) {
  kit::PixelBuffer px(w, h);
  // The left quarter of the columns is fully transparent; elsewhere a pattern is XORed into the
  // five lowest bits of blue, so neighbouring pixels differ and a shifted or swapped picture is
  // noticed. For picture(20, 10, 0xFF445566), pixel (5, 2) has (35 + 6) & 0x1F = 9, which makes
  // 0xFF44556F. The alpha byte is out of the pattern's reach, so pixels are either clear or as
  // opaque as `argb` says. A width under 4 gives no clear band.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px.row(y)[x] = (x < w / 4) ? 0u : (argb ^ uint32_t((x * 7 + y * 3) & 0x1F));
  return kit::Image::fromPixels(std::move(px), 1);
}

// Exact comparison of every pixel. A null on either side counts as different, even when both are
// null, so callers that may meet layers without a picture test for that first. The sizes are
// compared before the loop because it reads `b` at coordinates taken from `a`.
bool samePixels(const kit::Ref<kit::Image>& a, const kit::Ref<kit::Image>& b) {
  if (!a || !b || a->pixelWidth() != b->pixelWidth() || a->pixelHeight() != b->pixelHeight()) return false;
  for (int y = 0; y < a->pixelHeight(); ++y)
    for (int x = 0; x < a->pixelWidth(); ++x)
      if (a->pixels().pixel(x, y) != b->pixels().pixel(x, y)) return false;
  return true;
}

// Largest difference of any channel between two images of one size.
int maxDifference(const kit::Ref<kit::Image>& a, const kit::Ref<kit::Image>& b) {
  // Neither null nor size is checked here: `b` is read at each coordinate of `a`, so the caller
  // must pass two existing images of the same size. A result of 0 means that no channel differs
  // anywhere, alpha included.
  int worst = 0;
  for (int y = 0; y < a->pixelHeight(); ++y)
    for (int x = 0; x < a->pixelWidth(); ++x) {
      auto p = a->colorAt(x, y), q = b->colorAt(x, y);
      worst = std::max({worst, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b), std::abs(p.a - q.a)});
    }
  return worst;
}

// Gives each test a home folder of its own, a headless backend and a record of the log lines.
// Tests build a project in one editor, save it, and open the same identifier in another through
// open(); the earlier editors stay alive, so that what was saved can be compared with what was
// loaded.
class PersistenceTest : public ::testing::Test {
 protected:
  // The assertion on the folder comes before the home is set, so that no test runs with an empty
  // path as its home. A fatal failure here skips the test's body, but TearDown still runs.
  void SetUp() override {
    home = qmtest::makeTempDir("qm-persist");
    ASSERT_FALSE(home.empty());
    kit::Paths::setHome(home);
    kit::UserDefaults::resetStandard();
    registerApplicationFonts();
    backend = std::make_unique<kit::HeadlessBackend>();
    // The sink captures this fixture, so it must be replaced before the fixture is destroyed;
    // TearDown does so. Tests that count lines clear `console` first, since opening an editor may
    // log too.
    previousSink = kit::setLogSink([this](const std::string& line) { console.push_back(line); });
  }
  void TearDown() override {
    // The store's default file operations and the log sink are process-wide, so they are put back
    // here even when an assertion ended the test early; otherwise they would reach the next test.
    // The home folder goes last, once the editors and the backend that might still use it have
    // been let go.
    QKProjectStore::setDefaultFileOperations(nullptr);
    kit::setLogSink(previousSink);
    editors.clear();
    backend.reset();
    fs::remove_all(home);
  }

  std::string drawings() const { return home + "/Documents/drawings"; }

  // Opens a project and returns its editor once it has settled. An empty identifier starts a new
  // project. Identifier, mode and delegate are set before the editor becomes the root controller,
  // since that is when it loads. The three seconds of run loop outlast the editor's check, two
  // seconds after loading, that parks layers without a picture, so the first layer of a new
  // project is already parked on return.
  kit::Ref<QKDrawingViewController> open(const std::string& id, const std::string& mode = "BlankProject") {
    opener->mode = mode;
    auto editor = std::make_shared<QKDrawingViewController>();
    editor->setDrawingID(id);
    editor->setDelegate(opener);
    backend->setRootViewController(editor);
    backend->advance(3);
    // Holding the editor here keeps it alive after a later open() replaces it as the root
    // controller. Tests rely on that when they compare two editors, and on back() being the one
    // opened last.
    editors.push_back(editor);
    return editor;
  }

  // A new layer goes to the front of the list, so front() right after addNewLayer() is the layer
  // just made. Layers added one after another therefore end up in reverse: the last one added has
  // index 0.
  kit::Ref<QKDrawingLayer> addLayer(QKDrawingViewController& e, const std::string& name) {
    e.addNewLayer();
    auto layer = e.layers().front();
    layer->setLayerName(name);
    return layer;
  }

  // Front to back: text (outline, clear shadow, right aligned), hidden at 25 %, image, empty,
  // parked, and the new project's first layer (parked by the editor for having no image).
  void buildFixture(QKDrawingViewController& e) {
    // Built from the back, so the finished list reads: 0 the text, 1 the hidden picture, 2
    // "Brand", 3 the empty "Extra", 4 the parked picture, 5 the layer the new project started
    // with. Other tests pick layers by these indices, so adding or reordering layers here changes
    // which ones they work on.
    auto parked = addLayer(e, "Wallpaper");
    parked->imageView()->setImage(picture(40, 30, 0xFF00FF00));
    // The same spot to which the editor moves layers without a picture, far off the 120 by 200
    // canvas. This layer does have a picture, so its centre must come back from the file as saved
    // and not through the check after loading.
    parked->imageView()->setCenter({4400, 4400});

    addLayer(e, "Extra");  // empty

    auto image = addLayer(e, "Brand");
    image->imageView()->setImage(picture(60, 40, 0xFF3366CC));
    // Bounds, centre and transform are set one by one because the state file stores these three.
    // The frame would not do: for a turned and scaled view it is the enclosing box, from which the
    // three cannot be recovered.
    image->imageView()->setBounds({0, 0, 60, 40});
    image->imageView()->setCenter({50, 70});
    image->imageView()->setTransform(kit::AffineTransform::rotation(0.5).scaled(1.5, 1.5));

    auto hidden = addLayer(e, "Wallpaper");
    hidden->imageView()->setImage(picture(30, 30, 0xFFCC3300));
    hidden->setVisible(false);
    hidden->setTransparency(25);
    // Called once both values are set. The reload test compares the view's hidden state and alpha
    // as well as the layer's own two values, so view and layer have to agree before the save.
    e.setupLayerVisibility(hidden);

    auto text = addLayer(e, "Text");
    auto sticker = VelaStickerLabelView::initWithFrame({0, 0, 100, 60});
    // A text layer's sticker is hooked up in three places: the layer refers to it, the container
    // shows it, and the editor's label list holds it. The stray sticker further down gets only the
    // last two, which is what makes it belong to no layer.
    text->setTextSticker(sticker);
    e.layerContainerView()->addSubview(sticker);
    e.labels().push_back(sticker);
    auto tv = sticker->labelTextView();
    tv->setText("Hello");
    tv->setFontName("Helvetica");
    tv->setFont(kit::Font::named("Helvetica", 24));
    tv->setFontSize(24);
    tv->setForegroundColor(Color::rgba(0, 0, 1));
    tv->setStrokeColor(Color::rgba(1, 0, 0, 0.5));
    tv->setStrokeWidth(-3);
    tv->setUnderline(1);
    tv->setAlignment(kit::TextAlignment::Right);
    // A clear colour together with a nonzero opacity, radius and offset. The label archive writes
    // such a colour as a flag and leaves the colour entry out, so this sets up the case that the
    // archive check and the reload test look at.
    sticker->layer().setShadowColor(Color::clear());
    sticker->layer().setShadowOpacity(0.75);
    sticker->layer().setShadowRadius(2);
    sticker->layer().setShadowOffset({1, 2});
    sticker->updateFont();
    sticker->setCenter({60, 120});
    sticker->setTransform(kit::AffineTransform::rotation(-0.25));
    // The image view of a text layer has no picture but mirrors the sticker's geometry. It is
    // copied last, after the text, font, centre and turn are set, because a copy taken earlier
    // would keep outdated values.
    text->imageView()->setCenter(sticker->center());
    text->imageView()->setBounds(tv->bounds());
    text->imageView()->setTransform(sticker->transform());

    // A sticker that belongs to no text layer.
    auto stray = VelaStickerLabelView::initWithFrame({0, 0, 50, 50});
    stray->setCenter({11, 13});
    e.layerContainerView()->addSubview(stray);
    e.labels().push_back(stray);
    e.setDrawingTitle("Summer poster");
    e.setDidUserMakeChanges(true);
  }

  // The bare names in a folder, subfolders included but not entered. As a set it can be compared
  // with an expected list whatever order the file system returns, and both a missing and a surplus
  // file show up. The folder must exist, or the iterator throws.
  std::set<std::string> filesOf(const std::string& folder) {
    std::set<std::string> out;
    for (auto& f : fs::directory_iterator(folder)) out.insert(f.path().filename().string());
    return out;
  }

  std::string home;
  std::unique_ptr<kit::HeadlessBackend> backend;
  // Shared by every editor of a test. open() changes its mode, so an editor opened earlier sees
  // the new mode too if it asks again.
  kit::Ref<Opener> opener = std::make_shared<Opener>();
  std::vector<kit::Ref<QKDrawingViewController>> editors;
  std::vector<std::string> console;
  kit::LogSink previousSink;
};

TEST_F(PersistenceTest, SaveAndLoadReproduceTheProject) {
  auto e = open("");
  ASSERT_TRUE(e->isNewDrawing());
  buildFixture(*e);
  const std::string id = e->drawingID();
  ASSERT_TRUE(e->saveCurrentDrawing());
  const std::string folder = drawings() + "/" + id;

  // The folder: one file set per layer, no PNG for layers without an image, the stray sticker
  // not written, no leftovers beside the folder.
  std::set<std::string> expected = {"layers.txt", "title.txt", "flat.png"};
  // The expected names follow from the layer's content: a state file named by the bare identifier,
  // a PNG only where there is a picture, and a label file only for text. Comparing the whole set
  // also catches a file written for the empty layer or for the stray sticker.
  for (auto& l : e->layers()) {
    expected.insert(l->layerID());
    if (l->imageView()->image()) expected.insert(l->layerID() + ".png");
    if (l->layerName() == "Text") expected.insert(l->layerID() + "Label.txt");
  }
  EXPECT_EQ(filesOf(folder), expected);
  EXPECT_EQ(filesOf(drawings()), std::set<std::string>{id});
  auto flat = kit::Image::contentsOfFile(folder + "/flat.png");
  ASSERT_TRUE(flat);
  EXPECT_EQ((*flat)->pixelWidth(), int(W));
  EXPECT_EQ((*flat)->pixelHeight(), int(H));

  auto loaded = open(id);
  backend->advance(3);
  ASSERT_FALSE(loaded->projectLoadFailed());
  EXPECT_EQ(loaded->drawingTitle(), "Summer poster");
  ASSERT_EQ(loaded->layers().size(), e->layers().size());
  for (size_t i = 0; i < e->layers().size(); ++i) {
    auto& a = e->layers()[i];
    auto& b = loaded->layers()[i];
    SCOPED_TRACE("layer " + std::to_string(i) + " " + a->layerName());
    EXPECT_EQ(b->layerID(), a->layerID());
    EXPECT_EQ(b->layerName(), a->layerName());
    EXPECT_EQ(b->visible(), a->visible());
    EXPECT_EQ(b->transparency(), a->transparency());
    auto va = a->imageView(), vb = b->imageView();
    EXPECT_EQ(vb->isHidden(), va->isHidden());
    EXPECT_DOUBLE_EQ(vb->alpha(), va->alpha());
    if (!va->image() && a->layerName() != "Text") {
      // The editor parks image-less layers other than text two seconds after loading.
      EXPECT_EQ(vb->center(), Point(4400, 4400));
    } else {
      EXPECT_EQ(vb->center(), va->center());
    }
    EXPECT_EQ(vb->bounds(), va->bounds());
    EXPECT_TRUE(vb->transform() == va->transform());
    if (va->image()) {
      EXPECT_TRUE(samePixels(va->image(), vb->image()));
    } else {
      EXPECT_FALSE(vb->image());
    }
  }
  // Order on the canvas: back-most layer first among the container's subviews.
  auto& subviews = loaded->layerContainerView()->subviews();
  // The position of a view among the container's subviews, where a later one is drawn over an
  // earlier one. The layer list runs the other way, front first, so layer i - 1 must have the
  // higher position of the two.
  auto pos = [&](const kit::Ref<kit::View>& v) { return std::find(subviews.begin(), subviews.end(), v) - subviews.begin(); };
  for (size_t i = 1; i < loaded->layers().size(); ++i)
    EXPECT_GT(pos(loaded->layers()[i - 1]->imageView()), pos(loaded->layers()[i]->imageView()));

  // The text layer's sticker.
  ASSERT_EQ(loaded->labels().size(), 1u);
  auto a = e->labels().front(), b = loaded->labels().front();
  auto ta = a->labelTextView(), tb = b->labelTextView();
  EXPECT_EQ(tb->text(), "Hello");
  EXPECT_EQ(tb->fontName(), "Helvetica");
  EXPECT_DOUBLE_EQ(tb->fontSize(), 24);
  ASSERT_TRUE(tb->font());
  EXPECT_EQ(tb->font()->fontName(), ta->font()->fontName());
  EXPECT_EQ(tb->foregroundColor()->hexString(), "#0000FF");
  // hexString() carries no alpha, as #FF0000 for a half transparent red shows, so the alpha is
  // compared separately on the next line. Of the shadow colour only the alpha is compared, since a
  // clear colour is stored as a flag without its components.
  EXPECT_EQ(tb->strokeColor()->hexString(), "#FF0000");
  EXPECT_DOUBLE_EQ(tb->strokeColor()->a, 0.5);
  EXPECT_DOUBLE_EQ(tb->strokeWidth(), -3);
  EXPECT_EQ(tb->underline(), 1);
  EXPECT_EQ(tb->alignment(), kit::TextAlignment::Right) << "alignment comes back as saved";
  EXPECT_EQ(b->layer().shadowColor().a, 0);
  EXPECT_DOUBLE_EQ(b->layer().shadowOpacity(), 0.75);
  EXPECT_DOUBLE_EQ(b->layer().shadowRadius(), 2);
  EXPECT_EQ(b->layer().shadowOffset(), kit::Size(1, 2));
  EXPECT_EQ(b->center(), a->center());
  EXPECT_EQ(b->bounds(), a->bounds());
  EXPECT_TRUE(b->transform() == a->transform());
  ASSERT_TRUE(tb->shadow() && ta->shadow());
  EXPECT_TRUE(tb->shadow()->isEqual(*ta->shadow()));

  // Saving the loaded project again gives the same flattened image.
  loaded->setDidUserMakeChanges(true);
  // `flat` was decoded into memory before this save replaces the file, so the two versions can be
  // compared. A difference of 0 means that loading lost nothing that shows on the canvas; a drift
  // of even one step in a channel from one save to the next would fail here.
  ASSERT_TRUE(loaded->saveCurrentDrawing());
  auto again = kit::Image::contentsOfFile(folder + "/flat.png");
  ASSERT_TRUE(again);
  EXPECT_EQ(maxDifference(*flat, *again), 0);
  EXPECT_EQ(filesOf(drawings()), std::set<std::string>{id}) << "a second save leaves one folder";
}

// A text layer hidden from the strip stays hidden when the project is opened again: its
// sticker is not drawn on the canvas, in the flattened image or in an export.
TEST_F(PersistenceTest, AHiddenTextLayerStaysHiddenAfterReopening) {
  auto e = open("");
  auto text = addLayer(*e, "Text");
  auto sticker = VelaStickerLabelView::initWithFrame({0, 0, 110, 110});
  text->setTextSticker(sticker);
  e->layerContainerView()->addSubview(sticker);
  e->labels().push_back(sticker);
  // Four wide letters at 60 points in pure red, centred on the canvas: enough solid colour that a
  // sticker drawn by mistake cannot be overlooked by the pixel count below.
  auto tv = sticker->labelTextView();
  tv->setText("WWWW");
  tv->setFontName("Helvetica");
  tv->setFontSize(60);
  tv->setForegroundColor(Color::rgba(1, 0, 0));
  sticker->updateFont();
  sticker->setCenter({W / 2, H / 2});
  text->imageView()->setCenter(sticker->center());
  text->imageView()->setBounds(tv->bounds());
  // Switches the layer between shown and hidden; the same call at the end of the test shows it
  // again. Index 0 is the text layer, which was added last.
  e->changeVisabilityAtIndex(0);
  ASSERT_TRUE(sticker->isHidden());
  e->setDidUserMakeChanges(true);
  ASSERT_TRUE(e->saveCurrentDrawing());
  const std::string id = e->drawingID();

  // Red pixels in a picture of the canvas.
  auto redPixels = [](const kit::Ref<kit::Image>& img) {
    int n = 0;
    for (int y = 0; y < img->pixelHeight(); ++y)
      for (int x = 0; x < img->pixelWidth(); ++x) {
        auto c = img->colorAt(x, y);
        // The limits leave room for smoothed letter edges: a pixel counts when it is more than
        // half opaque and clearly red, and the pale or faint ones at the rim are passed over.
        if (c.a > 128 && c.r > 180 && c.g < 80 && c.b < 80) ++n;
      }
    return n;
  };
  auto loaded = open(id);
  backend->advance(3);
  ASSERT_EQ(loaded->labels().size(), 1u);
  auto reopened = loaded->labels().front();
  EXPECT_FALSE(loaded->layers().front()->visible());
  EXPECT_TRUE(loaded->layers().front()->imageView()->isHidden());
  EXPECT_TRUE(reopened->isHidden()) << "the sticker of a hidden text layer";
  auto exported = loaded->imagForBubbleShare();
  ASSERT_TRUE(exported);
  EXPECT_EQ(redPixels(exported), 0) << "the export shows the hidden text";
  loaded->setDidUserMakeChanges(true);
  ASSERT_TRUE(loaded->saveCurrentDrawing());
  auto flat = kit::Image::contentsOfFile(drawings() + "/" + id + "/flat.png");
  ASSERT_TRUE(flat);
  EXPECT_EQ(redPixels(*flat), 0) << "the flattened image shows the hidden text";

  // Shown again from the strip, the text is back.
  loaded->changeVisabilityAtIndex(0);
  EXPECT_FALSE(reopened->isHidden());
  // This also backs up the two counts of zero above: the same text, once shown, is found by the
  // same counter, so the zeros came from hiding and not from a counter that misses the letters.
  EXPECT_GT(redPixels(loaded->imagForBubbleShare()), 50);
}

TEST_F(PersistenceTest, ArchivesAreKeyedArchivePropertyListsThatPlistlibReads) {
  auto e = open("");
  buildFixture(*e);
  ASSERT_TRUE(e->saveCurrentDrawing());
  const std::string folder = drawings() + "/" + e->drawingID();
  std::string textLayer;
  for (auto& l : e->layers())
    if (l->layerName() == "Text") textLayer = l->layerID();
  const std::string script = home + "/check.py";
  {
    FILE* f = std::fopen(script.c_str(), "w");
    ASSERT_TRUE(f);
    // The script takes the project folder, the text layer's identifier and the number of layers.
    // In a keyed archive the objects lie in one flat list and refer to each other by index, with
    // '$null' at index 0; deref follows such a reference and returns plain values unchanged. The
    // expected values are those of buildFixture: the right alignment reads 2.0, and the clear
    // shadow colour appears as the flag 'YES' without a colour entry.
    std::fputs(R"PY(
import plistlib, sys
def load(p):
    with open(p, 'rb') as f:
        assert f.read(8) == b'bplist00', p
    with open(p, 'rb') as f:
        d = plistlib.load(f)
    assert d['$archiver'] == 'NSKeyedArchiver' and d['$version'] == 100000, p
    objs = d['$objects']
    assert objs[0] == '$null'
    def deref(v):
        return objs[v.data] if isinstance(v, plistlib.UID) else v
    return objs, deref, deref(d['$top']['root'])
objs, deref, root = load(sys.argv[1] + '/layers.txt')
assert deref(root['$class'])['$classname'] == 'NSMutableArray'
layers = [deref(x) for x in root['NS.objects']]
assert len(layers) == int(sys.argv[3])
for l in layers:
    assert deref(l['$class'])['$classname'] == 'QKDrawingLayer'
    for k in ('layerID', 'layerName', 'visible', 'transparency', 'layerAnimationName', 'layerAnimationDelay', 'layerAnimationDuration'):
        assert k in l, k
objs, deref, state = load(sys.argv[1] + '/' + sys.argv[2])
keys = [deref(k) for k in state['NS.keys']]
assert set(keys) == {'transform', 'center', 'bounds', 'layerBackgroundColor'}, keys
objs, deref, text = load(sys.argv[1] + '/' + sys.argv[2] + 'Label.txt')
vals = dict(zip([deref(k) for k in text['NS.keys']], [deref(v) for v in text['NS.objects']]))
assert len(vals) == 21, sorted(vals)
assert vals['labelShadowColorTransparent'] == 'YES' and 'labelShadowColor' not in vals
assert vals['labelTextAlignment'] == 2.0
font = vals['labelTextFont']
assert deref(font['$class'])['$classname'] == 'UIFont' and deref(font['UIFontName']) == 'Helvetica'
shadow = vals['labelTextShadow']
assert deref(shadow['$class'])['$classname'] == 'NSShadow' and 'NSShadowBlurRadius' in shadow
print('ok')
)PY",
               f);
    // Closing writes out the buffered text. It has to happen before python starts, or the
    // interpreter could read a file that is still incomplete.
    std::fclose(f);
  }
  const std::string cmd = "python3 " + script + " " + folder + " " + textLayer + " " +
                          std::to_string(e->layers().size()) + " 2>&1";
  // The command sends its error output to the same pipe, so a failed assertion in the script
  // appears in this test's message. The pipe is read to its end before pclose(), whose result is 0
  // only when python ran and exited without an error; the exact "ok" then rules out warnings as
  // well.
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_TRUE(p);
  std::string out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  EXPECT_EQ(pclose(p), 0) << out;
  EXPECT_EQ(out, "ok\n");
}

// A layer whose state file is there but cannot be read keeps the full canvas, as one without
// a state file does, in a plain and in a template load, and is saved so: it never collapses
// to nothing.
TEST_F(PersistenceTest, AnUnreadableLayerStateKeepsTheFullCanvas) {
  auto e = open("");
  auto layer = addLayer(*e, "Brand");
  layer->imageView()->setImage(picture(20, 20, 0xFF3366CC));
  // This frame amounts to bounds of 30 by 40 and a centre of {25, 40}, the values that the
  // hand-made states below use in part. Were a damaged state applied halfway, the layer would land
  // near this place and not cover the canvas.
  layer->imageView()->setFrame({10, 20, 30, 40});
  e->setDidUserMakeChanges(true);
  const std::string id = e->drawingID(), layerID = layer->layerID();
  ASSERT_TRUE(e->saveCurrentDrawing());
  const std::string statePath = drawings() + "/" + id + "/" + layerID;
  const kit::Bytes good = *kit::FileManager::defaultManager().contentsAtPath(statePath);
  auto archive = [](kit::ArchiveValue v) { return kit::KeyedArchiver::archivedDataWithRootObject(v); };
  struct Case {
    const char* name;
    kit::Bytes state;
  };
  // The first two are not archives at all. The other three are well-formed archives with wrong
  // contents: a string in place of the dictionary, a number that does not parse, and a missing
  // centre. The last two still hold readable entries, yet the full canvas is expected, so a state
  // counts either whole or not at all.
  const Case cases[] = {
      {"random bytes", kit::Bytes{'b', 'p', 'l', 'i', 's', 't', '0', '0', 9, 9, 9}},
      {"empty file", kit::Bytes{}},
      {"not a dictionary", archive(kit::ArchiveValue(std::string("{{0, 0}, {30, 40}}")))},
      {"bounds unreadable",
       archive(kit::ArchiveValue(kit::ArchiveValue::Dictionary{
           {"bounds", std::string("{{0, 0}, {thirty, 40}}")}, {"center", std::string("{25, 40}")},
           {"transform", std::string("{1, 0, 0, 1, 0, 0}")}}))},
      {"no centre", archive(kit::ArchiveValue(kit::ArchiveValue::Dictionary{
                        {"bounds", std::string("{{0, 0}, {30, 40}}")}, {"transform", std::string("{1, 0, 0, 1, 0, 0}")}}))},
  };
  const Rect canvas{0, 0, W, H};
  for (const auto& c : cases) {
    for (const char* mode : {"BlankProject", "Template"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + mode);
      ASSERT_TRUE(kit::FileManager::defaultManager().writeAtomically(statePath, c.state).ok());
      auto loaded = open(id, mode);
      ASSERT_FALSE(loaded->projectLoadFailed());
      auto view = loaded->layers().front()->imageView();
      EXPECT_EQ(view->frame(), canvas);
      EXPECT_TRUE(view->image()) << "the picture is still there";
    }
  }
  // Saved as it is shown.
  editors.back()->setDidUserMakeChanges(true);
  // The editor opened last loaded the state without a centre. After this save the file describes
  // the full canvas, which the next open confirms in plain mode; the good bytes kept from the
  // start then have to be written back before the final check.
  ASSERT_TRUE(editors.back()->saveCurrentDrawing());
  auto again = open(id);
  EXPECT_EQ(again->layers().front()->imageView()->frame(), canvas);
  ASSERT_TRUE(kit::FileManager::defaultManager().writeAtomically(statePath, good).ok());
  EXPECT_EQ(open(id)->layers().front()->imageView()->frame(), Rect(10, 20, 30, 40)) << "a good state still places it";
}

// v1 saved, then v2 saved with the file operations cut off at step k, for every k; opening the
// project afterwards shows v1 or v2 whole, and it is listed once.
TEST_F(PersistenceTest, ASaveCutOffAtAnyStepOpensAsThePreviousOrTheNewVersion) {
  auto e = open("");
  buildFixture(*e);
  const std::string id = e->drawingID();
  const size_t v1Layers = e->layers().size();
  // Two passes over the same steps: in the first the operation fails and the save can still react
  // and tidy up, in the second the save is killed at that step and gets no chance to.
  for (int forked = 0; forked < 2; ++forked) {
    // There is no upper limit for k because the number of file operations in a save is not fixed
    // here. The loop ends when a run reports that the save got through without being cut off.
    for (int k = 0;; ++k) {
      SCOPED_TRACE((forked ? "killed at step " : "failed at step ") + std::to_string(k));
      // Each round starts from nothing, so leftovers of the previous cut cannot help or disturb
      // this one. Version 1 is then saved with the normal file operations and must succeed.
      QKProjectStore(drawings()).removeProject(id);
      e->setDrawingTitle("v1");
      ASSERT_TRUE(e->saveCurrentDrawing());
      // v2: one more layer and another title.
      e->addNewLayer();
      e->layers().front()->imageView()->setImage(picture(20, 20, 0xFF112233));
      e->setDrawingTitle("v2");
      const auto run = qmtest::saveCutOffAt(k, forked, [&] { return e->saveCurrentDrawing(); });
      ASSERT_TRUE(run.ran);
      const bool ok = run.ok, finished = run.finished;
      // Back to v1 in memory for the next round.
      e->layers().front()->imageView()->removeFromSuperview();
      // The added layer is taken off the canvas and out of the list. If it stayed, the next
      // round's version 1 would have one layer too many and the count against v1Layers would fail.
      e->layers().erase(e->layers().begin());

      // Checked before the project is opened, since a cut-off save may leave a half-written folder
      // next to the real one, and that must not be listed as a second project.
      EXPECT_EQ(QKProjectStore(drawings()).projectIdentifiers(), std::vector<std::string>{id});
      auto loaded = open(id);
      ASSERT_FALSE(loaded->projectLoadFailed());
      const std::string title = loaded->drawingTitle();
      ASSERT_TRUE(title == "v1" || title == "v2") << title;
      // A save that reported success must be the one that opens. After a reported failure either
      // version will do, because the cut may have come after the new version was already in place.
      if (ok) {
        EXPECT_EQ(title, "v2");
      }
      // Title and layers are stored in separate files. Tying the layer count to the title found
      // catches a mixture, such as the new title over the old layers.
      EXPECT_EQ(loaded->layers().size(), title == "v1" ? v1Layers : v1Layers + 1);
      for (auto& l : loaded->layers()) {
        const std::string base = drawings() + "/" + id + "/" + l->layerID();
        EXPECT_TRUE(fs::exists(base)) << "state file of " << l->layerID();
        if (l->imageView()->image() == nullptr) continue;
        EXPECT_TRUE(fs::exists(base + ".png"));
      }
      EXPECT_TRUE(fs::exists(drawings() + "/" + id + "/flat.png"));
      // Drops the editor just loaded, so that the list does not grow with every step. `e`, opened
      // first, stays. The break comes after the checks, so the run that was not cut off is
      // verified too.
      editors.pop_back();
      if (finished) break;
    }
  }
}

// A save takes over a layer's picture file from the current version, linked and not encoded
// again, only while the layer shows the very picture it was opened with or last saved, never
// edited since, and the file is still the one it was saved to. Every other picture is encoded.
TEST_F(PersistenceTest, UnchangedPicturesAreCarriedOverAndChangedOnesNeverAre) {
  auto e = open("");
  const std::vector<uint32_t> colours = {0xFF3366CC, 0xFFCC3300, 0xFF00AA55, 0xFF884422};
  std::vector<kit::Ref<QKDrawingLayer>> layers;
  for (uint32_t c : colours) {
    layers.push_back(addLayer(*e, "Wallpaper"));
    layers.back()->imageView()->setImage(picture(50, 40, c));
    layers.back()->imageView()->setCenter({60, 100});
  }
  e->setDidUserMakeChanges(true);
  ASSERT_TRUE(e->saveCurrentDrawing());
  const std::string folder = drawings() + "/" + e->drawingID();
  auto fileOf = [&](size_t i) { return folder + "/" + layers[i]->layerID() + ".png"; };
  // The inode number tells a linked file from one written anew even when the bytes are equal,
  // which comparing contents could not do. A missing file gives 0.
  auto inode = [](const std::string& path) -> uint64_t {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? uint64_t(st.st_ino) : 0;
  };
  std::vector<kit::Bytes> before;
  std::vector<uint64_t> inodes;
  // A second link to each first-save file keeps its inode from being reused by a file of the
  // next save, so "a different inode" means "written again".
  const std::string keep = home + "/kept-links";
  fs::create_directories(keep);
  for (size_t i = 0; i < layers.size(); ++i) {
    before.push_back(*kit::FileManager::defaultManager().contentsAtPath(fileOf(i)));
    inodes.push_back(inode(fileOf(i)));
    ASSERT_EQ(::link(fileOf(i).c_str(), (keep + "/" + std::to_string(i)).c_str()), 0);
  }

  // Layer 0 moved: its picture is the same. Layer 1 shows a new picture, layer 2's picture was
  // edited in place, and layer 3's file was replaced behind the editor's back.
  layers[0]->imageView()->setCenter({80, 110});
  layers[1]->imageView()->setImage(picture(50, 40, 0xFF000000));
  // Column 30 lies in the opaque part, as the clear band of a picture 50 wide ends at column 12.
  // The layer still holds the same image object afterwards, so comparing objects alone would miss
  // this change.
  layers[2]->imageView()->image()->editablePixels().row(5)[30] = 0xFFFFFFFF;
  // A valid picture of another size. If the save carried this file over, layer 3 would reopen as
  // 10 by 10 pixels in place of the 50 by 40 it shows.
  const kit::Bytes foreign = picture(10, 10, 0xFF123456)->pngData();
  ASSERT_TRUE(kit::FileManager::defaultManager().writeAtomically(fileOf(3), foreign).ok());
  ASSERT_TRUE(e->saveCurrentDrawing());

  EXPECT_EQ(inode(fileOf(0)), inodes[0]) << "linked from the previous version";
  EXPECT_EQ(*kit::FileManager::defaultManager().contentsAtPath(fileOf(0)), before[0]);
  for (size_t i = 1; i < layers.size(); ++i) EXPECT_NE(inode(fileOf(i)), inodes[i]) << "layer " << i << " encoded";
  auto reopened = open(e->drawingID());
  ASSERT_EQ(reopened->layers().size(), e->layers().size());
  for (size_t i = 0; i < e->layers().size(); ++i) {
    auto shown = e->layers()[i]->imageView()->image(), loaded = reopened->layers()[i]->imageView()->image();
    if (!shown) continue;
    EXPECT_TRUE(samePixels(shown, loaded)) << "layer " << e->layers()[i]->layerID() << " opens as it was shown";
  }
  // The layer is looked up by identifier because `layers` is in the order of adding while the
  // editor's list is front first. Its picture file was only linked, but its state file must hold
  // the new centre.
  for (const auto& l : reopened->layers()) {
    if (l->layerID() != layers[0]->layerID()) continue;
    EXPECT_EQ(l->imageView()->center(), (Point{80, 110}));
  }

  // Opened pictures are carried too: a save of the reopened project re-encodes nothing, and
  // its picture files stay the very files.
  std::vector<uint64_t> opened;
  for (size_t i = 0; i < layers.size(); ++i) opened.push_back(inode(fileOf(i)));
  reopened->setDidUserMakeChanges(true);
  ASSERT_TRUE(reopened->saveCurrentDrawing());
  for (size_t i = 0; i < layers.size(); ++i) EXPECT_EQ(inode(fileOf(i)), opened[i]) << "layer " << i;
}

TEST_F(PersistenceTest, AnUnreadableLayerArchiveIsReportedAndNeverOverwritten) {
  const std::string id = "0D0D0D0D-0000-4000-8000-00000000BEEF";
  const std::string folder = drawings() + "/" + id;
  fs::create_directories(folder);
  // Begins with the signature of a binary property list, so a look at the first bytes would accept
  // it; only parsing the rest shows that it cannot be read.
  const kit::Bytes junk = {'b', 'p', 'l', 'i', 's', 't', '0', '0', 1, 2, 3};
  ASSERT_TRUE(kit::FileManager::defaultManager().writeAtomically(folder + "/layers.txt", junk).ok());
  ASSERT_TRUE(kit::FileManager::defaultManager().writeAtomically(folder + "/flat.png", kit::Bytes{1, 2, 3}).ok());
  auto e = open(id);
  EXPECT_TRUE(e->projectLoadFailed());
  EXPECT_TRUE(e->layers().empty());
  e->setDidUserMakeChanges(true);
  // The refusal matters because the editor has no layers at this point: a save would replace an
  // archive that may still be recoverable with an empty project. The folder's contents are
  // compared afterwards to show that nothing was added either.
  EXPECT_FALSE(e->saveCurrentDrawing());
  EXPECT_EQ(*kit::FileManager::defaultManager().contentsAtPath(folder + "/layers.txt"), junk);
  EXPECT_EQ(filesOf(folder), (std::set<std::string>{"layers.txt", "flat.png"}));

  // A missing archive is an empty project, as before.
  const std::string other = "0D0D0D0D-0000-4000-8000-00000000F00D";
  fs::create_directories(drawings() + "/" + other);
  auto empty = open(other);
  EXPECT_FALSE(empty->projectLoadFailed());
  EXPECT_TRUE(empty->layers().empty());
}

TEST_F(PersistenceTest, IdentifiersThatAreNotPlainNamesAreNeverUsedInPaths) {
  // A project identifier that climbs out of the drawings folder.
  fs::create_directories(home + "/Documents/victim");
  ASSERT_TRUE(
      kit::FileManager::defaultManager().writeAtomically(home + "/Documents/victim/layers.txt", kit::Bytes{1}).ok());
  // Seen from the drawings folder this name leads to Documents/victim, which exists and holds a
  // layers.txt. A path built from it would therefore find something to load, overwrite or delete,
  // and the last check would notice a deletion.
  auto e = open("../victim");
  EXPECT_TRUE(e->projectLoadFailed());
  EXPECT_EQ(e->photoDirectory(), "");
  EXPECT_FALSE(e->saveCurrentDrawing());
  EXPECT_FALSE(e->deleteCurrentDrawing());
  EXPECT_TRUE(fs::exists(home + "/Documents/victim/layers.txt"));

  // A layer whose identifier is a path: skipped on save and on load, with a console line.
  auto p = open("");
  buildFixture(*p);
  // From inside the project folder this climbs to Documents/escape. Layer 1 of the fixture has a
  // picture, so a save that used the name would leave an escape.png there. The save itself still
  // succeeds, and the project reopens with one layer fewer.
  p->layers()[1]->setLayerID("../../escape");
  console.clear();
  ASSERT_TRUE(p->saveCurrentDrawing());
  EXPECT_FALSE(fs::exists(drawings() + "/escape"));
  EXPECT_FALSE(fs::exists(home + "/Documents/escape.png"));
  EXPECT_TRUE(std::any_of(console.begin(), console.end(),
                          [](const std::string& l) { return l.find("../../escape") != std::string::npos; }));
  auto loaded = open(p->drawingID());
  EXPECT_EQ(loaded->layers().size(), p->layers().size() - 1);

  // An archive written by someone else with such a layer loads without it.
  std::vector<kit::Ref<QKDrawingLayer>> list;
  // One plain name, one that climbs a folder, an empty one and one that begins with a dot. The
  // archive is written directly from these layers, bypassing the editor's save, so that it is the
  // load that has to sort them out.
  for (std::string lid : {"good", "../bad", "", ".hidden"}) {
    auto l = std::make_shared<QKDrawingLayer>();
    l->setLayerID(lid);
    list.push_back(l);
  }
  const std::string id = "0D0D0D0D-0000-4000-8000-000000000ABC";
  fs::create_directories(drawings() + "/" + id);
  ASSERT_TRUE(kit::FileManager::defaultManager()
                  .writeAtomically(drawings() + "/" + id + "/layers.txt", QKDrawingLayer::archivedDataWithLayers(list))
                  .ok());
  auto foreign = open(id);
  ASSERT_EQ(foreign->layers().size(), 1u);
  EXPECT_EQ(foreign->layers()[0]->layerID(), "good");
}

// Layers whose identifiers would name one another's files (set in memory, as by a tool):
// the save gives the later one a new identifier before writing, so each picture keeps a file
// of its own, and what reopens is what was saved.
TEST_F(PersistenceTest, LayersWhoseFilesWouldShareANameAreRenamedWhenSaved) {
  auto e = open("");
  // "P" stores its picture as P.png, which is also the state file of the layer "P.png". The
  // picture of "flat" would be flat.png, the project's flattened image. "p" and "P" differ only in
  // case and share files on a file system that ignores it. Three new identifiers settle these
  // clashes.
  const std::vector<std::pair<std::string, uint32_t>> layers = {
      {"P", 0xFFE02020}, {"P.png", 0xFF20E020}, {"flat", 0xFF2020E0}, {"p", 0xFFE0E020}};
  for (const auto& [id, colour] : layers) {
    auto l = addLayer(*e, "Extra");
    l->setLayerID(id);
    l->imageView()->setImage(picture(20, 10, colour));
  }
  ASSERT_TRUE(e->saveCurrentDrawing());
  std::vector<std::string> saved;
  // Read after the save, because the new identifiers are given to the layers in memory as well;
  // the reopened project has to match these and not the ones set above.
  for (const auto& l : e->layers()) saved.push_back(l->layerID());
  auto again = open(e->drawingID());
  ASSERT_EQ(again->layers().size(), e->layers().size());
  for (size_t i = 0; i < e->layers().size(); ++i) {
    EXPECT_EQ(again->layers()[i]->layerID(), saved[i]);
    auto before = e->layers()[i]->imageView()->image();
    auto after = again->layers()[i]->imageView()->image();
    if (before) {
      EXPECT_TRUE(samePixels(after, before)) << saved[i];
    } else {
      EXPECT_FALSE(after) << saved[i];
    }
  }
  EXPECT_EQ(std::count_if(console.begin(), console.end(),
                          [](const std::string& l) { return l.rfind("Layer renamed", 0) == 0; }),
            3);
}

TEST_F(PersistenceTest, ProjectMoviesAndVoiceOverStayWithTheProject) {
  auto e = open("");
  buildFixture(*e);
  const std::string docs = home + "/Documents";
  auto& fm = kit::FileManager::defaultManager();
  // Working copies the program made move into the project; a user's file of such a name stays.
  ASSERT_TRUE(fm.writeAtomically(docs + "/video.mov", std::string("movie")).ok());
  ASSERT_TRUE(fm.writeAtomically(docs + "/VoiceOver.aif", std::string("voice")).ok());
  // Noting a file marks it as the program's own. The next write replaces video.mov with a new file
  // of the same text, which the note no longer covers, so the first save takes only the
  // voice-over. Once the movie is noted again, the second save moves it.
  kit::OwnedFiles::noteWritten(docs + "/video.mov");
  kit::OwnedFiles::noteWritten(docs + "/VoiceOver.aif");
  ASSERT_TRUE(fm.writeAtomically(docs + "/video.mov", std::string("movie")).ok());  // the same text, a new file: the user's
  ASSERT_TRUE(e->saveCurrentDrawing());
  const std::string folder = drawings() + "/" + e->drawingID();
  EXPECT_TRUE(fs::exists(docs + "/video.mov"));
  EXPECT_FALSE(fs::exists(folder + "/video.mov"));
  EXPECT_FALSE(fs::exists(docs + "/VoiceOver.aif"));
  kit::OwnedFiles::noteWritten(docs + "/video.mov");
  ASSERT_TRUE(e->saveCurrentDrawing());
  EXPECT_FALSE(fs::exists(docs + "/video.mov"));
  // A layer movie that an earlier version holds.
  const std::string layerMovie = e->layers()[2]->layerID() + "Video.mov";
  ASSERT_TRUE(fm.writeAtomically(folder + "/" + layerMovie, std::string("clip")).ok());
  // The next save has no new recordings waiting: the project keeps its files.
  ASSERT_TRUE(e->saveCurrentDrawing());
  // Gives an empty string for a missing file, so that a lost movie shows up as a plain mismatch
  // and the test goes on to the other two.
  auto text = [&](const std::string& name) {
    auto b = fm.contentsAtPath(folder + "/" + name);
    return b ? std::string(b->begin(), b->end()) : std::string();
  };
  EXPECT_EQ(text("video.mov"), "movie");
  EXPECT_EQ(text("VoiceOver.aif"), "voice");
  EXPECT_EQ(text(layerMovie), "clip");
}

TEST_F(PersistenceTest, AMovieThatIsThereButCannotBeTakenInFailsTheSave) {
  auto e = open("");
  buildFixture(*e);
  ASSERT_TRUE(e->saveCurrentDrawing());
  const std::string folder = drawings() + "/" + e->drawingID();
  // The time of the saved archive serves as a witness: if the failing save had replaced
  // layers.txt, even with the same contents, the time would be expected to change.
  const auto before = fs::last_write_time(folder + "/layers.txt");
  const std::string docs = home + "/Documents";
  // A layer movie that is a folder, not a movie: it cannot be taken in.
  fs::create_directories(docs + "/clip");
  auto layer = e->layers()[1];
  layer->setLayerName("VideoLayer");
  layer->setVideoUrl("file://" + docs + "/clip");
  e->setDidUserMakeChanges(true);
  EXPECT_FALSE(e->saveCurrentDrawing());
  EXPECT_EQ(fs::last_write_time(folder + "/layers.txt"), before) << "the saved version stays";
  // Written straight into a folder: a movie that cannot be moved there fails the write.
  const std::string other = home + "/other";
  // The name that the layer's movie would get is already taken by a folder, so the movie cannot be
  // put in place. saveDrawingLayers() writes to the folder it is given, and has to report this and
  // not go on without the movie.
  fs::create_directories(other + "/" + e->layers()[1]->layerID() + "Video.mov");
  EXPECT_FALSE(e->saveDrawingLayers(other));
  EXPECT_TRUE(fs::is_directory(docs + "/clip")) << "nothing moved";
}

TEST_F(PersistenceTest, ColourStrings) {
  // Channels are cut off and not rounded: 0.5 * 255 = 127.5 gives 7F, and 0.999 * 255 = 254.7
  // gives FE. Values outside 0 to 1 are clamped first, so 1.5 becomes FF and -0.2 becomes 00.
  // Alpha is left out, which is why clear reads as black.
  struct Case {
    Color color;
    const char* text;
  } cases[] = {
      {Color::white(0.5), "#7F7F7F"},
      {Color::rgba(1, 0, 0), "#FF0000"},
      {Color::rgba(0.2, 0.4, 0.6, 0.1), "#336699"},
      {Color::clear(), "#000000"},
      {Color::white(1), "#FFFFFF"},
      {Color::rgba(1.5, -0.2, 0.999), "#FF00FE"},
  };
  for (const auto& c : cases) EXPECT_EQ(QKDrawingViewController::stringFromColor(c.color), c.text) << c.text;
}

TEST_F(PersistenceTest, CropRectangles) {
  auto withPixels = [](int w, int h, std::vector<Point> opaque) {
    kit::PixelBuffer px(w, h);
    for (auto p : opaque) px.row(int(p.y))[int(p.x)] = 0xFF000000;
    return kit::Image::fromPixels(std::move(px), 1);
  };
  // The rectangle runs from the smallest to the largest drawn coordinate, and its size is their
  // difference, not a count of pixels. A single pixel thus has size 0, and the corners (1, 6) and
  // (8, 2) give 8 - 1 = 7 by 6 - 2 = 4. With nothing drawn, the origin is the image's size and the
  // extent is negative, so callers must expect that; no image gives a zero rectangle.
  struct Case {
    const char* what;
    kit::Ref<kit::Image> image;
    Rect expected;
  } cases[] = {
      {"one pixel", withPixels(10, 10, {{2, 3}}), {2, 3, 0, 0}},
      {"nothing drawn", withPixels(10, 10, {}), {10, 10, -10, -10}},
      {"two corners", withPixels(10, 8, {{1, 6}, {8, 2}}), {1, 2, 7, 4}},
      {"no image", nullptr, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(QKDrawingViewController::cropRectForImage(c.image), c.expected) << c.what;

  auto bitmap = QKDrawingViewController::newARGBBitmapContextFromImage(withPixels(7, 3, {{1, 1}}));
  ASSERT_TRUE(bitmap);
  // Four bytes for each of the 7 pixels and no padding at the end of a row, so code that steps
  // through the bitmap by width alone stays in line.
  EXPECT_EQ(bitmap->stride, 4 * 7);
  EXPECT_EQ(bitmap->pixel(1, 1), 0xFF000000u);

  // The requested rectangle reaches past the right edge: 5 + 30 = 35 on a picture 20 wide. It is
  // clipped to the columns from 5 to 19, which leaves 15, while the 4 rows fit.
  auto cropped = QKDrawingViewController::cropImageRect(picture(20, 10, 0xFF445566), {5, 2, 30, 4});
  ASSERT_TRUE(cropped);
  EXPECT_EQ(cropped->pixelWidth(), 15);
  EXPECT_EQ(cropped->pixelHeight(), 4);
  EXPECT_EQ(cropped->scale(), 1);
}

TEST_F(PersistenceTest, DirectoriesAndDocumentsHousekeeping) {
  auto e = open("");
  const std::string parent = home + "/Documents/drawings";
  fs::create_directories(parent);
  console.clear();
  e->createDirectoryAtFilePath("layerPreview", parent);
  EXPECT_TRUE(fs::is_directory(parent + "/layerPreview"));
  e->createDirectoryAtFilePath("deep", parent + "/missing");  // no intermediate folders
  EXPECT_FALSE(fs::exists(parent + "/missing"));
  // One line for two calls: the folder that could be made is not logged, the one whose parent is
  // missing is. The console was cleared just before, so lines from opening the editor do not
  // count.
  ASSERT_EQ(console.size(), 1u);
  EXPECT_EQ(console[0].rfind("Create directory error: ", 0), 0u);

  auto& fm = kit::FileManager::defaultManager();
  ASSERT_TRUE(fm.writeAtomically(home + "/Documents/video.mov", std::string("m")).ok());
  ASSERT_TRUE(fm.writeAtomically(home + "/Documents/VoiceOver.aif", std::string("the user's")).ok());
  // Only the movie is noted as the program's. The voice-over has the name the program uses but was
  // not noted, so the cleanup has to leave it alone.
  kit::OwnedFiles::noteWritten(home + "/Documents/video.mov");
  e->removeVideoAndVoiceOverFromDocuments();
  e->removeVideoAndVoiceOverFromDocuments();  // nothing left: still fine
  EXPECT_FALSE(fs::exists(home + "/Documents/video.mov"));
  EXPECT_TRUE(fs::exists(home + "/Documents/VoiceOver.aif")) << "not the program's";

  e->setDidUserMakeChanges(true);
  ASSERT_TRUE(e->saveCurrentDrawing());
  // The project's folder exists once saved. It is checked here so that its absence after the
  // deletion means that the deletion removed it.
  EXPECT_TRUE(fs::exists(e->photoDirectory()));
  EXPECT_TRUE(e->deleteCurrentDrawing());
  EXPECT_FALSE(fs::exists(e->photoDirectory()));
}

}  // namespace
