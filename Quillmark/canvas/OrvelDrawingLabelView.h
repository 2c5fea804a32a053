/*
 * Declares the label's interface, its state and the parts it owns: a text field, a border layer
 * and two buttons. Gesture entry points only read the recognizer and forward to the step methods,
 * which share the starting values kept in the fields below. Some setters act at once on the field,
 * buttons or layer, while others merely store a value for the next layout. The parts are created
 * in setup, so a label built through the constructor alone must not be used.
 */
#pragma once
#include <string>

#include "kit/ui/Button.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/ShapeLayer.h"
#include "kit/ui/TextField.h"
#include "kit/ui/View.h"
#include "Quillmark/canvas/OrvelDrawingLabelViewDelegate.h"

namespace quillmark {

// A one-line text in a dashed box with a close handle at the top-left corner and a
// rotate-and-resize handle at the bottom-right one. Make it with initWithFrame.
class OrvelDrawingLabelView : public kit::View, public kit::TextFieldDelegate {
 public:
  // Applied at construction only; setFrame does not enforce it.
  static constexpr double kMinimumSide = 25;

  // Width and height below 25 are raised to 25.
  static kit::Ref<OrvelDrawingLabelView> initWithFrame(const kit::Rect& frame);
  explicit OrvelDrawingLabelView(const kit::Rect& frame);  // use initWithFrame
  // Needs a shared pointer that already owns the label, so it cannot be used in the constructor.
  kit::Ref<OrvelDrawingLabelView> selfLabel() { return std::static_pointer_cast<OrvelDrawingLabelView>(self()); }

  void showEditingHandles();
  void hideEditingHandles();
  void beginEditing();
  // Call this after changing a button's size or offset, as those setters only store the value.
  void applyLayout();
  void refresh();
  void updateShadow();
  void resizeInRect(const kit::Rect& rect);
  kit::Point estimatedCenter() const;

  // Gesture and field actions.
  void moveGesture(kit::GestureRecognizer& g);
  void rotateViewPanGesture(kit::GestureRecognizer& g);
  // The recognizer is not read here or in closeTap, so both can be called directly without one.
  void contentTapped(kit::GestureRecognizer* g = nullptr);
  void closeTap(kit::GestureRecognizer* g = nullptr);
  void textFieldEditingChanged(kit::TextField& field);
  // The same steps with the state and touch location (in the superview) given directly.
  void moveWithState(kit::GestureRecognizerState state, kit::Point touchInSuperview);
  void rotateWithState(kit::GestureRecognizerState state, kit::Point touchInSuperview);

  // Text-field delegate.
  bool textFieldShouldBeginEditing(kit::TextField& field) override;
  void textFieldDidBeginEditing(kit::TextField& field) override;

  // Fitting the field: the font to a rectangle (one point below the largest size from 101
  // down to 10 that fits), and the box to the text.
  void adjustsFontSizeToFillRect(const kit::Rect& rect);
  void adjustsWidthToFillItsContents();

  // Frame changes refresh the handles.
  void setFrame(const kit::Rect& f);
  void didMoveToSuperview() override;
  void didMoveToWindow() override;
  void layoutSubviews() override;

