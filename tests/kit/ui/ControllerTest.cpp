/*
 * Checks how view controllers load, appear, present, push and dismiss, and how storyboards, alerts
 * and application launch build on that. Controllers are installed in the headless window through
 * the backend, and advancing its clock lets transitions finish and queued completions run, so
 * results are read after an advance. Order is checked through recorded strings: tracing
 * controllers write to one list shared by the fixture, and the application delegate keeps its own.
 * Scenes and segues live in a static registry that has to be filled before a storyboard is looked
 * up by name.
 */
#include <gtest/gtest.h>

#include <any>

#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Storyboard.h"

using namespace kit;

namespace {

// Records its load and appearance callbacks as "name.callback" in a list owned by the test.
// Several controllers can write to the same list, which shows how their calls interleave.
struct Tracing : ViewController {
  std::string name;
  std::vector<std::string>* trace;
  Tracing(std::string n, std::vector<std::string>* t) : name(std::move(n)), trace(t) {}
  void viewDidLoad() override { trace->push_back(name + ".didLoad"); }
  void viewWillAppear(bool) override { trace->push_back(name + ".willAppear"); }
  void viewDidAppear(bool) override { trace->push_back(name + ".didAppear"); }
  void viewWillDisappear(bool) override { trace->push_back(name + ".willDisappear"); }
  void viewDidDisappear(bool) override { trace->push_back(name + ".didDisappear"); }
};

class ControllerTest : public ::testing::Test {
 protected:
  // The registry is static and outlives the fixture, so scenes left in it would be visible to the
  // next test.
  void TearDown() override { Storyboard::resetRegistry(); }
  HeadlessBackend backend;
  std::vector<std::string> trace;
};

TEST_F(ControllerTest, ViewLoadsLazilyOnce) {
  auto vc = std::make_shared<Tracing>("a", &trace);
  EXPECT_FALSE(vc->isViewLoaded());
  // The first call to view() creates the view and fires viewDidLoad. The second must return the
  // same view without loading again, hence the single trace entry.
  auto v = vc->view();
  EXPECT_EQ(vc->view(), v);
  EXPECT_EQ(trace, std::vector<std::string>{"a.didLoad"});
  EXPECT_EQ(v->viewController(), vc);
}

TEST_F(ControllerTest, PresentAndDismissWithCompletionsAndAppearanceCalls) {
  auto root = std::make_shared<Tracing>("root", &trace);
  backend.setRootViewController(root);
  // Installing the root already produced its load and appearance calls. They are dropped so that
  // the trace holds the modal's round trip alone.
  trace.clear();
  for (bool animated : {false, true}) {
    SCOPED_TRACE(animated ? "animated" : "not animated");
    trace.clear();
    auto modal = std::make_shared<Tracing>("modal", &trace);
    int presented = 0, dismissed = 0;
    root->presentViewController(modal, animated, [&] { ++presented; });
    EXPECT_EQ(root->presentedViewController(), modal);
    EXPECT_EQ(modal->presentingViewController(), root);
    EXPECT_EQ(presented, 0) << "the completion runs on the run loop";
    // Advancing by zero still runs what is queued, which is enough without animation. The animated
    // case needs the whole transition time before its completion is due.
    backend.advance(animated ? ViewController::kTransitionDuration : 0.0);
    EXPECT_EQ(presented, 1);
    EXPECT_EQ(modal->view()->window(), backend.window());
    // The modal covers the root, so a touch near the corner must find the modal's controller.
    EXPECT_EQ(backend.hitTest({10, 10})->viewController(), modal);

    // The presented controller can be asked to dismiss itself; the request need not go to the
    // presenter.
    modal->dismissViewControllerAnimated(animated, [&] { ++dismissed; });
    // Dismissing again while the first dismissal runs, and after it, does nothing.
    root->dismissViewControllerAnimated(animated, [&] { dismissed += 100; });
    backend.advance(1);
    modal->dismissViewControllerAnimated(animated, [&] { dismissed += 100; });
    root->dismissViewControllerAnimated(false, [&] { dismissed += 100; });
    backend.advance(1);
    // The repeated dismissals would add 100 each, so exactly 1 proves both that the first
    // completion ran once and that none of the others ran.
    EXPECT_EQ(dismissed, 1);
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_FALSE(modal->presentingViewController());
    EXPECT_FALSE(modal->view()->window());
    // Both "will" calls come before either "did" call, with the arriving controller first when
    // presenting and the leaving one first when dismissing. The same list is expected with and
    // without animation.
    EXPECT_EQ(trace, (std::vector<std::string>{"modal.didLoad", "modal.willAppear", "root.willDisappear",
                                               "modal.didAppear", "root.didDisappear", "modal.willDisappear",
                                               "root.willAppear", "modal.didDisappear", "root.didAppear"}));
  }
}

TEST_F(ControllerTest, NavigationStackAndVisibleController) {
  auto first = std::make_shared<Tracing>("first", &trace);
  auto nav = NavigationController::create(first);
  backend.setRootViewController(nav);
  EXPECT_EQ(nav->topViewController(), first);
  EXPECT_EQ(first->navigationController(), nav);
  auto second = std::make_shared<Tracing>("second", &trace);
  // The push is animated, so the covered view is checked for having left the window only once the
  // clock has moved on.
  nav->pushViewController(second, true);
  backend.advance(1);
  EXPECT_EQ(nav->viewControllers().size(), 2u);
  EXPECT_EQ(nav->visibleViewController(), second);
  EXPECT_FALSE(first->view()->window()) << "the covered screen leaves the window";
  // A controller presented from inside the stack is presented by the navigation controller
  // and becomes the visible one.
  auto modal = std::make_shared<Tracing>("modal", &trace);
  second->presentViewController(modal, false);
  backend.advance(0);
  EXPECT_EQ(nav->presentedViewController(), modal);
  EXPECT_EQ(nav->visibleViewController(), modal);
  modal->dismissViewControllerAnimated(false);
  backend.advance(0);
  EXPECT_EQ(nav->visibleViewController(), second);
  // Popping returns the controller that was removed, and the one beneath gets its view back into
  // the window. With just the root left, a pop returns null and changes nothing.
  EXPECT_EQ(nav->popViewControllerAnimated(false), second);
  EXPECT_EQ(nav->topViewController(), first);
  EXPECT_EQ(first->view()->window(), backend.window());
  EXPECT_FALSE(nav->popViewControllerAnimated(false)) << "the root stays";
  nav->setNavigationBarHidden(true);
  EXPECT_TRUE(nav->navigationBar()->isHidden());
}

// Keeps what prepareForSegue was given, so a test can check the sender and compare the destination
// with the controller that ends up on screen.
struct Gallery : ViewController {
  std::vector<std::pair<std::string, std::any>> prepared;
  Ref<ViewController> destination;
  void prepareForSegue(StoryboardSegue& segue, const std::any& sender) override {
    prepared.push_back({segue.identifier(), sender});
    destination = segue.destinationViewController();
  }
};
// Adds nothing to its base; being a distinct type lets a dynamic cast tell that the segue built
// the right scene.
struct Editor : ViewController {};

TEST_F(ControllerTest, StoryboardSegueCallsPrepareWithTheSender) {
  Storyboard::registerScene("Main", "Nav", [] { return NavigationController::create(); });
  Storyboard::registerScene("Main", "Gallery", [] { return std::make_shared<Gallery>(); });
  Storyboard::registerScene("Main", "Editor", [] { return std::make_shared<Editor>(); });
  // The arguments are the storyboard, the scene the segue starts from, its identifier, the scene
  // it leads to and how that scene is shown.
  Storyboard::registerSegue("Main", "Gallery", "ModalSegue", "Editor", SegueKind::Modal);
  Storyboard::registerSegue("Main", "Gallery", "PushSegue", "Editor", SegueKind::Push);
  auto sb = Storyboard::named("Main");
  ASSERT_TRUE(sb);
  EXPECT_FALSE(Storyboard::named("Other"));
  // An unregistered scene gives null, as does an unregistered storyboard name above, so callers
  // have to test the result.
  EXPECT_FALSE(sb->instantiateViewControllerWithIdentifier("Missing"));
  auto gallery = std::static_pointer_cast<Gallery>(sb->instantiateViewControllerWithIdentifier("Gallery"));
  ASSERT_TRUE(gallery);
  EXPECT_EQ(gallery->storyboard(), sb);
  auto nav = NavigationController::create(gallery);
  backend.setRootViewController(nav);

  gallery->performSegueWithIdentifier("ModalSegue", std::any(3));
  ASSERT_EQ(gallery->prepared.size(), 1u);
  EXPECT_EQ(gallery->prepared[0].first, "ModalSegue");
  // The cast throws unless the stored type is exactly int, so this checks that the sender arrives
  // with its type as well as its value.
  EXPECT_EQ(std::any_cast<int>(gallery->prepared[0].second), 3);
  EXPECT_TRUE(std::dynamic_pointer_cast<Editor>(nav->visibleViewController()));
  // The modal was presented through the navigation controller, so that is where it is dismissed.
  // It has to be gone before the push, which works on the stack.
  nav->dismissViewControllerAnimated(false);
  backend.advance(1);

  gallery->performSegueWithIdentifier("PushSegue", std::any(0));
  backend.advance(1);
  EXPECT_EQ(std::any_cast<int>(gallery->prepared[1].second), 0);
  EXPECT_EQ(nav->topViewController(), gallery->destination);
  EXPECT_EQ(gallery->destination->storyboardIdentifier(), "Editor");

  // An unknown identifier is ignored before prepareForSegue is reached, so the count stays at 2.
  gallery->performSegueWithIdentifier("Unknown", std::any());
  EXPECT_EQ(gallery->prepared.size(), 2u);
}

TEST_F(ControllerTest, AlertActionDismissesThenRunsItsHandlerOnce) {
  auto root = std::make_shared<ViewController>();
  backend.setRootViewController(root);
  auto alert = AlertController::create("Like this app?", "Check it out");
  std::vector<std::string> chosen;
  alert->addAction(AlertAction::create("Check it Out", AlertActionStyle::Default,
                                       [&](AlertAction& a) { chosen.push_back(a.title()); }));
  // This action has no handler; choosing it would only close the alert.
  alert->addAction(AlertAction::create("Cancel", AlertActionStyle::Cancel));
  root->presentViewController(alert, true);
  backend.advance(1);
  EXPECT_TRUE(alert->triggerActionTitled("Check it Out"));
  EXPECT_FALSE(alert->triggerActionTitled("Cancel")) << "one answer only";
  // Choosing an action starts the dismissal but does not call the handler yet. It runs while the
  // clock advances, and the alert is no longer presented by the end.
  EXPECT_TRUE(chosen.empty());
  backend.advance(1);
  EXPECT_EQ(chosen, std::vector<std::string>{"Check it Out"});
  EXPECT_FALSE(root->presentedViewController());
}

TEST_F(ControllerTest, ApplicationLaunchesTheMainStoryboardAndRunsTheLifeCycle) {
  struct Delegate : ApplicationDelegate {
    std::vector<std::string> calls;
    bool applicationDidFinishLaunchingWithOptions(Application&, const LaunchOptions&) override {
      // Records whether the window already exists at this point: the main storyboard's initial
      // scene must be installed before the delegate is told of the launch.
      calls.push_back(window() ? "launch with window" : "launch");
      return true;
    }
    void applicationWillEnterForeground(Application&) override { calls.push_back("foreground"); }
    void applicationDidBecomeActive(Application&) override { calls.push_back("active"); }
    void applicationWillResignActive(Application&) override { calls.push_back("resign"); }
    void applicationDidEnterBackground(Application&) override { calls.push_back("background"); }
  };
  Storyboard::registerScene("Main", "Root", [] { return std::make_shared<Gallery>(); });
  // Launching takes its root controller from the initial scene of "Main", so both the scene and
  // this choice must be registered before launch.
  Storyboard::setInitialScene("Main", "Root");
  auto d = std::make_shared<Delegate>();
  EXPECT_TRUE(backend.launch(d));
  ASSERT_TRUE(d->window());
  EXPECT_EQ(Application::shared().keyWindow(), d->window());
  EXPECT_TRUE(std::dynamic_pointer_cast<Gallery>(d->window()->rootViewController()));
  EXPECT_TRUE(d->window()->rootViewController()->isVisible());
  backend.enterBackground();
  backend.enterForeground();
  // A launch goes straight to active with no foreground call. That call comes only on the return
  // from the background, again followed by active.
  EXPECT_EQ(d->calls, (std::vector<std::string>{"launch with window", "active", "resign", "background",
                                                "foreground", "active"}));
}

}  // namespace
