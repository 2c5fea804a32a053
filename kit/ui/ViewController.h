#pragma once
#include <any>
#include <functional>
#include <string>
#include <vector>

#include "kit/foundation/Ref.h"
#include "kit/ui/Responder.h"
#include "kit/ui/View.h"

namespace kit {

class NavigationController;
class NavigationItem;
class Storyboard;
class StoryboardSegue;

enum class ModalPresentationStyle { FullScreen, PageSheet, FormSheet, OverFullScreen, OverCurrentContext, Custom };
enum class ModalTransitionStyle { CoverVertical, FlipHorizontal, CrossDissolve };

// Manages one screen's view: loads it lazily, receives the appearance calls, contains child
// controllers and presents other controllers modally.
class ViewController : public Responder {
 public:
  // How long animated presentation, dismissal, push and pop take.
  static constexpr double kTransitionDuration = 0.3;

  ViewController();
  ~ViewController() override;
  Ref<ViewController> self() { return std::static_pointer_cast<ViewController>(shared_from_this()); }

  // The root view, loaded on first access through loadView then viewDidLoad.
  Ref<View> view();
  Ref<View> viewIfLoaded() const { return view_; }
  bool isViewLoaded() const { return view_ != nullptr; }
  void setView(Ref<View> v);
  void loadViewIfNeeded() { view(); }
  // Makes the root view; the default is a plain view of the screen's size.
  virtual void loadView();
  virtual void viewDidLoad() {}
  virtual void viewWillAppear(bool /*animated*/) {}
  virtual void viewDidAppear(bool /*animated*/) {}
  virtual void viewWillDisappear(bool /*animated*/) {}
  virtual void viewDidDisappear(bool /*animated*/) {}
  virtual void viewWillLayoutSubviews() {}
  virtual void viewDidLayoutSubviews() {}
  virtual void didReceiveMemoryWarning() {}
  bool isBeingPresented() const { return beingPresented_; }
  bool isBeingDismissed() const { return beingDismissed_; }
  // True between viewWillAppear and viewWillDisappear.
  bool isVisible() const { return appeared_; }

  const std::string& title() const { return title_; }
  virtual void setTitle(const std::string& t);

  // Child containment.
  const std::vector<Ref<ViewController>>& childViewControllers() const { return children_; }
  void addChildViewController(const Ref<ViewController>& child);
  void removeFromParentViewController();
  virtual void willMoveToParentViewController(const Ref<ViewController>&) {}
  virtual void didMoveToParentViewController(const Ref<ViewController>&) {}
  Ref<ViewController> parentViewController() const { return parent_.lock(); }
  Ref<NavigationController> navigationController() const;

  // Modal presentation. The completion runs on the run loop once the transition is over.
  void presentViewController(const Ref<ViewController>& vc, bool animated, std::function<void()> completion = nullptr);
  // Dismisses the controller this one presents, or else this one if it is presented. Asking
  // again while nothing is presented does nothing (the completion does not run).
  void dismissViewControllerAnimated(bool animated, std::function<void()> completion = nullptr);
  Ref<ViewController> presentedViewController() const { return presented_; }
  Ref<ViewController> presentingViewController() const;
  ModalPresentationStyle modalPresentationStyle() const { return presentationStyle_; }
  void setModalPresentationStyle(ModalPresentationStyle s) { presentationStyle_ = s; }
  ModalTransitionStyle modalTransitionStyle() const { return transitionStyle_; }
  void setModalTransitionStyle(ModalTransitionStyle s) { transitionStyle_ = s; }

  // Storyboard and segues.
  Ref<Storyboard> storyboard() const { return storyboard_.lock(); }
  void setStoryboard(const Ref<Storyboard>& s) { storyboard_ = s; }
  const std::string& storyboardIdentifier() const { return storyboardID_; }
  void setStoryboardIdentifier(const std::string& id) { storyboardID_ = id; }
  // Runs the segue registered for this controller's scene; unknown identifiers log and do nothing.
  void performSegueWithIdentifier(const std::string& identifier, const std::any& sender);
  virtual bool shouldPerformSegueWithIdentifier(const std::string&, const std::any&) { return true; }
  virtual void prepareForSegue(StoryboardSegue& segue, const std::any& sender);

  // What the navigation bar shows while this controller is on top (made on first use).
  Ref<NavigationItem> navigationItem();

  // Navigation bar look for this screen.
  bool prefersStatusBarHidden() const { return false; }
  EdgeInsets additionalSafeAreaInsets() const { return {}; }

  Ref<Responder> nextResponder() const override;

  // Internals used by containers, the window and the application.
  void beginAppearance(bool appearing, bool animated);
  void endAppearance();
  void setParent(const Ref<ViewController>& p) { parent_ = p; }
  void runLayoutCallbacks(const std::function<void()>& layout);
  // The window that shows this controller's view, if any.
  Ref<Window> window() const;

 private:
  void finishDismiss(bool animated, std::function<void()> completion);
  Ref<View> view_;
  bool loading_ = false;
  std::string title_;
  std::vector<Ref<ViewController>> children_;
  Weak<ViewController> parent_;
  Ref<ViewController> presented_;
  Weak<ViewController> presenting_;
  bool beingPresented_ = false;
  bool beingDismissed_ = false;
  bool appeared_ = false;
  int appearanceState_ = 0;  // 0 gone, 1 appearing, 2 shown, 3 disappearing
  ModalPresentationStyle presentationStyle_ = ModalPresentationStyle::FullScreen;
  ModalTransitionStyle transitionStyle_ = ModalTransitionStyle::CoverVertical;
  Weak<Storyboard> storyboard_;
  std::string storyboardID_;
  Ref<NavigationItem> navigationItem_;
};

}  // namespace kit
