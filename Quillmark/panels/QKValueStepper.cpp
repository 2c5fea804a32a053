/*
 * Runs a minus, value and plus control and writes its numbers as text. Touching a button starts a
 * repeating timer; both the timer and the release go through step(), which hands a candidate
 * within the limits to setValue(). That sends the event, refreshes the label and lets setState()
 * grey out a button at its limit. Rounding is done on decimal text, so stepping and the label
 * agree on the digits. Instances come from create(), because setUp() wires handlers that need a
 * weak reference to the finished object.
 */
#include "Quillmark/panels/QKValueStepper.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace quillmark {

namespace {

// The shortest decimal text that reads back as `v`, without exponent.
std::string shortestDecimal(double v) {
  // In fixed notation the largest double has 309 digits before the point and the tiniest ones run
  // to over 320 after it; 400 characters hold both.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

}  // namespace

// Rounds the digits a person would read, not the binary value behind them. 2.675 is stored
// slightly below that figure, yet at two digits its text is an exact half after an odd 7, so it
// becomes 2.68, while 0.125 stays at the even 0.12.
double QKValueStepper::roundedHalfEven(double v, int digits) {
  if (!std::isfinite(v) || digits < 0 || digits > 30) return v;
  std::string s = shortestDecimal(v);
  bool negative = !s.empty() && s[0] == '-';
  if (negative) s.erase(0, 1);
  const size_t dot = s.find('.');
  // With few enough fraction digits there is nothing to round. Past this line a first dropped
  // digit is sure to exist, which the indexing below relies on.
  if (dot == std::string::npos || s.size() - dot - 1 <= size_t(digits)) return v;
  // The digits are kept without the point so that a carry can run through it: 2.675 at two digits
  // gives "267" with '5' as the first dropped digit.
  std::string kept = s.substr(0, dot) + s.substr(dot + 1, size_t(digits));
  const char first = s[dot + 1 + size_t(digits)];
  const bool restNonZero = s.find_first_not_of('0', dot + 2 + size_t(digits)) != std::string::npos;
  bool up = first > '5' || (first == '5' && restNonZero);
  if (first == '5' && !restNonZero) up = (kept.back() - '0') % 2 == 1;  // a half: to the even neighbour
  if (up) {
    // Carries over trailing nines. For 9.996 at two digits "999" turns to "000", the index runs
    // below zero, and the inserted 1 makes "1000", read back as 10.00.
    int i = int(kept.size()) - 1;
    while (i >= 0 && kept[size_t(i)] == '9') kept[size_t(i--)] = '0';
    if (i < 0) kept.insert(kept.begin(), '1');
    else ++kept[size_t(i)];
  }
  // The point goes back in front of the last `digits` characters. With zero digits the text ends
  // in a bare point, such as "3.", which strtod still reads as 3.
  std::string text = kept.substr(0, kept.size() - size_t(digits)) + "." + kept.substr(kept.size() - size_t(digits));
  double out = std::strtod(text.c_str(), nullptr);
  return negative ? -out : out;
}

std::string QKValueStepper::NumberFormatter::stringFromNumber(double v) const {
  if (!std::isfinite(v)) return std::isnan(v) ? "NaN" : (v > 0 ? "+∞" : "-∞");
  double r = roundedHalfEven(v, maximumFractionDigits);
  std::string s = shortestDecimal(std::abs(r));
  std::string whole = s.substr(0, s.find('.'));
  std::string fraction = s.find('.') == std::string::npos ? "" : s.substr(s.find('.') + 1);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  std::string grouped;
  for (size_t i = 0; i < whole.size(); ++i) {
    // A comma goes in wherever a multiple of three digits is still to come: 1234567 gets one with
    // six left and one with three left, giving 1,234,567.
    if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ',';
    grouped += whole[i];
  }
  // The sign is taken from the rounded number, not from the input: -0.001 at two digits rounds to
  // zero, which is not below zero, and prints as 0.
  std::string out = (r < 0 ? "-" : "") + grouped;
  if (!fraction.empty()) out += "." + fraction;
  return out == "-0" ? "0" : out;
}

// Takes only the origin from the given frame; the size is fixed at 141 by 29. The members with the
// default size cannot be read here, as the base class is built before them.
QKValueStepper::QKValueStepper(const kit::Rect& frame)
    : kit::Control(kit::Rect(frame.x(), frame.y(), 141, 29)),
      decreaseButton_(kit::Button::create(kit::ButtonType::Custom)),
      increaseButton_(kit::Button::create(kit::ButtonType::Custom)),
      valueLabel_(kit::Label::create()),
      decreaseLayer_(kit::ShapeLayer::create()),
      increaseLayer_(kit::ShapeLayer::create()),
      leftSeparator_(kit::ShapeLayer::create()),
      rightSeparator_(kit::ShapeLayer::create()) {
  for (auto& b : {decreaseButton_, increaseButton_}) b->setBackgroundColor(kit::Color::clear());
  // released() and continuousIncrement() read the tag as the direction: zero steps down, anything
  // else steps up.
  decreaseButton_->setTag(0);
  increaseButton_->setTag(1);
  valueLabel_->setTextAlignment(kit::TextAlignment::Center);
  valueLabel_->setBackgroundColor(kit::Color::clear());
  valueLabel_->setMinimumScaleFactor(0.5);
  valueLabel_->setAdjustsFontSizeToFitWidth(true);
  for (auto& l : {decreaseLayer_, increaseLayer_, leftSeparator_, rightSeparator_}) {
    l->setFillColor(std::nullopt);
    l->setLineWidth(2);
  }
  leftSeparator_->setLineWidth(1);
  rightSeparator_->setLineWidth(1);
}

kit::Ref<QKValueStepper> QKValueStepper::create(const kit::Rect& frame) {
  auto s = std::make_shared<QKValueStepper>(frame);
  s->setUp();
  return s;
}

void QKValueStepper::setUp() {
  addSubview(decreaseButton_);
  addSubview(valueLabel_);
  addSubview(increaseButton_);
  for (auto& l : {leftSeparator_, rightSeparator_, decreaseLayer_, increaseLayer_}) layer().addSublayer(l);
  // The stepper owns the buttons and the buttons own these handlers, so a strong reference here
  // would form a cycle that keeps all of them alive.
  kit::Weak<kit::View> weak = self();
  auto wire = [weak](void (QKValueStepper::*fn)(kit::Button&)) {
    return [weak, fn](kit::Control& c) {
      if (auto s = std::static_pointer_cast<QKValueStepper>(weak.lock())) (s.get()->*fn)(static_cast<kit::Button&>(c));
    };
  };
  for (auto& b : {decreaseButton_, increaseButton_}) {
    b->addTarget(this, wire(&QKValueStepper::selected), kit::ControlEventTouchDown);
    b->addTarget(
        this,
        [weak](kit::Control& c) {
          if (auto s = std::static_pointer_cast<QKValueStepper>(weak.lock())) s->released(static_cast<kit::Button&>(c), true);
        },
        kit::ControlEventTouchUpInside | kit::ControlEventTouchCancel);
    // A touch that slid off the button takes no step; one taken away ends as a release.
    b->addTarget(
        this,
        [weak](kit::Control& c) {
          if (auto s = std::static_pointer_cast<QKValueStepper>(weak.lock())) s->released(static_cast<kit::Button&>(c), false);
        },
        kit::ControlEventTouchUpOutside);
  }
  valueLabel_->setText(formatter_.stringFromNumber(value_));
  setNeedsLayout();
}

void QKValueStepper::setValue(double v) {
  const double previous = value_;
  value_ = v;
  if (v > maximumValue_ || v < minimumValue_ || v == previous) return;
  // Listeners run while the label and buttons still show the old state. The label is then filled
  // from value_ and not from v, so a listener that sets yet another value does not see it
  // overwritten by the older text.
  sendActionsForControlEvents(kit::ControlEventValueChanged);
  valueLabel_->setText(formatter_.stringFromNumber(value_));
  setState();
}

// Moving a limit, here or in setMaximumValue(), does not pull the value into the new range; it
// only decides anew which buttons are enabled.
void QKValueStepper::setMinimumValue(double v) {
  minimumValue_ = v;
  setState();
}

void QKValueStepper::setMaximumValue(double v) {
  maximumValue_ = v;
  setState();
}

// The formatter's digits also govern the next step, since step() rounds with them. The stored
// value itself is left as it is.
void QKValueStepper::setNumberFormatter(const NumberFormatter& f) {
  formatter_ = f;
  valueLabel_->setText(formatter_.stringFromNumber(value_));
}

// Rounding before adding keeps binary error from piling up: 0.2 + 0.1 gives 0.30000000000000004,
// which is taken as 0.3 before the next step. A step is refused, not shortened: from 0.95 with
// step 0.1 and maximum 1 the value stays 0.95.
void QKValueStepper::step(int direction) {
  const double rounded = roundedHalfEven(value_, formatter_.maximumFractionDigits);
  const double candidate = rounded + direction * stepValue_;
  if (candidate <= maximumValue_ && candidate >= minimumValue_) setValue(candidate);
}

void QKValueStepper::increaseValue() { step(+1); }
void QKValueStepper::decreaseValue() { step(-1); }

void QKValueStepper::clearPressed(kit::Button& b) {
  b.setBackgroundColor(kit::Color::white(1, 0));
  b.setHighlighted(false);
}

void QKValueStepper::setState() {
  auto grey = kit::Color::gray();
  auto disable = [this](const kit::Ref<kit::Button>& b) {
    b->setEnabled(false);
    // A disabled button gets no more touches: nothing may stay pressed.
    clearPressed(*b);
    // This can run inside the timer's own tick, as continuousIncrement() gets here through step()
    // and setValue(). That is how a held button stops at the limit.
    stopContinuous();
  };
  if (value_ >= maximumValue_) {
    disable(increaseButton_);
    decreaseButton_->setEnabled(true);
    increaseLayer_->setStrokeColor(grey);
    decreaseLayer_->setStrokeColor(tintColor());
  } else if (value_ <= minimumValue_) {
    disable(decreaseButton_);
    increaseButton_->setEnabled(true);
    decreaseLayer_->setStrokeColor(grey);
    increaseLayer_->setStrokeColor(tintColor());
  } else {
    increaseButton_->setEnabled(true);
    decreaseButton_->setEnabled(true);
    increaseLayer_->setStrokeColor(tintColor());
    decreaseLayer_->setStrokeColor(tintColor());
  }
}

void QKValueStepper::selected(kit::Button& sender) {
  if (autorepeat_) {
    // Only one repetition exists at a time: pressing the second button while the first is held
    // takes over from it.
    stopContinuous();
    kit::Weak<kit::View> weak = self();
    repeating_ = std::static_pointer_cast<kit::Button>(sender.shared_from_this());
    // The timer holds the stepper weakly. If the stepper is gone, the next tick ends the timer.
    continuousTimer_ = kit::Timer::scheduled(kRepeatInterval, true, [weak](kit::Timer& t) {
      if (auto s = std::static_pointer_cast<QKValueStepper>(weak.lock())) s->continuousIncrement(t);
      else t.invalidate();
    });
  }
  sender.setBackgroundColor(kit::Color::white(1, 0.1));
}

// The repetition ends before the closing step is taken. That step comes on top of the ticks, so a
// hold with three ticks moves four steps in all, limits permitting.
void QKValueStepper::released(kit::Button& sender, bool takeStep) {
  clearPressed(sender);
  stopContinuous();
  if (takeStep) step(sender.tag() != 0 ? +1 : -1);
}

// Does nothing when no repetition runs. Clearing the timer pointer is also what turns
// isRepeating() false.
void QKValueStepper::stopContinuous() {
  if (continuousTimer_) continuousTimer_->invalidate();
  continuousTimer_.reset();
  repeating_.reset();
}

void QKValueStepper::continuousIncrement(kit::Timer&) {
  auto sender = repeating_.lock();
  if (!sender) return;
  step(sender->tag() != 0 ? +1 : -1);
}

void QKValueStepper::layoutSubviews() {
  const double W = bounds().width() / 3, H = bounds().height();
  decreaseButton_->setFrame(kit::Rect(0, 0, W, H));
  valueLabel_->setFrame(kit::Rect(W, 0, W, H));
  increaseButton_->setFrame(kit::Rect(2 * W, 0, W, H));
  valueLabel_->setTextColor(tintColor());
  // Shows a value that setValue() stored without an event, for which it left the label alone.
  valueLabel_->setText(formatter_.stringFromNumber(value_));

  // Frame, dividers and signs.
  const kit::Color tint = tintColor();
  layer().setBorderColor(tint);
  layer().setBorderWidth(2);
  layer().setCornerRadius(4);
  setBackgroundColor(kit::Color::clear());
  setClipsToBounds(true);
  for (auto* sep : {&leftSeparator_, &rightSeparator_}) {
    // The loop tells the two dividers apart by address. At 141 wide they stand at 47 and 94. Each
    // layer covers the whole bounds, so paths use the stepper's own coordinates.
    const double x = sep == &leftSeparator_ ? W : 2 * W;
    kit::Path p;
    p.moveTo({x, 0});
    p.lineTo({x, H});
    (*sep)->setFrame(bounds());
    (*sep)->setPath(p);
    (*sep)->setStrokeColor(tint);
  }
  // At 141 by 29, W is 47 and L is 17.4, so the minus runs from 15.3 to 32.7 at height 15. The
  // plus repeats that bar 94 further right and adds an upright at 118 from 6.3 to 23.7.
  const double L = H * 0.6, x0 = (W - L) / 2 + 0.5, y = H / 2 + 0.5;
  kit::Path minus;
  minus.moveTo({x0, y});
  minus.lineTo({x0 + L, y});
  decreaseLayer_->setFrame(bounds());
  decreaseLayer_->setPath(minus);
  kit::Path plus;
  plus.moveTo({2 * W + x0, y});
  plus.lineTo({2 * W + x0 + L, y});
  plus.moveTo({2 * W + W / 2 + 0.5, H / 2 - L / 2 + 0.5});
  plus.lineTo({2 * W + W / 2 + 0.5, H / 2 + L / 2 + 0.5});
  increaseLayer_->setFrame(bounds());
  increaseLayer_->setPath(plus);
  // The sign layers have their paths by now but get their stroke colours only here, grey or tint
  // depending on the limits.
  setState();
}

void QKValueStepper::draw(kit::GraphicsContext&, const kit::Rect&) { markNoContent(); }

void QKValueStepper::tintColorDidChange() {
  const kit::Color tint = tintColor();
  layer().setBorderColor(tint);
  valueLabel_->setTextColor(tint);
  for (auto& l : {leftSeparator_, rightSeparator_, decreaseLayer_, increaseLayer_}) l->setStrokeColor(tint);
}

}  // namespace quillmark
