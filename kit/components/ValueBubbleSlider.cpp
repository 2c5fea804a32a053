/*
 * Adds a bubble above a slider's thumb that shows the current value. The tracking overrides let
 * Slider handle the touch first and then show, refresh or hide the bubble. refreshBubble writes
 * the colours and text and asks for a layout, and layoutSubviews sizes the bubble to that text and
 * centres it over the thumb. The bubble is hidden by its alpha and stays attached.
 */
#include "kit/components/ValueBubbleSlider.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kit/graphics/Font.h"

namespace kit {

ValueBubbleSlider::ValueBubbleSlider() : ValueBubbleSlider(Rect()) {}

ValueBubbleSlider::ValueBubbleSlider(const Rect& frame) : Slider(frame) { setup(); }

void ValueBubbleSlider::setup() {
  bubble_ = View::create(Rect(0, 0, 44, kBubbleHeight));
  bubble_->layer().setCornerRadius(6);
  // Touches on the bubble are not meant for it, so it takes none.
  bubble_->setUserInteractionEnabled(false);
  bubble_->setAlpha(0);
  bubbleLabel_ = Label::create(Rect(0, 0, 44, kBubbleHeight));
  bubbleLabel_->setFont(Font::boldSystemFont(13));
  bubbleLabel_->setTextAlignment(TextAlignment::Center);
  bubble_->addSubview(bubbleLabel_);
  // The bubble floats outside the slider's own bounds.
  setClipsToBounds(false);
  refreshBubble();
}

// The bubble joins the slider once the slider is owned (not from the constructor).
void ValueBubbleSlider::attachBubble() {
  // Both showBubble and layoutSubviews come through here, so the check keeps the bubble from being
  // added twice.
  if (bubble_->superview().get() != this) addSubview(bubble_);
}

void ValueBubbleSlider::setThickTrack(bool thick) {
  thick_ = thick;
  setNeedsDisplay();
  setNeedsLayout();
}

void ValueBubbleSlider::setBubbleColor(const Color& c) {
  bubbleColor_ = c;
  refreshBubble();
}

void ValueBubbleSlider::setBubbleTextColor(const Color& c) {
  bubbleTextColor_ = c;
  refreshBubble();
}

void ValueBubbleSlider::setBubbleTextFormatter(std::function<std::string(double)> f) {
  formatter_ = std::move(f);
  refreshBubble();
}

std::string ValueBubbleSlider::bubbleText() const {
  if (formatter_) return formatter_(value());
  char buf[64];
  // The width of the range picks the decimals: 0 to 100 shows 42, 0 to 1 shows 0.42, and a range
  // of exactly 2 still gets two decimals.
  if (maximumValue() - minimumValue() > 2)
    std::snprintf(buf, sizeof buf, "%.0f", value());
  else
    std::snprintf(buf, sizeof buf, "%.2f", value());
  return buf;
}

void ValueBubbleSlider::setAlwaysShowsBubble(bool a) {
  alwaysShow_ = a;
  // Switched off during a drag, the bubble stays until the touch ends.
  showBubble(a || isTracking());
}

Rect ValueBubbleSlider::trackRectForBounds(const Rect& b) const {
  if (!thick_) return Slider::trackRectForBounds(b);
  // A slider 200 wide gets a track of 196 starting at 2; below a width of 4 the track is empty,
  // not negative.
  return Rect(b.x() + 2, b.y() + kThickTrackTop, std::max(0.0, b.width() - 4), kThickTrackHeight);
}

Rect ValueBubbleSlider::thumbRectForBoundsTrackRectValue(const Rect& b, const Rect& track, double v) const {
  Rect r = Slider::thumbRectForBoundsTrackRectValue(b, track, v);
  if (!thick_) return r;
  // Keeps the horizontal place Slider worked out and centres the thumb on the thick track.
  return Rect(r.x(), track.midY() - r.height() / 2, r.width(), r.height());
}

bool ValueBubbleSlider::beginTrackingWithTouch(const Touch& touch, const Event* event) {
  bool go = Slider::beginTrackingWithTouch(touch, event);
  showBubble(true);
  refreshBubble();
  return go;
}

bool ValueBubbleSlider::continueTrackingWithTouch(const Touch& touch, const Event* event) {
  bool go = Slider::continueTrackingWithTouch(touch, event);
  refreshBubble();
  return go;
}

void ValueBubbleSlider::endTrackingWithTouch(const Touch* touch, const Event* event) {
  Slider::endTrackingWithTouch(touch, event);
  showBubble(alwaysShow_);
}

void ValueBubbleSlider::cancelTrackingWithEvent(const Event* event) {
  Slider::cancelTrackingWithEvent(event);
  showBubble(alwaysShow_);
}

void ValueBubbleSlider::showBubble(bool show) {
  // Repeated calls with the same state must not start the fade again.
  if (show == bubbleShown_) return;
  attachBubble();
  bubbleShown_ = show;
  // The animation holds its own reference to the bubble and needs nothing from the slider.
  auto bubble = bubble_;
  View::animate(kBubbleFade, [bubble, show] { bubble->setAlpha(show ? 1 : 0); });
}

void ValueBubbleSlider::refreshBubble() {
  bubble_->setBackgroundColor(bubbleColor_);
  bubbleLabel_->setTextColor(bubbleTextColor_);
  bubbleLabel_->setText(bubbleText());
  setNeedsLayout();
}

void ValueBubbleSlider::layoutSubviews() {
  Slider::layoutSubviews();
  attachBubble();
  const Rect b = bounds();
  const Rect thumb = thumbRectForBoundsTrackRectValue(b, trackRectForBounds(b), value());
  Size text = bubbleLabel_->sizeThatFits(Size{200, kBubbleHeight});
  // Text 30.2 wide gives 31 + 16 = 47; a single narrow digit still gets 36.
  double w = std::max(36.0, std::ceil(text.width) + 16);
  bubble_->setFrame(Rect(thumb.midX() - w / 2, thumb.y() - kBubbleGap - kBubbleHeight, w, kBubbleHeight));
  bubbleLabel_->setFrame(Rect(0, 0, w, kBubbleHeight));
}

// Comparing the texts first keeps an ordinary redraw from asking for another layout.
void ValueBubbleSlider::draw(GraphicsContext& ctx, const Rect& dirty) {
  Slider::draw(ctx, dirty);
  // The bubble follows the thumb: a value change redraws the slider, so place it again.
  if (bubbleLabel_->text() != bubbleText()) refreshBubble();
}

}  // namespace kit
