/*
 * Builds and runs a text label that can be edited, dragged, turned, scaled and closed by touch.
 * Gesture callbacks pass their state and the touch location to step methods, which store starting
 * values at Began and work out later positions from those, so small errors do not add up. Two fits
 * run in opposite directions: one picks a font size for a given box, the other a box for the
 * current text. Progress is reported to the delegate through one helper that checks which messages
 * it accepts.
 */
#include "Quillmark/canvas/OrvelDrawingLabelView.h"

#include <algorithm>
#include <cmath>

#include "kit/ui/PanGestureRecognizer.h"
#include "kit/ui/TapGestureRecognizer.h"

namespace quillmark {

namespace {

double distance(kit::Point a, kit::Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

// An empty name, or one for which the lookup gives null, falls back to the system font at the same
// size.
kit::Ref<kit::Font> fontNamed(const std::string& name, double size) {
  kit::Ref<kit::Font> f = name.empty() ? nullptr : kit::Font::named(name, size);
  return f ? f : kit::Font::systemFont(size);
}

}  // namespace

template <class F>
void OrvelDrawingLabelView::tell(OrvelDrawingLabelViewDelegate::Messages m, F&& f) {
  // Locking the weak delegate keeps it alive while f runs, and f is skipped when the delegate is
  // gone or has not named this message.
  if (auto d = delegate(); d && d->respondsTo(m)) f(*d);
}

kit::Ref<OrvelDrawingLabelView> OrvelDrawingLabelView::initWithFrame(const kit::Rect& frame) {
  auto v = std::make_shared<OrvelDrawingLabelView>(frame);
  // setup hands out shared references to the label, which exist only once make_shared has
  // returned, so this work cannot sit in the constructor.
  v->setup();
  return v;
}

OrvelDrawingLabelView::OrvelDrawingLabelView(const kit::Rect& frame)
    : kit::View(kit::Rect{frame.origin, {std::max(frame.width(), kMinimumSide), std::max(frame.height(), kMinimumSide)}}) {}

void OrvelDrawingLabelView::setup() {
  labelTextField_ = kit::TextField::create();
  border_ = kit::ShapeLayer::create();
  setOpaque(false);
  setBackgroundColor(kit::Color::clear());
  setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);

  labelTextField_->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);
  labelTextField_->setClipsToBounds(true);
  labelTextField_->setDelegate(selfLabel());
  labelTextField_->setBackgroundColor(kit::Color::clear());
  labelTextField_->setTintColor(kit::Color::red());
  labelTextField_->setTextColor(textColor_);
  labelTextField_->setText("");
  labelTextField_->setFont(fontNamed(fontName_, fontSize_));
  // The label owns the field and the recognizers, so strong references in their callbacks would
  // form a cycle and keep it alive for good.
  std::weak_ptr<OrvelDrawingLabelView> weak = selfLabel();
  labelTextField_->addTarget(
      this,
      [weak](kit::Control& c) {
        if (auto self = weak.lock()) self->textFieldEditingChanged(static_cast<kit::TextField&>(c));
      },
      kit::ControlEventEditingChanged);

  border_->setFillColor(std::nullopt);
  border_->setLineDashPattern({4, 3});
  border_->setStrokeColor(borderColor_);

  // Index 0 keeps the field beneath the two buttons added after it.
  insertSubviewAtIndex(labelTextField_, 0);

  auto handle = [this](unsigned mask) {
    auto b = kit::Button::create(kit::ButtonType::Custom);
    b->setBackgroundColor(kit::Color::whiteColor());
    b->layer().setCornerRadius(globalInsets_.width - 5);
    b->setContentMode(kit::ContentMode::Center);
    b->setAutoresizingMask(mask);
    addSubview(b);
    return b;
  };
  // Flexible right and bottom margins hold this button to the top-left corner as the box grows;
  // the opposite pair holds the other to the bottom-right.
  closeButton_ = handle(kit::FlexibleRightMargin | kit::FlexibleBottomMargin);
  rotateButton_ = handle(kit::FlexibleLeftMargin | kit::FlexibleTopMargin);
  // The field and both buttons must exist by now, because applyLayout uses them unchecked.
  applyLayout();

