#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/ui/Button.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/CollectionViewFlowLayout.h"

using namespace kit;

namespace {

}  // namespace

namespace kit {
// Readable failures.
inline void PrintTo(const Rect& r, std::ostream* os) {
  *os << "(" << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ")";
}
inline void PrintTo(const Size& s, std::ostream* os) { *os << "(" << s.width << ", " << s.height << ")"; }
}  // namespace kit

namespace {

// A data source and flow delegate with per-section counts; it counts the cells it makes and
// records what the collection view reports.
struct Source : CollectionViewDataSource, CollectionViewDelegateFlowLayout {
  std::vector<int64_t> counts{100};
  std::map<IndexPath, Size> sizes;
  int cellsAsked = 0;
  int cellsMade = 0;
  std::vector<IndexPath> selected, deselected;
  std::vector<std::pair<IndexPath, IndexPath>> moves;
  bool withButton = false;

  int64_t numberOfSectionsInCollectionView(CollectionView&) override { return int64_t(counts.size()); }
  int64_t collectionViewNumberOfItemsInSection(CollectionView&, int64_t s) override { return counts[size_t(s)]; }
  Ref<CollectionViewCell> collectionViewCellForItemAtIndexPath(CollectionView& cv, const IndexPath& ip) override {
    ++cellsAsked;
    auto cell = cv.dequeueReusableCellWithReuseIdentifierForIndexPath("Cell", ip);
    cell->setTag(int(ip.section * 1000 + ip.item));
    if (withButton && cell->contentView()->subviews().empty())
      cell->contentView()->addSubview(Button::create(ButtonType::Custom, Rect(0, 0, 20, 20)));
    return cell;
  }
  void collectionViewMoveItemAtIndexPathToIndexPath(CollectionView&, const IndexPath& a, const IndexPath& b) override {
    moves.emplace_back(a, b);
  }
  void collectionViewDidSelectItemAtIndexPath(CollectionView&, const IndexPath& ip) override { selected.push_back(ip); }
  void collectionViewDidDeselectItemAtIndexPath(CollectionView&, const IndexPath& ip) override {
    deselected.push_back(ip);
  }
  std::optional<Size> collectionViewLayoutSizeForItemAtIndexPath(CollectionView&, CollectionViewLayout&,
                                                                 const IndexPath& ip) override {
    auto it = sizes.find(ip);
    return it == sizes.end() ? std::nullopt : std::optional<Size>(it->second);
  }
};

class CollectionViewTest : public ::testing::Test {
 protected:
  // A 310x400 grid of 50x50 items, 10 apart, in a 10-point section inset: 5 per row.
  void make(CollectionViewScrollDirection direction = CollectionViewScrollDirection::Vertical,
            Rect frame = Rect(0, 0, 310, 400)) {
    layout = CollectionViewFlowLayout::create();
    layout->setScrollDirection(direction);
    layout->setSectionInset({10, 10, 10, 10});
    cv = CollectionView::create(frame, layout);
    cv->registerClassForCellWithReuseIdentifier(
        [this] {
          ++source->cellsMade;
          return CollectionViewCell::create();
        },
        "Cell");
    cv->setDataSource(source);
    cv->setDelegate(source);
    backend.window()->addSubview(cv);
    cv->layoutIfNeeded();
  }
  Rect frameOf(IndexPath ip) { return cv->layoutAttributesForItemAtIndexPath(ip)->frame; }
  // A point of the window over an item.
  Point onScreen(IndexPath ip) {
    Rect f = frameOf(ip);
    return cv->convertPointToView(f.center(), nullptr);
  }

