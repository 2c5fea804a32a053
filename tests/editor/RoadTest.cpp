// The whole road on the headless backend, from the application's launch: the first screen
// opens a new project, layers are added, one is selected by a tap and dragged, the project is
// saved, listed by the first screen, opened again from its carousel page and compared with what
// was saved.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Quillmark/app/QKAppDelegate.h"
#include "Quillmark/app/QKDrawingsViewController.h"
#include "Quillmark/canvas/QKDrawingLayer.h"
#include "Quillmark/editor/QKDrawingViewController.h"
#include "Quillmark/resources/Storyboards.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/components/AlertDialog.h"
#include "kit/components/StatusOverlay.h"
#include "kit/foundation/FileManager.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"
#include "kit/services/ReviewPrompt.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Storyboard.h"
#include "kit/ui/Window.h"

namespace {

using quillmark::QKDrawingLayer;
using quillmark::QKDrawingsViewController;
using quillmark::QKDrawingViewController;

// Gives each added layer one flat colour, so a single pixel read from the gallery's tile later
// tells which layer was drawn there.
kit::Ref<kit::Image> roadSolidImage(kit::Size size, kit::Color color) {
  auto ctx = kit::GraphicsContext::createImage(size, false, 1);
  ctx->setFillColor(color);
  ctx->fillRect(kit::Rect({0, 0}, size));
  return ctx->makeImage();
}

// What a layer looks like on the canvas, compared field by field after the round trip.
struct LayerState {
  std::string id, name;
  bool visible = false;
  int32_t transparency = 0;
  kit::Point center;
  kit::Rect bounds;
  kit::AffineTransform transform;
  kit::Ref<kit::Image> image;
};

// Keeps the editor's own layer order, front layer first, so index 0 is the layer added last. A
// layer without an image view yields zero geometry and a null picture, which compare equal on both
// sides of the round trip. Pictures are held by reference, so a snapshot outlives the editor it
// came from.
std::vector<LayerState> statesOf(QKDrawingViewController& editor) {
  std::vector<LayerState> out;
  for (auto& l : editor.layers()) {
    auto v = l->imageView();
    out.push_back({l->layerID(), l->layerName(), l->visible(), l->transparency(), v ? v->center() : kit::Point{},
                   v ? v->bounds() : kit::Rect{}, v ? v->transform() : kit::AffineTransform{},
                   v ? v->image() : nullptr});
  }
  return out;
}

bool roadSamePixels(const kit::Ref<kit::Image>& a, const kit::Ref<kit::Image>& b) {
  // Two missing pictures count as equal, one missing picture does not. The project's empty layer
  // depends on this.
  if (!a || !b) return !a && !b;
  // The size check must come first, because the loops take their limits from a and use the same
  // coordinates to read b.
  if (a->pixelWidth() != b->pixelWidth() || a->pixelHeight() != b->pixelHeight()) return false;
  // The comparison has no tolerance, so a save that alters one pixel of a layer's picture fails.
  for (int y = 0; y < a->pixelHeight(); ++y)
    for (int x = 0; x < a->pixelWidth(); ++x)
      if (!(a->colorAt(x, y) == b->colorAt(x, y))) return false;
  return true;
}

// Launches the real application in a home folder of its own for each set-up. Much of what it
// touches is process-wide (home path, user defaults, storyboard registry, review prompt, overlay),
// so SetUp and TearDown have to stay paired.
class RoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id separates test processes running side by side, and the counter separates
    // set-ups within one process: qk-road-4242-0, then qk-road-4242-1.
    home_ = std::filesystem::temp_directory_path() /
            ("qk-road-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    std::filesystem::remove_all(home_);
    // The home must be set before the launch, or the application would look for projects and
    // settings somewhere else.
    kit::Paths::setHome(home_.string());
    kit::UserDefaults::resetStandard();
    kit::HeadlessBackend::Options options;
    // The tests here read pictures and view state, not the window's pixels, so steps need not draw
    // frames.
    options.renderOnStep = false;
    backend_ = std::make_unique<kit::HeadlessBackend>(options);
    // SetUp runs several times in one process, so earlier registrations are cleared before the
    // storyboards are registered again.
    kit::Storyboard::resetRegistry();
    quillmark::Storyboards::registerAll();
    previousPrompt_ = kit::ReviewPrompt::setShared(std::make_shared<kit::RecordingReviewPrompt>());
    delegate_ = std::make_shared<quillmark::QKAppDelegate>();
    ASSERT_TRUE(backend_->launch(delegate_, quillmark::Storyboards::kMain));
    backend_->advance(1);
    nav_ = kit::cast<kit::NavigationController>(backend_->window()->rootViewController());
    ASSERT_TRUE(nav_);
    gallery_ = kit::cast<QKDrawingsViewController>(nav_->topViewController());
    ASSERT_TRUE(gallery_);
  }

