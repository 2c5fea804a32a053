#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/Device.h"
#include "kit/ui/PinchGestureRecognizer.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/Window.h"

using namespace kit;

namespace {

// Records the delegate's messages and every offset it saw.
struct Recorder : ScrollViewDelegate {
  std::vector<std::string> calls;
  std::vector<double> ys;
  std::optional<double> snapTo;
  void scrollViewDidScroll(ScrollView& s) override { ys.push_back(s.contentOffset().y); }
  void scrollViewWillBeginDragging(ScrollView&) override { calls.push_back("willBeginDragging"); }
  void scrollViewWillEndDraggingWithVelocityTargetContentOffset(ScrollView&, Point v, Point& target) override {
    calls.push_back("willEndDragging");
    velocity = v;
    proposed = target;
    if (snapTo) target.y = *snapTo;
  }
  void scrollViewDidEndDraggingWillDecelerate(ScrollView&, bool d) override {
    calls.push_back(d ? "didEndDragging(decelerate)" : "didEndDragging");
  }
  void scrollViewWillBeginDecelerating(ScrollView&) override { calls.push_back("willBeginDecelerating"); }
  void scrollViewDidEndDecelerating(ScrollView&) override { calls.push_back("didEndDecelerating"); }
  void scrollViewDidEndScrollingAnimation(ScrollView&) override { calls.push_back("didEndScrollingAnimation"); }
  Point velocity, proposed;
  int count(const std::string& c) const { return int(std::count(calls.begin(), calls.end(), c)); }
};

class ScrollDecelerationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scroll = ScrollView::create(Rect(0, 0, 300, 400));
    scroll->setContentSize({300, 4000});
    scroll->setDelegate(recorder);
    backend.window()->addSubview(scroll);
  }
  // A quick upward flick of the finger: 200 points in 0.1 s.
  void flickUp(Point from = {150, 350}, double distance = 200) {
    backend.drag(from, {from.x, from.y - distance}, 10, 0.1);
  }
  HeadlessBackend backend;
  Ref<ScrollView> scroll;
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(ScrollDecelerationTest, AFlickKeepsTheContentMovingUntilItSlowsToRest) {
  flickUp();
  const double atLift = scroll->contentOffset().y;
  EXPECT_TRUE(scroll->isDecelerating());
  EXPECT_GT(recorder->velocity.y, 1000);  // content moves down the list
  backend.advance(0.1);
  EXPECT_GT(scroll->contentOffset().y, atLift);
  backend.advance(5);
  EXPECT_FALSE(scroll->isDecelerating());
  const double rest = scroll->contentOffset().y;
  // It glides on by about v / k (k = -1000 ln 0.998, about 2 per second) and stops where the
  // delegate was told it would.
  EXPECT_GT(rest - atLift, 400);
  EXPECT_NEAR(rest, recorder->proposed.y, 0.5);
  // Offsets only grow while it glides, each step reported.
  EXPECT_TRUE(std::is_sorted(recorder->ys.begin(), recorder->ys.end()));
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"willBeginDragging", "willEndDragging",
                                                       "didEndDragging(decelerate)", "willBeginDecelerating",
                                                       "didEndDecelerating"}));
}

TEST_F(ScrollDecelerationTest, AFingerThatRestsBeforeLiftingDoesNotFling) {
  backend.touchDown(1, {150, 350});
  for (int i = 1; i <= 10; ++i) {
    backend.advance(0.01);
    backend.touchMove(1, {150, 350 - 20.0 * i});
  }
  backend.advance(0.3);
  backend.touchUp(1, {150, 150});
  const double atLift = scroll->contentOffset().y;
  EXPECT_NEAR(atLift, 200, 1e-9);
  EXPECT_FALSE(scroll->isDecelerating());
  backend.advance(1);
  EXPECT_EQ(scroll->contentOffset().y, atLift);
  EXPECT_EQ(recorder->count("didEndDragging"), 1);
  EXPECT_EQ(recorder->count("didEndDecelerating"), 0);
}