  auto move = std::make_shared<kit::PanGestureRecognizer>([weak](kit::GestureRecognizer& g) {
    if (auto self = weak.lock()) self->moveGesture(g);
  });
  auto tap = std::make_shared<kit::TapGestureRecognizer>([weak](kit::GestureRecognizer& g) {
    if (auto self = weak.lock()) self->contentTapped(&g);
  });
  auto close = std::make_shared<kit::TapGestureRecognizer>([weak](kit::GestureRecognizer& g) {
    if (auto self = weak.lock()) self->closeTap(&g);
  });
  auto rotate = std::make_shared<kit::PanGestureRecognizer>([weak](kit::GestureRecognizer& g) {
    if (auto self = weak.lock()) self->rotateViewPanGesture(g);
  });
  addGestureRecognizer(move);
  addGestureRecognizer(tap);
  closeButton_->addGestureRecognizer(close);
  rotateButton_->addGestureRecognizer(rotate);
  // The drag waits for the close tap to fail, so a tap on the close button is not taken for the
  // start of a move.
  move->requireGestureRecognizerToFail(close);

  enableMoveRestriction_ = false;
  setEnableClose(true);
  setEnableRotate(true);
  setShowsContentShadow(true);
  // No delegate can be set yet, so the messages from this first call reach nobody.
  showEditingHandles();
}

// Layout and appearance.

void OrvelDrawingLabelView::applyLayout() {
  const kit::Rect b = bounds();
  // With insets of 12, a box of 50 by 100 at origin zero gives a field of 26 by 76 placed at (12,
  // 12).
  labelTextField_->setFrame(b.insetBy(globalInsets_.width, globalInsets_.height));
  closeButton_->setFrame({closeButtonOffset_, closeButtonSize_});
  // Measured back from the far corner: in a box of 50 by 100, a 24-point button with no offset
  // lands at (26, 76).
  rotateButton_->setFrame({{b.width() - rotateButtonSize_.width + rotateButtonOffset_.x,
                            b.height() - rotateButtonSize_.height + rotateButtonOffset_.y},
                           rotateButtonSize_});
  setNeedsLayout();
}

void OrvelDrawingLabelView::layoutSubviews() {
  // The border is a sublayer of the field's layer, so its frame and path use the field's own
  // bounds, not the label's.
  const kit::Rect fb = labelTextField_->bounds();
  kit::Path p;
  p.addRect(fb);
  border_->setPath(p);
  border_->setFrame(fb);
}

void OrvelDrawingLabelView::refresh() {
  if (auto sv = superview()) {
    const auto t = sv->transform();
    // Scale factors are taken from the superview's matrix and inverted, so the handles keep their
    // size when the canvas is zoomed. A uniform scale of 2 gives sx = sy = 2 at whatever rotation,
    // and the buttons are scaled by 0.5.
    const double sx = std::sqrt(t.a * t.a + t.c * t.c);
    const double sy = std::sqrt(t.b * t.b + t.d * t.d);
    const auto counter = kit::AffineTransform::scale(sx, sy).inverted();
    closeButton_->setTransform(counter);
    rotateButton_->setTransform(counter);
  }
  // Taking the border off first covers both cases: it stays off while the handles are hidden, and
  // is put back once when they are shown.
  border_->removeFromSuperlayer();
  if (showEditingHandles_) labelTextField_->layer().addSublayer(border_);
}

void OrvelDrawingLabelView::updateShadow() {
  auto& l = layer();
  // Switching the shadow off clears only the layer. The stored settings stay, so switching it on
  // again brings the same shadow back.
  if (showsContentShadow_) {
    l.setShadowColor(shadowColor_);
    l.setShadowOffset(shadowOffset_);
    l.setShadowOpacity(float(shadowOpacity_));
    l.setShadowRadius(shadowRadius_);
  } else {
    l.setShadowColor(kit::Color::clear());
    l.setShadowOffset({0, 0});
    l.setShadowOpacity(0);
    l.setShadowRadius(0);
  }
}

void OrvelDrawingLabelView::setFrame(const kit::Rect& f) {
  kit::View::setFrame(f);
  refresh();
}

// A new superview may have a different scale, so the counter-scale of the handles is worked out
// afresh.
void OrvelDrawingLabelView::didMoveToSuperview() { refresh(); }

// Handles and selection.

void OrvelDrawingLabelView::showEditingHandles() {
  tell(OrvelDrawingLabelViewDelegate::WillShowEditingHandles, [&](auto& d) { d.labelViewWillShowEditingHandles(*this); });
  showEditingHandles_ = true;
  // A disabled handle is skipped here and in hideEditingHandles, so it stays hidden as its setter
  // left it.
  if (enableClose_) closeButton_->setHidden(false);
  if (enableRotate_) rotateButton_->setHidden(false);
  refresh();
  tell(OrvelDrawingLabelViewDelegate::DidShowEditingHandles, [&](auto& d) { d.labelViewDidShowEditingHandles(*this); });
}

