#pragma once
#include <cstdint>

#include "Quillmark/panels/TavikColorPickerView.h"
#include "Quillmark/panels/TavikColorPickerViewControllerDelegate.h"
#include "kit/ui/ViewController.h"

namespace kit {
class Button;
class NavigationBar;
}  // namespace kit

namespace quillmark {

// The bottom panel in which the user picks a colour from a hue and saturation map with a
// brightness slider, under a title bar with a close control. Every colour change goes to the
// delegate at once: to setToolColor when `changeToolColor` is on, else to
// setSelectedPrimaryColor. The user default "AnimateView" tells layout passes whether to
// play the slide-in (NO: play it).
class TavikSampleColorPickerViewController : public kit::ViewController {
 public:
  static constexpr const char* kStoryboardIdentifier = "ToolSettingsBarView";

  TavikSampleColorPickerViewController() = default;

  kit::Ref<TavikColorPickerView> colorPickerView() const { return colorPickerView_; }
  void setColorPickerView(kit::Ref<TavikColorPickerView> v) { colorPickerView_ = std::move(v); }
  kit::Color color() const { return color_; }
  void setColor(const kit::Color& c) { color_ = c; }
  kit::Color primaryColor() const { return primaryColor_; }
  void setPrimaryColor(const kit::Color& c) { primaryColor_ = c; }
  // Held weakly.
  kit::Ref<TavikColorPickerViewControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const kit::Weak<TavikColorPickerViewControllerDelegate>& d) { delegate_ = d; }
  uint64_t yValue() const { return yValue_; }
  void setYValue(uint64_t v) { yValue_ = v; }
  uint64_t xValue() const { return xValue_; }
  void setXValue(uint64_t v) { xValue_ = v; }
  uint64_t heightValue() const { return heightValue_; }
  void setHeightValue(uint64_t v) { heightValue_ = v; }
  uint64_t widthValue() const { return widthValue_; }
  void setWidthValue(uint64_t v) { widthValue_ = v; }
  bool isIconMenu() const { return isIconMenu_; }
  void setIsIconMenu(bool v) { isIconMenu_ = v; }
  bool changeToolColor() const { return changeToolColor_; }
  void setChangeToolColor(bool v) { changeToolColor_ = v; }
  kit::Ref<kit::NavigationBar> navigationBar() const { return navigationBar_; }
  kit::Ref<kit::Button> closeButton() const { return closeButton_; }

  void loadView() override;
  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;

  // Hands `color` to the colour control (0.1 s after loading, once the opener set it).
  void updatePickerVariables();
  // The disabled look of an icon menu.
  void delay();
  void colorDidChange();
  void closeMenu();

  kit::Color getUIColorObjectFromHexStringAlpha(const std::string& hex, double alpha) const;
  static uint32_t intFromHexString(const std::string& hex);

 private:
  kit::Ref<TavikColorPickerView> colorPickerView_;
  kit::Color color_ = kit::Color::whiteColor();
  kit::Color primaryColor_ = kit::Color::whiteColor();
  kit::Weak<TavikColorPickerViewControllerDelegate> delegate_;
  uint64_t yValue_ = 0, xValue_ = 0, heightValue_ = 0, widthValue_ = 0;
  bool isIconMenu_ = false;
  bool changeToolColor_ = false;
  kit::Ref<kit::NavigationBar> navigationBar_;
  kit::Ref<kit::Button> closeButton_;
};

}  // namespace quillmark
