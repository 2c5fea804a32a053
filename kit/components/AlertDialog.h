#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/graphics/Color.h"
#include "kit/ui/View.h"

namespace kit {

class Button;
class Label;

class Image;

// The styles of the alert dialog; each has its colour and top icon. Custom takes both from
// showCustom.
enum class AlertDialogStyle { Success, Error, Notice, Warning, Info, Edit, Wait, Question, Custom };

// How the card comes in (raw values as the dialog's users number them).
enum class AlertDialogShowAnimation {
  FadeIn = 0,
  SlideInFromBottom = 1,
  SlideInFromTop = 2,
  SlideInFromLeft = 3,
  SlideInFromRight = 4,
  SlideInFromCenter = 5,  // grows out of the centre
  SlideInToCenter = 6,    // settles into the centre from larger
  SimplyAppear = 7,
};
// How the card goes.
enum class AlertDialogHideAnimation {
  FadeOut = 0,
  SlideOutToBottom = 1,
  SlideOutToTop = 2,
  SlideOutToLeft = 3,
  SlideOutToRight = 4,
  SlideOutToCenter = 5,    // shrinks into the centre
  SlideOutFromCenter = 6,  // grows away from the centre
  SimplyDisappear = 7,
};

// A modal card shown over the key window: an optional circular icon at the top, a title, a
// subtitle, the buttons in the order they were added and a close button last. Pressing any
// button closes the dialog, then runs the button's action. It stays until a button is pressed
// (no automatic dismissal).
class AlertDialog : public View {
 public:
  static constexpr double kCardWidth = 260;
  static constexpr double kButtonHeight = 44;
  static constexpr double kIconDiameter = 56;

  AlertDialog();
  static Ref<AlertDialog> create() { return std::make_shared<AlertDialog>(); }

  // The style colour of each style.
  static Color colorForStyle(AlertDialogStyle style);
  // Contrast of two opaque colours by their relative luminance (1 to 21).
  static double contrastRatio(const Color& a, const Color& b);
  // White or black, whichever reads better on `background`; button titles use it.
  static Color textColorOn(const Color& background);

  // Appearance; set before showing.
  bool showCircularIcon() const { return showIcon_; }
  void setShowCircularIcon(bool show) { showIcon_ = show; }
  std::optional<Color> iconTintColor() const { return iconTint_; }
  void setIconTintColor(std::optional<Color> c) { iconTint_ = std::move(c); }

  // How the card comes and goes (at once unless set); the animations last kAnimationDuration.
  static constexpr double kAnimationDuration = 0.3;
  AlertDialogShowAnimation showAnimationType() const { return showAnimation_; }
  void setShowAnimationType(AlertDialogShowAnimation a) { showAnimation_ = a; }
  AlertDialogHideAnimation hideAnimationType() const { return hideAnimation_; }
  void setHideAnimationType(AlertDialogHideAnimation a) { hideAnimation_ = a; }

  void addButton(const std::string& title, std::function<void()> action);
  // Runs after the close button closed the dialog (also when Escape pressed it).
  void setCloseAction(std::function<void()> action) { closeAction_ = std::move(action); }
  // Presses the close button, as Escape does; false when the dialog has none or is not shown.
  bool pressCloseButton();
  // Escape: the close button, when the dialog has one. A dialog without one still keeps the
  // key from what lies under it.
  bool cancelOperation() override;

  // Shows the dialog over the key window (over `inView` when given). False when there is no
  // window to show it in.
  bool show(AlertDialogStyle style, const std::string& title, const std::string& subtitle,
            const std::string& closeButtonTitle, const Ref<View>& inView = nullptr);
  bool showInfo(const std::string& title, const std::string& subtitle, const std::string& closeButtonTitle) {
    return show(AlertDialogStyle::Info, title, subtitle, closeButtonTitle);
  }
  // The custom style: `color` for the icon and the buttons, `image` inside the icon.
  bool showCustom(const Ref<Image>& image, const Color& color, const std::string& title, const std::string& subtitle,
                  const std::string& closeButtonTitle, const Ref<View>& inView = nullptr);
  // The style's colour as shown (the custom colour for Custom).
  Color tintColor() const;
  void hide();
  bool isShowing() const { return showing_; }

  AlertDialogStyle style() const { return style_; }
  const std::string& title() const { return title_; }
  const std::string& subtitle() const { return subtitle_; }
  const std::string& closeButtonTitle() const { return closeTitle_; }
  // Every button's title; while shown, the close button last.
  std::vector<std::string> buttonTitles() const;
  Ref<Button> buttonTitled(const std::string& title) const;
  // Presses the button as a tap would; false when the dialog shows no such button.
  bool pressButton(const std::string& title);

  // The dialogs shown at the moment, oldest first.
  static std::vector<Ref<AlertDialog>> visibleDialogs();

  void layoutSubviews() override;

 private:
  struct Entry {
    std::string title;
    std::function<void()> action;
    Ref<Button> button;
    bool close = false;
  };
  void build();
  void press(size_t index);

  void animateIn();
  std::function<void()> closeAction_;
  bool showIcon_ = true;
  AlertDialogShowAnimation showAnimation_ = AlertDialogShowAnimation::SimplyAppear;
  AlertDialogHideAnimation hideAnimation_ = AlertDialogHideAnimation::SimplyDisappear;
  Color customColor_ = Color::fromRGB24(0x2866BF);
  Ref<Image> customImage_;
  std::optional<Color> iconTint_;
  AlertDialogStyle style_ = AlertDialogStyle::Info;
  std::string title_, subtitle_, closeTitle_;
  std::vector<Entry> entries_;  // the close button is the last entry while shown
  bool showing_ = false;
  Ref<View> card_;
  Ref<View> icon_;
  Ref<Label> titleLabel_, subtitleLabel_;
};

}  // namespace kit
