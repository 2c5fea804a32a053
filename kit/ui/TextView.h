#pragma once
#include <optional>
#include <string>
#include <vector>

#include "kit/graphics/AttributedString.h"
#include "kit/graphics/Font.h"
#include "kit/ui/View.h"

namespace kit {

class TextLayout;
class TextView;
class UndoManager;

// Optional questions and reports of a text view; the defaults are the platform's answers.
class TextViewDelegate {
 public:
  virtual ~TextViewDelegate() = default;
  virtual bool textViewShouldBeginEditing(TextView&) { return true; }
  virtual void textViewDidBeginEditing(TextView&) {}
  virtual bool textViewShouldEndEditing(TextView&) { return true; }
  virtual void textViewDidEndEditing(TextView&) {}
  // Asked before every edit made by the user (typing, deleting, pasting). The range is in
  // UTF-16 units of the text as it is when asked. The delegate may change the text itself
  // before answering; the edit then applies to the current selection of the new text.
  virtual bool textViewShouldChangeTextInRangeReplacementText(TextView&, TextRange, const std::string&) {
    return true;
  }
  // After every edit made by the user, not after programmatic changes.
  virtual void textViewDidChange(TextView&) {}
  virtual void textViewDidChangeSelection(TextView&) {}
};

// An editable multi-line text with attributes. It takes the keyboard focus when tapped (or
// asked to become first responder), edits through the window's text input and keys, and shows
// its input accessory view while focused.
//
// Positions and ranges count UTF-16 units, as the platform's do. Whatever the input, a
// position never falls inside a character: surrogate pairs, emoji sequences and base letters
// with combining marks are kept whole (the text system's cluster boundaries). Position offsets
// (positionFromPositionOffset) step by whole characters.
class TextView : public View {
 public:
  TextView();
  explicit TextView(const Rect& frame);
  static Ref<TextView> create(const Rect& frame = {}) { return std::make_shared<TextView>(frame); }

  // ---- text ----
  std::string text() const { return text_.string(); }
  // Plain text in the view's font, colour and alignment. The caret moves to the end of the
  // text; no delegate call is made.
  void setText(const std::string& t);
  const AttributedString& attributedText() const { return text_; }
  // The caret moves to the end of the text; no delegate call is made.
  void setAttributedText(const AttributedString& s);
  // The font of the whole text (none: the default font, 12 points). Setting it restyles the
  // whole text.
  Ref<Font> font() const { return font_; }
  void setFont(Ref<Font> f);
  std::optional<Color> textColor() const { return textColor_; }
  void setTextColor(std::optional<Color> c);
  // Alignment of the whole text; each paragraph style of the text is replaced by a copy with the
  // new alignment (a style object someone else holds is not changed).
  TextAlignment textAlignment() const;
  void setTextAlignment(TextAlignment a);
  // Attributes new text takes when the text is empty or set as plain text.
  TextAttributes typingAttributes() const;

  // ---- behaviour ----
  bool isEditable() const { return editable_; }
  void setEditable(bool e);
  bool isSelectable() const { return selectable_ || editable_; }
  void setSelectable(bool s) { selectable_ = s; }
  bool isScrollEnabled() const { return scrollEnabled_; }
  void setScrollEnabled(bool s) { scrollEnabled_ = s; }
  // Space between the bounds and the text container.
  EdgeInsets textContainerInset() const { return inset_; }
  void setTextContainerInset(const EdgeInsets& e);
  // Blank space at both ends of every line inside the container (5 points, as the platform's).
  double lineFragmentPadding() const { return padding_; }
  void setLineFragmentPadding(double p);

  void setDelegate(const Weak<TextViewDelegate>& d) { delegate_ = d; }
  Ref<TextViewDelegate> delegate() const { return delegate_.lock(); }

  // Shown with the focused text view, full width at the bottom of its window, and removed when
  // the view loses the focus.
  Ref<View> inputAccessoryView() const { return accessory_; }
  void setInputAccessoryView(Ref<View> v);

  // ---- selection and positions (UTF-16 units) ----
  TextRange selectedRange() const { return selection_; }
  // Clamped to the text and widened to whole characters (a caret inside a character moves to
  // its start).
  void setSelectedRange(TextRange r);
  TextRange wholeCharacters(TextRange r) const;
  // The selection as a text range; none when the view is not selectable.
  std::optional<TextRange> selectedTextRange() const;
  void setSelectedTextRange(std::optional<TextRange> r);
  size_t beginningOfDocument() const { return 0; }
  size_t endOfDocument() const { return text_.length(); }
  // The position `offset` whole characters from `position`; none when it lies outside the text.
  std::optional<size_t> positionFromPositionOffset(size_t position, long offset) const;
  // Character boundaries around a position (the position itself when it is one).
  size_t characterStartAtOrBefore(size_t position) const;
  size_t characterEndAtOrAfter(size_t position) const;
  // Where the caret is drawn for a position, in the view's coordinates.
  virtual Rect caretRectForPosition(size_t position) const;
  // The nearest position to a point in the view's coordinates.
  size_t closestPositionToPoint(Point p) const;
  Rect firstRectForRange(TextRange r) const;