void OrvelDrawingLabelView::hideEditingHandles() {
  showEditingHandles_ = false;
  if (enableClose_) closeButton_->setHidden(true);
  if (enableRotate_) rotateButton_->setHidden(true);
  // Drops a focus request still waiting for a window; otherwise the keyboard could open later on a
  // label whose handles are hidden.
  pendingFocus_ = false;
  labelTextField_->resignFirstResponder();
  refresh();
  tell(OrvelDrawingLabelViewDelegate::DidHideEditingHandles, [&](auto& d) { d.labelViewDidHideEditingHandles(*this); });
}

void OrvelDrawingLabelView::beginEditing() {
  // A new label is asked to edit before the drawing view puts it on screen; a view outside a
  // window cannot keep the keyboard, so the request waits until the label is shown.
  if (!window()) {
    pendingFocus_ = true;
    return;
  }
  pendingFocus_ = false;
  labelTextField_->becomeFirstResponder();
}

void OrvelDrawingLabelView::didMoveToWindow() {
  // beginEditing clears the flag once it takes the focus, so later window changes do not take it
  // again.
  if (pendingFocus_ && window()) beginEditing();
}

void OrvelDrawingLabelView::contentTapped(kit::GestureRecognizer*) {
  // Taps toggle the handles, and the tap that hides them also raises the label above its siblings.
  if (!showEditingHandles_) {
    showEditingHandles();
    return;
  }
  hideEditingHandles();
  if (auto sv = superview()) sv->bringSubviewToFront(self());
}

void OrvelDrawingLabelView::closeTap(kit::GestureRecognizer*) {
  auto keep = selfLabel();  // the superview may hold the last reference
  // Removal comes before the report, so the delegate sees a label that has already left its
  // superview.
  removeFromSuperview();
  tell(OrvelDrawingLabelViewDelegate::DidClose, [&](auto& d) { d.labelViewDidClose(*this); });
}

// Text field.

bool OrvelDrawingLabelView::textFieldShouldBeginEditing(kit::TextField&) {
  // While the handles are hidden, a request to edit only brings them up and is refused; the next
  // one is let through.
  if (!showEditingHandles_) {
    contentTapped();
    return false;
  }
  return true;
}

void OrvelDrawingLabelView::textFieldDidBeginEditing(kit::TextField&) {
  tell(OrvelDrawingLabelViewDelegate::DidStartEditing, [&](auto& d) { d.labelViewDidStartEditing(*this); });
  adjustsWidthToFillItsContents();
}

void OrvelDrawingLabelView::textFieldEditingChanged(kit::TextField&) {
  if (!showEditingHandles_) showEditingHandles();
  adjustsWidthToFillItsContents();
}

// Moving.

kit::Point OrvelDrawingLabelView::estimatedCenter() const {
  // The centre moves by as much as the finger has since Began. Starting at touch (10, 10) with
  // centre (100, 80), a touch at (25, 5) gives (115, 75).
  kit::Point candidate = beginningCenter_ + (touchLocation_ - beginningPoint_);
  if (!enableMoveRestriction_) return candidate;
  const kit::Point current = center();
  const kit::Rect f = frame();
  auto sv = superview();
  // Without a superview the limit is zero, so no candidate passes and the label stays put.
  const kit::Size limit = sv ? sv->bounds().size : kit::Size{};
  kit::Point result = current;
  // Each axis is judged alone, so a label stopped at one edge can still slide along it. A label 50
  // wide in a superview 300 wide takes x strictly between 25 and 275; otherwise the current x is
  // kept.
  if (candidate.x - f.width() / 2 > 0 && candidate.x + f.width() / 2 < limit.width) result.x = candidate.x;
  if (candidate.y - f.height() / 2 > 0 && candidate.y + f.height() / 2 < limit.height) result.y = candidate.y;
  return result;
}

void OrvelDrawingLabelView::moveGesture(kit::GestureRecognizer& g) {
  auto sv = superview();
  // The location is read in the superview because the label's own coordinates move along with the
  // drag.
  moveWithState(g.state(), g.locationInView(sv.get()));
}

