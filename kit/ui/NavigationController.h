#pragma once
#include <vector>

#include "kit/ui/NavigationBar.h"
#include "kit/ui/ViewController.h"

namespace kit {

// A stack of controllers; the top one's view fills the content area below the bar.
class NavigationController : public ViewController {
 public:
  NavigationController() = default;
  static Ref<NavigationController> create(const Ref<ViewController>& root = nullptr);

  const std::vector<Ref<ViewController>>& viewControllers() const { return childViewControllers(); }
  void setViewControllers(const std::vector<Ref<ViewController>>& vcs, bool animated);
  Ref<ViewController> topViewController() const;
  // The presented controller of the top one (followed down), else the top one.
  Ref<ViewController> visibleViewController() const;

  void pushViewController(const Ref<ViewController>& vc, bool animated);
  Ref<ViewController> popViewControllerAnimated(bool animated);
  std::vector<Ref<ViewController>> popToRootViewControllerAnimated(bool animated);
  std::vector<Ref<ViewController>> popToViewController(const Ref<ViewController>& vc, bool animated);

  Ref<NavigationBar> navigationBar();
  bool isNavigationBarHidden() const { return barHidden_; }
  // Animated, the bar fades in or out.
  void setNavigationBarHidden(bool hidden, bool animated = false);
  // Shows the top controller's title, its bar buttons and the back button on the bar.
  void updateNavigationBar();

  void loadView() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;

 private:
  void layoutContent();
  void show(const Ref<ViewController>& from, const Ref<ViewController>& to, bool animated, bool push);
  Ref<View> content_;
  Ref<NavigationBar> bar_;
  bool barHidden_ = false;
};

}  // namespace kit
