/*
 * Edits styled, multi-line text held in an attributed string, with the selection in UTF-16 units
 * kept on whole-character boundaries computed by pango. Typing, pasting and deleting all pass
 * through userReplace(), which asks the delegate, changes the text, places the caret, records an
 * undo step and reports the change. Undo and redo run the same path with replaying_ set, so each
 * replay records its own inverse. Programmatic changes skip the delegate and drop the history when
 * the characters differ. Drawing, hit-testing and caret placement share one cached layout and one
 * text origin, while the caret is a subview blinked by a run-loop timer.
 */
#include "kit/ui/TextView.h"

#include <pango/pango.h>

#include <algorithm>
#include <cmath>

#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UndoManager.h"
#include "kit/graphics/TextLayout.h"
#include "kit/ui/Renderer.h"
#include "kit/ui/TextViewAccessoryBar.h"
#include "kit/ui/Window.h"

namespace kit {

namespace {
constexpr double kAccessoryHeight = 44;

// The insertion point. It is drawn on the screen's frames only: a picture of the text for a
// file (an export, a saved project's flattened image) never shows it.
class CaretView : public View {
 public:
  CaretView() : View(Rect{}) {
    // The caret lies over the text, so it must not take touches meant for the text view.
    setUserInteractionEnabled(false);
    setOpaque(false);
  }
  bool hasContentToDraw() const override { return Renderer::drawsForScreen(); }
  bool canDrawIntoTarget() const override { return true; }
  void draw(GraphicsContext& ctx, const Rect&) override {
    ctx.setFillColor(tintColor());
    ctx.fillRect(bounds());
  }
};
}  // namespace

TextView::TextView() : TextView(Rect{}) {}

// One undoable edit, described by what is needed to reverse it: select insertedLength units at
// location and put removed back. Typing "cat" at 5 gives location 5, nothing removed and length 3,
// so undo replaces 5 to 8 with nothing.
struct TextView::EditStep {
  size_t location = 0;       // where the edit starts
  std::string removed;       // the text it replaced
  size_t insertedLength = 0;  // UTF-16 units it put there
  bool deleting = false;     // a run of Backspace or Delete presses
};

TextView::TextView(const Rect& frame) : View(frame), undo_(std::make_shared<UndoManager>()) {
  setBackgroundColor(Color::whiteColor());
  setOpaque(false);
  // Every step stands on its own, whatever the run loop does in between.
  undo_->setGroupsByEvent(false);
  undo_->setLevelsOfUndo(100);
}

// ---- text ----

TextAttributes TextView::typingAttributes() const {
  // New text takes the style of the character before the insertion point, or of the first
  // character at position 0. With no text left, the style remembered by textChanged() is used, so
  // clearing the view and typing again keeps the look; the view's own settings come last.
  if (!text_.empty()) {
    size_t at = selection_.location > 0 ? selection_.location - 1 : 0;
    return text_.attributesAt(std::min(at, text_.length() - 1));
  }
  if (lastAttributes_) return *lastAttributes_;
  TextAttributes a;
  a.font = font_;
  a.foregroundColor = textColor_;
  if (alignment_ != TextAlignment::Natural) {
    a.paragraphStyle = ParagraphStyle::make();
    a.paragraphStyle->alignment = alignment_;
  }
  return a;
}

void TextView::setText(const std::string& t) {
  // The old characters are kept for forgetHistoryUnless(), so setting an identical text leaves
  // undo intact.
  const std::string before = text_.string();
  TextAttributes a;
  a.font = font_;
  a.foregroundColor = textColor_;
  if (alignment_ != TextAlignment::Natural) {
    a.paragraphStyle = ParagraphStyle::make();
    a.paragraphStyle->alignment = alignment_;
  }
  text_ = AttributedString(t, a);
  // Set before textChanged(), which snaps the selection to the new text and moves the caret to it.
  selection_ = {text_.length(), 0};
  textChanged();
  forgetHistoryUnless(before);
}

void TextView::setAttributedText(const AttributedString& s) {
  const std::string before = text_.string();
  text_ = s;
  if (!text_.empty()) {
    // The first character's font and alignment become the view's own, for later text that has no
    // style to inherit. An empty string leaves the current ones alone.
    const TextAttributes& first = text_.attributesAt(0);
    font_ = first.font;
    if (first.paragraphStyle) alignment_ = first.paragraphStyle->alignment;
  }
  selection_ = {text_.length(), 0};
  textChanged();
  // Restyling the same characters (as an attribute change does) keeps the history.
  forgetHistoryUnless(before);
}

void TextView::setFont(Ref<Font> f) {
  font_ = std::move(f);
  // The loop walks a copy of the runs, because setAttributes() changes the list being read. Runs
  // that differed in font all end up with the new one, while their other attributes stay.
  for (auto run : std::vector<AttributedString::Run>(text_.runs())) {
    run.attributes.font = font_;
    text_.setAttributes(run.attributes, run.range);
  }
  // Matters while the text is empty: typingAttributes() would otherwise bring back the old font.
  if (lastAttributes_) lastAttributes_->font = font_;
  textChanged();
}

void TextView::setTextColor(std::optional<Color> c) {
  textColor_ = c;
  for (auto run : std::vector<AttributedString::Run>(text_.runs())) {
    run.attributes.foregroundColor = c;
    text_.setAttributes(run.attributes, run.range);
  }
  if (lastAttributes_) lastAttributes_->foregroundColor = c;
  textChanged();
}

TextAlignment TextView::textAlignment() const {
  if (!text_.empty()) {
    const auto& ps = text_.attributesAt(0).paragraphStyle;
    return ps ? ps->alignment : TextAlignment::Natural;
  }
  return alignment_;
}

void TextView::setTextAlignment(TextAlignment a) {
  alignment_ = a;
  auto restyle = [a](TextAttributes& attrs) {
    // The style is held by reference and may be shared with other runs or strings, so a copy is
    // altered and the original stays as it was.
    auto style = attrs.paragraphStyle ? attrs.paragraphStyle->copy() : ParagraphStyle::make();
    style->alignment = a;
    attrs.paragraphStyle = style;
  };
  for (auto run : std::vector<AttributedString::Run>(text_.runs())) {
    restyle(run.attributes);
    text_.setAttributes(run.attributes, run.range);
  }
  if (lastAttributes_) restyle(*lastAttributes_);
  textChanged();
}

void TextView::setEditable(bool e) {
  editable_ = e;
  // Cleared before caretMoved(), which then takes the caret away. Editing is switched on in
  // didBecomeFirstResponder().
  if (!e) editing_ = false;
  setNeedsDisplay();
  caretMoved();
}

void TextView::setTextContainerInset(const EdgeInsets& e) {
  inset_ = e;
  setNeedsDisplay();
}

void TextView::setLineFragmentPadding(double p) {
  padding_ = p;
  setNeedsDisplay();
}

void TextView::setInputAccessoryView(Ref<View> v) {
  if (accessory_ == v) return;
  // The old bar is removed while accessory_ still points to it; after the assignment nothing here
  // could reach it.
  hideAccessory();
  accessory_ = std::move(v);
  if (isFirstResponder()) showAccessory();
}

void TextView::textChanged() {
  // The selection is corrected first, since it may lie beyond the end of a shorter text or inside
  // a character of the new one, and the caret is placed from it. The first character's style is
  // remembered only while there is one, so it outlives the text.
  selection_ = wholeCharacters(selection_);
  if (!text_.empty()) lastAttributes_ = text_.attributesAt(0);
  setNeedsDisplay();
  caretMoved();
}

// ---- the caret ----

void TextView::caretMoved() {
  if (!editing_ || selection_.length > 0 || !window()) {
    removeCaret();
    return;
  }
  // The caret view is made on first need and kept for reuse after removeCaret(). It goes back to
  // the front in case other subviews were added above it.
  if (!caret_) caret_ = std::make_shared<CaretView>();
  if (caret_->superview().get() != this) addSubview(caret_);
  else bringSubviewToFront(caret_);
  caret_->setFrame(caretFrame());
  // Shown at once and the blink restarted, so the caret stays visible while it is being moved or
  // typed with.
  caret_->setHidden(false);
  blinkCaretLater();
}

Rect TextView::caretFrame() const {
  Rect r = caretRectForPosition(selection_.location);
  // A view shown much smaller than its points (a sticker on a zoomed-out canvas) would make
  // the caret a hair: it stays two window points wide, on the insertion point, and keeps clear
  // of the view's edges, where the text reaches them and a frame drawn around the view (a
  // selection's) would hide it.
  const Point a = convertPointToView({0, 0}, nullptr), b = convertPointToView({1, 0}, nullptr);
  // The length of one unit after conversion gives the zoom, and using both axes keeps it right for
  // a rotated view. At a quarter size, a caret 2 units wide would cover half a window point, so it
  // is widened to 8 units. A scale of zero is left alone, as it would be divided by.
  const double perPoint = std::hypot(b.x - a.x, b.y - a.y);
  if (perPoint > 0 && r.width() * perPoint < kCaretMinimumWidth) {
    const double w = kCaretMinimumWidth / perPoint, margin = kCaretEdgeClearance / perPoint;
    const Rect in = bounds();
    // The width test guarantees that the lower clamp limit does not exceed the upper one, which
    // std::clamp requires. A view too narrow for caret and margins gets the caret in its middle.
    const double x = in.width() >= w + 2 * margin ? std::clamp(r.midX() - w / 2, in.minX() + margin, in.maxX() - margin - w)
                                                  : in.midX() - w / 2;
    r = Rect(x, r.y(), w, r.height());
  }
  return r;
}

void TextView::blinkCaretLater() {
  // At most one blink is pending; without the cancel, every caret move would add another chain of
  // timers.
  if (caretBlink_) RunLoop::main().cancel(caretBlink_);
  // A weak reference, so that the waiting timer does not keep a discarded view alive.
  Weak<View> weak = self();
  caretBlink_ = RunLoop::main().after(kCaretBlinkInterval, [weak] {
    auto view = std::static_pointer_cast<TextView>(weak.lock());
    if (!view) return;
    // This timer has fired, so its id is forgotten before anything can try to cancel it. The chain
    // ends by itself when the caret is no longer in this view.
    view->caretBlink_ = 0;
    if (!view->caret_ || view->caret_->superview().get() != view.get()) return;
    view->caret_->setFrame(view->caretFrame());  // the zoom may have changed
    view->caret_->setHidden(!view->caret_->isHidden());
    view->blinkCaretLater();
  });
}

void TextView::removeCaret() {
  if (caretBlink_) RunLoop::main().cancel(caretBlink_);
  caretBlink_ = 0;
  if (caret_) caret_->removeFromSuperview();
}

void TextView::layoutSubviews() {
  View::layoutSubviews();
  // The text moved inside the view (a new width, a new alignment): the caret goes with it.
  if (caret_ && caret_->superview().get() == this) caret_->setFrame(caretFrame());
}

// ---- character boundaries ----

const std::vector<bool>& TextView::boundaries() const {
  const std::string& s = text_.string();
  // The result holds one flag for each UTF-16 position, end included, and is reused while the text
  // is the same. The size is checked too, because an unfilled cache can have a key equal to an
  // empty text.
  if (boundaryKey_ == s && boundaries_.size() == text_.length() + 1) return boundaries_;
  boundaryKey_ = s;
  const size_t length = text_.length();
  boundaries_.assign(length + 1, false);
  boundaries_[0] = true;
  boundaries_[length] = true;
  if (!s.empty()) {
    // A NUL (text read from a file may hold one) is given to pango as another control
    // character: pango stops finding breaks at a NUL, and g_utf8_strlen stops counting there,
    // which sized the array below too small for what pango wrote into it.
    std::string text = s;
    std::replace(text.begin(), text.end(), '\0', '\x01');
    const char* const end = text.c_str() + text.size();
    glong chars = 0;
    for (const char* q = text.c_str(); q < end; q = g_utf8_next_char(q)) ++chars;
    // Pango wants one entry more than there are characters. The byte count is never below the
    // character count, so this is always enough.
    std::vector<PangoLogAttr> attrs(text.size() + 1);
    pango_get_log_attrs(text.c_str(), int(text.size()), -1, pango_language_get_default(), attrs.data(),
                        int(attrs.size()));
    size_t unit = 0;
    const char* p = text.c_str();
    // Walks pango's code points and the UTF-16 positions side by side, as a code point from
    // 0x10000 up takes two units. For "a😀b" the flags are set at 0, 1, 3 and 4, and position 2,
    // inside the pair, stays false.
    for (glong ch = 0; ch < chars && unit < length; ++ch) {
      if (attrs[size_t(ch)].is_cursor_position) boundaries_[unit] = true;
      gunichar c = g_utf8_get_char(p);
      unit += c >= 0x10000 ? 2 : 1;
      p = g_utf8_next_char(p);
    }
  }
  return boundaries_;
}

size_t TextView::characterStartAtOrBefore(size_t position) const {
  // Rounds down to a character's start: in "a😀b", 2 becomes 1. Positions past the end count as the
  // end, and position 0 is always a boundary.
  const auto& b = boundaries();
  position = std::min(position, text_.length());
  while (position > 0 && !b[position]) --position;
  return position;
}

size_t TextView::characterEndAtOrAfter(size_t position) const {
  // The counterpart that rounds up: in the same text, 2 becomes 3.
  const auto& b = boundaries();
  const size_t length = text_.length();
  position = std::min(position, length);
  while (position < length && !b[position]) ++position;
  return position;
}

std::optional<size_t> TextView::positionFromPositionOffset(size_t position, long offset) const {
  const size_t length = text_.length();
  // Counts in whole characters and gives no value when the text runs out, instead of stopping at
  // its edge. In "a😀b", one step on from 1 is 3, and three steps give nothing.
  if (position > length) return std::nullopt;
  // The reference stays good through the next call, which asks for the same boundaries and finds
  // them cached.
  const auto& b = boundaries();
  position = characterStartAtOrBefore(position);
  for (; offset > 0; --offset) {
    if (position >= length) return std::nullopt;
    do ++position;
    while (position < length && !b[position]);
  }
  for (; offset < 0; ++offset) {
    if (position == 0) return std::nullopt;
    do --position;
    while (position > 0 && !b[position]);
  }
  return position;
}

// ---- selection ----

TextRange TextView::wholeCharacters(TextRange r) const {
  const size_t length = text_.length();
  const size_t location = std::min(r.location, length);
  // Compared by subtraction because location + length could overflow for a huge length. The range
  // then grows outward to whole characters: in "a😀b", location 2 with length 1 becomes location 1
  // with length 2. An empty range stays empty and only moves back to a character's start.
  const size_t end = r.length > length - location ? length : location + r.length;
  const size_t start = characterStartAtOrBefore(location);
  const size_t stop = r.length == 0 ? start : characterEndAtOrAfter(end);
  return {start, stop - start};
}

void TextView::setSelectedRange(TextRange r) {
  selection_ = wholeCharacters(r);
  setNeedsDisplay();
  caretMoved();
}

std::optional<TextRange> TextView::selectedTextRange() const {
  if (!isSelectable()) return std::nullopt;
  return selection_;
}

void TextView::setSelectedTextRange(std::optional<TextRange> r) {
  if (r) setSelectedRange(*r);
}

// ---- layout ----

double TextView::containerWidth() const {
  return bounds().width() - inset_.left - inset_.right - 2 * padding_;
}

Ref<TextLayout> TextView::textLayout() const {
  // A view narrower than its insets and padding would give zero or less, so the layout gets at
  // least 1.
  const double width = std::max(1.0, containerWidth());
  std::string key = text_.layoutKey();
  key += '|' + std::to_string(width);
  // The key covers what moves glyphs; colours, outlines and underlines are compared too.
  if (!layoutCache_ || key != layoutKey_ || !layoutCache_->text().isEqual(text_)) {
    layoutCache_ = TextLayout::make(text_, width, false, font_);
    layoutKey_ = std::move(key);
  }
  return layoutCache_;
}

Point TextView::textOrigin() const {
  const Rect b = bounds();
  return {b.x() + inset_.left + padding_, b.y() + inset_.top};
}

Rect TextView::caretRectForPosition(size_t position) const {
  auto layout = textLayout();
  const Point o = textOrigin();
  Rect r = layout->caretRect(std::min(position, text_.length()));
  if (text_.empty()) {
    // An empty text lays out nothing: the caret sits where the first line would start.
    const Ref<Font> f = font_ ? font_ : Font::systemFont(12);
    // With no text there is no paragraph to align, so the alignment is applied by hand: in a
    // container 200 wide the caret stands at 100 for centre, 200 for right and 0 otherwise.
    double x = 0;
    switch (alignment_) {
      case TextAlignment::Center: x = std::max(0.0, containerWidth() / 2); break;
      case TextAlignment::Right: x = std::max(0.0, containerWidth()); break;
      default: break;
    }
    r = Rect(x, 0, 2, f ? f->ascender() - f->descender() : 12);
  }
  return r.offsetBy(o.x, o.y);
}

size_t TextView::closestPositionToPoint(Point p) const {
  const Point o = textOrigin();
  // The point is moved from view to layout coordinates. The index found may fall inside a
  // character, so it is taken back to that character's start.
  const size_t index = textLayout()->characterIndexForPoint({p.x - o.x, p.y - o.y});
  return characterStartAtOrBefore(index);
}

Rect TextView::firstRectForRange(TextRange r) const {
  r = text_.clampRange(r);
  const Point o = textOrigin();
  return textLayout()->boundingRectForRange(r).offsetBy(o.x, o.y);
}

Size TextView::sizeThatFits(Size s) const {
  const double width = s.width > 0 ? s.width - inset_.left - inset_.right - 2 * padding_ : 0;
  // A layout of its own, since the width asked about need not be the view's; the cached one for
  // drawing is left untouched. An empty text is measured as one line high.
  auto layout = TextLayout::make(text_, width > 0 ? width : 0, false, font_);
  Size used = layout->usedSize();
  if (text_.empty()) {
    const Ref<Font> f = font_ ? font_ : Font::systemFont(12);
    used.height = f ? f->lineHeight() : 12;
  }
  return {std::ceil(used.width + inset_.left + inset_.right + 2 * padding_),
          std::ceil(used.height + inset_.top + inset_.bottom)};
}

void TextView::draw(GraphicsContext& ctx, const Rect&) {
  auto layout = textLayout();
  if (editing_ && selection_.length > 0) {
    ctx.setFillColor(tintColor().withAlpha(0.25));
    for (const auto& line : layout->lines()) {
      const size_t s = std::max(selection_.location, line.range.location);
      const size_t e = std::min(selection_.end(), line.range.end());
      if (e <= s) continue;
      ctx.fillRect(firstRectForRange({s, e - s}));
    }
  }
  layout->draw(ctx, textOrigin());
}

// ---- focus ----

bool TextView::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  // The delegate is asked about editing only; a read-only view can take focus without the
  // question.
  if (auto d = delegate(); d && editable_ && !d->textViewShouldBeginEditing(*this)) return false;
  return View::becomeFirstResponder();
}