  // Properties.
  kit::Rect initialBounds() const { return initialBounds_; }
  double initialDistance() const { return initialDistance_; }
  kit::Point beginningPoint() const { return beginningPoint_; }
  kit::Point beginningCenter() const { return beginningCenter_; }
  kit::Point touchLocation() const { return touchLocation_; }
  double deltaAngle() const { return deltaAngle_; }
  kit::Rect beginBounds() const { return beginBounds_; }
  kit::Size globalInsets() const { return globalInsets_; }
  const kit::Ref<kit::ShapeLayer>& border() const { return border_; }
  const kit::Ref<kit::TextField>& labelTextField() const { return labelTextField_; }
  const kit::Ref<kit::Button>& rotateButton() const { return rotateButton_; }
  const kit::Ref<kit::Button>& closeButton() const { return closeButton_; }
  bool isShowingEditingHandles() const { return showEditingHandles_; }
  // Follows the handles, not the keyboard: it is true while they are shown, even if the field has
  // no focus.
  bool isEditing() const { return showEditingHandles_; }
  std::string textValue() const { return labelTextField_->text(); }
  kit::Color textColor() const { return textColor_; }
  void setTextColor(const kit::Color& c);
  kit::Color borderColor() const { return borderColor_; }
  void setBorderColor(const kit::Color& c);
  const std::string& fontName() const { return fontName_; }
  void setFontName(const std::string& name);
  double fontSize() const { return fontSize_; }
  void setFontSize(double size);
  kit::Ref<kit::Image> closeImage() const { return closeImage_; }
  void setCloseImage(kit::Ref<kit::Image> i);
  kit::Ref<kit::Image> rotateImage() const { return rotateImage_; }
  void setRotateImage(kit::Ref<kit::Image> i);
  kit::Ref<const kit::AttributedString> attributedPlaceholder() const { return attributedPlaceholder_; }
  void setAttributedPlaceholder(kit::Ref<const kit::AttributedString> p);
  // Null when no delegate was set or when it no longer exists.
  kit::Ref<OrvelDrawingLabelViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const kit::Ref<OrvelDrawingLabelViewDelegate>& d) { delegate_ = d; }
  bool showsContentShadow() const { return showsContentShadow_; }
  void setShowsContentShadow(bool s);
  bool isEnableClose() const { return enableClose_; }
  void setEnableClose(bool e);
  bool isEnableRotate() const { return enableRotate_; }
  void setEnableRotate(bool e);
  bool isEnableMoveRestriction() const { return enableMoveRestriction_; }
  // Read at every step of a drag, so a change takes effect even in the middle of one.
  void setEnableMoveRestriction(bool e) { enableMoveRestriction_ = e; }
  kit::Point closeButtonOffset() const { return closeButtonOffset_; }
  void setCloseButtonOffset(kit::Point p) { closeButtonOffset_ = p; }
  kit::Point rotateButtonOffset() const { return rotateButtonOffset_; }
  void setRotateButtonOffset(kit::Point p) { rotateButtonOffset_ = p; }
  kit::Size closeButtonSize() const { return closeButtonSize_; }
  void setCloseButtonSize(kit::Size s) { closeButtonSize_ = s; }
  kit::Size rotateButtonSize() const { return rotateButtonSize_; }
  void setRotateButtonSize(kit::Size s) { rotateButtonSize_ = s; }
  kit::Color shadowColor() const { return shadowColor_; }
  void setShadowColor(const kit::Color& c);
  kit::Size shadowOffset() const { return shadowOffset_; }
  void setShadowOffset(kit::Size s);
  double shadowOpacity() const { return shadowOpacity_; }
  void setShadowOpacity(double o);
  double shadowRadius() const { return shadowRadius_; }
  void setShadowRadius(double r);
  double textAlpha() const { return labelTextField_->alpha(); }
  // Fades the field together with the border inside its layer; the two buttons are not affected.
  void setTextAlpha(double a) { labelTextField_->setAlpha(a); }

 private:
  void setup();
  // Defined in the .cpp file, so it can be used from there only.
  template <class F> void tell(OrvelDrawingLabelViewDelegate::Messages m, F&& f);

  // Bounds at the start of a rotate gesture. Each later step scales these, not the result of the
  // step before.
  kit::Rect initialBounds_;
  // Distance from the label's centre to the finger when the rotate gesture began; zero turns
  // scaling off.
  double initialDistance_ = 0;
  // Touch and centre at the start of a move, both in the superview's coordinates; estimatedCenter
  // adds the finger's travel to the centre.
  kit::Point beginningPoint_;
  kit::Point beginningCenter_;
  // Latest touch in the superview, written by both the move and the rotate steps.
  kit::Point touchLocation_;
  // In radians: the finger's angle minus the label's rotation at the start of the gesture.
  double deltaAngle_ = 0;
  kit::Rect beginBounds_;
  // Margin between the box and the field. The buttons' corner radius (12 - 5 = 7) and the smallest
  // size a resize accepts are also derived from it.
  kit::Size globalInsets_{12, 12};
  kit::Ref<kit::ShapeLayer> border_;
  kit::Ref<kit::TextField> labelTextField_;
  kit::Ref<kit::Button> rotateButton_;
  kit::Ref<kit::Button> closeButton_;
  // Decides whether the border is attached and what a tap does; setup ends by turning it on.
  bool showEditingHandles_ = false;
  kit::Color textColor_ = kit::Color::whiteColor();
  kit::Color borderColor_ = kit::Color::red();
  // Empty means the system font.
  std::string fontName_;
  // The fit to a rectangle sets values from 9 to 100, one below the size it tested; setFontSize
  // itself takes whatever it is given.
  double fontSize_ = 17;
  kit::Ref<kit::Image> closeImage_;
  kit::Ref<kit::Image> rotateImage_;
  kit::Ref<const kit::AttributedString> attributedPlaceholder_;
  // Weak, so the label does not keep its delegate alive; someone else must own it.
  kit::Weak<OrvelDrawingLabelViewDelegate> delegate_;
  bool showsContentShadow_ = true;
  bool enableClose_ = true;
  bool enableRotate_ = true;
  bool enableMoveRestriction_ = false;
  // Focus asked for before the label was on screen, taken when it gets there.
  bool pendingFocus_ = false;
  // Shifts from the handles' corners, added by applyLayout: positive x moves right, positive y
  // moves down.
  kit::Point closeButtonOffset_;
  kit::Point rotateButtonOffset_;
  kit::Size closeButtonSize_{24, 24};
  kit::Size rotateButtonSize_{24, 24};
  // These four values are kept while the shadow is switched off.
  kit::Color shadowColor_ = kit::Color::black();
  kit::Size shadowOffset_{0, 5};
  double shadowOpacity_ = 1;
  double shadowRadius_ = 4;
};

}  // namespace quillmark
