// The saved-projects carousel on the virtual clock: the straight row's geometry, its physics
// (throws, bounce at the ends, snapping) driven by real drags, taps, recycling, deleting and the
// tile's hint.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Quillmark/app/Rondello.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/components/AlertDialog.h"
#include "kit/foundation/Device.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/ViewController.h"

namespace {

using quillmark::Rondello;

// Pages of plain views; records what the carousel asks and tells.
struct Pages : quillmark::RondelloDataSource, quillmark::RondelloDelegate {
  int64_t count = 6;
  int made = 0, reused = 0;
  std::vector<int64_t> selected, shared, exported, deleted;
  int indexChanges = 0;
  int64_t numberOfItemsInCarousel(Rondello&) override { return count; }
  kit::Ref<kit::View> carouselViewForItemAtIndexReusingView(Rondello&, int64_t, kit::Ref<kit::View> view) override {
    if (view) {
      ++reused;
      return view;
    }
    ++made;
    return kit::View::create(kit::Rect(0, 0, 375, 667));
  }
  void carouselDidSelectItemAtIndex(Rondello&, int64_t i) override { selected.push_back(i); }
  void carouselCurrentItemIndexDidChange(Rondello&) override { ++indexChanges; }
  void carouselSetUpShare(Rondello&, int64_t i) override { shared.push_back(i); }
  void carouselSetUpExport(Rondello&, int64_t i) override { exported.push_back(i); }
  bool carouselViewControllerDidDeleteDrawing(Rondello& c, int64_t i) override {
    deleted.push_back(i);
    count = c.numberOfItems() - 1;
    return true;
  }
};

class RondelloTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::filesystem::temp_directory_path() / ("qk-rondello-" + std::to_string(::getpid()));
    kit::Paths::setHome(home_.string());
    kit::UserDefaults::resetStandard();
    kit::HeadlessBackend::Options options;
    options.renderOnStep = false;
    options.device = *kit::Device::profileNamed("iPhone6");
    backend_ = std::make_unique<kit::HeadlessBackend>(options);
    auto root = std::make_shared<kit::ViewController>();
    backend_->setRootViewController(root);
    carousel_ = Rondello::create(root->view()->bounds());
    root->view()->addSubview(carousel_);
    pages_ = std::make_shared<Pages>();
  }
  void TearDown() override {
    for (auto& d : kit::AlertDialog::visibleDialogs()) d->hide();
    carousel_.reset();
    backend_.reset();
    kit::UserDefaults::resetStandard();
    std::filesystem::remove_all(home_);
  }

  void show(int64_t count, double offset = 0) {
    pages_->count = count;
    carousel_->setDataSource(kit::Ref<quillmark::RondelloDataSource>(pages_));
    carousel_->setDelegate(kit::Ref<quillmark::RondelloDelegate>(pages_));
    backend_->step(0.02);
    carousel_->setScrollOffset(offset);
    backend_->run(0.5);
  }

  // A drag across the middle that moves the finger `steps` times by `dx` points, one step
  // every `dt` seconds, so that it leaves the screen at dx / dt points per second.
  void drag(int steps, double dx, double dt) {
    kit::Point p{300, 300};
    backend_->touchDown(1, p);
    for (int i = 0; i < steps; ++i) {
      backend_->advance(dt);
      p.x += dx;
      backend_->touchMove(1, p);
    }
    backend_->touchUp(1, p);
    backend_->runDue();
  }

  // Where page i sits, from the carousel's centre, in points.
  double pageX(int64_t i) {
    auto c = carousel_->containerAtIndex(i);
    return c ? c->transform().tx : NAN;
  }

  std::filesystem::path home_;
  std::unique_ptr<kit::HeadlessBackend> backend_;
  kit::Ref<Rondello> carousel_;
  std::shared_ptr<Pages> pages_;
};

TEST_F(RondelloTest, StraightRowSpacingOnAPhone) {
  show(6, 0);
  // 1.55 as the single-precision constant it is, times the item width of 250.
  const double step = double(1.55f) * 250;
  EXPECT_NEAR(step, 387.5, 1e-4);
  for (int64_t i = 0; i < 6; ++i) EXPECT_NEAR(pageX(i), step * double(i), 1e-6) << "page " << i;
  carousel_->setScrollOffset(2.25);
  for (int64_t i = 0; i < 6; ++i) EXPECT_NEAR(pageX(i), step * (double(i) - 2.25), 1e-6) << "page " << i;
  EXPECT_EQ(carousel_->currentItemIndex(), 2);
  // Only the current page takes touches.
  EXPECT_TRUE(carousel_->containerAtIndex(2)->isUserInteractionEnabled());
  EXPECT_FALSE(carousel_->containerAtIndex(3)->isUserInteractionEnabled());
}