bool TextView::resignFirstResponder() {
  if (!isFirstResponder()) return true;
  if (auto d = delegate(); d && editing_ && !d->textViewShouldEndEditing(*this)) return false;
  return View::resignFirstResponder();
}

void TextView::didBecomeFirstResponder() {
  // A read-only view with focus is not editing: it gets its accessory bar but no caret, and the
  // delegate hears nothing.
  editing_ = editable_;
  showAccessory();
  setNeedsDisplay();
  caretMoved();
  if (editing_)
    if (auto d = delegate()) d->textViewDidBeginEditing(*this);
}

void TextView::didResignFirstResponder() {
  // Remembered because editing_ is cleared before the delegate is told. Closing the open step
  // makes typing after the next focus a separate undo.
  const bool wasEditing = editing_;
  openStep_.reset();
  editing_ = false;
  hideAccessory();
  removeCaret();
  setNeedsDisplay();
  if (wasEditing)
    if (auto d = delegate()) d->textViewDidEndEditing(*this);
}

void TextView::showAccessory() {
  auto w = window();
  if (!accessory_ || !w) return;
  // On a desktop there is no on-screen keyboard: the bar sits at the bottom of the window.
  double h = accessory_->bounds().height();
  if (h <= 0) h = kAccessoryHeight;
  const Rect wb = w->bounds();
  // Placed in window coordinates: a 44-point bar in a window 600 high starts at 556. The mask
  // keeps it at the bottom, at full width, when the window is resized.
  accessory_->setFrame(Rect(wb.x(), wb.maxY() - h, wb.width(), h));
  accessory_->setAutoresizingMask(FlexibleWidth | FlexibleTopMargin);
  if (accessory_->superview().get() != w.get()) {
    accessory_->removeFromSuperview();
    w->addSubview(accessory_);
  } else {
    w->bringSubviewToFront(accessory_);
  }
}

