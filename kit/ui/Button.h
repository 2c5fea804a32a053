#pragma once
#include <map>
#include <optional>
#include <string>

#include "kit/ui/Control.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

namespace kit {

enum class ButtonType { Custom, System };

// A control with a title, image and background image per state. A state without its own
// value uses the normal state's. System buttons draw titles and template images in the tint
// colour and dim while highlighted.
class Button : public Control {
 public:
  Button();
  explicit Button(const Rect& frame, ButtonType type = ButtonType::Custom);
  static Ref<Button> create(ButtonType type = ButtonType::Custom, const Rect& frame = {}) {
    return std::make_shared<Button>(frame, type);
  }
  static Ref<Button> buttonWithType(ButtonType type) { return create(type); }

  ButtonType buttonType() const { return type_; }

  void setTitle(const std::string& title, unsigned state = ControlStateNormal);
  void setTitleColor(const Color& color, unsigned state = ControlStateNormal);
  void setImage(Ref<Image> image, unsigned state = ControlStateNormal);
  void setBackgroundImage(Ref<Image> image, unsigned state = ControlStateNormal);
  std::optional<std::string> titleForState(unsigned state) const;
  std::optional<Color> titleColorForState(unsigned state) const;
  Ref<Image> imageForState(unsigned state) const;
  Ref<Image> backgroundImageForState(unsigned state) const;

  std::string currentTitle() const;
  Color currentTitleColor() const;
  Ref<Image> currentImage() const;
  Ref<Image> currentBackgroundImage() const;

  // Made on first use; the button lays them out.
  Ref<Label> titleLabel();
  Ref<ImageView> imageView();

  EdgeInsets contentEdgeInsets() const { return contentInsets_; }
  void setContentEdgeInsets(const EdgeInsets& e);
  EdgeInsets titleEdgeInsets() const { return titleInsets_; }
  void setTitleEdgeInsets(const EdgeInsets& e);
  EdgeInsets imageEdgeInsets() const { return imageInsets_; }
  void setImageEdgeInsets(const EdgeInsets& e);
  bool adjustsImageWhenHighlighted() const { return adjustsImageWhenHighlighted_; }
  void setAdjustsImageWhenHighlighted(bool a) { adjustsImageWhenHighlighted_ = a; }

  void layoutSubviews() override;
  void draw(GraphicsContext& ctx, const Rect& dirty) override;
  // The button itself draws only its background image (title and image are subviews): with
  // none, no picture of it is kept and drawn (a transparent button over a video would cost a
  // full-size blend every frame).
  bool hasContentToDraw() const override { return currentBackgroundImage() != nullptr; }
  Size sizeThatFits(Size s) const override;
  Size intrinsicContentSize() const override;
  void stateDidChange() override;
  void tintColorDidChange() override;

 private:
  template <class T> static const T* lookup(const std::map<unsigned, T>& m, unsigned state);
  void refresh();
  ButtonType type_ = ButtonType::Custom;
  std::map<unsigned, std::string> titles_;
  std::map<unsigned, Color> titleColors_;
  std::map<unsigned, Ref<Image>> images_;
  std::map<unsigned, Ref<Image>> backgrounds_;
  Ref<Label> titleLabel_;
  Ref<ImageView> imageView_;
  EdgeInsets contentInsets_, titleInsets_, imageInsets_;
  bool adjustsImageWhenHighlighted_ = true;
};

}  // namespace kit