void OrvelDrawingLabelView::moveWithState(kit::GestureRecognizerState state, kit::Point touch) {
  if (!showEditingHandles_) showEditingHandles();
  touchLocation_ = touch;
  switch (state) {
    case kit::GestureRecognizerState::Began:
      // Both starting values must be stored before estimatedCenter reads them; the finger's offset
      // is then zero and the label does not jump.
      beginningPoint_ = touchLocation_;
      beginningCenter_ = center();
      setCenter(estimatedCenter());
      beginBounds_ = bounds();
      tell(OrvelDrawingLabelViewDelegate::DidBeginEditing, [&](auto& d) { d.labelViewDidBeginEditing(*this); });
      break;
    case kit::GestureRecognizerState::Changed:
      setCenter(estimatedCenter());
      tell(OrvelDrawingLabelViewDelegate::DidChangeEditing, [&](auto& d) { d.labelViewDidChangeEditing(*this); });
      break;
    case kit::GestureRecognizerState::Ended:
      setCenter(estimatedCenter());
      tell(OrvelDrawingLabelViewDelegate::DidEndEditing, [&](auto& d) { d.labelViewDidEndEditing(*this); });
      break;
    default:
      break;
  }
}

// Rotating and resizing.

void OrvelDrawingLabelView::rotateViewPanGesture(kit::GestureRecognizer& g) {
  auto sv = superview();
  rotateWithState(g.state(), g.locationInView(sv.get()));
}

void OrvelDrawingLabelView::rotateWithState(kit::GestureRecognizerState state, kit::Point touch) {
  touchLocation_ = touch;
  const kit::Point m = frame().center();
  switch (state) {
    case kit::GestureRecognizerState::Began:
      // Stores the gap between the finger's angle around the centre and the present rotation, so
      // the label does not snap to the finger. In degrees, a finger at 45 on a label turned by 10
      // stores 35; moving the finger to 60 then turns the label to 25.
      deltaAngle_ = std::atan2(touch.y - m.y, touch.x - m.x) - std::atan2(transform().b, transform().a);
      initialBounds_ = bounds();
      initialDistance_ = distance(m, touch);
      tell(OrvelDrawingLabelViewDelegate::DidBeginEditing, [&](auto& d) { d.labelViewDidBeginEditing(*this); });
      break;
    case kit::GestureRecognizerState::Changed: {
      const float phi = float(std::atan2(touch.y - m.y, touch.x - m.x));
      // The transform is replaced by a pure rotation; resizing goes through the bounds instead.
      setTransform(kit::AffineTransform::rotation(float(phi - float(deltaAngle_))));
      setNeedsDisplay();
      // The square root softens the resize: a finger four times as far from the centre as at Began
      // doubles the box. A starting distance of zero would divide by zero, so the scale then stays
      // 1.
      const float s = initialDistance_ > 0 ? std::sqrt(float(distance(m, touch) / initialDistance_)) : 1.0f;
      const kit::Rect box{initialBounds_.x() * s, initialBounds_.y() * s, initialBounds_.width() * s,
                          initialBounds_.height() * s};
      // With insets of 12 each side must be at least 45, so a box that began at 50 by 100 stops
      // shrinking at a scale of 0.9.
      const bool bigEnough = box.width() >= 2 * globalInsets_.width + 21 && box.height() >= 2 * globalInsets_.height + 21;
      // Once the font has reached 100, the largest size the fit can choose, only a narrower box is
      // accepted, so the label can still shrink but no longer grow.
      if (bigEnough && (fontSize_ < 100 || box.width() < bounds().width())) {
        adjustsFontSizeToFillRect({box.x(), box.y(), box.width() - 2 * globalInsets_.width, box.height()});
        setBounds(box);
      }
      tell(OrvelDrawingLabelViewDelegate::DidChangeEditing, [&](auto& d) { d.labelViewDidChangeEditing(*this); });
      break;
    }
    case kit::GestureRecognizerState::Ended:
      tell(OrvelDrawingLabelViewDelegate::DidEndEditing, [&](auto& d) { d.labelViewDidEndEditing(*this); });
      break;
    default:
      break;
  }
}

// Changes the font only; a caller that wants another box sets the bounds itself.
void OrvelDrawingLabelView::resizeInRect(const kit::Rect& rect) { adjustsFontSizeToFillRect(rect); }

// Fitting.