TEST_F(RondelloTest, ThrowsDecelerateAndEndOnAPage) {
  struct Case {
    const char* what;
    int64_t items;
    double start;       // offset before the drag
    double pagesPerSec; // release velocity (the finger moves left)
    int64_t endPage;    // where the throw's own motion ends
    int64_t restPage;   // where the row comes to rest
  };
  const Case cases[] = {
      // 6 pages/s travels a third of that, 2 pages: from 2.3 to 4.3, rounded up to page 5.
      {"fast throw", 6, 1.9, 6, 5, 5},
      // With 4 pages the throw ends one page past the last, then the row snaps back.
      {"throw past the end", 4, 1.9, 6, 4, 3},
      // 3 pages/s from 2.4 travels one page to 3.4, rounded up to page 4.
      {"slower throw", 6, 2.0, 3, 4, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    show(c.items, c.start);
    // Ten-point steps at the release speed; the first step only starts the pan.
    drag(11, -10, 10.0 / (c.pagesPerSec * 250));
    const double released = carousel_->scrollOffset();
    EXPECT_NEAR(released, c.start + 0.4, 1e-9);
    EXPECT_NEAR(carousel_->startVelocity(), c.pagesPerSec, 1e-6);
    ASSERT_TRUE(carousel_->isDecelerating());
    EXPECT_EQ(carousel_->endOffset(), double(c.endPage));
    const double duration = (double(c.endPage) - released) / (0.5 * c.pagesPerSec);
    EXPECT_NEAR(carousel_->scrollDuration(), duration, 1e-6);
    // Half way the offset follows the braking curve.
    backend_->advance(duration / 2);
    const double t = duration / 2, v = c.pagesPerSec;
    EXPECT_NEAR(carousel_->scrollOffset(), released + v * t - 0.5 * (v / duration) * t * t, 0.05);
    backend_->advance(duration / 2 + 0.02);
    EXPECT_FALSE(carousel_->isDecelerating());
    EXPECT_EQ(carousel_->currentItemIndex(), c.restPage);
    backend_->advance(0.5);
    EXPECT_NEAR(carousel_->scrollOffset(), double(c.restPage), 1e-9);
    EXPECT_FALSE(carousel_->isScrolling());
    backend_->advance(1);
    EXPECT_FALSE(carousel_->isAnimating()) << "the timer stops once the row rests";
  }
}

TEST_F(RondelloTest, SlowReleaseSnapsBackToThePage) {
  show(6, 2.0);
  drag(11, -10, 10.0 / 250);  // 1 page/s to 2.4
  EXPECT_NEAR(carousel_->scrollOffset(), 2.4, 1e-9);
  EXPECT_FALSE(carousel_->isDecelerating());
  EXPECT_TRUE(carousel_->isScrolling());
  EXPECT_NEAR(carousel_->scrollDuration(), 0.4, 1e-12);
  EXPECT_EQ(carousel_->endOffset(), 2.0);
  backend_->advance(0.2);
  EXPECT_GT(carousel_->scrollOffset(), 2.0);
  EXPECT_LT(carousel_->scrollOffset(), 2.4);
  backend_->advance(0.25);
  EXPECT_DOUBLE_EQ(carousel_->scrollOffset(), 2.0);
}

TEST_F(RondelloTest, PullingPastTheLastPageResistsAndBouncesBack) {
  show(3, 2.0);
  kit::Point p{300, 300};
  backend_->touchDown(1, p);
  std::vector<double> offsets;
  for (int i = 0; i < 80; ++i) {
    backend_->advance(0.02);
    p.x -= 10;
    backend_->touchMove(1, p);
    offsets.push_back(carousel_->scrollOffset());
  }
  // 790 points of finger would be more than three pages; the row gives way less and less and
  // never more than one page past the end.
  EXPECT_GT(offsets.back(), 2.5);
  EXPECT_LE(offsets.back(), 3.0);
  EXPECT_LT(offsets[60] - offsets[59], offsets[2] - offsets[1]);
  backend_->touchUp(1, p);
  backend_->runDue();
  backend_->advance(0.6);
  EXPECT_DOUBLE_EQ(carousel_->scrollOffset(), 2.0) << "released, it snaps back to the last page";
  // The same at the front.
  carousel_->setScrollOffset(0);
  drag(40, 10, 0.02);
  EXPECT_LT(carousel_->scrollOffset(), -0.3);
  EXPECT_GE(carousel_->scrollOffset(), -1.0);
  backend_->advance(0.6);
  EXPECT_DOUBLE_EQ(carousel_->scrollOffset(), 0.0);
}

TEST_F(RondelloTest, TapsSelectAboveTheButtonsOnly) {
  show(4, 1);
  const double h = carousel_->frame().height();
  // Left of the row of buttons (the row reaches above the bottom sixth at its middle).
  backend_->tap({60, h / 2});
  backend_->tap({60, h / 1.2 - 1});
  backend_->tap({60, h / 1.2 + 8});  // the bottom sixth, where share, export and delete are
  EXPECT_EQ(pages_->selected, (std::vector<int64_t>{1, 1}));
}

TEST_F(RondelloTest, PagesAreRecycledAndAtMostThirtyLoaded) {
  show(80, 0);
  EXPECT_EQ(carousel_->indexesForVisibleItems().size(), 30u);
  EXPECT_EQ(pages_->made, 30);
  carousel_->scrollToItemAtIndexAnimated(60, true);
  backend_->run(0.6);
  EXPECT_EQ(carousel_->currentItemIndex(), 60);
  const auto loaded = carousel_->indexesForVisibleItems();
  EXPECT_EQ(loaded.size(), 30u);
  EXPECT_EQ(loaded.front(), 45);
  EXPECT_EQ(loaded.back(), 74);
  EXPECT_EQ(pages_->made, 30) << "every later page reused a view that scrolled away";
  EXPECT_GE(pages_->reused, 30);
  EXPECT_EQ(carousel_->contentView()->subviews().size(), 30u);
}

TEST_F(RondelloTest, DeleteAsksThenRemovesThePageItWasAskedFor) {
  show(5, 2);
  auto button = carousel_->deleteButtonAtIndex(2);
  ASSERT_TRUE(button);
  ASSERT_FALSE(carousel_->deleteButtonAtIndex(0)) << "the tile has no buttons";
  auto page3 = carousel_->itemViewAtIndex(3);
  button->sendActionsForControlEvents(kit::ControlEventTouchUpInside);
  auto dialog = carousel_->deleteDialog();
  ASSERT_TRUE(dialog && dialog->isShowing());
  EXPECT_EQ(dialog->title(), "Deleting Project");
  EXPECT_EQ(dialog->subtitle(), "Are you sure you want to delete your Project?");
  EXPECT_EQ(dialog->buttonTitles(), (std::vector<std::string>{"Delete", "Cancel"}));
  EXPECT_EQ(carousel_->numberOfItems(), 5) << "nothing goes before the answer";
  // The row moves on while the question is open: the answer still acts on page 2.
  carousel_->scrollToItemAtIndexAnimated(3, true);
  backend_->advance(0.5);
  ASSERT_EQ(carousel_->currentItemIndex(), 3);
  ASSERT_TRUE(dialog->pressButton("Delete"));
  backend_->advance(0.6);
  EXPECT_EQ(pages_->deleted, (std::vector<int64_t>{2}));
  EXPECT_EQ(carousel_->numberOfItems(), 4);
  EXPECT_EQ(carousel_->itemViewAtIndex(2), page3) << "the next page moved into its place";

  // Cancel deletes nothing; share and export report the page their button is on.
  carousel_->deleteButtonAtIndex(2)->sendActionsForControlEvents(kit::ControlEventTouchUpInside);
  carousel_->deleteDialog()->pressButton("Cancel");
  backend_->advance(0.6);
  EXPECT_EQ(pages_->deleted.size(), 1u);
  carousel_->shareButtonAtIndex(2)->sendActionsForControlEvents(kit::ControlEventTouchUpInside);
  EXPECT_EQ(pages_->shared, (std::vector<int64_t>{2}));
  carousel_->exportButtonAtIndex(2)->sendActionsForControlEvents(kit::ControlEventTouchUpInside);
  EXPECT_EQ(pages_->exported, (std::vector<int64_t>{2}));
  // One row under the picture: share, export, delete, apart from each other.
  const kit::Rect share = carousel_->shareButtonAtIndex(2)->frame(), send = carousel_->exportButtonAtIndex(2)->frame(),
                  remove = carousel_->deleteButtonAtIndex(2)->frame();
  EXPECT_DOUBLE_EQ(share.midY(), send.midY());
  EXPECT_DOUBLE_EQ(send.midY(), remove.midY());
  EXPECT_LT(share.maxX(), send.minX());
  EXPECT_LT(send.maxX(), remove.minX());
  EXPECT_NEAR(send.midX(), 375.0 / 2, 0.5);
}

TEST_F(RondelloTest, DeletingTheOnlyProjectReloadsWithTheTileAlone) {
  show(2, 1);
  carousel_->showDeletePopUp(carousel_->deleteButtonAtIndex(1));
  carousel_->deleteDialog()->pressButton("Delete");
  backend_->advance(0.5);
  EXPECT_EQ(pages_->deleted, (std::vector<int64_t>{1}));
  EXPECT_EQ(carousel_->currentItemIndex(), 0);
  backend_->advance(2.1);
  backend_->step(0.02);
  EXPECT_EQ(carousel_->numberOfItems(), 1);
  EXPECT_EQ(carousel_->indexesForVisibleItems(), (std::vector<int64_t>{0}));
}

TEST_F(RondelloTest, SwipeHintOnTheTileUntilShownTenTimes) {
  auto& defaults = kit::UserDefaults::standard();
  show(1, 0);
  EXPECT_FALSE(carousel_->infoLabel()) << "no saved projects, nothing to swipe to";
  EXPECT_EQ(defaults.integerForKey(Rondello::kInfoCounterKey), 0);
  for (int64_t shown = 1; shown <= 11; ++shown) {
    pages_->count = 3;
    carousel_->reloadData();
    backend_->step(0.02);
    auto label = carousel_->infoLabel();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "<<  swipe left for saved projects  <<");
    EXPECT_EQ(defaults.integerForKey(Rondello::kInfoCounterKey), shown);
    backend_->advance(8.1);
    EXPECT_FALSE(label->superview()) << "it fades out after six seconds";
  }
  carousel_->reloadData();
  backend_->step(0.02);
  EXPECT_FALSE(carousel_->infoLabel()) << "the counter passed ten";
}