TEST_F(ScrollDecelerationTest, AFlickIntoTheEndBouncesPastItAndSettlesOnIt) {
  scroll->setContentOffset({0, 3500});  // 100 points before the end (max 3600)
  recorder->ys.clear();
  flickUp();
  backend.advance(5);
  const double maxY = scroll->maximumContentOffset().y;
  EXPECT_EQ(scroll->contentOffset().y, maxY);
  EXPECT_GT(*std::max_element(recorder->ys.begin(), recorder->ys.end()), maxY + 5);
  EXPECT_EQ(recorder->count("didEndDecelerating"), 1);
}

TEST_F(ScrollDecelerationTest, WithoutBouncingTheContentStopsAtTheEnd) {
  scroll->setBounces(false);
  scroll->setContentOffset({0, 3500});
  recorder->ys.clear();
  flickUp();
  backend.advance(5);
  const double maxY = scroll->maximumContentOffset().y;
  EXPECT_EQ(scroll->contentOffset().y, maxY);
  EXPECT_LE(*std::max_element(recorder->ys.begin(), recorder->ys.end()), maxY);
}

TEST_F(ScrollDecelerationTest, DraggingPastTheStartStretchesLessThanTheFingerAndSpringsBack) {
  backend.touchDown(1, {150, 100});
  for (int i = 1; i <= 10; ++i) {
    backend.advance(0.02);
    backend.touchMove(1, {150, 100 + 20.0 * i});
  }
  // The finger went 200 points down from the top: the content follows less and less.
  const double stretched = scroll->contentOffset().y;
  EXPECT_LT(stretched, -20);
  EXPECT_GT(stretched, -190);
  backend.advance(0.3);
  backend.touchUp(1, {150, 300});
  EXPECT_TRUE(scroll->isDecelerating());
  backend.advance(2);
  EXPECT_EQ(scroll->contentOffset().y, 0);
  EXPECT_FALSE(scroll->isDecelerating());
}

TEST_F(ScrollDecelerationTest, PagingTurnsOnePageAtATime) {
  scroll->setPagingEnabled(true);
  struct Case {
    double distance, seconds, hold;  // finger travel upwards, its duration, rest before lifting
    double page;                     // where the content settles, in pages
  };
  for (const Case c : {Case{200, 0.1, 0, 1},    // a flick turns one page, even a short one
                       Case{390, 0.1, 0, 1},    // and only one
                       Case{150, 0.2, 0.3, 0},  // a slow drag of less than half a page goes back
                       Case{250, 0.2, 0.3, 1}}) {
    SCOPED_TRACE(c.distance);
    scroll->setContentOffset({0, 0});
    backend.touchDown(1, {150, 395});
    for (int i = 1; i <= 10; ++i) {
      backend.advance(c.seconds / 10);
      backend.touchMove(1, {150, 395 - c.distance * i / 10});
    }
    backend.advance(c.hold);
    backend.touchUp(1, {150, 395 - c.distance});
    backend.advance(3);
    EXPECT_EQ(scroll->contentOffset().y, c.page * 400);
  }
}

TEST_F(ScrollDecelerationTest, AFingerPutDownOnMovingContentStopsIt) {
  flickUp();
  backend.advance(0.1);
  ASSERT_TRUE(scroll->isDecelerating());
  backend.touchDown(1, {150, 200});
  const double held = scroll->contentOffset().y;
  EXPECT_FALSE(scroll->isDecelerating());
  EXPECT_TRUE(scroll->touchStoppedScrolling());
  backend.advance(0.5);
  EXPECT_EQ(scroll->contentOffset().y, held);
  backend.touchUp(1, {150, 200});
  EXPECT_EQ(scroll->contentOffset().y, held);
}

TEST_F(ScrollDecelerationTest, TheDelegateCanChooseWhereAFlickComesToRest) {
  recorder->snapTo = 700;
  flickUp();
  backend.advance(5);
  EXPECT_EQ(scroll->contentOffset().y, 700);
  EXPECT_EQ(recorder->count("didEndDecelerating"), 1);
}