void TextView::hideAccessory() {
  // Only a bar sitting directly in a window is removed; one that has been placed in some other
  // view stays there.
  if (accessory_ && std::dynamic_pointer_cast<Window>(accessory_->superview())) accessory_->removeFromSuperview();
}

// ---- editing ----

bool TextView::userReplace(TextRange range, const std::string& replacement) {
  if (!editable_) return false;
  range = wholeCharacters(range);
  // Keep the view alive through the delegate's calls.
  auto keep = shared_from_this();
  if (auto d = delegate()) {
    const std::string before = text_.string();
    if (!d->textViewShouldChangeTextInRangeReplacementText(*this, range, replacement)) return false;
    // The delegate changed the text while it was asked: the edit applies to the text as it is
    // now, at its current selection, never to a range of the old text.
    if (text_.string() != before) range = wholeCharacters(selection_);
  }
  // Taken before the replacement, as undo needs the old characters.
  const std::string removed = text_.substring(text_.clampRange(range)).string();
  if (text_.empty()) {
    text_ = AttributedString(replacement, typingAttributes());
  } else {
    text_.replaceCharacters(range, replacement);
  }
  // The old selection no longer fits the new text, so a neutral one serves textChanged() until the
  // caret is worked out.
  selection_ = {0, 0};
  textChanged();
  // The caret goes after the inserted text, rounded up in case its end joins with what follows
  // into one character. Replacing 2 to 4 with "xyz" puts it at 5.
  const size_t caret = characterEndAtOrAfter(range.location + utf16Length(replacement));
  selection_ = {caret, 0};
  caretMoved();
  // Recorded before the delegate hears of the change: if the delegate then sets another text, this
  // step is dropped with the rest of the history.
  recordEdit(range, removed, replacement);
  if (auto d = delegate()) d->textViewDidChange(*this);
  return true;
}

