// Opening a project in the program: the pictures of layers that a layer in front hides are
// decoded after the first frame. What the screen shows is the project's pixels all along, and
// every picture is in before the next touch reaches the editor (but for leaving it, which
// answers at once) or a save writes the folder.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "Quillmark/canvas/QKDrawingLayer.h"
#include "Quillmark/editor/QKDrawingViewController.h"
#include "Quillmark/editor/QKLayerPictureLoad.h"
#include "Quillmark/editor/QKPosterOpener.h"
#include "Quillmark/resources/FontMapData.h"
#include "TempDir.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/FileManager.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/Image.h"
#include "kit/media/PhotoLibrary.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"

namespace opening_test {
namespace {

namespace fs = std::filesystem;
using quillmark::QKDrawingViewController;

// A layer of the saved project: its frame on the 1080x1920 canvas, a turn, and whether its
// picture has a transparent hole.
struct LayerSpec {
  kit::Rect frame{0, 0, 1080, 1920};
  double turn = 0;
  bool hole = false;
};

// A picture whose every pixel tells where it is and which layer it belongs to.
kit::Ref<kit::Image> layerPicture(int w, int h, uint32_t seed, bool hole) {
  kit::PixelBuffer px(w, h);
  for (int y = 0; y < h; ++y) {
    uint32_t* row = px.row(y);
    for (int x = 0; x < w; ++x) {
      const bool inHole = hole && x > w / 4 && x < w / 2 && y > h / 4 && y < h / 2;
      row[x] = inHole ? 0 : 0xFF000000u | ((uint32_t(x) * 7 + seed * 40) & 0xFF) << 16 |
                                ((uint32_t(y) * 5 + seed * 90) & 0xFF) << 8 | ((uint32_t(x + y) + seed * 17) & 0xFF);
    }
  }
  return kit::Image::fromPixels(std::move(px));
}

// Whether the two frames are the same but for the pixels within a pixel of `edges`' sides, which
// the picture in front covers in part (off the pixel grid). An empty `edges`: exactly the same.
bool samePixels(const kit::Ref<kit::Image>& a, const kit::Ref<kit::Image>& b, kit::Rect edges = {}) {
  if (!a || !b || a->pixelWidth() != b->pixelWidth() || a->pixelHeight() != b->pixelHeight()) return false;
  auto nearEdge = [&](int x, int y) {
    if (edges.isEmpty()) return false;
    auto near = [](double p, double side) { return std::abs(p + 0.5 - side) < 1.5; };
    return near(x, edges.minX()) || near(x, edges.maxX()) || near(y, edges.minY()) || near(y, edges.maxY());
  };
  for (int y = 0; y < a->pixelHeight(); ++y)
    for (int x = 0; x < a->pixelWidth(); ++x)
      if (a->pixels().pixel(x, y) != b->pixels().pixel(x, y) && !nearEdge(x, y)) {
        ADD_FAILURE() << "the frames differ at " << x << "," << y;
        return false;
      }
  return true;
}

// The threads of the loads made while it is installed: the starts that `refuses` names (counted
// from 0) fail as when the system has no thread to give; the others' threads wait until released
// (or, so that a load waiting for them cannot hang the test, for ten seconds at most).
struct LoadThreads : std::enable_shared_from_this<LoadThreads> {
  std::function<bool(int)> refuses = [](int) { return false; };
  bool held = false;

  void install() {
    quillmark::QKLayerPictureLoad::setThreadStarter([self = shared_from_this()](std::function<void()> fn) {
      std::lock_guard<std::mutex> lock(self->mutex);
      if (self->refuses(self->starts++))
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      return std::thread([self, fn = std::move(fn)] {
        {
          std::unique_lock<std::mutex> wait(self->mutex);
          self->released.wait_for(wait, std::chrono::seconds(10), [&] { return !self->held; });
        }
        fn();
      });
    });
  }
  void release() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      held = false;
    }
    released.notify_all();
  }

  std::mutex mutex;
  std::condition_variable released;
  int starts = 0;
};

// Counts the editor's reports of leaving without a save.
struct CountingOpener : quillmark::QKPosterOpener {
  void viewControllerDidCancelDrawing(QKDrawingViewController&) override { ++cancelled; }
  int cancelled = 0;
};

class OpeningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home = qmtest::makeTempDir("qm-opening");
    ASSERT_FALSE(home.empty());
    kit::Paths::setHome(home);
    kit::UserDefaults::resetStandard();
    quillmark::registerApplicationFonts();
    previousSink = kit::setLogSink([](const std::string&) {});
    backend = std::make_unique<kit::HeadlessBackend>();
    QKDrawingViewController::setDefersHiddenLayerPictures(true);
  }
  void TearDown() override {
    if (threads) threads->release();
    quillmark::QKLayerPictureLoad::setThreadStarter(nullptr);
    QKDrawingViewController::setDefersHiddenLayerPictures(false);
    editor.reset();
    backend.reset();
    kit::setLogSink(previousSink);
    fs::remove_all(home);
  }

  // Saves a project of these layers (front first); its identifier.
  std::string saveProject(const std::vector<LayerSpec>& specs) {
    auto maker = open("");
    for (size_t i = specs.size(); i-- > 0;) {
      maker->addNewLayer();
      auto iv = maker->layers().front()->imageView();
      const LayerSpec& s = specs[i];
      iv->setImage(layerPicture(int(s.frame.width()), int(s.frame.height()), uint32_t(i + 1), s.hole));
      iv->setBounds({0, 0, s.frame.width(), s.frame.height()});
      iv->setCenter(s.frame.center());
      iv->setTransform(kit::AffineTransform::rotation(s.turn));
    }
    maker->setDidUserMakeChanges(true);
    EXPECT_TRUE(maker->saveCurrentDrawing());
    const std::string id = maker->drawingID();
    backend->setRootViewController(std::make_shared<kit::ViewController>());
    return id;
  }

  // The editor on the project, its view loaded, nothing of the run loop run yet.
  kit::Ref<QKDrawingViewController> open(const std::string& id) {
    editor = std::make_shared<QKDrawingViewController>();
    editor->setDrawingID(id);
    editor->setDelegate(opener);
    // Not through the backend, which runs the run loop (the decodes' report could come in).
    backend->window()->setRootViewController(editor);
    backend->window()->layoutTree();
    return editor;
  }

  static kit::Point centreOf(const kit::Ref<kit::View>& v) { return v->convertPointToView(v->bounds().center(), nullptr); }

  size_t layersWithoutPictures() const {
    size_t n = 0;
    for (const auto& layer : editor->layers())
      if (auto iv = layer->imageView(); iv && !iv->image()) ++n;
    return n;
  }

  std::string home;
  std::unique_ptr<kit::HeadlessBackend> backend;
  std::shared_ptr<CountingOpener> opener = std::make_shared<CountingOpener>();
  std::shared_ptr<LoadThreads> threads;
  kit::Ref<QKDrawingViewController> editor;
  kit::LogSink previousSink;
};