void OrvelDrawingLabelView::adjustsFontSizeToFillRect(const kit::Rect& rect) {
  const auto& field = *labelTextField_;
  // With no text typed, the placeholder is measured in its place.
  const std::string& text =
      field.text().empty() && !field.placeholder().empty() ? field.placeholder() : field.text();
  const auto font = field.font();
  // Going downwards, the first size that fits is the largest. The width is fixed and the wrapped
  // height is tested: if 60 is the first to fit, 59 is set. If not even 10 fits, the font is left
  // alone.
  for (int n = 101; n >= 10; --n) {
    const kit::Size used =
        kit::TextField::boundingSizeOfText(text, font->withSize(n), {rect.width(), kit::TextField::kUnboundedExtent});
    if (used.height <= rect.height()) {
      setFontSize(n - 1);
      return;
    }
  }
}

void OrvelDrawingLabelView::adjustsWidthToFillItsContents() {
  const auto& field = *labelTextField_;
  // Two extra letters are measured along with the text to leave slack at its end.
  const std::string text =
      (field.text().empty() && !field.placeholder().empty() ? field.placeholder() : field.text()) + "xx";
  // The width is unbounded, so the box grows sideways with the text. The height limit is held at
  // zero or above for a field lower than 24.
  const kit::Size used = kit::TextField::boundingSizeOfText(
      text, field.font(), {kit::TextField::kUnboundedExtent, std::max(0.0, field.bounds().height() - 24)});
  // A measured width of 80.3 rounds up to 81 and gives w = 105; the 24 added below for both insets
  // makes the box 129 wide.
  float w = float(std::ceil(used.width)) + 24.0f;
  // Short text keeps the present width: a field 26 wide in a box of 50 gives 26 + 24 = 50 again.
  if (w < 50) w = float(field.bounds().width());
  const double h = std::max(50.0, std::ceil(used.height) + 24);
  setBounds({bounds().origin, {double(w) + 24, h}});
}

// Setters with effects.

void OrvelDrawingLabelView::setEnableClose(bool e) {
  enableClose_ = e;
  closeButton_->setHidden(!e);
  closeButton_->setUserInteractionEnabled(e);
}

void OrvelDrawingLabelView::setEnableRotate(bool e) {
  enableRotate_ = e;
  rotateButton_->setHidden(!e);
  rotateButton_->setUserInteractionEnabled(e);
}

void OrvelDrawingLabelView::setShadowColor(const kit::Color& c) {
  shadowColor_ = c;
  updateShadow();
}
void OrvelDrawingLabelView::setShadowOffset(kit::Size s) {
  shadowOffset_ = s;
  updateShadow();
}
void OrvelDrawingLabelView::setShadowOpacity(double o) {
  shadowOpacity_ = o;
  updateShadow();
}
void OrvelDrawingLabelView::setShadowRadius(double r) {
  shadowRadius_ = r;
  updateShadow();
}
void OrvelDrawingLabelView::setShowsContentShadow(bool s) {
  showsContentShadow_ = s;
  updateShadow();
}

void OrvelDrawingLabelView::setCloseImage(kit::Ref<kit::Image> i) {
  closeImage_ = i;
  // The member took its copy on the line above, before the move gives the argument away.
  closeButton_->setImage(std::move(i), kit::ControlStateNormal);
}

void OrvelDrawingLabelView::setRotateImage(kit::Ref<kit::Image> i) {
  rotateImage_ = i;
  rotateButton_->setImage(std::move(i), kit::ControlStateNormal);
}

void OrvelDrawingLabelView::setFontName(const std::string& name) {
  // An empty name is ignored and the present font stays. A real change refits the box, since the
  // same text differs in width from font to font.
  if (name.empty()) return;
  fontName_ = name;
  labelTextField_->setFont(fontNamed(fontName_, fontSize_));
  adjustsWidthToFillItsContents();
}

void OrvelDrawingLabelView::setFontSize(double size) {
  // The box is not refitted here: adjustsFontSizeToFillRect calls this for a box already chosen,
  // and a refit would change that box.
  fontSize_ = size;
  labelTextField_->setFont(fontNamed(fontName_, fontSize_));
}

void OrvelDrawingLabelView::setTextColor(const kit::Color& c) {
  textColor_ = c;
  labelTextField_->setTextColor(c);
}

void OrvelDrawingLabelView::setBorderColor(const kit::Color& c) {
  borderColor_ = c;
  border_->setStrokeColor(c);
}

void OrvelDrawingLabelView::setAttributedPlaceholder(kit::Ref<const kit::AttributedString> p) {
  attributedPlaceholder_ = p;
  labelTextField_->setAttributedPlaceholder(std::move(p));
  // An empty field is measured by its placeholder, so a new one can change the box.
  adjustsWidthToFillItsContents();
}

}  // namespace quillmark