  // Also called by hand in the middle of a test, so it must leave the fixture ready for another
  // SetUp. The references to controllers and the delegate are dropped before the backend that
  // launched them.
  void TearDown() override {
    for (auto& d : kit::AlertDialog::visibleDialogs()) d->hide();
    kit::StatusOverlay::dismiss();
    gallery_.reset();
    nav_.reset();
    delegate_.reset();
    backend_.reset();
    kit::ReviewPrompt::setShared(previousPrompt_);
    kit::UserDefaults::resetStandard();
    std::filesystem::remove_all(home_);
  }

  // Asks for the visible controller, not the top one, because a presented editor is not on the
  // navigation stack. The result is null when some other screen is showing, so callers assert it.
  kit::Ref<QKDrawingViewController> visibleEditor() {
    return kit::cast<QKDrawingViewController>(nav_->visibleViewController());
  }

  void tapView(const kit::Ref<kit::View>& v) { backend_->tap(v->convertRectToView(v->bounds(), nullptr).center()); }

  // The first screen laid out, with every thumbnail read in.
  void settleGallery() {
    // The first step lays the carousel out and starts the reads, the wait lets the background
    // queue finish, and the second step lets the main loop take in the results.
    backend_->step(0.05);
    kit::DispatchQueue::global().waitIdle();
    backend_->step(0.05);
  }

  kit::Point toWindow(QKDrawingViewController& editor, kit::Point canvasPoint) {
    return editor.layerContainerView()->convertPointToView(canvasPoint, nullptr);
  }

  // A new front layer showing a solid picture, as a tool that places one does.
  kit::Ref<QKDrawingLayer> addImageLayer(QKDrawingViewController& editor, const kit::Rect& frame, kit::Color color) {
    // A new layer goes to the front of the list, which is why front() on the next line is the one
    // just added.
    editor.addNewLayer();
    auto layer = editor.layers().front();
    layer->setLayerName("Extra");
    layer->imageView()->setImage(roadSolidImage(frame.size, color));
    layer->imageView()->setFrame(frame);
    return layer;
  }

  // Static, so the number keeps rising across fixture objects; a plain member would start at 0 in
  // each test.
  static inline int counter_ = 0;
  std::filesystem::path home_;
  std::unique_ptr<kit::HeadlessBackend> backend_;
  kit::Ref<kit::ReviewPrompt> previousPrompt_;
  kit::Ref<quillmark::QKAppDelegate> delegate_;
  kit::Ref<kit::NavigationController> nav_;
  kit::Ref<QKDrawingsViewController> gallery_;
};

