/*
 * Drives gesture recognisers with synthetic touches on a headless backend whose clock moves only
 * as the test tells it, then checks what was reported. Recogniser actions append their state to a
 * log while the touched view records its plain touch callbacks, so a test can compare both sides
 * of one gesture. The cases cover single recognisers, pairs competing for the same fingers,
 * delegate refusals, and recognisers detached or disabled in mid-touch. Several tests play more
 * than one gesture on the same recogniser and clear the log in between, so the order of steps
 * within a test matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/ui/LongPressGestureRecognizer.h"
#include "kit/ui/PanGestureRecognizer.h"
#include "kit/ui/PinchGestureRecognizer.h"
#include "kit/ui/RotationGestureRecognizer.h"
#include "kit/ui/SwipeGestureRecognizer.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "kit/ui/ViewController.h"

using namespace kit;
using S = GestureRecognizerState;

namespace {

// Records the states each recogniser reported.
struct Log {
  std::vector<S> states;
  // The returned action keeps a raw pointer to this Log, so the Log must stay at the same address
  // for as long as the recogniser can still fire.
  GestureRecognizer::Action action() {
    return [this](GestureRecognizer& g) { states.push_back(g.state()); };
  }
  int count(S s) const { return int(std::count(states.begin(), states.end(), s)); }
};

// Stores one entry per callback, not per finger, in order of arrival. The base implementations are
// not called, so the touches stop at this view.
struct TouchRecorder : View {
  using View::View;
  std::vector<std::string> events;
  void touchesBegan(const TouchSet&, const Event*) override { events.push_back("began"); }
  void touchesMoved(const TouchSet&, const Event*) override { events.push_back("moved"); }
  void touchesEnded(const TouchSet&, const Event*) override { events.push_back("ended"); }
  void touchesCancelled(const TouchSet&, const Event*) override { events.push_back("cancelled"); }
};

struct AllowSimultaneous : GestureRecognizerDelegate {
  bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(GestureRecognizer&,
                                                                         GestureRecognizer&) override {
    return true;
  }
};

class GestureTest : public ::testing::Test {
 protected:
  // The target covers 50 to 250 on both axes of root, so a touch at {100, 100} lands inside it, at
  // {50, 50} in its own coordinates.
  void SetUp() override {
    root = View::create(backend.window()->bounds());
    backend.window()->addSubview(root);
    target = std::make_shared<TouchRecorder>(Rect(50, 50, 200, 200));
    target->setMultipleTouchEnabled(true);
    root->addSubview(target);
  }
  // Declared before the views, so it is built first and destroyed after these references are
  // released.
  HeadlessBackend backend;
  Ref<View> root;
  Ref<TouchRecorder> target;
};

TEST_F(GestureTest, PanMovesTheViewAndEndsOnce) {
  auto pan = std::make_shared<PanGestureRecognizer>();
  Log log;
  pan->addAction(log.action());
  // The editor's handler: move by the translation, then reset it.
  pan->addAction([&](GestureRecognizer& g) {
    auto& p = static_cast<PanGestureRecognizer&>(g);
    // The movement has been applied by the earlier calls, so the end of the gesture adds nothing.
    if (p.state() == S::Ended) return;
    // Measured in root because the target itself moves under the finger.
    Point t = p.translationInView(root);
    target->setCenter(target->center() + t);
    // Without the reset the translation would stay cumulative: moves to 10 and then 20 points
    // would shift the view by 30 instead of 20.
    p.setTranslationInView({0, 0}, root);
  });
  target->addGestureRecognizer(pan);
  // Taken before the drag, since the handler changes the centre.
  Point start = target->center();
  backend.drag({100, 100}, {160, 140}, 12, 0.3);
  EXPECT_NEAR(target->center().x, start.x + 60, 1e-6);
  EXPECT_NEAR(target->center().y, start.y + 40, 1e-6);
  EXPECT_EQ(log.count(S::Began), 1);
  EXPECT_EQ(log.count(S::Ended), 1);
  EXPECT_GT(log.count(S::Changed), 0);
  EXPECT_EQ(log.states.back(), S::Ended);
  // The view's own touches were cancelled once the pan took over.
  EXPECT_EQ(target->events.front(), "began");
  EXPECT_EQ(target->events.back(), "cancelled");
  EXPECT_EQ(pan->state(), S::Possible);  // reset for the next gesture

  // A second drag works the same way.
  log.states.clear();
  // The target now covers 110 to 310 across and 90 to 290 down, so {160, 160} still hits it.
  // Moving 60 to the left undoes the first drag's 60 to the right, which is why x is back at its
  // start.
  backend.drag({160, 160}, {100, 160}, 6, 0.2);
  EXPECT_EQ(log.count(S::Began), 1);
  EXPECT_EQ(log.count(S::Ended), 1);
  EXPECT_NEAR(target->center().x, start.x, 1e-6);
}

TEST_F(GestureTest, PanTranslationAndVelocityAreInTheGivenView) {
  auto pan = std::make_shared<PanGestureRecognizer>();
  Point lastTranslation, lastVelocity, scaledTranslation;
  auto scaled = View::create(Rect(0, 0, 10, 10));
  // A point in this view spans two points of root, so a 100 point drag in root must read as 50
  // here.
  scaled->setTransform(AffineTransform::scale(2, 2));
  root->addSubview(scaled);
  pan->addAction([&](GestureRecognizer& g) {
    auto& p = static_cast<PanGestureRecognizer&>(g);
    // Only Changed is sampled, so the values checked below are those of the last move and not of
    // the lift.
    if (p.state() == S::Changed) {
      lastTranslation = p.translationInView(root);
      lastVelocity = p.velocityInView(root);
      scaledTranslation = p.translationInView(scaled);
    }
  });
  target->addGestureRecognizer(pan);
  backend.drag({100, 100}, {200, 100}, 10, 0.5);  // 200 points per second
  EXPECT_NEAR(lastTranslation.x, 100, 1e-6);
  EXPECT_NEAR(lastTranslation.y, 0, 1e-6);
  EXPECT_NEAR(lastVelocity.x, 200, 1);
  EXPECT_NEAR(scaledTranslation.x, 50, 1e-6);
}

TEST_F(GestureTest, PinchAndRotateRecogniseTogetherOnlyWhenTheDelegateSaysSo) {
  // Both passes build a fresh view, recognisers and logs, so the delegate is the only difference
  // between them.
  for (bool allow : {true, false}) {
    SCOPED_TRACE(allow ? "delegate allows" : "no delegate");
    auto view = View::create(Rect(50, 300, 200, 200));
    root->addSubview(view);
    auto pinch = std::make_shared<PinchGestureRecognizer>();
    auto rotation = std::make_shared<RotationGestureRecognizer>();
    auto delegate = std::make_shared<AllowSimultaneous>();
    // Only one of the two recognisers gets the delegate; its yes is enough for the pair.
    if (allow) rotation->setDelegate(delegate);
    Log pinchLog, rotationLog;
    pinch->addAction(pinchLog.action());
    rotation->addAction(rotationLog.action());
    double lastScale = 1, lastRotation = 0;
    pinch->addAction([&](GestureRecognizer& g) { lastScale = static_cast<PinchGestureRecognizer&>(g).scale(); });
    rotation->addAction([&](GestureRecognizer& g) {
      lastRotation = static_cast<RotationGestureRecognizer&>(g).rotation();
    });
    view->addGestureRecognizer(pinch);
    view->addGestureRecognizer(rotation);
    // The fingers are centred on the view, which spans 50 to 250 by 300 to 500. Their spread goes
    // from 60 to 120, hence a final scale of 2.0, while the angle goes from 0 to 0.6.
    backend.pinchAndRotate({150, 400}, 60, 120, 0, 0.6, 12, 0.3);
    EXPECT_EQ(pinchLog.count(S::Began), 1);
    EXPECT_EQ(pinchLog.count(S::Ended), 1);
    EXPECT_NEAR(lastScale, 2.0, 1e-6);
    if (allow) {
      EXPECT_EQ(rotationLog.count(S::Began), 1);
      EXPECT_EQ(rotationLog.count(S::Ended), 1);
      EXPECT_NEAR(lastRotation, 0.6, 1e-6);
    } else {
      // The pinch got the fingers, and the rotation's action is not called at all, not even to
      // report a failure.
      EXPECT_TRUE(rotationLog.states.empty());
    }
    // The next pass puts its view at the same frame, so this one is taken away first.
    view->removeFromSuperview();
  }
}

TEST_F(GestureTest, PanAndPinchDoNotRecogniseTogether) {
  auto pan = std::make_shared<PanGestureRecognizer>();
  auto pinch = std::make_shared<PinchGestureRecognizer>();
  Log panLog, pinchLog;
  pan->addAction(panLog.action());
  pinch->addAction(pinchLog.action());
  target->addGestureRecognizer(pan);
  target->addGestureRecognizer(pinch);
  // Fingers spread apart: the pinch wins, the pan fails.
  backend.pinch({150, 150}, 40, 140, 10, 0.3);
  EXPECT_EQ(pinchLog.count(S::Began), 1);
  EXPECT_TRUE(panLog.states.empty());
  // One finger dragging: the pan wins.
  pinchLog.states.clear();
  // The pan log needs no clearing, as it was just found empty. Whatever it holds from here on
  // comes from this drag.
  backend.drag({100, 100}, {180, 100});
  EXPECT_EQ(panLog.count(S::Began), 1);
  EXPECT_TRUE(pinchLog.states.empty());
}

TEST_F(GestureTest, TapThatRequiresDoubleTapToFailWaitsForIt) {
  auto single = std::make_shared<TapGestureRecognizer>();
  auto doubleTap = std::make_shared<TapGestureRecognizer>();
  doubleTap->setNumberOfTapsRequired(2);
  // Makes the single tap hold back its result until the double tap has given up.
  single->requireGestureRecognizerToFail(doubleTap);
  Log singleLog, doubleLog;
  single->addAction(singleLog.action());
  doubleTap->addAction(doubleLog.action());
  target->addGestureRecognizer(single);
  target->addGestureRecognizer(doubleTap);

  backend.tap({150, 150});
  EXPECT_TRUE(singleLog.states.empty()) << "the single tap waits while a second tap may come";
  // Just past the longest gap allowed between taps, so the double tap fails and releases the
  // waiting single tap.
  backend.advance(TapGestureRecognizer::kMaxTapInterval + 0.01);
  // A tap is reported once, as Ended, with no Began before it.
  EXPECT_EQ(singleLog.states, std::vector<S>{S::Ended});
  EXPECT_TRUE(doubleLog.states.empty());

  singleLog.states.clear();
  backend.tap({150, 150}, 2);
  // Gives a delayed single tap time to show up, so that its empty log below means something.
  backend.advance(1);
  EXPECT_EQ(doubleLog.states, std::vector<S>{S::Ended});
  EXPECT_TRUE(singleLog.states.empty());
}

TEST_F(GestureTest, LongPressFiresAfterItsDurationOnTheVirtualClock) {
  auto press = std::make_shared<LongPressGestureRecognizer>();
  press->setMinimumPressDuration(0.8);
  Log log;
  double beganAt = -1;
  press->addAction(log.action());
  press->addAction([&](GestureRecognizer& g) {
    if (g.state() == S::Began) beganAt = backend.now();
  });
  target->addGestureRecognizer(press);
  // The duration is measured from here, so the test does not depend on where the clock starts.
  double t0 = backend.now();
  backend.touchDown(1, {150, 150});
  // Stops 0.01 short of the 0.8 duration; the next advance carries the clock to 0.81.
  backend.advance(0.79);
  EXPECT_TRUE(log.states.empty());
  backend.advance(0.02);
  EXPECT_EQ(log.states, std::vector<S>{S::Began});
  // The clock was advanced to 0.81, yet the action saw 0.8: timers run at their due time, not at
  // the end of the advance.
  EXPECT_NEAR(beganAt - t0, 0.8, 1e-9);
  // Once the press has begun, a 20 point move is reported as Changed and no longer fails it.
  backend.touchMove(1, {170, 150});
  backend.touchUp(1, {170, 150});
  EXPECT_EQ(log.states, (std::vector<S>{S::Began, S::Changed, S::Ended}));

  // Lifting early or moving too far fails it.
  log.states.clear();
  backend.touchDown(1, {150, 150});
  backend.advance(0.5);
  backend.touchUp(1, {150, 150});
  // Runs well past the 0.8 mark, so a timer left over from the lifted finger would be noticed.
  backend.advance(1);
  backend.touchDown(1, {150, 150});
  backend.advance(0.1);
  // Moves 30 points after only 0.1, before the press could begin.
  backend.touchMove(1, {150, 180});
  backend.advance(1);
  backend.touchUp(1, {150, 180});
  EXPECT_TRUE(log.states.empty());
}

TEST_F(GestureTest, DelegateCanRefuseTouchesAndBeginning) {
  // The flags are switched between taps, so one recogniser goes through each refusal and then an
  // accepted tap.
  struct Refusing : GestureRecognizerDelegate {
    bool receive = true, begin = true;
    bool gestureRecognizerShouldBegin(GestureRecognizer&) override { return begin; }
    bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const Touch&) override { return receive; }
  };
  auto tap = std::make_shared<TapGestureRecognizer>();
  auto d = std::make_shared<Refusing>();
  tap->setDelegate(d);
  Log log;
  tap->addAction(log.action());
  target->addGestureRecognizer(tap);
  d->receive = false;
  backend.tap({150, 150});
  d->receive = true;
  // This time the touch is received, and the refusal comes when the tap wants to begin.
  d->begin = false;
  backend.tap({150, 150});
  EXPECT_TRUE(log.states.empty());
  // Refused taps leave the view its plain touches.
  EXPECT_EQ(target->events, (std::vector<std::string>{"began", "ended", "began", "ended"}));
  d->begin = true;
  backend.advance(1);
  backend.tap({150, 150});
  EXPECT_EQ(log.states, std::vector<S>{S::Ended});
  // A disabled recogniser gets nothing.
  tap->setEnabled(false);
  backend.advance(1);
  backend.tap({150, 150});
  // The one entry is still that of the accepted tap above.
  EXPECT_EQ(log.states.size(), 1u);
}

TEST_F(GestureTest, RawTouchesCarryPreviousLocationWithoutRecognisers) {
  struct Tracker : View {
    using View::View;
    std::vector<std::pair<Point, Point>> moves;
    void touchesMoved(const TouchSet& t, const Event*) override {
      moves.push_back({t[0]->previousLocationInView(this), t[0]->locationInView(this)});
    }
  };
  auto tracker = std::make_shared<Tracker>(Rect(0, 300, 100, 100));
  root->addSubview(tracker);
  // The first point is the touch down and the other two are moves. The tracker's origin is at {0,
  // 300}, so {10, 310} becomes {10, 10} in its coordinates.
  backend.dragAlong({{10, 310}, {20, 310}, {20, 330}});
  // Stops the test here if the count is wrong, since the lines below index into the list.
  ASSERT_EQ(tracker->moves.size(), 2u);
  EXPECT_EQ(tracker->moves[0].first, (Point{10, 10}));
  EXPECT_EQ(tracker->moves[0].second, (Point{20, 10}));
  EXPECT_EQ(tracker->moves[1].first, (Point{20, 10}));
  EXPECT_EQ(tracker->moves[1].second, (Point{20, 30}));
}

TEST_F(GestureTest, SwipeInTheAllowedDirectionOnly) {
  auto swipe = std::make_shared<SwipeGestureRecognizer>();
  swipe->setDirection(SwipeDirectionLeft);
  Log log;
  swipe->addAction(log.action());
  target->addGestureRecognizer(swipe);
  backend.swipe({200, 150}, {1, 0});
  EXPECT_TRUE(log.states.empty());
  backend.advance(1);
  backend.swipe({200, 150}, {-1, 0});
  EXPECT_EQ(log.states, std::vector<S>{S::Ended});
}

TEST_F(GestureTest, RemovingARecogniserMidGestureStopsIt) {
  auto pan = std::make_shared<PanGestureRecognizer>();
  Log log;
  pan->addAction(log.action());
  target->addGestureRecognizer(pan);
  backend.touchDown(1, {100, 100});
  backend.advance(0.02);
  // A 30 point move is enough for the pan to begin, so the removal below happens in mid-gesture.
  backend.touchMove(1, {130, 100});
  EXPECT_EQ(log.count(S::Began), 1);
  target->removeGestureRecognizer(pan);
  backend.touchMove(1, {160, 100});
  backend.touchUp(1, {160, 100});
  EXPECT_EQ(log.count(S::Changed), 0);
  EXPECT_EQ(log.count(S::Ended), 0);
  // Removal also clears the recogniser's link to its view.
  EXPECT_FALSE(pan->view());
}

// Attached again (or enabled again) while a finger is down, a recogniser leaves that finger
// alone and takes the next gesture in full.
TEST_F(GestureTest, RecogniserBackMidTouchTakesTheNextGesture) {
  for (bool reattach : {true, false}) {
    SCOPED_TRACE(reattach ? "removed and added" : "disabled and enabled");
    auto pan = std::make_shared<PanGestureRecognizer>();
    Log log;
    pan->addAction(log.action());
    target->addGestureRecognizer(pan);
    backend.touchDown(1, {100, 100});
    if (reattach) target->removeGestureRecognizer(pan);
    else pan->setEnabled(false);
    backend.advance(0.05);
    if (reattach) target->addGestureRecognizer(pan);
    else pan->setEnabled(true);
    // Travels 60 points in all, as far as the drag below that does begin, so an empty log cannot
    // be put down to too short a move.
    for (int x = 110; x <= 160; x += 10) {
      backend.advance(0.02);
      backend.touchMove(1, {double(x), 100});
    }
    backend.touchUp(1, {160, 100});
    EXPECT_TRUE(log.states.empty()) << "the finger that was down is not the recogniser's";
    backend.drag({100, 150}, {160, 150});
    EXPECT_EQ(log.count(S::Began), 1);
    EXPECT_EQ(log.count(S::Ended), 1);
    // Keeps this pass's pan from competing with the one the next pass adds to the same target.
    target->removeGestureRecognizer(pan);
  }
}

}  // namespace
