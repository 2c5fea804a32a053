/*
 * Tests the strip of layer thumbnails by opening it over the bottom of a headless window, touching
 * it and reading back what its delegate was told. The strip shows one section per layer that is
 * not parked far off the canvas, so section numbers and indices into the layer list differ once a
 * parked layer comes earlier. Cell tags and the delegate's active and eye calls carry list
 * indices. The fixture's layer() makes the layers; open() must come before cell(), onScreen() or
 * ringed(), which all use strip_.
 */
#include "Quillmark/panels/QKLayersViewController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "PanelTestSupport.h"
#include "Quillmark/canvas/QKDrawingLayer.h"
#include "Quillmark/panels/QKPanelSupport.h"
#include "kit/foundation/FileManager.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"

namespace panels_test {
namespace {

using quillmark::QKDrawingLayer;
using quillmark::QKLayersViewController;

// Writes each call down as text, so one comparison checks which calls came, with what values and
// in what order.
struct StripDelegate : quillmark::QKLayersViewControllerDelegate {
  std::vector<std::string> calls;
  void setActiveLayerWithIndex(int64_t i) override { calls.push_back("active " + std::to_string(i)); }
  void addNewLayerAndUpdate() override { calls.push_back("add"); }
  void activateLayerAtPoint(double x) override { calls.push_back("point " + std::to_string(int(std::lround(x)))); }
  void reorderLayersFromTo(int64_t f, int64_t t) override {
    calls.push_back("reorder " + std::to_string(f) + " " + std::to_string(t));
  }
  void changeVisabilityAtIndex(int64_t i) override { calls.push_back("eye " + std::to_string(i)); }
  void quickTransformActionCall() override { calls.push_back("transform"); }
};

class LayersStripTest : public PanelFixture {
 protected:
  void SetUp() override {
    PanelFixture::SetUp();
    // An ofstream cannot make a missing directory, and one test writes a thumbnail that way.
    std::filesystem::create_directories(quillmark::layerThumbnailDirectory());
    host_ = std::make_shared<kit::ViewController>();
    backend_->setRootViewController(host_);
  }
  // A layer with an identifier, an image view centred at `center`, and (unless told not to)
  // a thumbnail file of the given colour.
  kit::Ref<QKDrawingLayer> layer(const std::string& id, kit::Color thumb = kit::Color::red(), bool parked = false,
                                 bool withThumbnail = true) {
    auto l = std::make_shared<QKDrawingLayer>();
    l->setLayerID(id);
    l->setLayerName("Extra");
    auto v = kit::ImageView::create(kit::Rect(0, 0, 100, 100));
    // A centre of (4400, 4400) is what makes the strip treat a layer as deleted: it gets no
    // section and counts in deletedLayerCount().
    v->setCenter(parked ? kit::Point{4400, 4400} : kit::Point{50, 50});
    views_.push_back(v);
    l->setImageView(v);
    if (withThumbnail)
      kit::FileManager::defaultManager().createFileAtPathContents(quillmark::layerThumbnailPath(id),
                                                                 solidImage({60, 60}, thumb)->jpegData(0.9));
    return l;
  }
  // Opens the strip the way the editor does, over the bottom of the window.
  void open(std::vector<kit::Ref<QKDrawingLayer>> list, int64_t height = 100) {
    *list_ = std::move(list);
    strip_ = std::make_shared<QKLayersViewController>();
    auto root = host_->view();
    root->addSubview(strip_->view());
    host_->addChildViewController(strip_);
    const kit::Rect screen = kit::Screen::main().bounds();
    strip_->setYValue(int64_t(screen.height()) - height);
    strip_->setHeightValue(height);
    strip_->setXValue(0);
    strip_->setWidthValue(screen.width());
    // The strip gets the shared list itself, so a test can later change *list_ and call
    // reloadLayers() without setting it again.
    strip_->setLayers(list_);
    strip_->setDelegate(delegate_);
    strip_->reloadLayers();
    backend_->window()->layoutTree();
    backend_->advance(0.5);  // slid in; the inset set a moment after the reload
    finishLoading();
    backend_->window()->layoutTree();
  }
  // The cell on screen after the next layout pass.
  kit::Ref<kit::CollectionViewCell> cell(int64_t section) {
    // A layout pass comes first, so that a reload made just before shows in the cells; each layer
    // has its own section, with item 0 in it.
    backend_->window()->layoutTree();
    return strip_->collectionView()->cellForItemAtIndexPath({section, 0});
  }
  kit::Point onScreen(int64_t section, kit::Point inCell) {
    return cell(section)->convertPointToView(inCell, nullptr);
  }
  bool ringed(int64_t section) { return cell(section)->layer().borderWidth() == 2; }