TEST_F(RoadTest, NewProjectSavedListedAndReopenedAsSaved) {
  // Both ways the first screen can show the editor: presented (the default) and pushed.
  for (const bool pushed : {false, true}) {
    SCOPED_TRACE(pushed ? "pushed" : "presented");
    // The framework has already run SetUp once, so that state is taken down first. Each pass then
    // starts with an empty home, and the framework's own TearDown closes the last one.
    TearDown();
    SetUp();
    // Must follow SetUp, which resets the user defaults, and precede the tap that opens the
    // editor.
    kit::UserDefaults::standard().setBool("NAVIGATE_TO_DRAW", pushed);
    EXPECT_TRUE(gallery_->drawings().empty());
    settleGallery();
    EXPECT_EQ(gallery_->carousel()->numberOfItems(), 1) << "the new-project tile alone";

    tapView(gallery_->addButton());
    backend_->advance(3);  // the editor's delayed load steps have run
    auto editor = visibleEditor();
    ASSERT_TRUE(editor);
    // A pushed editor becomes the top controller; a presented one leaves the gallery on top.
    EXPECT_EQ(nav_->topViewController() == editor, pushed);
    // The cast makes both sides pointers to the delegate interface, whose address inside the
    // gallery object may differ from the gallery's own.
    EXPECT_EQ(editor->delegate().get(), static_cast<quillmark::QKDrawingViewControllerDelegate*>(gallery_.get()));
    EXPECT_EQ(editor->modeName(), "BlankProject");
    EXPECT_EQ(editor->layerContainerView()->bounds().size, kit::Size(1080, 1920));
    EXPECT_TRUE(editor->isNewDrawing());

    // The three frames do not overlap, so a tap on the centre of blue, (700, 1100), can meet no
    // other added layer.
    auto red = addImageLayer(*editor, kit::Rect(100, 200, 300, 300), kit::Color(1, 0, 0, 1));
    auto blue = addImageLayer(*editor, kit::Rect(500, 900, 400, 400), kit::Color(0, 0, 1, 1));
    auto green = addImageLayer(*editor, kit::Rect(150, 1400, 200, 120), kit::Color(0, 0.6, 0, 1));
    editor->updateLayerTapGestures();
    backend_->advance(1.1);

    // Select the blue layer by tapping it, then drag it.
    const kit::Point blueBefore = blue->imageView()->center();
    backend_->tap(toWindow(*editor, blueBefore));
    backend_->advance(0.3);
    ASSERT_EQ(editor->activeLayer(), blue);
    EXPECT_FALSE(editor->resizingBorderView()->isHidden());
    const kit::Point from = toWindow(*editor, blueBefore);
    backend_->drag(from, {from.x + 40, from.y + 25});
    backend_->advance(0.3);
    const kit::Point blueAfter = blue->imageView()->center();
    // The finger moves 40 by 25 window points, which the zoom divides: at 0.4 the layer travels
    // 100 by 62.5 canvas points. The limits of 50 and 30 hold for zooms below 0.8.
    EXPECT_GT(blueAfter.x, blueBefore.x + 50) << "the drag moved the layer (canvas points; the canvas is zoomed out)";
    EXPECT_GT(blueAfter.y, blueBefore.y + 30);
    EXPECT_EQ(red->imageView()->center(), kit::Point(250, 350));
    EXPECT_TRUE(editor->didUserMakeChanges());

    // Taken before leaving, since the editor empties its layers when it is released.
    const std::string id = editor->drawingID();
    const auto saved = statesOf(*editor);
    // Front to back the order is green, blue, red, then the empty layer, so blue is index 1 in the
    // checks further down.
    ASSERT_EQ(saved.size(), 4u) << "the new project's empty layer and the three added";
    EXPECT_EQ(saved[0].id, green->layerID());
    EXPECT_EQ(saved[2].id, red->layerID());

    // Leave with Save: the first screen takes the editor away and lists the project.
    editor->saveMenuActionSave();
    backend_->advance(0.1);
    EXPECT_EQ(nav_->visibleViewController(), gallery_);
    // This check matters for the presented pass and the stack size below for the pushed one;
    // together they show the editor is gone either way.
    EXPECT_FALSE(nav_->presentedViewController());
    EXPECT_EQ(nav_->viewControllers().size(), 1u);
    ASSERT_EQ(gallery_->drawings().size(), 1u);
    EXPECT_EQ(kit::lastPathComponent(gallery_->drawings()[0]), id);
    settleGallery();
    ASSERT_EQ(gallery_->carousel()->numberOfItems(), 2);
    // Page 0 is the new-project tile, so page 1 shows drawings()[0].
    auto tile = gallery_->pictureOfPage(1);
    ASSERT_TRUE(tile);
    ASSERT_TRUE(tile->image());
    // The tile shows the saved picture: blue where the dragged layer now is.
    {
      // Converts canvas points to tile pixels. With a tile picture 270 points wide at scale 2, fit
      // is 0.25 and canvas x 800 lands on pixel 400.
      const double fit = tile->image()->size().width / 1080;
      const kit::RGBA8 c = tile->image()->colorAt(int(blueAfter.x * fit * tile->image()->scale()),
                                                  int(blueAfter.y * fit * tile->image()->scale()));
      // Loose limits leave room for resampling. Low red rules out the red layer and the light
      // canvas, high blue rules out the green layer.
      EXPECT_LT(c.r, 60);
      EXPECT_GT(c.b, 180);
    }
    // About 0.2 s have passed since the save: 0.1 above and two steps of 0.05 in settleGallery.
    // The next advance brings it to 0.7.
    EXPECT_FALSE(kit::StatusOverlay::isVisible()) << "the confirmation waits half a second";
    backend_->advance(0.5);
    EXPECT_TRUE(kit::StatusOverlay::isVisible());
    EXPECT_EQ(kit::StatusOverlay::shared()->kind(), kit::StatusOverlayKind::Success);
    EXPECT_EQ(kit::StatusOverlay::shared()->status(), "Project saved");
    backend_->run(1);  // the carousel scrolls to the saved project
    EXPECT_EQ(gallery_->carousel()->currentItemIndex(), 1);
    backend_->advance(6);  // the editor is released and the confirmation has gone
    EXPECT_FALSE(kit::StatusOverlay::isVisible());
    editor.reset();

    // Open it again from its page.
    gallery_->setProjectModeName("Template");
    // Deliberately wrong, like the mode name above: the later checks for 1080 and BlankProject
    // pass only if opening the project replaces both.
    gallery_->setProjectWidthValue(1);
    settleGallery();
    tapView(tile);
    // The gallery reads the project on the background queue before it opens it.
    kit::DispatchQueue::global().waitIdle();
    backend_->advance(4);
    auto reopened = visibleEditor();
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->drawingID(), id);
    EXPECT_FALSE(reopened->isNewDrawing());
    EXPECT_FALSE(reopened->projectLoadFailed());
    EXPECT_EQ(gallery_->projectWidthValue(), 1080u) << "the size comes from flat.png";
    EXPECT_EQ(gallery_->projectHeightValue(), 1920u);
    EXPECT_EQ(reopened->modeName(), "BlankProject");
    EXPECT_EQ(reopened->layerContainerView()->bounds().size, kit::Size(1080, 1920));

    const auto loaded = statesOf(*reopened);
    // Fatal on a mismatch, because the loop indexes loaded with positions taken from saved.
    ASSERT_EQ(loaded.size(), saved.size());
    for (size_t i = 0; i < saved.size(); ++i) {
      SCOPED_TRACE("layer " + std::to_string(i));
      EXPECT_EQ(loaded[i].id, saved[i].id);
      EXPECT_EQ(loaded[i].name, saved[i].name);
      EXPECT_EQ(loaded[i].visible, saved[i].visible);
      EXPECT_EQ(loaded[i].transparency, saved[i].transparency);
      // Centres may drift by a thousandth of a canvas point in storage, while bounds and transform
      // must come back exactly.
      EXPECT_NEAR(loaded[i].center.x, saved[i].center.x, 1e-3);
      EXPECT_NEAR(loaded[i].center.y, saved[i].center.y, 1e-3);
      EXPECT_EQ(loaded[i].bounds, saved[i].bounds);
      EXPECT_EQ(loaded[i].transform, saved[i].transform);
      EXPECT_TRUE(roadSamePixels(loaded[i].image, saved[i].image));
    }
    EXPECT_NEAR(loaded[1].center.x, blueAfter.x, 1e-3) << "the moved centre";
    EXPECT_NEAR(loaded[1].center.y, blueAfter.y, 1e-3);

    // Selecting a layer of the loaded project frames it with the selection border.
    reopened->updateLayerTapGestures();
    backend_->advance(1.1);
    backend_->tap(toWindow(*reopened, blueAfter));
    backend_->advance(0.3);
    auto border = reopened->resizingBorderView();
    EXPECT_EQ(border->superview(), reopened->layerContainerView());
    EXPECT_FALSE(border->isHidden());
    // The frames can be compared directly because the border sits in the canvas container, as
    // checked above, and so shares the layers' coordinates.
    EXPECT_EQ(border->frame(), reopened->activeImageView()->frame());
    reopened->hideResizeBorder();
    backend_->advance(0.3);

    // Leaving without a change returns to the first screen with the project still listed once.
    reopened->saveMenuActionExit();
    backend_->advance(0.1);
    EXPECT_EQ(nav_->visibleViewController(), gallery_);
    EXPECT_EQ(gallery_->drawings().size(), 1u);
    // Lets the editor's delayed release run before the next pass takes the backend down.
    backend_->advance(3);
  }
}

