#pragma once
#include <functional>
#include <optional>

#include "kit/ui/BarButtonItem.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"

namespace kit {

// The bar on top of a navigation controller: the top controller's title, a back button to the
// controller below it, and the top controller's bar buttons. Buttons take the bar's tint colour.
class NavigationBar : public View {
 public:
  static constexpr double kHeight = 44;
  using View::View;
  static Ref<NavigationBar> create(const Rect& frame = {}) { return std::make_shared<NavigationBar>(frame); }

  void setTitle(const std::string& t);
  std::string title() const;
  Ref<Label> titleLabel();
  bool isTranslucent() const { return translucent_; }
  void setTranslucent(bool t) { translucent_ = t; }
  std::optional<Color> barTintColor() const { return barTint_; }
  void setBarTintColor(std::optional<Color> c);
  Ref<Image> backgroundImage() const { return background_; }
  void setBackgroundImage(Ref<Image> image);
  void setTitleTextColor(const Color& c);

  // The buttons of the top controller: a back button titled `backTitle` (none: no back
  // button), and the left and right items. With `supplementBack` a left item shows after the
  // back button instead of in its place.
  void setButtons(const std::optional<std::string>& backTitle, Ref<BarButtonItem> left, Ref<BarButtonItem> right,
                  bool supplementBack = false);
  // What the back button does (the navigation controller pops).
  void setBackAction(std::function<void()> action) { backAction_ = std::move(action); }
  // The buttons shown now; null when there is none.
  Ref<Button> backButton() const { return back_; }
  Ref<Button> leftButton() const { return left_; }
  Ref<Button> rightButton() const { return right_; }

  void layoutSubviews() override;
  void draw(GraphicsContext& ctx, const Rect& dirty) override;
  void tintColorDidChange() override;

 private:
  Ref<Button> buttonFor(const Ref<BarButtonItem>& item);
  Ref<Label> title_;
  bool translucent_ = true;
  std::optional<Color> barTint_;
  Ref<Image> background_;
  Ref<Button> back_, left_, right_;
  std::function<void()> backAction_;
};

}  // namespace kit