// ---- typing history ----

void TextView::recordEdit(TextRange range, const std::string& removed, const std::string& inserted) {
  if (removed.empty() && inserted.empty()) return;
  const size_t insertedLength = utf16Length(inserted);
  // Continuing an open run alters the step that the undo manager's closure already holds, so
  // nothing new is registered and one undo reverses the whole run.
  if (auto run = openStep_; run && !replaying_) {
    const bool typing = removed.empty() && !run->deleting;
    // Typing goes on where the run ended: "a" at 5 and then "b" at 6 make one step of length 2.
    // Typing over a selection opens such a run too, so one undo brings the selected text back.
    if (typing && range.location == run->location + run->insertedLength) {
      run->insertedLength += insertedLength;
      return;
    }
    const bool deleting = inserted.empty() && run->deleting;
    // Backspacing over "abc" from the end first stores "c" at 2, then the range ending at 2 makes
    // it "bc" at 1. The newly removed text goes in front.
    if (deleting && range.end() == run->location) {  // Backspace
      run->location = range.location;
      run->removed = removed + run->removed;
      return;
    }
    // Forward deletion stays at the same location, so the removed text is added behind.
    if (deleting && range.location == run->location) {  // Delete
      run->removed += removed;
      return;
    }
  }
  auto step = std::make_shared<EditStep>(EditStep{range.location, removed, insertedLength, inserted.empty()});
  // A step replayed by undo or redo goes onto the other stack and opens no run.
  openStep_ = replaying_ ? nullptr : step;
  // The view owns the undo manager, which owns the closure; a strong reference would make a cycle
  // and the view would never be freed.
  std::weak_ptr<Responder> weak = shared_from_this();
  undo_->registerUndo(this, [weak, step] {
    if (auto view = std::static_pointer_cast<TextView>(weak.lock())) view->replayEdit(step);
  });
}

