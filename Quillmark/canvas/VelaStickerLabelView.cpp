/*
 * Builds a text sticker, keeps it fitted to its text and turns gestures, typing and toolbar
 * presses into changes and delegate messages. The pan actions pass state and location to
 * moveWithState and rotateWithState, which store the start values on Began and work from them on
 * each Changed. An edit passes through two text view callbacks: the first records where the caret
 * belongs, the second refits the sticker and puts the caret back. isShowingEditingHandles_ ties
 * these paths together, as it decides whether the border is drawn, whether typing may begin and
 * whether a touch counts as a selection. Set-up needs shared ownership, so it runs from init or
 * initWithFrame and not from the constructor.
 */
#include "Quillmark/canvas/VelaStickerLabelView.h"

#include <cmath>

#include "kit/foundation/Log.h"
#include "kit/graphics/ImageNamed.h"

namespace quillmark {

using kit::GestureRecognizerState;
using kit::Point;
using kit::Rect;
using kit::Ref;

namespace {
constexpr double kMinimumSide = 25;
// Margin between the sticker's edge and its text view on each side, so the two margins take 38
// points of the width and of the height.
constexpr double kInset = 19;
constexpr unsigned kFlexibleSize = kit::FlexibleWidth | kit::FlexibleHeight;  // 18
}  // namespace

// ---- making ----

VelaStickerLabelView::VelaStickerLabelView(const Rect& frame) : kit::View(frame) {}

// The zero frame is not raised to the minimum side here, unlike in initWithFrame.
Ref<VelaStickerLabelView> VelaStickerLabelView::init() {
  auto sticker = std::make_shared<VelaStickerLabelView>(Rect{});
  sticker->setUpSticker();
  if (auto tv = sticker->labelTextView()) sticker->adjustsWidthToFillItsContens(*sticker, *tv);
  return sticker;
}

Ref<VelaStickerLabelView> VelaStickerLabelView::initWithFrame(const Rect& frame) {
  auto sticker = std::make_shared<VelaStickerLabelView>(frame);
  Rect b = sticker->bounds();
  if (b.width() < kMinimumSide) b.size.width = kMinimumSide;
  if (b.height() < kMinimumSide) b.size.height = kMinimumSide;
  // Must come before setUpSticker, which sizes the text view from the bounds. A 60 by 10 frame
  // becomes 60 by 25.
  sticker->setBounds(b);
  sticker->setUpSticker();
  if (auto tv = sticker->labelTextView()) sticker->adjustsWidthToFillItsContens(*sticker, *tv);
  return sticker;
}

// Calls fn only if a delegate is set and responds to m, so callers need no test of their own.
// Callers update the sticker's state first where the delegate may read it.
template <class Fn>
void VelaStickerLabelView::send(VelaStickerLabelViewDelegate::Messages m, Fn fn) {
  // Keep both alive through the call: a delegate may drop the sticker.
  auto keep = self();
  if (auto d = delegate_; d && d->respondsTo(m)) fn(*d);
}

// The order matters: the text view must exist before it is inserted, given the toolbar and
// measured. The enable setters and the shadow setter replace the defaults the members start with.
void VelaStickerLabelView::setUpSticker() {
  globalInset_ = kInset;
  setBackgroundColor(kit::Color::clear());
  setOpaque(false);
  setAutoresizingMask(kFlexibleSize);
  setUpLabelTextView();
  insertSubviewAtIndex(labelTextView_, 0);
  labelTextView_->setSelectable(true);
  setEnableMoveRestriction(true);
  setEnableClose(false);
  setEnableRotate(false);
  setShowsContentShadow(true);
  setUpKeyboardToolbar();
  // The font size is chosen for the frame first; the sticker is then wrapped around the text at
  // that size.
  adjustFontSizeToFillRect(frame(), *this, *labelTextView_);
  adjustsWidthToFillItsContens(*this, *labelTextView_);
  // Returns at once while there is no superview; didMoveToSuperview repeats the call when there is
  // one.
  refreshHandlesAndBorder();
}

void VelaStickerLabelView::setUpLabelTextView() {
  const double inset = globalInset_.value_or(kInset);
  // Bounds of 60 by 50 leave a text view of 22 by 12 at (19, 19).
  auto tv = VelaAttributedTextView::initWithFrame(bounds().insetBy(inset, inset));
  tv->setAutoresizingMask(kFlexibleSize);
  tv->setClipsToBounds(true);
  // The sticker is the text view's delegate, which is how edits reach the textView methods below.
  tv->setDelegate(std::static_pointer_cast<kit::TextViewDelegate>(selfSticker()));
  tv->setBackgroundColor(kit::Color::clear());
  tv->setScrollEnabled(false);
  tv->setSelectable(true);
  tv->setTextContainerInset({0, 0, 0, 0});
  // The placeholder is real text, not a hint drawn by the view, so the first edit has to recognise
  // and remove it.
  tv->setText(kPlaceholderText);
  labelTextView_ = tv;
}

void VelaStickerLabelView::setUpKeyboardToolbar() {
  using Bar = kit::TextViewAccessoryBar;
  auto bar = Bar::create();
  bar->setBackgroundColor(kit::Color::lightGray());
  // The sticker owns the bar and the bar owns the button callbacks, so these hold the sticker
  // weakly.
  kit::Weak<VelaStickerLabelView> weak = selfSticker();
  // Makes a button callback from a method pointer. The click methods are virtual, so a subclass's
  // override is the one that runs. toolbar_ is read at the press, not here, where it is not yet
  // set.
  auto call = [weak](void (VelaStickerLabelView::*action)(kit::View*)) {
    return [weak, action] {
      if (auto s = weak.lock()) ((*s).*action)(s->toolbar_.get());
    };
  };
  bar->setItems({
      Bar::button("<", kit::imageNamed("arrowLeft"), call(&VelaStickerLabelView::leftFromKeyboardClicked), true),
      Bar::fixedSpace(),
      Bar::button(">", kit::imageNamed("arrowRight"), call(&VelaStickerLabelView::rightFromKeyboardClicked), true),
      Bar::flexibleSpace(),
      Bar::button("Done", nullptr, call(&VelaStickerLabelView::doneBtnFromKeyboardClicked), true),
  });
  bar->sizeToFit();
  // There is no dark interface style here: the light style's dark grey.
  bar->setTintColor(kit::Color::darkGray());
  toolbar_ = bar;
  // The text view has to exist by now, or the bar is kept but never attached to a keyboard.
  if (labelTextView_) labelTextView_->setInputAccessoryView(bar);
}

// ---- recognisers, made on first use ----

const Ref<kit::PanGestureRecognizer>& VelaStickerLabelView::moveGestureRecognizer() {
  if (!moveGestureRecognizer_) {
    // The sticker owns each of its recognisers, so their callbacks capture it weakly to avoid an
    // ownership cycle.
    kit::Weak<VelaStickerLabelView> weak = selfSticker();
    moveGestureRecognizer_ = std::make_shared<kit::PanGestureRecognizer>([weak](kit::GestureRecognizer& g) {
      if (auto s = weak.lock()) s->moveGesture(g);
    });
  }
  return moveGestureRecognizer_;
}

const Ref<kit::TapGestureRecognizer>& VelaStickerLabelView::singleTapShowHide() {
  if (!singleTapShowHide_) {
    kit::Weak<VelaStickerLabelView> weak = selfSticker();
    singleTapShowHide_ = std::make_shared<kit::TapGestureRecognizer>([weak](kit::GestureRecognizer& g) {
      if (auto s = weak.lock()) s->contentTapped(&g);
    });
    // Only this recogniser gets the sticker as its delegate; it is the one the simultaneous
    // recognition rule below favours.
    singleTapShowHide_->setDelegate(std::static_pointer_cast<kit::GestureRecognizerDelegate>(selfSticker()));
  }
  return singleTapShowHide_;
}

const Ref<kit::TapGestureRecognizer>& VelaStickerLabelView::closeTap() {
  if (!closeTap_) {
    kit::Weak<VelaStickerLabelView> weak = selfSticker();
    closeTap_ = std::make_shared<kit::TapGestureRecognizer>([weak](kit::GestureRecognizer& g) {
      // closeTap is overloaded: without an argument it returns the recogniser, with one it closes
      // the sticker.
      if (auto s = weak.lock()) s->closeTap(g);
    });
  }
  return closeTap_;
}

const Ref<kit::PanGestureRecognizer>& VelaStickerLabelView::panRotateGesture() {
  if (!panRotateGesture_) {
    kit::Weak<VelaStickerLabelView> weak = selfSticker();
    panRotateGesture_ = std::make_shared<kit::PanGestureRecognizer>([weak](kit::GestureRecognizer& g) {
      if (auto s = weak.lock()) s->rotateViewPanGesture(g);
    });
  }
  return panRotateGesture_;
}

bool VelaStickerLabelView::gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
    kit::GestureRecognizer& first, kit::GestureRecognizer&) {
  // True only when the first recogniser is the single tap. The accessor creates that tap if
  // needed, so the comparison is never against null.
  return &first == singleTapShowHide().get();
}

