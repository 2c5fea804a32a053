/*
 * Declares a view that keeps a style, an animating flag, a hide-when-stopped flag and an optional
 * colour, all read by accessors; a new colour asks for a redraw, which reaches the draw override.
 */
#pragma once
#include "kit/ui/View.h"

namespace kit {

enum class ActivityIndicatorViewStyle { Medium, Large, White, WhiteLarge, Gray };

// A spinner shown while animating; hidden when stopped if hidesWhenStopped.
class ActivityIndicatorView : public View {
 public:
  explicit ActivityIndicatorView(ActivityIndicatorViewStyle style = ActivityIndicatorViewStyle::Medium);
  static Ref<ActivityIndicatorView> create(ActivityIndicatorViewStyle s = ActivityIndicatorViewStyle::Medium) {
    return std::make_shared<ActivityIndicatorView>(s);
  }
  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return animating_; }
  bool hidesWhenStopped() const { return hides_; }
  void setHidesWhenStopped(bool h);
  std::optional<Color> color() const { return color_; }
  void setColor(std::optional<Color> c) { color_ = c; setNeedsDisplay(); }
  void draw(GraphicsContext& ctx, const Rect& dirty) override;

 private:
  ActivityIndicatorViewStyle style_;
  bool animating_ = false;
  bool hides_ = true;
  // Empty until setColor is given a colour, and empty again after setColor(std::nullopt), so
  // readers must handle both cases.
  std::optional<Color> color_;
};

}  // namespace kit
