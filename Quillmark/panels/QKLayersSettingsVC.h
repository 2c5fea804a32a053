#pragma once
#include "Quillmark/panels/QKLayersSettingsVCDelegate.h"
#include "kit/ui/ViewController.h"

namespace kit {
class Button;
class ImageView;
class Label;
class NavigationBar;
class Slider;
}  // namespace kit

namespace quillmark {

// A small panel of per-layer controls: an opacity slider with a percentage, a hide/show
// button and four commands (effects, transform, clear, delete). It holds no layer: every
// control goes to its delegate, which it keeps (strong reference). Its state starts fresh in
// every panel: shown, and the slider where the scene puts it.
class QKLayersSettingsVC : public kit::ViewController {
 public:
  QKLayersSettingsVC() = default;

  kit::Ref<kit::Slider> sliderOpacity() const { return sliderOpacity_; }
  void setSliderOpacity(kit::Ref<kit::Slider> s) { sliderOpacity_ = std::move(s); }
  kit::Ref<kit::Label> opacityValueLabel() const { return opacityValueLabel_; }
  void setOpacityValueLabel(kit::Ref<kit::Label> l) { opacityValueLabel_ = std::move(l); }
  kit::Ref<kit::Button> visabilityButton() const { return visabilityButton_; }
  void setVisabilityButton(kit::Ref<kit::Button> b) { visabilityButton_ = std::move(b); }
  kit::Ref<QKLayersSettingsVCDelegate> delegate() const { return delegate_; }
  void setDelegate(kit::Ref<QKLayersSettingsVCDelegate> d) { delegate_ = std::move(d); }
  kit::Ref<kit::View> bgView() const { return bgView_; }
  void setBgView(kit::Ref<kit::View> v) { bgView_ = std::move(v); }
  kit::Ref<kit::NavigationBar> titleBar() const { return titleBar_; }
  void setTitleBar(kit::Ref<kit::NavigationBar> b) { titleBar_ = std::move(b); }
  kit::Ref<kit::ImageView> titleBarBackground() const { return titleBarBackground_; }
  void setTitleBarBackground(kit::Ref<kit::ImageView> v) { titleBarBackground_ = std::move(v); }
  bool isLayerHidden() const { return isLayerHidden_; }
  void setIsLayerHidden(bool h) { isLayerHidden_ = h; }
  float layerOpacityValue() const { return layerOpacityValue_; }
  void setLayerOpacityValue(float v) { layerOpacityValue_ = v; }
  kit::Ref<kit::ImageView> upperTabBG() const { return upperTabBG_; }
  void setUpperTabBG(kit::Ref<kit::ImageView> v) { upperTabBG_ = std::move(v); }
  // How far the title is moved down in the title bar (4 points on the larger tablets).
  double titleVerticalPositionAdjustment() const { return titleAdjustment_; }
  kit::Ref<kit::Label> titleLabel() const { return titleLabel_; }
  // The command buttons, in the order effects, transform, clear, delete.
  const std::vector<kit::Ref<kit::Button>>& commandButtons() const { return commands_; }

  // Actions of the scene's controls.
  void opacitySliderChanged(kit::Slider& slider);
  void visabilityChanged();
  void efxLayerAction();
  void transformLayerAction();
  void clearLayerAction();
  void deleteLayerAction();

  void loadView() override;
  void viewDidLoad() override;

 private:
  void buildScene();
  kit::Ref<kit::Slider> sliderOpacity_;
  kit::Ref<kit::Label> opacityValueLabel_;
  kit::Ref<kit::Button> visabilityButton_;
  kit::Ref<QKLayersSettingsVCDelegate> delegate_;
  kit::Ref<kit::View> bgView_;
  kit::Ref<kit::NavigationBar> titleBar_;
  kit::Ref<kit::ImageView> titleBarBackground_;
  bool isLayerHidden_ = false;
  float layerOpacityValue_ = 0;
  kit::Ref<kit::ImageView> upperTabBG_;
  double titleAdjustment_ = 0;
  kit::Ref<kit::Label> titleLabel_;
  std::vector<kit::Ref<kit::Button>> commands_;
};

}  // namespace quillmark