// ---- property rules ----

void VelaStickerLabelView::setBorderColor(std::optional<kit::Color> c) {
  borderColor_ = c;
  // The colour reaches only a border layer that is already set; otherwise it is just stored.
  if (border_) border_->setStrokeColor(c);
}

void VelaStickerLabelView::setEnableClose(bool e) {
  enableClose_ = e;
  if (closeView_) {
    closeView_->setUserInteractionEnabled(e);
    closeView_->setHidden(e);
  }
}

void VelaStickerLabelView::setEnableRotate(bool e) {
  enableRotate_ = e;
  if (rotateView_) {
    rotateView_->setUserInteractionEnabled(e);
    rotateView_->setHidden(e);
  }
}

void VelaStickerLabelView::setShowsContentShadow(bool s) {
  showsContentShadow_ = s;
  applyContentShadow();
}

void VelaStickerLabelView::applyContentShadow() {
  kit::Layer& l = layer();
  if (showsContentShadow_) {
    l.setShadowColor(kit::Color::black());
    l.setShadowOffset({0, 5});
    l.setShadowOpacity(1);
    l.setShadowRadius(4);
  } else {
    // Resets all four shadow values, so nothing of the visible shadow remains on the layer.
    l.setShadowColor(kit::Color::clear());
    l.setShadowOffset({0, 0});
    l.setShadowOpacity(0);
    l.setShadowRadius(0);
  }
}