TEST_F(ScrollDecelerationTest, AnimatedOffsetChangesStepByStepAndReportsTheEnd) {
  scroll->setContentOffset({0, 900}, true);
  EXPECT_EQ(scroll->contentOffset().y, 0);
  backend.advance(0.15);
  const double halfway = scroll->contentOffset().y;
  EXPECT_GT(halfway, 450);  // eases out: more than half the way at half the time
  EXPECT_LT(halfway, 900);
  backend.advance(0.2);
  EXPECT_EQ(scroll->contentOffset().y, 900);
  EXPECT_GT(recorder->ys.size(), 10u);
  EXPECT_EQ(recorder->count("didEndScrollingAnimation"), 1);
  // A new offset replaces a running animation.
  scroll->setContentOffset({0, 0}, true);
  backend.advance(0.1);
  scroll->setContentOffset({0, 100});
  backend.advance(1);
  EXPECT_EQ(scroll->contentOffset().y, 100);
  EXPECT_EQ(recorder->count("didEndScrollingAnimation"), 1);
}

// A scroll view pinches its content only within a range of scales; with one value for both
// limits its pinch does not start, and another pinch on it gets the fingers.
struct Zooming : ScrollViewDelegate {
  Ref<View> content = View::create(Rect(0, 0, 300, 400));
  Ref<View> viewForZoomingInScrollView(ScrollView&) override { return content; }
};

TEST(ScrollViewPinchTest, OnlyARangeOfScalesPinchesAndOtherwiseTheFingersGoToOthers) {
  HeadlessBackend backend;
  auto scroll = ScrollView::create(Rect(0, 0, 300, 400));
  auto zooming = std::make_shared<Zooming>();
  scroll->addSubview(zooming->content);
  scroll->setDelegate(zooming);
  backend.window()->addSubview(scroll);
  int othersBegan = 0;
  auto other = std::make_shared<PinchGestureRecognizer>();
  other->addAction([&](GestureRecognizer& g) { othersBegan += g.state() == GestureRecognizerState::Began; });
  scroll->addGestureRecognizer(other);
  backend.step();
  ASSERT_TRUE(scroll->pinchGestureRecognizer());
  scroll->pinchGestureRecognizer()->setEnabled(true);
  for (double limit : {0.0, 1.0}) {
    scroll->setMinimumZoomScale(limit);
    scroll->setMaximumZoomScale(limit);
    const double before = scroll->zoomScale();
    backend.pinch({150, 200}, 60, 160);
    backend.advance(0.1);
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), before) << limit;
  }
  EXPECT_EQ(othersBegan, 2) << "the other pinch had the fingers each time";
  scroll->setMinimumZoomScale(0.5);
  scroll->setMaximumZoomScale(3);
  scroll->setZoomScale(1);
  backend.pinch({150, 200}, 60, 160);
  backend.advance(0.1);
  EXPECT_GT(scroll->zoomScale(), 1.5) << "with a range it zooms";
}

// Insets that take the safe area in: a view under the window's top edge keeps its content
// clear of the top inset when it adjusts, and only its own inset when it does not.
TEST(ScrollViewInsetTest, AdjustingAddsTheSafeAreaItOverlaps) {
  HeadlessBackend::Options options;
  options.device = *Device::profileNamed("iPhoneX");  // 44 points on top, 34 below
  HeadlessBackend backend(options);
  auto scroll = ScrollView::create(Rect(0, 0, 375, 600));
  scroll->setContentSize({375, 2000});
  scroll->setContentInset({10, 0, 0, 0});
  backend.window()->addSubview(scroll);
  EXPECT_EQ(scroll->adjustedContentInset(), (EdgeInsets{10, 0, 0, 0}));
  scroll->setContentInsetAdjustmentBehavior(ScrollView::ContentInsetAdjustment::Always);
  // The top edge is under the notch; the bottom one clears the home indicator.
  EXPECT_EQ(scroll->adjustedContentInset(), (EdgeInsets{54, 0, 0, 0}));
  EXPECT_EQ(scroll->minimumContentOffset().y, -54);
  EXPECT_EQ(scroll->clampedOffset({0, -200}).y, -54) << "kept to the adjusted inset";
  scroll->setFrame(Rect(0, 100, 375, 712));
  EXPECT_EQ(scroll->adjustedContentInset(), (EdgeInsets{10, 0, 34, 0}));
}

}  // namespace