// The counterpart of the test above: the same Save action, but without a change it must leave no
// tile, no folder and no confirmation.
TEST_F(RoadTest, LeavingANewProjectUnchangedListsNothing) {
  settleGallery();
  tapView(gallery_->addButton());
  backend_->advance(3);
  auto editor = visibleEditor();
  ASSERT_TRUE(editor);
  // Save with nothing changed counts as leaving: the never-saved project goes.
  editor->saveMenuActionSave();
  // Longer than the half second a confirmation waits after a real save, so a wrongly scheduled one
  // would be visible to the check below.
  backend_->advance(0.6);
  EXPECT_EQ(nav_->visibleViewController(), gallery_);
  EXPECT_TRUE(gallery_->drawings().empty());
  settleGallery();
  EXPECT_EQ(gallery_->carousel()->numberOfItems(), 1);
  EXPECT_FALSE(kit::StatusOverlay::isVisible());
  EXPECT_FALSE(kit::FileManager::defaultManager().fileExistsAtPath(
      kit::pathByAppendingComponent(QKDrawingsViewController::drawingsDirectory(), editor->drawingID())));
  backend_->advance(3);  // the editor's release has run
}

TEST_F(RoadTest, SeguePositionsOutsideTheListOpenANewProject) {
  struct Row {
    const char* what;
    std::any sender;
  };
  // The integer types are spelled out because std::any keeps the exact type it is given. The last
  // row holds text that merely looks like a valid position.
  const Row rows[] = {{"position 0", std::any(uint64_t(0))},
                      {"past the list", std::any(uint64_t(5))},
                      {"negative", std::any(int64_t(-2))},
                      {"not a number", std::any(std::string("1"))}};
  // The rows share one launched application, so each has to leave the gallery in front and the
  // list empty for the next.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // Performs the segue directly, since a tap on a page could not supply positions such as -2.
    gallery_->performSegueWithIdentifier("ShowDrawingModalSegue", r.sender);
    backend_->advance(3);
    auto editor = visibleEditor();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isNewDrawing());
    // Separates a new project from a failed attempt to load an existing one.
    EXPECT_FALSE(editor->projectLoadFailed());
    editor->saveMenuActionExit();
    backend_->advance(3);
    EXPECT_EQ(nav_->visibleViewController(), gallery_);
  }
}

}  // namespace