// ---- handles ----

void VelaStickerLabelView::refreshHandlesAndBorder() {
  auto super = superview();
  if (!super) return;
  const kit::AffineTransform t = super->transform();
  // Handles get the inverse of the superview's scale, so they keep their apparent size when the
  // superview is zoomed. With a scale of 2 and no rotation, a is 2 and c is 0, so sx is 2 and the
  // handle is scaled by 0.5. Using both terms keeps the result right under rotation: at 90 degrees
  // a is 0 and c is -2, and sx is still 2.
  const double sx = std::sqrt(t.a * t.a + t.c * t.c);
  const double sy = std::sqrt(t.b * t.b + t.d * t.d);
  const kit::AffineTransform handles = kit::AffineTransform::scale(sx, sy).inverted();
  if (closeView_) closeView_->setTransform(handles);
  if (rotateView_) rotateView_->setTransform(handles);
  if (!border_) return;
  if (isShowingEditingHandles_) {
    // The border lives inside the text view's layer. The test avoids adding it again on every
    // refresh.
    if (labelTextView_ && border_->superlayer() != labelTextView_->layerRef())
      labelTextView_->layer().addSublayer(border_);
  } else {
    border_->removeFromSuperlayer();
  }
}

void VelaStickerLabelView::showEditingHandles() {
  // The last touched sticker reports its end before this one reports its handles, so a delegate
  // that tracks the current sticker finishes with the new one.
  if (auto last = lastTouchedView()) {
    last->refreshHandlesAndBorder();
    last->send(VelaStickerLabelViewDelegate::DidEndEditing,
               [&](VelaStickerLabelViewDelegate& d) { d.labelViewDidEndEditing(*last); });
  }
  // Must be set before the refresh, which reads it to decide whether the border is attached.
  isShowingEditingHandles_ = true;
  // Points at the sticker itself, which is why the member is weak: a strong one would stop the
  // sticker from ever being freed.
  lastTouchedView_ = selfSticker();
  if (enableClose_ && closeView_) closeView_->setHidden(false);
  if (enableRotate_ && rotateView_) rotateView_->setHidden(false);
  refreshHandlesAndBorder();
  send(VelaStickerLabelViewDelegate::DidShowEditingHandles,
       [&](VelaStickerLabelViewDelegate& d) { d.labelViewDidShowEditingHandles(*this); });
}

