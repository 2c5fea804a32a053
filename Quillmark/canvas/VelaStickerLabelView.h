#pragma once
#include <optional>
#include <string>

#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/PanGestureRecognizer.h"
#include "kit/ui/ShapeLayer.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "kit/ui/TextView.h"
#include "kit/ui/TextViewAccessoryBar.h"
#include "kit/ui/View.h"
#include "Quillmark/canvas/VelaAttributedTextView.h"
#include "Quillmark/canvas/VelaFontFitting.h"
#include "Quillmark/canvas/VelaStickerLabelViewDelegate.h"

namespace quillmark {

// A text sticker: a transparent view holding one editable attributed text view inset on every
// side, sized to its text. It brings its keyboard toolbar ("<", ">", "Done"), a placeholder
// text that the first edit clears, a content shadow, and gesture actions to move, rotate and
// resize, close and select it. The sticker attaches no recogniser itself: a container that
// wants those gestures attaches recognisers that call the actions.
class VelaStickerLabelView : public kit::View,
                             public kit::GestureRecognizerDelegate,
                             public kit::TextViewDelegate,
                             public adjustFontSizeToFillRectProtocol {
 public:
  static constexpr const char* kPlaceholderText = "Write your text";

  // init: the zero frame; initWithFrame: sides below 25 become 25. Both set the sticker up and
  // wrap it to its text.
  static kit::Ref<VelaStickerLabelView> init();
  static kit::Ref<VelaStickerLabelView> initWithFrame(const kit::Rect& frame);
  explicit VelaStickerLabelView(const kit::Rect& frame);  // use init / initWithFrame
  kit::Ref<VelaStickerLabelView> selfSticker() { return std::static_pointer_cast<VelaStickerLabelView>(self()); }

  // ---- properties ----
  const kit::Ref<kit::PanGestureRecognizer>& moveGestureRecognizer();
  const kit::Ref<kit::TapGestureRecognizer>& singleTapShowHide();
  const kit::Ref<kit::TapGestureRecognizer>& closeTap();
  const kit::Ref<kit::PanGestureRecognizer>& panRotateGesture();
  kit::Ref<VelaStickerLabelView> lastTouchedView() const { return lastTouchedView_.lock(); }
  void setLastTouchedView(const kit::Ref<VelaStickerLabelView>& v) { lastTouchedView_ = v; }
  // Held strongly: the sticker keeps its delegate alive.
  const kit::Ref<VelaStickerLabelViewDelegate>& delegate() const { return delegate_; }
  void setDelegate(kit::Ref<VelaStickerLabelViewDelegate> d) { delegate_ = std::move(d); }
  // Where the caret goes back after an edit (a UTF-16 position).
  size_t cursorPlace() const { return cursorPlace_; }
  void setCursorPlace(size_t p) { cursorPlace_ = p; }
  bool cursorPlaceIsNUll() const { return cursorPlaceIsNUll_; }
  void setCursorPlaceIsNUll(bool n) { cursorPlaceIsNUll_ = n; }
  const std::string& textForDelete() const { return textForDelete_; }
  void setTextForDelete(const std::string& t) { textForDelete_ = t; }
  std::optional<double> globalInset() const { return globalInset_; }
  void setGlobalInset(std::optional<double> i) { globalInset_ = i; }
  std::optional<kit::Rect> initialBounds() const { return initialBounds_; }
  std::optional<double> initialDistance() const { return initialDistance_; }
  std::optional<kit::Point> beginningPoint() const { return beginningPoint_; }
  std::optional<kit::Point> beginningCenter() const { return beginningCenter_; }
  std::optional<kit::Point> touchLocation() const { return touchLocation_; }
  std::optional<double> deltaAngle() const { return deltaAngle_; }
  std::optional<kit::Rect> beginBounds() const { return beginBounds_; }
  const kit::Ref<kit::ShapeLayer>& border() const { return border_; }
  void setBorder(kit::Ref<kit::ShapeLayer> b) { border_ = std::move(b); }
  const kit::Ref<VelaAttributedTextView>& labelTextView() const { return labelTextView_; }
  void setLabelTextView(kit::Ref<VelaAttributedTextView> v) { labelTextView_ = std::move(v); }
  const kit::Ref<kit::ImageView>& rotateView() const { return rotateView_; }
  void setRotateView(kit::Ref<kit::ImageView> v) { rotateView_ = std::move(v); }
  const kit::Ref<kit::ImageView>& closeView() const { return closeView_; }
  void setCloseView(kit::Ref<kit::ImageView> v) { closeView_ = std::move(v); }
  bool isShowingEditingHandles() const { return isShowingEditingHandles_; }
  void setIsShowingEditingHandles(bool s) { isShowingEditingHandles_ = s; }
  bool oneTimeBoolTextReplacment() const { return oneTimeBoolTextReplacment_; }
  void setOneTimeBoolTextReplacment(bool b) { oneTimeBoolTextReplacment_ = b; }
  std::optional<kit::Color> borderColor() const { return borderColor_; }
  virtual void setBorderColor(std::optional<kit::Color> c);
  bool enableClose() const { return enableClose_; }
  virtual void setEnableClose(bool e);
  bool enableRotate() const { return enableRotate_; }
  virtual void setEnableRotate(bool e);
  bool enableMoveRestriction() const { return enableMoveRestriction_; }
  void setEnableMoveRestriction(bool e) { enableMoveRestriction_ = e; }
  bool showsContentShadow() const { return showsContentShadow_; }
  virtual void setShowsContentShadow(bool s);
  // The keyboard toolbar made by set-up (also the text view's input accessory view).
  const kit::Ref<kit::TextViewAccessoryBar>& keyboardToolbar() const { return toolbar_; }

  // ---- operations ----
  virtual void setUpSticker();
  virtual void leftFromKeyboardClicked(kit::View* sender = nullptr);
  virtual void rightFromKeyboardClicked(kit::View* sender = nullptr);
  virtual void doneBtnFromKeyboardClicked(kit::View* sender = nullptr);
  // Wrap to text, then refresh the handles and border.
  virtual void updateFont();
  // The text's font size, then centred text.
  virtual void updateFontWithSize(double size);
  void showEditingHandles();
  void hideEditingHandlers();
  void refreshHandlesAndBorder();
  void applyContentShadow();
  void didMoveToSuperview() override;

  // ---- gesture actions ----
  void moveGesture(kit::GestureRecognizer& recognizer);
  void rotateViewPanGesture(kit::GestureRecognizer& recognizer);
  void closeTap(kit::GestureRecognizer& recognizer);
  void contentTapped(kit::GestureRecognizer* recognizer = nullptr);
  // The same steps with the state and the finger's location (in the superview) given directly.
  void moveWithState(kit::GestureRecognizerState state, kit::Point touchInSuperview);
  void rotateWithState(kit::GestureRecognizerState state, kit::Point touchInSuperview);
  void closeSticker();
  kit::Point restrictedCenter() const;

  // ---- recogniser delegate ----
  bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(kit::GestureRecognizer& first,
                                                                         kit::GestureRecognizer& other) override;

  // ---- text view delegate ----
  bool textViewShouldBeginEditing(kit::TextView& textView) override;
  void textViewDidBeginEditing(kit::TextView& textView) override;
  bool textViewShouldChangeTextInRangeReplacementText(kit::TextView& textView, kit::TextRange range,
                                                      const std::string& text) override;
  void textViewDidChange(kit::TextView& textView) override;

 private:
  void setUpLabelTextView();
  void setUpKeyboardToolbar();
  template <class Fn> void send(VelaStickerLabelViewDelegate::Messages m, Fn fn);

  kit::Ref<kit::PanGestureRecognizer> moveGestureRecognizer_;
  kit::Ref<kit::TapGestureRecognizer> singleTapShowHide_;
  kit::Ref<kit::TapGestureRecognizer> closeTap_;
  kit::Ref<kit::PanGestureRecognizer> panRotateGesture_;
  kit::Weak<VelaStickerLabelView> lastTouchedView_;
  kit::Ref<VelaStickerLabelViewDelegate> delegate_;
  size_t cursorPlace_ = 0;
  bool cursorPlaceIsNUll_ = true;
  std::string textForDelete_;
  std::optional<double> globalInset_;
  std::optional<kit::Rect> initialBounds_;
  std::optional<double> initialDistance_;
  std::optional<kit::Point> beginningPoint_;
  std::optional<kit::Point> beginningCenter_;
  std::optional<kit::Point> touchLocation_;
  std::optional<double> deltaAngle_;
  std::optional<kit::Rect> beginBounds_;
  kit::Ref<kit::ShapeLayer> border_;
  kit::Ref<VelaAttributedTextView> labelTextView_;
  kit::Ref<kit::ImageView> rotateView_;
  kit::Ref<kit::ImageView> closeView_;
  bool isShowingEditingHandles_ = true;
  bool oneTimeBoolTextReplacment_ = false;
  std::optional<kit::Color> borderColor_;
  bool enableClose_ = true;
  bool enableRotate_ = true;
  bool enableMoveRestriction_ = true;
  bool showsContentShadow_ = false;
  kit::Ref<kit::TextViewAccessoryBar> toolbar_;
};

}  // namespace quillmark
