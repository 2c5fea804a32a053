/*
 * Opens the brush settings panel in a simulated window, taps and swipes it, and checks what it
 * stores, shows and reports. Each test calls open() first, because the helpers reach the grid
 * through a weak reference to the controller, which is kept alive by its view. The loop for
 * finished previews runs inside open(), so a test starts with the pictures of the visible cells in
 * place. Results come back through a recording delegate shared by all opens of one test, and
 * through the read counter of the shared image loader.
 */
#include "Quillmark/panels/QKBrushSettingsViewController.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "PanelTestSupport.h"
#include "kit/foundation/Bundle.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"

namespace panels_test {
namespace {

using quillmark::QKBrushSettingsViewController;

// Reads the stored name at the moment of the call rather than afterwards, so a panel that told its
// delegate before storing the choice would leave the previous name in the list.
struct PickerReports : quillmark::QKBrushSettingsViewControllerDelegate {
  std::vector<std::string> chosen;
  int closes = 0;
  void viewControllerWasDismissed1(QKBrushSettingsViewController&, bool) override {
    chosen.push_back(kit::UserDefaults::standard().stringForKey("DESIGN_PATTERN_IMAGE_NAME"));
  }
  void closePickers() override { ++closes; }
  void nextButtonPressed(const std::shared_ptr<void>&) override {}
};

// Holds the view strongly and the controller weakly. A test that wants the panel gone has to drop
// view_ as well as take the view out of the window.
class DesignPickerTest : public PanelFixture {
 protected:
  // Opens the picker the way the editor does: only its view is kept, by the window.
  kit::Weak<QKBrushSettingsViewController> open(const std::string& tab, int64_t height = 300) {
    auto picker = std::make_shared<QKBrushSettingsViewController>();
    picker->setTabName(tab);
    auto v = picker->view();
    picker->setHeightValue(height);
    const kit::Rect screen = kit::Screen::main().bounds();
    // Sits on the bottom edge over the full width: a height of 300 puts the top 300 points above
    // the bottom of the screen.
    v->setFrame(kit::Rect(0, screen.height() - double(height), screen.width(), double(height)));
    backend_->window()->addSubview(v);
    picker->setDelegate(reports_);
    view_ = v;
    picker_ = picker;
    backend_->advance(0.05);
    backend_->window()->layoutTree();
    // The first layout makes the cells, which ask for their previews; these are read in the
    // background, so they are waited for and the window is laid out once more.
    finishLoading();
    backend_->window()->layoutTree();
    // The local strong reference ends here and the caller gets a weak one, so holding the result
    // does not keep the panel alive.
    return picker;
  }
  kit::Ref<QKBrushSettingsViewController> picker() { return picker_.lock(); }
  kit::Ref<kit::CollectionView> grid() { return picker()->collectionView(); }
  // The item is first scrolled to the middle without animation and laid out, so that its cell
  // exists and the tap lands inside the window. A failed ASSERT ends this helper only; the calling
  // test goes on.
  void tapItem(int64_t item) {
    auto cv = grid();
    cv->scrollToItemAtIndexPath({0, item}, kit::CollectionViewScrollPositionCenteredHorizontally, false);
    backend_->window()->layoutTree();
    auto cell = cv->cellForItemAtIndexPath({0, item});
    ASSERT_NE(cell, nullptr);
    backend_->tap(cell->convertPointToView(cell->bounds().center(), nullptr));
  }
  // Null may mean no cell, a background that is not an image view, or a view without a picture. A
  // test that expects an empty cell has to check the cell itself as well.
  kit::Ref<kit::Image> previewShown(int64_t item) {
    auto cell = grid()->cellForItemAtIndexPath({0, item});
    auto bg = cell ? std::dynamic_pointer_cast<kit::ImageView>(cell->backgroundView()) : nullptr;
    return bg ? bg->image() : nullptr;
  }
  kit::Weak<QKBrushSettingsViewController> picker_;
  kit::Ref<kit::View> view_;
  std::shared_ptr<PickerReports> reports_ = std::make_shared<PickerReports>();
};

// Items count from 0 and names from 1, so item 102, the last wallpaper, stores wp_103. An empty
// tab name gives the same list as brandDesign.
TEST_F(DesignPickerTest, WallpapersAndBrandDesignsStoreTheirNames) {
  struct Case {
    std::string tab;
    int64_t count;
    std::string first, last, title;
  };
  for (const Case& c : {Case{"brandWallpaper", 103, "wp_1", "wp_103", "Wallpapers"},
                        Case{"brandDesign", 78, "brandDesign1", "brandDesign78", "Stickers"},
                        Case{"", 78, "brandDesign1", "brandDesign78", "Stickers"}}) {
    SCOPED_TRACE(c.tab);
    // The recorder outlives each pass of the loop, so names from the previous tab have to go
    // first.
    reports_->chosen.clear();
    open(c.tab);
    EXPECT_EQ(grid()->numberOfItemsInSection(0), c.count);
    EXPECT_EQ(picker()->navigationTitle(), c.title);
    tapItem(0);
    tapItem(c.count - 1);
    // The delegate reads the new name when it is told.
    EXPECT_EQ(reports_->chosen, (std::vector<std::string>{c.first, c.last}));
    view_->removeFromSuperview();
  }
}

// Items 5, 9 and 9 report wp_6, wp_10 and wp_10: the second tap on 9 is neither swallowed nor
// taken as a deselection.
TEST_F(DesignPickerTest, TappingTheSameItemAgainReportsAgain) {
  open("brandWallpaper");
  tapItem(5);
  tapItem(9);
  tapItem(9);
  EXPECT_EQ(reports_->chosen, (std::vector<std::string>{"wp_6", "wp_10", "wp_10"}));
  EXPECT_EQ(picker()->selectedPickerItemIndexPath(), (kit::IndexPath{0, 9}));
}

// Stands between the grid and the picker: the cells the grid asks for are noted.
struct CellRequests : kit::CollectionViewDataSource {
  std::shared_ptr<kit::CollectionViewDataSource> picker;
  std::vector<int64_t> asked;
  int64_t numberOfSectionsInCollectionView(kit::CollectionView& cv) override {
    return picker->numberOfSectionsInCollectionView(cv);
  }
  int64_t collectionViewNumberOfItemsInSection(kit::CollectionView& cv, int64_t s) override {
    return picker->collectionViewNumberOfItemsInSection(cv, s);
  }
  kit::Ref<kit::CollectionViewCell> collectionViewCellForItemAtIndexPath(kit::CollectionView& cv,
                                                                      const kit::IndexPath& ip) override {
    // Noted before forwarding, with repeats kept, so a cell that is redrawn twice shows up twice.
    asked.push_back(ip.item);
    return picker->collectionViewCellForItemAtIndexPath(cv, ip);
  }
};

// A choice redraws the two cells whose look changed (the new choice and the previous one), not
// the whole row.
TEST_F(DesignPickerTest, AChoiceReloadsOnlyTheCellsItChanged) {
  open("brandWallpaper");
  // The first choice is made before the recorder goes in, so its own redraws are not counted.
  tapItem(6);
  auto cv = grid();
  auto requests = std::make_shared<CellRequests>();
  requests->picker = picker();
  cv->setDataSource(requests);
  // With only items 6 and 7 on screen, a reload of the whole row would ask for the same two cells
  // and the check below could not tell the difference.
  ASSERT_GE(cv->visibleCells().size(), 3u) << "neighbours on screen that must stay as they are";
  auto next = cv->cellForItemAtIndexPath({0, 7});
  ASSERT_TRUE(next);
  backend_->tap(next->convertPointToView(next->bounds().center(), nullptr));
  backend_->window()->layoutTree();
  // The order of the two redraws does not matter, so the list is sorted. Duplicates survive the
  // sort and would still fail the comparison.
  std::sort(requests->asked.begin(), requests->asked.end());
  EXPECT_EQ(requests->asked, (std::vector<int64_t>{6, 7}));
  EXPECT_EQ(picker()->selectedPickerItemIndexPath(), (kit::IndexPath{0, 7}));
  // The recorder is local to this test, so the grid gets its real data source back before it goes
  // away.
  cv->setDataSource(picker());
}

// One device with its bottom safe-area inset and the cell sizes expected at a panel height of 300.
struct SizeCase {
  const char* device;
  double inset;
  kit::Size wallpaper, brand;
};
class DesignPickerSizeTest : public DesignPickerTest, public ::testing::WithParamInterface<SizeCase> {
 protected:
  void SetUp() override {
    // The device is chosen before the base SetUp runs; the inset comes after it because it is set
    // on the window that the backend provides.
    device_ = GetParam().device;
    DesignPickerTest::SetUp();
    backend_->window()->setWindowSafeAreaInsets({0, 0, GetParam().inset, 0});
  }
};

TEST_P(DesignPickerSizeTest, CellsFollowThePanelHeight) {
  for (const std::string tab : {"brandWallpaper", "brandDesign"}) {
    open(tab, 300);
    auto cv = grid();
    // Wallpaper cells are 0.5625 times as wide as they are high, for example 226 * 0.5625 =
    // 127.125, while brand cells are square.
    const kit::Size expected = tab == "brandWallpaper" ? GetParam().wallpaper : GetParam().brand;
    EXPECT_EQ(cv->layoutAttributesForItemAtIndexPath({0, 3})->frame.size, expected) << tab;
    // Only half of the inset is taken from the grid: an inset of 34 leaves 300 - 17 - 44 = 239.
    EXPECT_EQ(cv->frame().height(), 300 - GetParam().inset / 2 - 44);
    view_->removeFromSuperview();
  }
}

// heightValue 300 and a 44-point title bar leave A = 256.
INSTANTIATE_TEST_SUITE_P(Devices, DesignPickerSizeTest,
                         ::testing::Values(SizeCase{"iPhone6", 0, {127.125, 226}, {196, 196}},
                                           SizeCase{"iPhoneX", 34, {117.5625, 209}, {162, 162}},
                                           SizeCase{"iPadProDevice11", 20, {(256 - 60 - 10) * 0.5625, 186}, {156, 156}}));

TEST_F(DesignPickerTest, ADownwardSwipeOrTheCloseControlAsksToClose) {
  open("brandDesign");
  auto cv = grid();
  const kit::Point mid = cv->convertPointToView(cv->bounds().center(), nullptr);
  // Starts 40 points above the middle and runs 120 down, so the whole movement is over the grid's
  // centre line.
  backend_->swipe(mid - kit::Point{0, 40}, {0, 1}, 120);
  EXPECT_EQ(reports_->closes, 1);
  // The panel is still there after the first request, since it only asks and this delegate just
  // counts. The count is therefore 2 after the second request.
  auto close = picker()->closeButton();
  backend_->tap(close->convertPointToView(close->bounds().center(), nullptr));
  EXPECT_EQ(reports_->closes, 2);
}

TEST_F(DesignPickerTest, PreviewsAreReadInTheBackgroundCachedAndMissingOnesLeaveTheCellEmpty) {
  open("brandWallpaper");
  ASSERT_NE(previewShown(0), nullptr);
  // The loader is shared by the whole program, so counts are compared with an earlier reading and
  // not with a fixed number.
  const auto reads = quillmark::QKImageLoader::shared().readCount();
  // Away and back: no file is read again.
  grid()->setContentOffset({grid()->maximumContentOffset().x, 0});
  finishLoading();
  grid()->setContentOffset({0, 0});
  // There is no wait for loading here: the first preview has to be back after the layout alone,
  // which means it came from the cache.
  backend_->window()->layoutTree();
  EXPECT_NE(previewShown(0), nullptr);
  EXPECT_GT(quillmark::QKImageLoader::shared().readCount(), reads);  // the far end was read
  // The first trip had to read the far end. The second covers the same ground, so any rise from
  // here on is a file read twice.
  const auto afterFarEnd = quillmark::QKImageLoader::shared().readCount();
  grid()->setContentOffset({grid()->maximumContentOffset().x, 0});
  grid()->setContentOffset({0, 0});
  finishLoading();
  EXPECT_EQ(quillmark::QKImageLoader::shared().readCount(), afterFarEnd);
  view_->removeFromSuperview();

  // Without the preview files: empty cells, nothing fails.
  auto saved = kit::Bundle::main().searchPaths();
  // Previews are now looked for in the test's own folder, which has none. The old paths are put
  // back at the end because the main bundle is shared with other tests.
  kit::Bundle::main().setSearchPaths({home_.string()});
  open("brandDesign");
  auto cell = grid()->cellForItemAtIndexPath({0, 0});
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(previewShown(0), nullptr);
  // A choice does not depend on its preview: item 1 still stores and reports its name.
  tapItem(1);
  EXPECT_EQ(reports_->chosen.back(), "brandDesign2");
  kit::Bundle::main().setSearchPaths(saved);
}

TEST_F(DesignPickerTest, ThePanelLivesWhileItsViewIsShownAndItsCycleStopsWhenItLeaves) {
  auto weak = open("brandWallpaper");
  backend_->advance(20);  // several title cycles
  ASSERT_FALSE(weak.expired());
  // The strong reference from lock() lasts for this statement only, so it does not disturb the
  // check at the end.
  EXPECT_TRUE(weak.lock()->isTitleCycleRunning());
  tapItem(2);
  EXPECT_EQ(reports_->chosen.size(), 1u);
  view_->removeFromSuperview();
  // The window's reference went with the line above and this is the fixture's own. After a short
  // advance for pending work, a controller that is still alive would mean that something else,
  // such as the title cycle, holds it.
  view_.reset();
  backend_->advance(0.01);
  EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace panels_test