void VelaStickerLabelView::hideEditingHandlers() {
  refreshHandlesAndBorder();
  send(VelaStickerLabelViewDelegate::DidEndEditing,
       [&](VelaStickerLabelViewDelegate& d) { d.labelViewDidEndEditing(*this); });
}

void VelaStickerLabelView::didMoveToSuperview() {
  kit::View::didMoveToSuperview();
  // The handle scale depends on the superview's transform, so it is worked out again for each new
  // superview. On removal there is none to read.
  if (superview()) refreshHandlesAndBorder();
}

// ---- sizing ----

void VelaStickerLabelView::updateFont() {
  if (labelTextView_) adjustsWidthToFillItsContens(*this, *labelTextView_);
  refreshHandlesAndBorder();
}

void VelaStickerLabelView::updateFontWithSize(double size) {
  if (!labelTextView_) return;
  // Changes the text only; the sticker's own size stays until something fits it again, such as
  // updateFont.
  labelTextView_->setFontSize(size);
  labelTextView_->setAlignment(kit::TextAlignment::Center);
}

// ---- gestures ----

Point VelaStickerLabelView::restrictedCenter() const {
  // Adds the finger's travel to the centre at the start of the drag. With a start centre of (100,
  // 100), a first touch at (110, 105) and the finger now at (130, 95), the candidate is (120, 90).
  // Missing values fall back so that an unstarted drag yields the current centre.
  const Point begin = beginningCenter_.value_or(center());
  const Point from = beginningPoint_.value_or(begin);
  const Point touch = touchLocation_.value_or(from);
  const Point candidate = begin + (touch - from);
  if (!enableMoveRestriction_) return candidate;
  auto super = superview();
  if (!super) return candidate;
  const Rect f = frame();
  const kit::Size limit = super->bounds().size;
  // Each axis is tested alone, and a refused one keeps its current value instead of being clamped,
  // so the sticker can still slide along an edge. A 60 wide sticker in a 200 wide superview
  // accepts x strictly between 30 and 170.
  Point result = center();
  if (candidate.x > f.width() / 2 && candidate.x + f.width() / 2 < limit.width) result.x = candidate.x;
  if (candidate.y > f.height() / 2 && candidate.y + f.height() / 2 < limit.height) result.y = candidate.y;
  return result;
}

void VelaStickerLabelView::moveGesture(kit::GestureRecognizer& recognizer) {
  auto super = superview();
  // The location is taken in the superview's coordinates, the same ones the sticker's centre uses.
  moveWithState(recognizer.state(), recognizer.locationInView(super.get()));
}

void VelaStickerLabelView::moveWithState(GestureRecognizerState state, Point touchInSuperview) {
  // A drag on an unselected sticker selects it first, as a tap would. This happens even without a
  // superview, since that check comes later.
  if (!isShowingEditingHandles_) {
    showEditingHandles();
    send(VelaStickerLabelViewDelegate::DidSelected,
         [&](VelaStickerLabelViewDelegate& d) { d.labelViewDidSelected(*this); });
  }
  // Without a superview there is nowhere to move to.
  if (!superview()) return;
  touchLocation_ = touchInSuperview;
  switch (state) {
    case GestureRecognizerState::Began:
      // Both start values must be stored before restrictedCenter reads them. The travel is then
      // zero, so the sticker does not jump when the drag begins.
      beginningPoint_ = touchLocation_;
      beginningCenter_ = center();
      setCenter(restrictedCenter());
      beginBounds_ = bounds();
      send(VelaStickerLabelViewDelegate::DidBeginEditing,
           [&](VelaStickerLabelViewDelegate& d) { d.labelViewDidBeginEditing(*this); });
      break;
    case GestureRecognizerState::Changed:
      setCenter(restrictedCenter());
      send(VelaStickerLabelViewDelegate::DidChangeEditing,
           [&](VelaStickerLabelViewDelegate& d) { d.labelViewDidChangeEditing(*this); });
      break;
    case GestureRecognizerState::Ended:
      setCenter(restrictedCenter());
      send(VelaStickerLabelViewDelegate::DidEndEditing,
           [&](VelaStickerLabelViewDelegate& d) { d.labelViewDidEndEditing(*this); });
      break;
    // Other states leave the sticker where the last move put it and send no message.
    default:
      break;
  }
}

