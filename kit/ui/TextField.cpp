/*
 * Keeps one line of editable text as a UTF-8 string with a caret counted in UTF-16 units, so edits
 * turn the caret into a byte offset through AttributedString before touching the string. Keys,
 * typed text and taps change the text and caret, and user edits finish in edited(), which redraws
 * and reports the change. Programmatic setters redraw without sending events. Text, caret and
 * placeholder are laid out afresh whenever they are drawn, measured or hit-tested, and share
 * textOrigin() so that they line up. Editing is open between the did-become and did-resign
 * handlers.
 */
#include "kit/ui/TextField.h"

#include <algorithm>
#include <cmath>

#include "kit/graphics/AttributedString.h"
#include "kit/graphics/TextLayout.h"

namespace kit {

namespace {
constexpr double kDefaultFontSize = 17;
const Color kPlaceholderColor = Color::white(0.7, 1);
}  // namespace

TextField::TextField() : TextField(Rect{}) {}

TextField::TextField(const Rect& frame) : Control(frame) {
  setOpaque(false);
  setContentVerticalAlignment(ControlContentVerticalAlignment::Center);
}

Ref<Font> TextField::font() const { return font_ ? font_ : Font::systemFont(kDefaultFontSize); }

void TextField::setFont(Ref<Font> f) {
  font_ = std::move(f);
  setNeedsDisplay();
}

void TextField::setText(const std::string& t) {
  text_ = t;
  caret_ = utf16Length(text_);
  setNeedsDisplay();
}

void TextField::setTextColor(const Color& c) {
  textColor_ = c;
  setNeedsDisplay();
}

void TextField::setPlaceholder(const std::string& p) {
  placeholder_ = p;
  // The styled version goes, since layout() prefers it and would keep showing the old placeholder.
  attributedPlaceholder_.reset();
  setNeedsDisplay();
}

void TextField::setAttributedPlaceholder(Ref<const AttributedString> p) {
  attributedPlaceholder_ = std::move(p);
  // The plain string is kept in step because layout() decides from it whether there is a
  // placeholder to show; null clears both.
  placeholder_ = attributedPlaceholder_ ? attributedPlaceholder_->string() : std::string();
  setNeedsDisplay();
}

void TextField::setCaretPosition(size_t p) {
  // A position past the end is pulled back to it: 9 in a text of 4 units becomes 4.
  caret_ = std::min(p, utf16Length(text_));
  setNeedsDisplay();
}

Ref<TextLayout> TextField::layout(bool& isPlaceholder) const {
  isPlaceholder = text_.empty() && !placeholder_.empty();
  if (isPlaceholder && attributedPlaceholder_) {
    AttributedString s = *attributedPlaceholder_;
    TextAttributes base;
    base.font = font();
    base.foregroundColor = kPlaceholderColor;
    // The placeholder's own attributes win over the field's.
    AttributedString styled(s.string(), base);
    for (const auto& run : s.runs()) styled.addAttributes(run.attributes, run.range);
    return TextLayout::make(styled, 0, true, font());
  }
  TextAttributes a;
  a.font = font();
  a.foregroundColor = isPlaceholder ? kPlaceholderColor : textColor_;
  return TextLayout::make(AttributedString(isPlaceholder ? placeholder_ : text_, a), 0, true, font());
}

Point TextField::textOrigin(const TextLayout& l) const {
  const Rect b = bounds();
  // The first line is centred vertically: a 20-point line in a 44-point field starts 12 down. An
  // empty layout has no line to measure, so the font's line height stands in. A line taller than
  // the field sticks out equally above and below.
  const double lineHeight = l.lines().empty() ? font()->lineHeight() : l.lines().front().rect.height();
  return {b.x(), b.y() + (b.height() - lineHeight) / 2};
}

Rect TextField::caretRect() const {
  TextAttributes a;
  a.font = font();
  // The text itself is laid out here rather than through layout(), which would return the
  // placeholder for an empty field and measure the caret against the wrong string.
  auto l = TextLayout::make(AttributedString(text_, a), 0, true, font());
  Rect r = l->caretRect(caret_);
  const Point o = textOrigin(*l);
  return r.offsetBy(o.x, o.y);
}

bool TextField::becomeFirstResponder() {
  // A field that already has focus answers yes without asking the delegate again.
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  if (auto d = delegate(); d && !d->textFieldShouldBeginEditing(*this)) return false;
  return Control::becomeFirstResponder();
}

bool TextField::resignFirstResponder() {
  if (!isFirstResponder()) return true;
  if (auto d = delegate(); d && !d->textFieldShouldEndEditing(*this)) return false;
  return Control::resignFirstResponder();
}

void TextField::didBecomeFirstResponder() {
  // State is settled before anyone is told, so the event's receivers and then the delegate see an
  // editing field with its caret at the end.
  editing_ = true;
  caret_ = utf16Length(text_);
  setNeedsDisplay();
  sendActionsForControlEvents(ControlEventEditingDidBegin);
  if (auto d = delegate()) d->textFieldDidBeginEditing(*this);
}

void TextField::didResignFirstResponder() {
  editing_ = false;
  setNeedsDisplay();
  sendActionsForControlEvents(ControlEventEditingDidEnd);
  if (auto d = delegate()) d->textFieldDidEndEditing(*this);
}

void TextField::edited() {
  // Reached from insertText() and deleteBackward() only after text and caret agree, because
  // receivers of the event may read both.
  setNeedsDisplay();
  sendActionsForControlEvents(ControlEventEditingChanged);
}

void TextField::insertText(const std::string& t) {
  if (!editing_ || t.empty()) return;
  // One line: line breaks typed or pasted become spaces.
  std::string clean = t;
  // Each break byte is swapped for one space, so "\r\n" gives two. Working on bytes cannot damage
  // other characters, as UTF-8 uses no byte below 0x80 inside a multi-byte one.
  std::replace(clean.begin(), clean.end(), '\n', ' ');
  std::replace(clean.begin(), clean.end(), '\r', ' ');
  AttributedString s(text_);
  const size_t at = s.byteOffset(caret_);
  text_.insert(at, clean);
  caret_ += utf16Length(clean);
  edited();
}

void TextField::deleteBackward() {
  if (!editing_ || caret_ == 0) return;
  AttributedString s(text_);
  size_t from = s.byteOffset(caret_ - 1);
  const size_t to = s.byteOffset(caret_);
  if (from == to && caret_ >= 2) from = s.byteOffset(caret_ - 2);  // second half of a pair
  text_.erase(from, to - from);
  // Counting the units of the text left before the cut covers one-unit and two-unit characters
  // alike: removing an emoji after "a" takes the caret from 3 to 1.
  caret_ = AttributedString(text_.substr(0, from)).length();
  edited();
}

bool TextField::keyPressed(const KeyEvent& key) {
  if (!editing_ || !key.down) return Control::keyPressed(key);
  const size_t len = utf16Length(text_);
  AttributedString s(text_);
  switch (key.key) {
    case KeyCode::Backspace:
      deleteBackward();
      return true;
    case KeyCode::Delete:
      if (caret_ < len) {
        // If one unit ahead gives the same byte offset, that unit lies within a surrogate pair, so
        // the step is two units. The caret then hops over the character and deleteBackward()
        // removes it, which sends a single change event.
        const size_t next = s.utf16Index(s.byteOffset(caret_ + 1) == s.byteOffset(caret_) ? s.byteOffset(caret_ + 2)
                                                                                             : s.byteOffset(caret_ + 1));
        setCaretPosition(next);
        deleteBackward();
      }
      return true;
    case KeyCode::Left:
      if (caret_ > 0) setCaretPosition(s.utf16Index(s.byteOffset(caret_ - 1)));
      return true;
    case KeyCode::Right:
      if (caret_ < len) {
        size_t b = s.byteOffset(caret_ + 1);
        if (b == s.byteOffset(caret_)) b = s.byteOffset(caret_ + 2);
        setCaretPosition(s.utf16Index(b));
      }
      return true;
    case KeyCode::Home:
      setCaretPosition(0);
      return true;
    case KeyCode::End:
      setCaretPosition(len);
      return true;
    case KeyCode::Return: {
      auto d = delegate();
      // Without a delegate the answer counts as yes. The key is consumed either way, and focus is
      // not given up here.
      if (!d || d->textFieldShouldReturn(*this)) sendActionsForControlEvents(ControlEventEditingDidEndOnExit);
      return true;
    }
    default:
      return Control::keyPressed(key);
  }
}

void TextField::touchesEnded(const TouchSet& touches, const Event* event) {
  // Read before the base handler runs, since that may end the tracking.
  const bool wasTracking = isTracking();
  Control::touchesEnded(touches, event);
  if (!wasTracking || touches.empty() || !isEnabled()) return;
  const Point p = touches.front()->locationInView(this);
  if (!pointInside(p, event)) return;
  // Must be read before focus is requested, because gaining focus sets editing_ and puts the caret
  // at the end. A tap that starts editing therefore leaves the caret there, and a later tap places
  // it under the finger.
  const bool wasEditing = editing_;
  if (!becomeFirstResponder()) return;
  if (wasEditing && !text_.empty()) {
    TextAttributes a;
    a.font = font();
    auto l = TextLayout::make(AttributedString(text_, a), 0, true, font());
    const Point o = textOrigin(*l);
    setCaretPosition(l->characterIndexForPoint({p.x - o.x, p.y - o.y}));
  }
}

void TextField::draw(GraphicsContext& ctx, const Rect& dirty) {
  bool isPlaceholder = false;
  auto l = layout(isPlaceholder);
  ctx.saveGState();
  // Text wider than the field is cut at its edges; the caret is drawn last, over the text, within
  // the same clip.
  ctx.clipToRect(bounds());
  l->draw(ctx, textOrigin(*l));
  if (editing_) {
    ctx.setFillColor(tintColor());
    ctx.fillRect(caretRect());
  }
  ctx.restoreGState();
}

Size TextField::boundingSizeOfText(const std::string& text, const Ref<Font>& font, Size constraint) {
  TextAttributes a;
  a.font = font;
  return TextLayout::boundingRect(AttributedString(text, a), constraint, StringDrawing::UsesLineFragmentOrigin).size;
}

Size TextField::sizeThatFits(Size) const {
  bool isPlaceholder = false;
  auto l = layout(isPlaceholder);
  Size s = l->usedSize();
  // The proposed size is ignored. A used size of 40.3 by 18 with a line height of 20.6 gives 43 by
  // 21, so an empty field still gets the height of a line.
  return {std::ceil(s.width) + 2, std::max(std::ceil(s.height), std::ceil(font()->lineHeight()))};
}

}  // namespace kit
