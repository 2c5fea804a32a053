/*
 * Checks three separate promises of the UI layer: the order in which sublayers are drawn, when
 * bounds observers run, and how application transitions reach the delegate and the notification
 * centre. Drawing is judged by the colour of a rendered pixel, the other two by lists filled from
 * callbacks and compared in full, so a missing, extra or misplaced call fails the test.
 */
#include <gtest/gtest.h>

#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/ui/Application.h"
#include "kit/ui/Renderer.h"
#include "kit/ui/View.h"

using namespace kit;

TEST(LayerOrderTest, SublayersDrawByZPositionThenByOrder) {
  HeadlessBackend backend;
  auto view = View::create(Rect(0, 0, 10, 10));
  // The layers are opaque and share one frame, so the pixel at (5, 5) shows whichever was drawn
  // last.
  auto solid = [](Color c) {
    auto l = Layer::create();
    l->setFrame(Rect(0, 0, 10, 10));
    l->setBackgroundColor(c);
    return l;
  };
  auto red = solid(Color(1, 0, 0, 1)), green = solid(Color(0, 1, 0, 1)), blue = solid(Color(0, 0, 1, 1));
  view->layer().addSublayer(red);
  view->layer().addSublayer(green);
  EXPECT_EQ(renderViewToImage(*view, 1)->colorAt(5, 5), (RGBA8{0, 255, 0, 255})) << "later on top";
  green->setZPosition(-1);
  EXPECT_EQ(renderViewToImage(*view, 1)->colorAt(5, 5), (RGBA8{255, 0, 0, 255})) << "lower z below";
  view->layer().addSublayer(blue);
  blue->setZPosition(-1);
  EXPECT_EQ(renderViewToImage(*view, 1)->colorAt(5, 5), (RGBA8{255, 0, 0, 255}));
  // Green and blue now share z -1, above red at -2. Blue was added after green, so it is drawn
  // over it.
  red->setZPosition(-2);
  EXPECT_EQ(renderViewToImage(*view, 1)->colorAt(5, 5), (RGBA8{0, 0, 255, 255})) << "equal z: list order";
  EXPECT_EQ(view->layer().sublayers().front(), red) << "the list itself is unchanged";
}

TEST(BoundsObservationTest, RunsOnEveryChangeOfTheBoundsUntilInvalidated) {
  auto view = View::create(Rect(0, 0, 100, 100));
  std::vector<Rect> seen;
  auto token = view->observeBounds([&](View& v) { seen.push_back(v.bounds()); });
  view->setFrame(Rect(10, 10, 200, 100));  // size changes
  view->setCenter({500, 500});               // the bounds do not
  view->setBounds(Rect(0, 30, 200, 100));    // origin changes (scrolling)
  view->setBounds(Rect(0, 30, 200, 100));    // no change
  // Four calls leave two entries. Moving the frame to (10, 10) does not show in the first, because
  // the bounds keep their own origin.
  EXPECT_EQ(seen, (std::vector<Rect>{Rect(0, 0, 200, 100), Rect(0, 30, 200, 100)}));
  EXPECT_TRUE(token->isValid());
  token->invalidate();
  EXPECT_FALSE(token->isValid());
  view->setFrame(Rect(0, 0, 5, 5));
  EXPECT_EQ(seen.size(), 2u);
  // Releasing the token ends the observation too.
  int calls = 0;
  view->observeBounds([&](View&) { ++calls; });  // token dropped at once
  // The size goes from 5 to 6, a change that a live observer would have been told about.
  view->setFrame(Rect(0, 0, 6, 6));
  EXPECT_EQ(calls, 0);
}

TEST(ApplicationNotificationTest, TransitionsArePostedAfterTheDelegateHearsOfThem) {
  HeadlessBackend backend;
  std::vector<std::string> heard;
  struct Delegate : ApplicationDelegate {
    // The delegate and the observers write to the same list, which is what makes their relative
    // order visible. It must be set before launch, as the callbacks dereference it.
    std::vector<std::string>* heard;
    void applicationDidEnterBackground(Application&) override { heard->push_back("delegate: background"); }
    void applicationWillEnterForeground(Application&) override { heard->push_back("delegate: foreground"); }
  };
  auto delegate = std::make_shared<Delegate>();
  delegate->heard = &heard;
  auto& center = NotificationCenter::defaultCenter();
  std::vector<ObserverID> ids;
  // Registered before the launch, so the first activation is caught as well. The filter on the
  // shared application ignores posts from other objects.
  for (const char* name : {ApplicationWillResignActiveNotification, ApplicationDidEnterBackgroundNotification,
                           ApplicationWillEnterForegroundNotification, ApplicationDidBecomeActiveNotification})
    ids.push_back(center.addObserverForName(name, &Application::shared(),
                                            [&heard](const Notification& n) { heard.push_back(n.name); }));
  backend.launch(delegate);
  backend.enterBackground();
  backend.enterForeground();
  // The observers hold a reference to a local list, so they must be gone before the test returns.
  for (auto id : ids) center.removeObserver(id);
  // Launch gives the first entry, entering the background the next three and returning the last
  // three. Becoming and resigning active show no delegate line because the delegate overrides only
  // the other two callbacks.
  EXPECT_EQ(heard, (std::vector<std::string>{
                       "UIApplicationDidBecomeActiveNotification",
                       "UIApplicationWillResignActiveNotification",
                       "delegate: background",
                       "UIApplicationDidEnterBackgroundNotification",
                       "delegate: foreground",
                       "UIApplicationWillEnterForegroundNotification",
                       "UIApplicationDidBecomeActiveNotification",
                   }));
}