void VelaStickerLabelView::rotateViewPanGesture(kit::GestureRecognizer& recognizer) {
  auto super = superview();
  rotateWithState(recognizer.state(), recognizer.locationInView(super.get()));
}

void VelaStickerLabelView::rotateWithState(GestureRecognizerState state, Point touchInSuperview) {
  const Rect f = frame();
  // The centre comes from the frame, so it is in superview coordinates like the touch and the two
  // can be subtracted.
  const Point c{f.midX(), f.midY()};
  touchLocation_ = touchInSuperview;
  const double dx = touchInSuperview.x - c.x, dy = touchInSuperview.y - c.y;
  const double distance = std::hypot(dx, dy);
  switch (state) {
    // The geometry stays as the last Changed event left it.
    case GestureRecognizerState::Ended:
      send(VelaStickerLabelViewDelegate::DidEndEditing,
           [&](VelaStickerLabelViewDelegate& d) { d.labelViewDidEndEditing(*this); });
      refreshHandlesAndBorder();
      return;
    case GestureRecognizerState::Began:
      // Stores the touch angle minus the current rotation, so turning starts from where the
      // sticker stands. Touching at 30 degrees with the sticker at 10 stores 20; moving the finger
      // to 75 then gives 55.
      deltaAngle_ = std::atan2(dy, dx) - std::atan2(transform().b, transform().a);
      initialBounds_ = bounds();
      initialDistance_ = distance;
      send(VelaStickerLabelViewDelegate::DidBeginEditing,
           [&](VelaStickerLabelViewDelegate& d) { d.labelViewDidBeginEditing(*this); });
      return;
    case GestureRecognizerState::Changed: {
      // Replaces the whole transform with a pure rotation. Resizing is done through the bounds and
      // font size below.
      setTransform(kit::AffineTransform::rotation(std::atan2(dy, dx) - deltaAngle_.value_or(0)));
      layoutIfNeeded();
      // A gesture that never began (or began on the centre itself) has nothing to scale from.
      if (initialBounds_ && initialDistance_ && *initialDistance_ > 0) {
        // The square root softens the resize: a finger going from 50 to 200 points from the centre
        // gives a ratio of 4 but a scale of 2, so 100 by 60 becomes 200 by 120. Working from the
        // initial bounds keeps rounding and scale from building up over events.
        const float scale = std::sqrt(float(distance / *initialDistance_));
        const double w = initialBounds_->width() * scale;
        const double h = initialBounds_->height() * scale;
        // With the usual inset of 19 this is 39, which leaves the text view at least one point
        // inside its margins.
        const double minimum = 2 * globalInset_.value_or(kInset) + 1;
        // At a font size of 9 or less the sticker can no longer shrink, but it can still grow.
        // Rotation goes on even when the resize is refused.
        if (w >= minimum && h >= minimum && labelTextView_ && !labelTextView_->text().empty() &&
            !(scale < 1 && labelTextView_->fontSize() <= 9)) {
          const Rect r(initialBounds_->x() * scale, initialBounds_->y() * scale, w, h);
          // The font is fitted to the target rectangle first, then the bounds are set and wrapped
          // to the text, so the final size follows the text rather than exactly r.
          adjustFontSizeToFillRect(r, *this, *labelTextView_);
          setBounds(r);
          adjustsWidthToFillItsContens(*this, *labelTextView_);
          refreshHandlesAndBorder();
        }
      }
      send(VelaStickerLabelViewDelegate::DidChangeEditing,
           [&](VelaStickerLabelViewDelegate& d) { d.labelViewDidChangeEditing(*this); });
      return;
    }
    default:
      return;
  }
}

void VelaStickerLabelView::closeTap(kit::GestureRecognizer&) { closeSticker(); }

void VelaStickerLabelView::closeSticker() {
  // Leaving the superview may drop the last other reference, and the message below still uses the
  // sticker.
  auto keep = self();
  removeFromSuperview();
  send(VelaStickerLabelViewDelegate::DidClose, [&](VelaStickerLabelViewDelegate& d) { d.labelViewDidClose(*this); });
}