  // ---- editing ----
  bool isEditing() const { return editing_; }
  // Replaces a range without asking the delegate (the platform's replaceRange:withText:); the
  // caret goes after the new text.
  void replaceRangeWithText(TextRange r, const std::string& text);
  // The user's paste: replaces the selection, asking the delegate first.
  void paste(const std::string& text);

  bool canBecomeFirstResponder() const override { return isSelectable(); }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  void didBecomeFirstResponder() override;
  void didResignFirstResponder() override;
  void insertText(const std::string& text) override;
  void deleteBackward() override;
  bool hasText() const override { return !text_.empty(); }
  // Undo and redo (Ctrl+Z, Ctrl+Shift+Z, Ctrl+Y) act on the view's own typing history while it
  // has the focus, never on an undo manager further up the chain.
  bool keyPressed(const KeyEvent& key) override;
  // The typing history: a run of typed characters, or of deleted ones, is one step. Undo and
  // redo edit the text the way the user does (the delegate is asked and told) and put the
  // caret after the restored text. Text set in code starts a new history.
  Ref<UndoManager> undoManager() const override { return undo_; }

  // ---- layout and drawing ----
  // The text laid out in the container (bounds minus insets and padding).
  Ref<TextLayout> textLayout() const;
  // Where the first line fragment starts, in the view's coordinates.
  Point textOrigin() const;
  Size sizeThatFits(Size s) const override;
  void draw(GraphicsContext& ctx, const Rect& dirty) override;
  void touchesBegan(const TouchSet& touches, const Event* event) override;
  void touchesEnded(const TouchSet& touches, const Event* event) override;
  // A focused view that leaves its window gives up the focus (and takes its bar along).
  void didMoveToWindow() override;
  void layoutSubviews() override;

  // While editing with nothing selected, the caret stands at caretRectForPosition of the
  // selection: solid after each edit or move, then on and off for this long each.
  static constexpr double kCaretBlinkInterval = 0.5;
  // The caret is never drawn thinner than this on the window (points).
  static constexpr double kCaretMinimumWidth = 2;
  // ... and, when widened so, at least this far inside the view's edges (window points).
  static constexpr double kCaretEdgeClearance = 4;

 protected:
  // Every edit made by the user goes through here: asks the delegate, applies the edit to the
  // text as it is then, moves the caret after the new text and reports the change.
  bool userReplace(TextRange range, const std::string& replacement);

 private:
  void textChanged();
  // The caret at the selection, solid, and blinking from now on; gone when not editing.
  void caretMoved();
  // caretRectForPosition of the selection, widened to kCaretMinimumWidth on the window.
  Rect caretFrame() const;
  void blinkCaretLater();
  void removeCaret();
  struct EditStep;
  // Adds the edit that just replaced `range` (removing `removed`) with `inserted`, extending the
  // open run when it continues it.
  void recordEdit(TextRange range, const std::string& removed, const std::string& inserted);
  void replayEdit(const std::shared_ptr<EditStep>& step);
  // Text changed in code: earlier steps no longer fit it.
  void forgetHistoryUnless(const std::string& before);
  void showAccessory();
  void hideAccessory();
  double containerWidth() const;
  size_t lineStep(size_t position, int direction) const;

  AttributedString text_;
  Ref<Font> font_;
  std::optional<Color> textColor_;
  TextAlignment alignment_ = TextAlignment::Natural;
  TextRange selection_;
  bool editable_ = true;
  bool selectable_ = true;
  bool scrollEnabled_ = true;
  EdgeInsets inset_{8, 0, 8, 0};
  double padding_ = 5;
  Weak<TextViewDelegate> delegate_;
  Ref<View> accessory_;
  bool editing_ = false;
  Ref<UndoManager> undo_;
  std::shared_ptr<EditStep> openStep_;
  bool replaying_ = false;
  // The attributes of the text before it was emptied, for the next text typed.
  std::optional<TextAttributes> lastAttributes_;
  mutable std::string boundaryKey_;
  mutable std::vector<bool> boundaries_;
  const std::vector<bool>& boundaries() const;
  mutable Ref<TextLayout> layoutCache_;
  Ref<View> caret_;
  uint64_t caretBlink_ = 0;
  mutable std::string layoutKey_;
};

}  // namespace kit