void TextView::replayEdit(const std::shared_ptr<EditStep>& step) {
  openStep_.reset();
  const TextRange range{step->location, step->insertedLength};
  const std::string restore = step->removed;
  // The step's text is selected first, as the user would select it to retype it.
  selection_ = wholeCharacters(range);
  // While this is set, recordEdit() registers the inverse as a step of its own and
  // forgetHistoryUnless() leaves the stacks alone. Undoing "cat" typed at 5 records "cat" as
  // removed at 5, which redo then puts back.
  replaying_ = true;
  const bool done = userReplace(selection_, restore);
  replaying_ = false;
  openStep_.reset();
  // The delegate may refuse a replay like any other edit, and the caret is then not moved to the
  // end of the restored text.
  if (!done) return;
  selection_ = {characterEndAtOrAfter(std::min(step->location, text_.length()) + utf16Length(restore)), 0};
  setNeedsDisplay();
  caretMoved();
  if (auto d = delegate()) d->textViewDidChangeSelection(*this);
}

void TextView::forgetHistoryUnless(const std::string& before) {
  // Recorded steps hold positions in the old text and would hit the wrong characters in a new one.
  if (replaying_ || text_.string() == before) return;
  openStep_.reset();
  undo_->removeAllActions();
}

void TextView::replaceRangeWithText(TextRange r, const std::string& t) {
  // A change made by the program: it works on a read-only view, asks and tells the delegate
  // nothing, and cannot be undone.
  const std::string before = text_.string();
  r = wholeCharacters(r);
  if (text_.empty()) {
    text_ = AttributedString(t, typingAttributes());
  } else {
    text_.replaceCharacters(r, t);
  }
  textChanged();
  selection_ = {characterEndAtOrAfter(r.location + utf16Length(t)), 0};
  caretMoved();
  forgetHistoryUnless(before);
}

