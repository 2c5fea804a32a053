#pragma once
#include <functional>
#include <optional>
#include <string>

#include "kit/ui/BarButtonItem.h"

namespace kit {

// What the navigation bar shows while its controller is on top: the title (the controller's
// own unless set here), the bar buttons on either side, and the back button that leads to
// the controller below (titled with that controller's back title, else its title, else "Back").
class NavigationItem {
 public:
  const std::optional<std::string>& title() const { return title_; }
  void setTitle(std::optional<std::string> t) { title_ = std::move(t); changed(); }

  Ref<BarButtonItem> leftBarButtonItem() const { return left_; }
  void setLeftBarButtonItem(Ref<BarButtonItem> item) { left_ = std::move(item); changed(); }
  Ref<BarButtonItem> rightBarButtonItem() const { return right_; }
  void setRightBarButtonItem(Ref<BarButtonItem> item) { right_ = std::move(item); changed(); }
  // The back button shown by the controller above this one.
  const std::optional<std::string>& backButtonTitle() const { return backTitle_; }
  void setBackButtonTitle(std::optional<std::string> t) { backTitle_ = std::move(t); changed(); }
  bool hidesBackButton() const { return hidesBack_; }
  void setHidesBackButton(bool h) { hidesBack_ = h; changed(); }
  // With a left item, the back button still shows (before it).
  bool leftItemsSupplementBackButton() const { return supplement_; }
  void setLeftItemsSupplementBackButton(bool s) { supplement_ = s; changed(); }

  // Told when anything changes (the navigation controller refreshes its bar).
  void setChangeHandler(std::function<void()> h) { onChange_ = std::move(h); }

 private:
  void changed() {
    if (onChange_) onChange_();
  }
  std::optional<std::string> title_;
  Ref<BarButtonItem> left_, right_;
  std::optional<std::string> backTitle_;
  bool hidesBack_ = false;
  bool supplement_ = false;
  std::function<void()> onChange_;
};

}  // namespace kit