TEST_F(OpeningTest, LayersHiddenByAnOpaqueLayerInFrontFollowTheFirstFrameWhichShowsTheProject) {
  const LayerSpec full;
  LayerSpec top{kit::Rect(0, 0, 1080, 960)};
  LayerSpec holed;
  holed.hole = true;
  LayerSpec turned;
  turned.turn = 0.05;
  LayerSpec offCanvas{kit::Rect(540, 0, 1080, 1920)};
  struct Case {
    const char* what;
    std::vector<LayerSpec> layers;  // front first
    size_t later;                   // pictures put in after the first frame
  } cases[] = {
      {"an opaque layer over the canvas hides all behind it", {full, full, full}, 2},
      {"one over the top half hides none", {top, full, full}, 1},
      {"one with a hole hides none", {holed, full, full}, 1},
      {"a turned one hides none", {turned, full, full}, 1},
      {"a layer reaching beyond the canvas is hidden within it", {full, offCanvas, full}, 2},
      {"nothing over the last layer: all before the first frame", {top, holed, full}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string id = saveProject(c.layers);
    // The first frame with every picture decoded first.
    QKDrawingViewController::setDefersHiddenLayerPictures(false);
    open(id);
    const auto whole = backend->render(1);
    QKDrawingViewController::setDefersHiddenLayerPictures(true);
    open(id);
    ASSERT_EQ(editor->layers().size(), c.layers.size() + 1);  // and the new project's first layer
    EXPECT_EQ(layersWithoutPictures(), c.later + 1);
    EXPECT_EQ(editor->isLoadingLayerPictures(), c.later > 0);
    // The layers in front show as they will; until every picture is in, the canvas's sides,
    // where the front picture lies over those behind in part, may show less of them (a touch
    // waits for the rest).
    auto container = editor->layerContainerView();
    EXPECT_TRUE(samePixels(backend->render(1), whole, container->convertRectToView(container->bounds(), nullptr)));
    editor->finishLoadingLayerPictures();
    EXPECT_EQ(layersWithoutPictures(), 1u);
    EXPECT_FALSE(editor->isLoadingLayerPictures());
    EXPECT_TRUE(samePixels(backend->render(1), whole));
    backend->setRootViewController(std::make_shared<kit::ViewController>());
    editor.reset();
  }
}

TEST_F(OpeningTest, EveryPictureIsInBeforeTheNextTouchOrSave) {
  const std::string id = saveProject({LayerSpec{}, LayerSpec{}, LayerSpec{}});
  const std::string folder = home + "/Documents/drawings/" + id;
  std::vector<std::pair<std::string, kit::Bytes>> files;
  for (const auto& f : fs::directory_iterator(folder))
    if (f.path().extension() == ".png" && f.path().filename() != "flat.png")
      files.push_back({f.path().string(), *kit::FileManager::defaultManager().contentsAtPath(f.path().string())});
  ASSERT_EQ(files.size(), 3u);

  // A touch on the canvas finds every picture in.
  open(id);
  ASSERT_EQ(layersWithoutPictures(), 3u);
  auto container = editor->layerContainerView();
  backend->touchDown(1, container->convertPointToView(container->bounds().center(), nullptr));
  EXPECT_EQ(layersWithoutPictures(), 1u);
  EXPECT_FALSE(editor->isLoadingLayerPictures());
  backend->touchUp(1, container->convertPointToView(container->bounds().center(), nullptr));
  backend->setRootViewController(std::make_shared<kit::ViewController>());

  // A save writes every picture as it was.
  open(id);
  ASSERT_EQ(layersWithoutPictures(), 3u);
  editor->setDidUserMakeChanges(true);
  ASSERT_TRUE(editor->saveCurrentDrawing());
  for (const auto& [path, bytes] : files) EXPECT_EQ(*kit::FileManager::defaultManager().contentsAtPath(path), bytes) << path;

  // A picture behind that turns out unreadable once decoded: its layer leaves the canvas and
  // is kept as it is through a save, as when it is found at the opening.
  {
    std::vector<std::string> behind;
    for (const auto& layer : editor->layers())
      if (layer != editor->layers().front() && fs::exists(folder + "/" + layer->layerID() + ".png"))
        behind.push_back(folder + "/" + layer->layerID() + ".png");
    ASSERT_EQ(behind.size(), 2u);
    fs::resize_file(behind[0], 200);  // the header reads, the pixels do not
    const kit::Bytes cut = *kit::FileManager::defaultManager().contentsAtPath(behind[0]);
    backend->setRootViewController(std::make_shared<kit::ViewController>());
    open(id);
    const size_t before = editor->layers().size();
    ASSERT_TRUE(editor->isLoadingLayerPictures());
    editor->finishLoadingLayerPictures();
    EXPECT_EQ(editor->layers().size(), before - 1);
    editor->setDidUserMakeChanges(true);
    ASSERT_TRUE(editor->saveCurrentDrawing());
    EXPECT_EQ(*kit::FileManager::defaultManager().contentsAtPath(behind[0]), cut);
  }

  // An editor let go while its pictures decode takes them with it.
  open(id);
  ASSERT_TRUE(editor->isLoadingLayerPictures());
  backend->setRootViewController(std::make_shared<kit::ViewController>());
  editor.reset();
  backend->advance(1);
}

// While the pictures behind the front one load, the window answers: the check two seconds after
// the opening waits for them without decoding any itself, and Back, Save (the button, then the
// menu's) and the save key leave the editor at once, no picture decoded for them. A touch on the
// canvas still finds every picture in. The background threads are held until the case is
// answered, so that nothing but the main thread could have decoded a picture meanwhile.
TEST_F(OpeningTest, TheWindowAnswersWhileThePicturesBehindTheFrontLoad) {
  const std::string id = saveProject({LayerSpec{}, LayerSpec{}, LayerSpec{}});
  using Act = std::function<void(kit::HeadlessBackend&, QKDrawingViewController&)>;
  struct Case {
    const char* what;
    Act act;
    bool leaves;    // the editor reported leaving
    bool decoded;   // every picture was put in for it
  } cases[] = {
      {"two seconds pass", [](kit::HeadlessBackend& b, QKDrawingViewController&) { b.advance(2.5); }, false, false},
      {"Back", [](kit::HeadlessBackend& b, QKDrawingViewController& e) { b.tap(centreOf(e.backSoloButton())); }, true,
       false},
      {"Save, then the menu's Save",
       [](kit::HeadlessBackend& b, QKDrawingViewController& e) {
         // Asked before, the photo library's question does not come between.
         kit::PhotoLibrary::setAuthorizationStatus(kit::PhotoAuthorizationStatus::Authorized);
         b.tap(centreOf(e.saveSoloButton()));
         b.advance(0.5);
         b.tap(centreOf(e.saveMenuButtonSave()));
         b.advance(0.1);
       },
       true, false},
      {"the save key",
       [](kit::HeadlessBackend& b, QKDrawingViewController&) {
         b.pressKey(kit::KeyCode::Save);
         b.advance(0.1);
       },
       true, false},
      {"a touch on the canvas",
       [](kit::HeadlessBackend& b, QKDrawingViewController& e) { b.tap(centreOf(e.layerContainerView())); }, false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The early thread cannot start (the editor decodes the front picture itself); the others
    // wait.
    threads = std::make_shared<LoadThreads>();
    threads->refuses = [](int start) { return start == 0; };
    threads->held = true;
    threads->install();
    opener->cancelled = 0;
    open(id);
    ASSERT_EQ(layersWithoutPictures(), 3u);  // the two behind and the new project's empty layer
    ASSERT_TRUE(editor->isLoadingLayerPictures());

    c.act(*backend, *editor);
    EXPECT_EQ(opener->cancelled, c.leaves ? 1 : 0);
    EXPECT_EQ(layersWithoutPictures(), c.decoded ? 1u : 3u);
    EXPECT_EQ(editor->isLoadingLayerPictures(), !c.leaves && !c.decoded);
    // Nothing was parked for want of a picture that is still coming.
    for (const auto& layer : editor->layers())
      EXPECT_LT(layer->imageView()->center().x, 4000) << layer->layerID();

    // Let go, the threads put every picture in, and the two-second check puts the empty
    // layer away.
    threads->release();
    if (!c.leaves) {
      editor->finishLoadingLayerPictures();
      backend->advance(2.5);
      EXPECT_EQ(layersWithoutPictures(), 1u);
      for (const auto& layer : editor->layers())
        EXPECT_EQ(layer->imageView()->center().x >= 4000, !layer->imageView()->image()) << layer->layerID();
    }
    backend->setRootViewController(std::make_shared<kit::ViewController>());
    editor.reset();
    backend->advance(3);
  }
}

// When the system has no thread to give, the open goes on without it: the threads' work is done
// by the editor, and the project shows as when they run.
TEST_F(OpeningTest, AnOpenThatCannotStartThreadsDecodesThePicturesItself) {
  const std::string id = saveProject({LayerSpec{}, LayerSpec{}, LayerSpec{}});
  QKDrawingViewController::setDefersHiddenLayerPictures(false);
  open(id);
  const auto whole = backend->render(1);
  QKDrawingViewController::setDefersHiddenLayerPictures(true);
  backend->setRootViewController(std::make_shared<kit::ViewController>());
  struct Case {
    const char* what;
    std::function<bool(int)> refuses;
  } cases[] = {
      {"no thread starts", [](int) { return true; }},
      {"the early thread starts, no other", [](int start) { return start > 0; }},
      {"the early thread does not, the others do", [](int start) { return start == 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    threads = std::make_shared<LoadThreads>();
    threads->refuses = c.refuses;
    threads->install();
    open(id);
    editor->finishLoadingLayerPictures();
    EXPECT_EQ(layersWithoutPictures(), 1u);
    EXPECT_TRUE(samePixels(backend->render(1), whole));
    backend->setRootViewController(std::make_shared<kit::ViewController>());
    editor.reset();
  }
}

}  // namespace
}  // namespace opening_test