  HeadlessBackend backend;
  std::shared_ptr<Source> source = std::make_shared<Source>();
  Ref<CollectionViewFlowLayout> layout;
  Ref<CollectionView> cv;
};

TEST_F(CollectionViewTest, FlowLayoutPlacesItemsInLinesAndSections) {
  source->counts = {7, 0, 2};
  source->sizes[{2, 1}] = {50, 80};  // a taller item: its row grows and the other is centred
  make();
  struct Case {
    IndexPath ip;
    Rect frame;
  };
  for (const Case& c : {Case{{0, 0}, Rect(10, 10, 50, 50)}, Case{{0, 4}, Rect(250, 10, 50, 50)},
                        Case{{0, 5}, Rect(10, 70, 50, 50)},
                        // Section 1 is empty but keeps its insets; section 2 starts a new line.
                        Case{{2, 0}, Rect(10, 175, 50, 50)}, Case{{2, 1}, Rect(70, 160, 50, 80)}}) {
    SCOPED_TRACE(std::to_string(c.ip.section) + "," + std::to_string(c.ip.item));
    EXPECT_EQ(frameOf(c.ip), c.frame);
  }
  EXPECT_EQ(cv->contentSize(), (Size{310, 250}));

  // Horizontal: columns that wrap to the right; the cross size is the height.
  source->counts = {7};
  source->sizes.clear();
  make(CollectionViewScrollDirection::Horizontal, Rect(0, 0, 400, 140));
  EXPECT_EQ(frameOf({0, 0}), Rect(10, 10, 50, 50));
  EXPECT_EQ(frameOf({0, 1}), Rect(10, 70, 50, 50));
  EXPECT_EQ(frameOf({0, 2}), Rect(70, 10, 50, 50));
  EXPECT_EQ(cv->contentSize(), (Size{250, 140}));
}

TEST_F(CollectionViewTest, OnlyItemsOnScreenHaveCellsAndScrolledAwayCellsAreReused) {
  make();
  // Rows of 60 points from y 10: rows 0..6 meet the first 400 points, 5 items each.
  EXPECT_EQ(cv->visibleCells().size(), 35u);
  EXPECT_EQ(source->cellsMade, 35);
  for (auto& ip : cv->indexPathsForVisibleItems()) EXPECT_EQ(cv->cellForItemAtIndexPath(ip)->frame(), frameOf(ip));
  for (int i = 0; i < 10; ++i) cv->setContentOffset({0, 100.0 * i});
  cv->setContentOffset({0, cv->maximumContentOffset().y});
  EXPECT_EQ(cv->cellForItemAtIndexPath({0, 99})->tag(), 99);
  EXPECT_EQ(cv->cellForItemAtIndexPath({0, 0}), nullptr);
  // However far it scrolled, cells came back from the reuse queue.
  EXPECT_LE(source->cellsMade, 45);
  EXPECT_GT(source->cellsAsked, 60);
  for (auto& cell : cv->visibleCells()) EXPECT_EQ(cell->superview(), cv);
}

TEST_F(CollectionViewTest, ReloadAsksAgainAndReadsNewCountsAtOnce) {
  source->counts = {3};
  make();
  EXPECT_EQ(cv->visibleCells().size(), 3u);
  source->counts = {12};
  cv->reloadData();
  EXPECT_EQ(cv->numberOfItemsInSection(0), 12);
  EXPECT_EQ(cv->contentSize().height, 10 + 60 * 3 - 10 + 10);  // three rows
  cv->layoutIfNeeded();
  EXPECT_EQ(cv->visibleCells().size(), 12u);
  // Reloading items asks only for those.
  int asked = source->cellsAsked;
  cv->reloadItemsAtIndexPaths({{0, 5}, {0, 9}});
  EXPECT_EQ(source->cellsAsked, asked + 2);
  EXPECT_EQ(cv->visibleCells().size(), 12u);
}

TEST_F(CollectionViewTest, TapsSelectOneItemAndControlsInCellsKeepTheirTaps) {
  source->counts = {10};
  source->withButton = true;
  make();
  backend.tap(onScreen({0, 3}) + Point{10, 10});
  EXPECT_EQ(source->selected, (std::vector<IndexPath>{{0, 3}}));
  EXPECT_TRUE(cv->cellForItemAtIndexPath({0, 3})->isSelected());
  backend.tap(onScreen({0, 6}) + Point{10, 10});
  EXPECT_EQ(source->deselected, (std::vector<IndexPath>{{0, 3}}));
  EXPECT_EQ(cv->indexPathsForSelectedItems(), (std::vector<IndexPath>{{0, 6}}));
  // The selected item tapped again is reported again.
  backend.tap(onScreen({0, 6}) + Point{10, 10});
  EXPECT_EQ(source->selected.size(), 3u);
  // The button in the top-left corner of a cell takes the tap for itself.
  auto button = std::static_pointer_cast<Button>(cv->cellForItemAtIndexPath({0, 1})->contentView()->subviews()[0]);
  int pressed = 0;
  button->addTarget([&](Control&) { ++pressed; }, ControlEventTouchUpInside);
  Rect f = frameOf({0, 1});
  backend.tap(cv->convertPointToView(Point{f.x() + 10, f.y() + 10}, nullptr));
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(source->selected.size(), 3u);
}

TEST_F(CollectionViewTest, ScrollToItemPutsItWhereAskedWithinTheContent) {
  source->counts = {30};
  make(CollectionViewScrollDirection::Horizontal, Rect(0, 0, 300, 70));
  // One item per column, 60 points apart: item i spans x 10 + 60 i ... + 50.
  cv->scrollToItemAtIndexPath({0, 10}, CollectionViewScrollPositionCenteredHorizontally, false);
  EXPECT_EQ(cv->contentOffset().x, 10 + 600 + 25 - 150);
  cv->scrollToItemAtIndexPath({0, 0}, CollectionViewScrollPositionCenteredHorizontally, false);
  EXPECT_EQ(cv->contentOffset().x, 0);
  cv->scrollToItemAtIndexPath({0, 29}, CollectionViewScrollPositionLeft, true);
  backend.advance(1);
  EXPECT_EQ(cv->contentOffset().x, cv->maximumContentOffset().x);
  EXPECT_NE(cv->cellForItemAtIndexPath({0, 29}), nullptr);
}

TEST_F(CollectionViewTest, AMovedItemMakesRoomWhereItWouldDropAndReportsTheMove) {
  // One item per section, as a strip of layers shows them.
  source->counts = std::vector<int64_t>(5, 1);
  make(CollectionViewScrollDirection::Horizontal, Rect(0, 0, 400, 70));
  const Rect slot0 = frameOf({0, 0}), slot1 = frameOf({1, 0});
  auto moved = cv->cellForItemAtIndexPath({3, 0});
  auto first = cv->cellForItemAtIndexPath({0, 0});
  ASSERT_TRUE(cv->beginInteractiveMovementForItemAtIndexPath({3, 0}));
  cv->updateInteractiveMovementTargetPosition(slot0.center() + Point{3, 0});
  EXPECT_EQ(cv->interactiveMovementTargetIndexPath(), (IndexPath{0, 0}));
  EXPECT_EQ(moved->center(), (slot0.center() + Point{3, 0}));
  EXPECT_EQ(first->frame(), slot1);  // made room (its model value; the move animates)
  cv->endInteractiveMovement();
  EXPECT_EQ(source->moves, (std::vector<std::pair<IndexPath, IndexPath>>{{{3, 0}, {0, 0}}}));

  // Cancelled: nothing is reported and every item is back in its place.
  ASSERT_TRUE(cv->beginInteractiveMovementForItemAtIndexPath({0, 0}));
  cv->updateInteractiveMovementTargetPosition(frameOf({4, 0}).center());
  cv->cancelInteractiveMovement();
  backend.advance(0.5);
  EXPECT_EQ(source->moves.size(), 1u);
  for (auto& ip : cv->indexPathsForVisibleItems()) EXPECT_EQ(cv->cellForItemAtIndexPath(ip)->frame(), frameOf(ip));
  // Dropping where it started reports nothing.
  ASSERT_TRUE(cv->beginInteractiveMovementForItemAtIndexPath({2, 0}));
  cv->updateInteractiveMovementTargetPosition(frameOf({2, 0}).center());
  cv->endInteractiveMovement();
  EXPECT_EQ(source->moves.size(), 1u);
  EXPECT_FALSE(cv->beginInteractiveMovementForItemAtIndexPath({9, 0}));
}

TEST_F(CollectionViewTest, AnItemHeldNearTheEdgeScrollsTheContentUnderIt) {
  source->counts = std::vector<int64_t>(30, 1);
  make(CollectionViewScrollDirection::Horizontal, Rect(0, 0, 300, 70));
  ASSERT_TRUE(cv->beginInteractiveMovementForItemAtIndexPath({1, 0}));
  cv->updateInteractiveMovementTargetPosition({290, 35});  // 10 points from the right edge
  backend.advance(0.5);
  EXPECT_GT(cv->contentOffset().x, 200);
  // The finger stayed on screen, so the drop target moved along with the content.
  EXPECT_GT(cv->interactiveMovementTargetIndexPath()->section, 5);
  cv->endInteractiveMovement();
  double x = cv->contentOffset().x;
  backend.advance(0.5);
  EXPECT_EQ(cv->contentOffset().x, x);
}

}  // namespace