void VelaStickerLabelView::contentTapped(kit::GestureRecognizer*) {
  // DidSelected is sent only on the change from hidden to shown, so tapping a selected sticker has
  // no effect.
  if (isShowingEditingHandles_) return;
  showEditingHandles();
  send(VelaStickerLabelViewDelegate::DidSelected,
       [&](VelaStickerLabelViewDelegate& d) { d.labelViewDidSelected(*this); });
}

// ---- text editing ----

bool VelaStickerLabelView::textViewShouldBeginEditing(kit::TextView&) { return isShowingEditingHandles_; }

void VelaStickerLabelView::textViewDidBeginEditing(kit::TextView&) {
  // A container can take this as the sign that the sticker is now the one being edited, as
  // VelaStickerImageView does.
  send(VelaStickerLabelViewDelegate::DidStartEditing,
       [&](VelaStickerLabelViewDelegate& d) { d.labelViewDidStartEditing(*this); });
}

bool VelaStickerLabelView::textViewShouldChangeTextInRangeReplacementText(kit::TextView& textView,
                                                                          kit::TextRange range,
                                                                          const std::string& text) {
  // A copy used only to work out the caret; the text view's own range is not changed.
  kit::TextRange edit = range;
  // The flag makes this happen once, so a user who later types the placeholder's exact words does
  // not lose them.
  if (!oneTimeBoolTextReplacment_ && textView.text() == kPlaceholderText) {
    // The first edit replaces the placeholder: it applies to the emptied text.
    oneTimeBoolTextReplacment_ = true;
    textView.setText("");
    edit = {0, 0};
  }
  if (!isShowingEditingHandles_) showEditingHandles();
  textForDelete_ = text;
  if (textView.selectedTextRange()) {
    // The caret goes back after what was typed or pasted; after a deletion, to where the
    // deleted text was.
    cursorPlace_ = edit.location + kit::utf16Length(text);
    cursorPlaceIsNUll_ = false;
  }
  return true;
}

void VelaStickerLabelView::textViewDidChange(kit::TextView& textView) {
  // An emptied text is not refitted and sends no TextChanged.
  if (textView.text().empty()) return;
  auto keep = self();
  if (labelTextView_) {
    adjustsWidthToFillItsContens(*this, *labelTextView_);
    labelTextView_->reapplyAttributes();
  }
  kit::log(textForDelete_);
  // Runs after the refit and the reapplied attributes so that the recorded caret has the last
  // word. A place beyond the end of the text is skipped. The position is taken to a character end
  // because a UTF-16 count can fall inside a character that takes two units.
  if (!cursorPlaceIsNUll_ && cursorPlace_ <= textView.endOfDocument())
    textView.setSelectedRange({textView.characterEndAtOrAfter(cursorPlace_), 0});
  send(VelaStickerLabelViewDelegate::TextChanged,
       [&](VelaStickerLabelViewDelegate& d) { d.labelTextChanged(*this); });
}

// ---- keyboard toolbar ----

void VelaStickerLabelView::leftFromKeyboardClicked(kit::View*) {
  if (!labelTextView_) return;
  auto selection = labelTextView_->selectedTextRange();
  if (!selection) return;
  // Moves from the start of the selection and collapses it: with 4 to 7 selected, left goes to 3
  // and right goes to 5. If there is no such position, the selection stays.
  if (auto p = labelTextView_->positionFromPositionOffset(selection->location, -1))
    labelTextView_->setSelectedRange({*p, 0});
}

void VelaStickerLabelView::rightFromKeyboardClicked(kit::View*) {
  if (!labelTextView_) return;
  auto selection = labelTextView_->selectedTextRange();
  if (!selection) return;
  if (auto p = labelTextView_->positionFromPositionOffset(selection->location, 1))
    labelTextView_->setSelectedRange({*p, 0});
}

void VelaStickerLabelView::doneBtnFromKeyboardClicked(kit::View*) {
  kit::log("Done Button Clicked.");
  // send holds the sticker only during its own call, and labelTextView_ is still used after it.
  auto keep = self();
  send(VelaStickerLabelViewDelegate::SetUpResizeButtonsAndView,
       [&](VelaStickerLabelViewDelegate& d) { d.setUpResizeButtonsAndView(*this); });
  if (labelTextView_) labelTextView_->resignFirstResponder();
}

}  // namespace quillmark