TEST_F(RondelloTest, OtherLayoutsPlaceTheCurrentPageInTheMiddle) {
  for (int64_t type = 1; type <= 11; ++type) {
    SCOPED_TRACE("type " + std::to_string(type));
    TearDown();
    SetUp();
    show(12, 0);
    carousel_->setType(static_cast<quillmark::RondelloType>(type));
    carousel_->setScrollOffset(3);
    backend_->run(1);
    auto current = carousel_->containerAtIndex(3);
    ASSERT_TRUE(current);
    EXPECT_FALSE(current->isHidden());
    EXPECT_NEAR(current->transform().tx, 0, 1e-6);
    EXPECT_NEAR(current->transform().ty, 0, 1e-6);
    // The ring, the cylinder, the cover flow and the time machines bring the current page
    // nearest; it is drawn last. (The inverted ring and cylinder and the wheels do not.)
    if (type == 1 || type == 3 || type == 7 || type == 9 || type == 10) {
      EXPECT_EQ(carousel_->contentView()->subviews().back(), current) << "the nearest page is drawn last";
    }
  }
  // The custom layout is the delegate's; without one nothing is shown.
  carousel_->setDelegate(kit::Weak<quillmark::RondelloDelegate>());
  carousel_->setScrollOffset(4);
  EXPECT_TRUE(carousel_->containerAtIndex(4)->isHidden());
  // The ring wraps around: page 0 follows the last one.
  carousel_->setType(quillmark::RondelloType::Rotary);
  EXPECT_TRUE(carousel_->isWrapEnabled());
  EXPECT_EQ(carousel_->clampedIndex(-1), 11);
  EXPECT_EQ(carousel_->minScrollDistanceFromIndexToIndex(11, 0), 1);
  EXPECT_EQ(carousel_->minScrollDistanceFromIndexToIndex(0, 11), -1);
  carousel_->setType(quillmark::RondelloType::Linear);
  EXPECT_FALSE(carousel_->isWrapEnabled());
  EXPECT_EQ(carousel_->clampedIndex(-1), 0);
  EXPECT_EQ(carousel_->minScrollDistanceFromIndexToIndex(11, 0), -11);
}

}  // namespace
