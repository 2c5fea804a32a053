/*
 * Walks one navigation controller through a push, a tap on the back button and an animated hiding
 * of its bar, checking the bar at each stage. Taps go through the backend at the buttons' window
 * positions, so hit testing is exercised along with the actions. The steps build on each other and
 * cannot be reordered freely.
 */
#include <gtest/gtest.h>

#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/NavigationItem.h"

using namespace kit;

namespace {

struct TracedScreen : ViewController {
  // Not owned: the list belongs to the test and must outlive the screens.
  std::vector<std::string>* trace;
  explicit TracedScreen(std::vector<std::string>* t) : trace(t) {}
  void viewWillDisappear(bool animated) override {
    // A leaving screen still knows its navigation controller.
    trace->push_back(std::string("willDisappear ") + (animated ? "animated" : "instant") +
                     (navigationController() ? " in nav" : " alone"));
  }
};

// A null target view means window coordinates, which is what the backend's taps take.
Point centerOf(const Ref<View>& v) { return v->convertRectToView(v->bounds(), nullptr).center(); }

TEST(NavigationBarTest, BackButtonBarButtonsAndFadingBar) {
  HeadlessBackend backend;
  std::vector<std::string> trace;
  auto first = std::make_shared<TracedScreen>(&trace);
  first->setTitle("Gallery");
  auto nav = NavigationController::create(first);
  backend.setRootViewController(nav);
  backend.step();
  auto bar = nav->navigationBar();
  EXPECT_FALSE(bar->backButton()) << "the root has nothing to go back to";

  auto second = std::make_shared<TracedScreen>(&trace);
  second->setTitle("Settings");
  int done = 0;
  second->navigationItem()->setRightBarButtonItem(
      BarButtonItem::systemItem(BarButtonSystemItem::Done, [&](BarButtonItem&) { ++done; }));
  nav->pushViewController(second, false);
  backend.step();
  EXPECT_EQ(bar->title(), "Settings");
  // The back button is dereferenced next, so a missing one has to stop the test here.
  ASSERT_TRUE(bar->backButton());
  EXPECT_EQ(bar->backButton()->currentTitle(), "Gallery");
  ASSERT_TRUE(bar->rightButton());
  EXPECT_EQ(bar->rightButton()->currentTitle(), "Done");
  backend.tap(centerOf(bar->rightButton()));
  EXPECT_EQ(done, 1);

  // Items changed while on top show at once.
  second->navigationItem()->setRightBarButtonItem(nullptr);
  EXPECT_FALSE(bar->rightButton());

  backend.step(1);
  // Drops what the push recorded, so that the trace below holds only the way back.
  trace.clear();
  backend.tap(centerOf(bar->backButton()));
  backend.step(1);
  EXPECT_EQ(nav->topViewController(), first);
  EXPECT_EQ(trace, std::vector<std::string>{"willDisappear animated in nav"});
  EXPECT_FALSE(bar->backButton());

  // Hiding with animation fades the bar, then hides it.
  nav->setNavigationBarHidden(true, true);
  // The controller's flag changes at once, while the bar itself stays visible until the fade is
  // over.
  EXPECT_TRUE(nav->isNavigationBarHidden());
  EXPECT_FALSE(bar->isHidden());
  EXPECT_TRUE(bar->hasRunningAnimations());
  backend.advance(1);
  EXPECT_TRUE(bar->isHidden());
  // The alpha is back at 1 after the fade, so the bar is opaque as soon as it is unhidden.
  EXPECT_EQ(bar->alpha(), 1);
}

}  // namespace