void TextView::paste(const std::string& t) {
  if (!editing_ || t.empty()) return;
  userReplace(selection_, t);
}

void TextView::insertText(const std::string& t) {
  if (!editing_ || t.empty()) return;
  userReplace(selection_, t);
}

void TextView::deleteBackward() {
  if (!editing_) return;
  if (selection_.length > 0) {
    userReplace(selection_, "");
    return;
  }
  if (selection_.location == 0) return;
  // Steps back over a whole character: with the caret at 3 after "a😀", the start found is 1 and
  // both units of the pair go.
  const size_t start = characterStartAtOrBefore(selection_.location - 1);
  userReplace({start, selection_.location - start}, "");
}

size_t TextView::lineStep(size_t position, int direction) const {
  const Rect caret = caretRectForPosition(position);
  // Aims one point beyond the caret's top or bottom, at its middle, and takes the nearest position
  // there. Above the first line that is the start of the text, below the last line its end.
  const double y = direction < 0 ? caret.minY() - 1 : caret.maxY() + 1;
  const Point o = textOrigin();
  if (y < o.y) return 0;
  auto layout = textLayout();
  if (y > o.y + layout->usedSize().height) return text_.length();
  return closestPositionToPoint({caret.midX(), y});
}

bool TextView::keyPressed(const KeyEvent& key) {
  // Tests focus rather than editing, so that the arrow keys also work in a read-only view.
  if (!isFirstResponder() || !key.down) return View::keyPressed(key);
  const size_t length = text_.length();
  auto moveTo = [&](size_t p) {
    // Moving the caret by key closes the run, so what is typed afterwards is undone separately.
    openStep_.reset();
    selection_ = {p, 0};
    setNeedsDisplay();
    caretMoved();
    if (auto d = delegate()) d->textViewDidChangeSelection(*this);
  };
  switch (key.key) {
    case KeyCode::Return:
      if (editing_) insertText("\n");
      return true;
    case KeyCode::Backspace:
      deleteBackward();
      return true;
    case KeyCode::Delete:
      if (!editing_) return true;
      if (selection_.length > 0) {
        userReplace(selection_, "");
      } else if (selection_.location < length) {
        // Always has a value here: the location is before the end, so there is a character to step
        // over.
        const size_t end = *positionFromPositionOffset(selection_.location, 1);
        userReplace({selection_.location, end - selection_.location}, "");
      }
      return true;
    case KeyCode::Left:
      // With a selection, Left goes to its start and Right to its end without a further step. At
      // the edge of the text no position is found and the key does nothing, yet it counts as
      // handled.
      if (selection_.length > 0) moveTo(selection_.location);
      else if (auto p = positionFromPositionOffset(selection_.location, -1)) moveTo(*p);
      return true;
    case KeyCode::Right:
      if (selection_.length > 0) moveTo(selection_.end());
      else if (auto p = positionFromPositionOffset(selection_.location, 1)) moveTo(*p);
      return true;
    case KeyCode::Up:
      moveTo(lineStep(selection_.location, -1));
      return true;
    case KeyCode::Down:
      moveTo(lineStep(selection_.end(), 1));
      return true;
    case KeyCode::Home:
      moveTo(0);
      return true;
    case KeyCode::End:
      moveTo(length);
      return true;
    case KeyCode::Undo:
      if (undo_->canUndo()) undo_->undo();
      return true;
    case KeyCode::Redo:
      if (undo_->canRedo()) undo_->redo();
      return true;
    case KeyCode::Tab:
      if (editing_) insertText("\t");
      return true;
    case KeyCode::Escape:
      // Typing ends as the keyboard bar's Done ends it, when the bar has one.
      if (auto bar = std::dynamic_pointer_cast<TextViewAccessoryBar>(accessory_); bar && key.down &&
                                                                                   bar->sendActionOfItemTitled("Done"))
        return true;
      resignFirstResponder();
      return true;
    default:
      return View::keyPressed(key);
  }
}

void TextView::didMoveToWindow() {
  View::didMoveToWindow();
  // Focus is given up when the view leaves its window. The caretMoved() call after it removes the
  // caret there, or shows it again in a new window if editing goes on.
  if (!window() && isFirstResponder()) resignFirstResponder();
  caretMoved();
}

// ---- touches ----

void TextView::touchesBegan(const TouchSet&, const Event*) {}

void TextView::touchesEnded(const TouchSet& touches, const Event* event) {
  if (touches.empty() || !isSelectable()) return;
  const Point p = touches.front()->locationInView(this);
  if (!pointInside(p, event)) return;
  if (!becomeFirstResponder()) return;
  // Looked up after focus is gained, because the delegate calls made on the way may change the
  // text.
  const size_t position = closestPositionToPoint(p);
  // A tap on the present caret position changes nothing, so the delegate is not told and the
  // typing run stays open.
  if (selection_.length != 0 || selection_.location != position) {
    openStep_.reset();
    selection_ = {position, 0};
    setNeedsDisplay();
    caretMoved();
    if (auto d = delegate()) d->textViewDidChangeSelection(*this);
  }
}

}  // namespace kit
