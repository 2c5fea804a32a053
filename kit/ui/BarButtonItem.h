#pragma once
#include <functional>
#include <string>

#include "kit/foundation/Ref.h"
#include "kit/graphics/Image.h"

namespace kit {

enum class BarButtonItemStyle { Plain, Done };
enum class BarButtonSystemItem { Done, Cancel, Edit, Save, Add };

// A button of a navigation bar: a title or an image and an action. The bar makes the button
// that shows it.
class BarButtonItem {
 public:
  using Action = std::function<void(BarButtonItem&)>;

  BarButtonItem(std::string title, BarButtonItemStyle style, Action action)
      : title_(std::move(title)), style_(style), action_(std::move(action)) {}
  BarButtonItem(Ref<Image> image, Action action) : image_(std::move(image)), action_(std::move(action)) {}
  // The platform's standard items ("Done" in bold, "Cancel", ...).
  static Ref<BarButtonItem> systemItem(BarButtonSystemItem item, Action action);

  const std::string& title() const { return title_; }
  Ref<Image> image() const { return image_; }
  BarButtonItemStyle style() const { return style_; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool e) { enabled_ = e; }
  const Action& action() const { return action_; }
  void setAction(Action a) { action_ = std::move(a); }
  // What a tap does.
  void trigger() {
    if (enabled_ && action_) action_(*this);
  }

 private:
  std::string title_;
  Ref<Image> image_;
  BarButtonItemStyle style_ = BarButtonItemStyle::Plain;
  bool enabled_ = true;
  Action action_;
};

}  // namespace kit
