#pragma once
#include <optional>

#include "kit/ui/Label.h"
#include "kit/ui/View.h"

namespace kit {

// The bar on top of a navigation controller: the top controller's title and a back button.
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

  void layoutSubviews() override;
  void draw(GraphicsContext& ctx, const Rect& dirty) override;

 private:
  Ref<Label> title_;
  bool translucent_ = true;
  std::optional<Color> barTint_;
  Ref<Image> background_;
};

}  // namespace kit