  kit::Ref<kit::ViewController> host_;
  std::shared_ptr<QKLayersViewController::LayerList> list_ = std::make_shared<QKLayersViewController::LayerList>();
  std::vector<kit::Ref<kit::ImageView>> views_;
  std::shared_ptr<StripDelegate> delegate_ = std::make_shared<StripDelegate>();
  kit::Ref<QKLayersViewController> strip_;
};

TEST_F(LayersStripTest, SectionsFollowTheLayerListNotTheFilesOnDisk) {
  // A stale file of a layer that is gone, no file for B, and garbage for C.
  kit::FileManager::defaultManager().createFileAtPathContents(quillmark::layerThumbnailPath("GONE"),
                                                             solidImage({8, 8}, kit::Color::blue())->jpegData(0.5));
  auto a = layer("A", kit::Color::green());
  auto p = layer("P", kit::Color::red(), true);
  auto b = layer("B", kit::Color::red(), false, false);
  auto c = layer("C", kit::Color::red(), false, false);
  // The temporary stream closes at the end of this statement, so the bytes are in the file before
  // open() runs.
  std::ofstream(quillmark::layerThumbnailPath("C")) << "not a picture";
  open({a, p, b, c});
  ASSERT_EQ(strip_->collectionView()->numberOfSections(), 3);
  EXPECT_EQ(cell(0)->tag(), 0);
  // P, at list index 1, has no section, so section 1 is B at index 2 and section 2 is C at index
  // 3.
  EXPECT_EQ(cell(1)->tag(), 2);
  EXPECT_EQ(cell(2)->tag(), 3);
  auto thumb = strip_->thumbnailImageForSection(0);
  ASSERT_NE(thumb, nullptr);
  EXPECT_GT(thumb->colorAt(thumb->pixelWidth() / 2, thumb->pixelHeight() / 2).g, 200);
  EXPECT_EQ(strip_->thumbnailImageForSection(1), nullptr);
  EXPECT_EQ(strip_->thumbnailImageForSection(2), nullptr);
  // Eye and its button are there for the layers without a picture too.
  EXPECT_EQ(cell(1)->subviews().size(), 3u);
}

TEST_F(LayersStripTest, CellsNameTheirLayersWhateverOrderTheyAreAskedIn) {
  auto p = layer("P", kit::Color::red(), true);
  open({p, layer("A"), layer("B")});
  auto& cv = *strip_->collectionView();
  // Section 1 is asked for before section 0. With P parked at index 0 they must give tags 2 and 1;
  // a tag counted up from call to call would be wrong here.
  auto right = strip_->collectionViewCellForItemAtIndexPath(cv, {1, 0});
  EXPECT_EQ(right->tag(), 2);
  EXPECT_EQ(strip_->deletedLayerCount(), 1);
  auto left = strip_->collectionViewCellForItemAtIndexPath(cv, {0, 0});
  EXPECT_EQ(left->tag(), 1);
}

TEST_F(LayersStripTest, TappingAThumbnailSelectsItsLayerAndTappingAgainAlsoGivesThePoint) {
  open({layer("A"), layer("P", kit::Color::red(), true), layer("B")});
  // Section 1 is B, since P has none, and B's list index is 2.
  backend_->tap(onScreen(1, {40, 30}));
  EXPECT_EQ(delegate_->calls, (std::vector<std::string>{"active 2"}));
  backend_->advance(0.01);
  EXPECT_TRUE(ringed(1));
  EXPECT_FALSE(ringed(0));
  EXPECT_EQ(cell(1)->layer().borderColor(), kit::Color::fromRGB24(0xE9433B));

  auto cv = strip_->collectionView();
  // The expected x is the cell's centre measured across the strip: content position plus left
  // inset, less the scrolled distance, with a negative offset taken as 0. A centre of 135 with
  // inset 117 and offset -117 would give 252.
  const double expectedX = cell(1)->center().x + cv->contentInset().left - std::max(0.0, cv->contentOffset().x);
  delegate_->calls.clear();
  backend_->tap(onScreen(1, {40, 30}));
  EXPECT_EQ(delegate_->calls,
            (std::vector<std::string>{"active 2", "point " + std::to_string(int(std::lround(expectedX)))}));
  EXPECT_TRUE(logged("active tagg 2"));
}

TEST_F(LayersStripTest, TheEyeReportsItsLayerAndShowsItsState) {
  auto hidden = layer("H");
  hidden->imageView()->setHidden(true);
  open({layer("A"), layer("B"), layer("P", kit::Color::red(), true), hidden});
  auto eyeImage = [&](int64_t section) {
    // Pixels are compared, not pointers, so two separately loaded copies of one picture still
    // match. Subview 1 is the eye and subview 2 its button.
    return std::static_pointer_cast<kit::ImageView>(cell(section)->subviews()[1])->image()->pixels().bytes;
  };
  EXPECT_EQ(eyeImage(2), kit::imageNamed("eyeHidden", "png")->pixels().bytes);
  EXPECT_EQ(eyeImage(0), kit::imageNamed("eyeVisable", "png")->pixels().bytes);
  auto button = cell(2)->subviews()[2];
  backend_->tap(button->convertPointToView(button->bounds().center(), nullptr));
  EXPECT_EQ(delegate_->calls, (std::vector<std::string>{"eye 3"}));
}

// A long press then a drag reports the move. The selection moves to where the thumbnail was
// dropped, but not onto the front: a drop there leaves it (the delegate's refresh places the
// ring). A drop over empty space cancels.
TEST_F(LayersStripTest, ALongPressThenDragReportsTheMoveAndMovesTheSelectionUnlessDroppedInFront) {
  open({layer("A"), layer("B"), layer("C"), layer("D"), layer("E"), layer("F")});
  auto drag = [&](int64_t fromSection, int64_t toSection) {
    // Both points are taken before the touch, while the cells rest in their places; a running move
    // could shift them.
    const kit::Point from = onScreen(fromSection, {40, 40}), to = onScreen(toSection, {40, 40});
    backend_->touchDown(1, from);
    backend_->advance(0.6);
    for (int i = 1; i <= 10; ++i) {
      backend_->advance(0.02);
      backend_->touchMove(1, {from.x + (to.x - from.x) * i / 10, from.y});
    }
    EXPECT_TRUE(strip_->collectionView()->isInteractivelyMoving());
    backend_->touchUp(1, to);
  };
  struct Case {
    int64_t from, to, selected, selectedAfter;
  };
  // Dropping section 2 on 0 leaves the selection as it was, whether 2 or 3. Dropping 0 on 2 takes
  // it from 5 to 2, and 3 on 1 takes it from 0 to 1, so it goes to the drop even when another
  // layer was selected.
  for (const Case c : {Case{2, 0, 2, 2}, Case{2, 0, 3, 3}, Case{0, 2, 5, 2}, Case{3, 1, 0, 1}}) {
    SCOPED_TRACE(std::to_string(c.from) + " onto " + std::to_string(c.to));
    delegate_->calls.clear();
    strip_->setSelectedPickerItemIndexPath(kit::IndexPath{c.selected, 0});
    drag(c.from, c.to);
    EXPECT_EQ(delegate_->calls,
              (std::vector<std::string>{"reorder " + std::to_string(c.from) + " " + std::to_string(c.to)}));
    EXPECT_EQ(strip_->selectedPickerItemIndexPath(), (kit::IndexPath{c.selectedAfter, 0}));
    // The recording delegate leaves the list as it was, so a reload puts the sections back in list
    // order for the next case.
    strip_->reloadLayers();
    backend_->advance(0.5);
  }

  // Dropped over empty space: cancelled, nothing reported.
  delegate_->calls.clear();
  const kit::Point start = onScreen(1, {40, 40});
  backend_->touchDown(1, start);
  backend_->advance(0.6);
  for (int i = 1; i <= 5; ++i) {
    backend_->advance(0.02);
    // The finger rises 30 points a step to 150 above the start, beyond the top of the 100-point
    // panel.
    backend_->touchMove(1, {start.x, start.y - 30.0 * i});
  }
  backend_->touchUp(1, {start.x, start.y - 150});
  backend_->advance(0.5);
  EXPECT_TRUE(delegate_->calls.empty());
  EXPECT_FALSE(strip_->collectionView()->isInteractivelyMoving());
}

TEST_F(LayersStripTest, ThumbnailSizeAndInsetsFollowThePanel) {
  backend_->window()->setWindowSafeAreaInsets({0, 0, 34, 0});
  std::vector<kit::Ref<QKDrawingLayer>> three{layer("A"), layer("B"), layer("C")};
  open(three, 117);
  auto cv = strip_->collectionView();
  // The panel's 117 points less half of the 34-point inset make 100; the thumbnails below are 20
  // less, 80.
  EXPECT_EQ(cv->frame().height(), 100);
  EXPECT_EQ(cell(0)->bounds().size, (kit::Size{80, 80}));
  // A short row is centred, a long one keeps a 10-point margin.
  EXPECT_EQ(cv->contentInset().left, (cv->bounds().width() - cv->contentSize().width) / 2);
  // Each section takes 90 points, an 80-point cell and 10 of spacing, half on each side; hence the
  // 5 in the next check.
  EXPECT_EQ(cv->contentInset().left, (cv->bounds().width() - 3 * 90) / 2);
  EXPECT_EQ(cell(0)->convertPointToView(kit::Point{0, 0}, strip_->view()).x, cv->contentInset().left + 5);
  std::vector<kit::Ref<QKDrawingLayer>> ten;
  for (int i = 0; i < 10; ++i) ten.push_back(layer("L" + std::to_string(i)));
  *list_ = ten;
  // Ten sections take 900 points. The inset is set a moment after the reload, which is why the
  // clock moves before the check.
  strip_->reloadLayers();
  backend_->advance(0.01);
  EXPECT_EQ(cv->contentInset().left, 10);
}

TEST_F(LayersStripTest, ThePanelSlidesUpOnceAndAnEmptyListGivesNoInset) {
  open({});
  const double y = strip_->view()->frame().y();
  EXPECT_EQ(y, kit::Screen::main().bounds().height() - 100);
  EXPECT_EQ(strip_->collectionView()->numberOfSections(), 0);
  // Fresh strip: the first layout puts it below the screen and animates it up.
  auto second = std::make_shared<QKLayersViewController>();
  host_->view()->addSubview(second->view());
  second->setYValue(int64_t(y));
  second->setHeightValue(100);
  second->setWidthValue(kit::Screen::main().bounds().width());
  backend_->window()->layoutTree();
  EXPECT_EQ(second->collectionView()->contentInset().left, 0);
  // The frame holds the final place at once while presentationFrame() shows the animation: still
  // below at 0.2 s, arrived at 0.5 s.
  EXPECT_EQ(second->view()->frame().y(), y);
  backend_->advance(0.2);
  EXPECT_GT(second->view()->presentationFrame().y(), y);
  backend_->advance(0.3);
  EXPECT_EQ(second->view()->presentationFrame().y(), y);
  // Closing: layout passes leave the frame to the closing animation.
  second->setIsClosingView(true);
  second->view()->setFrame(kit::Rect(0, 900, 10, 100));
  second->view()->setNeedsLayout();
  backend_->window()->layoutTree();
  EXPECT_EQ(second->view()->frame().y(), 900);
}

// The add action adds and selects the front layer; the transform action asks the editor for its
// quick transform, and only that.
TEST_F(LayersStripTest, TheAddAndTransformActionsReachTheDelegate) {
  open({layer("A"), layer("B")});
  strip_->addLayerAction();
  EXPECT_EQ(delegate_->calls, (std::vector<std::string>{"add", "active 0"}));
  EXPECT_EQ(strip_->selectedPickerItemIndexPath(), (kit::IndexPath{0, 0}));
  strip_->transformLayerAction();
  // The calls are not cleared in between, so the full list also shows that the transform adds no
  // other call.
  EXPECT_EQ(delegate_->calls, (std::vector<std::string>{"add", "active 0", "transform"}));
  EXPECT_EQ(strip_->selectedPickerItemIndexPath(), (kit::IndexPath{0, 0})) << "the selection stays";
}

}  // namespace
}  // namespace panels_test