namespace {

// The mouse wheel: the innermost scroll view under the pointer that can move takes each
// notch at once and within its edges; a list that scrolls sideways takes an up-and-down wheel;
// at its end, or with scrolling off, the enclosing one takes it; the scroll then ends as a drag
// without a flick does.
TEST_F(ScrollDecelerationTest, TheWheelScrollsTheScrollViewUnderThePointer) {
  ASSERT_TRUE(backend.wheel({150, 200}, 3));
  EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 3 * 48);
  EXPECT_EQ(recorder->count("willBeginDragging"), 1) << "one scroll for the notches in a row";
  backend.advance(ScrollView::kWheelRest + 0.1);
  EXPECT_EQ(recorder->count("willEndDragging"), 1);
  EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 3 * 48) << "it rests where the wheel left it";
  ASSERT_TRUE(backend.wheel({150, 200}, -10));
  EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 0) << "never past the top";
  backend.advance(1);
  EXPECT_FALSE(backend.wheel({150, 200}, -1)) << "nothing moves at the top";
  EXPECT_FALSE(backend.wheel({350, 200}, 1)) << "not under the pointer";

  // A row scrolling sideways inside it: the wheel turned either way moves the row, and at the
  // row's end the page takes over.
  auto row = ScrollView::create(Rect(0, 50, 300, 80));
  row->setContentSize({600, 80});
  scroll->addSubview(row);
  backend.advance(1);
  ASSERT_TRUE(backend.wheel({150, 90}, 2));
  EXPECT_DOUBLE_EQ(row->contentOffset().x, 96);
  EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 0);
  ASSERT_TRUE(backend.wheel({150, 90}, 1, 48, true));
  EXPECT_DOUBLE_EQ(row->contentOffset().x, 144);
  backend.wheel({150, 90}, 10);
  EXPECT_DOUBLE_EQ(row->contentOffset().x, 300) << "its end";
  EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 0) << "the turn stays with the row";
  backend.advance(1);
  ASSERT_TRUE(backend.wheel({150, 90}, 1));
  EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 48) << "then the page";
  row->setScrollEnabled(false);
  backend.advance(1);
  ASSERT_TRUE(backend.wheel({150, 40}, -1));
  EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 0);

  // While a finger is down the wheel does nothing.
  backend.touchDown(1, {150, 300});
  EXPECT_FALSE(backend.wheel({150, 300}, 1));
  backend.touchUp(1, {150, 300});
}

// Rows that snap: the scroll comes to rest on a row, at least one on from where the wheel
// began, so that no notch is lost.
TEST_F(ScrollDecelerationTest, AWheelScrollOverRowsRestsOnTheNextRowAtLeast) {
  struct Rows : Recorder {
    void scrollViewWillEndDraggingWithVelocityTargetContentOffset(ScrollView& s, Point v, Point& target) override {
      Recorder::scrollViewWillEndDraggingWithVelocityTargetContentOffset(s, v, target);
      target.y = std::round(target.y / 150) * 150;
    }
  };
  auto rows = std::make_shared<Rows>();
  scroll->setDelegate(rows);
  for (const int notches : {1, 1, 2, -1}) {
    const double before = scroll->contentOffset().y;
    ASSERT_TRUE(backend.wheel({150, 200}, notches, 40));
    backend.run(4);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, before + (notches > 0 ? 150 : -150)) << notches << " notch(es)";
    EXPECT_EQ(rows->calls.back(), "didEndDecelerating");
  }
}

}  // namespace
