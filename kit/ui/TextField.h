#pragma once
#include <string>

#include "kit/graphics/Font.h"
#include "kit/ui/Control.h"

namespace kit {

class AttributedString;
class TextLayout;
class TextField;

// Optional questions and reports of a text field; the defaults are the platform's answers.
class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = default;
  virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
  virtual void textFieldDidBeginEditing(TextField&) {}
  virtual bool textFieldShouldEndEditing(TextField&) { return true; }
  virtual void textFieldDidEndEditing(TextField&) {}
  virtual bool textFieldShouldReturn(TextField&) { return true; }
};

// A one-line editable text, left aligned. It takes the keyboard focus when tapped (or asked to become first
// responder), shows a caret in the tint colour while focused, edits through the window's text
// input and keys, and sends the editing control events: did-begin, changed (every edit),
// did-end and did-end-on-exit (return).
class TextField : public Control {
 public:
  TextField();
  explicit TextField(const Rect& frame);
  static Ref<TextField> create(const Rect& frame = {}) { return std::make_shared<TextField>(frame); }

  const std::string& text() const { return text_; }
  // Setting the text moves the caret to its end and sends no events, as on the platform.
  void setText(const std::string& t);
  // Null means the system font at 17 points.
  Ref<Font> font() const;
  void setFont(Ref<Font> f);
  Color textColor() const { return textColor_; }
  void setTextColor(const Color& c);
  const std::string& placeholder() const { return placeholder_; }
  void setPlaceholder(const std::string& p);
  Ref<const AttributedString> attributedPlaceholder() const { return attributedPlaceholder_; }
  void setAttributedPlaceholder(Ref<const AttributedString> p);

  // Held weakly.
  void setDelegate(const Ref<TextFieldDelegate>& d) { delegate_ = d; }
  Ref<TextFieldDelegate> delegate() const { return delegate_.lock(); }

  bool isEditing() const { return editing_; }
  // Caret position in UTF-16 units.
  size_t caretPosition() const { return caret_; }
  void setCaretPosition(size_t p);
  // Where the caret is drawn, in the field's coordinates.
  Rect caretRect() const;

  // Focus.
  bool canBecomeFirstResponder() const override { return isEnabled(); }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  void didBecomeFirstResponder() override;
  void didResignFirstResponder() override;

  // Editing.
  void insertText(const std::string& text) override;
  void deleteBackward() override;
  bool hasText() const override { return !text_.empty(); }
  bool keyPressed(const KeyEvent& key) override;

  // Size of a text in a font laid out in line fragments within `constraint` (a width or
  // height of kUnboundedTextExtent or more is unbounded), as the platform's bounding-rect
  // measurement with the line-fragment option.
  static constexpr double kUnboundedExtent = 1e7;
  static Size boundingSizeOfText(const std::string& text, const Ref<Font>& font, Size constraint);

  void touchesEnded(const TouchSet& touches, const Event* event) override;
  void draw(GraphicsContext& ctx, const Rect& dirty) override;
  Size sizeThatFits(Size s) const override;

 private:
  // The text to show (the placeholder while empty), laid out on one line.
  Ref<TextLayout> layout(bool& isPlaceholder) const;
  Point textOrigin(const TextLayout& l) const;
  void edited();

  std::string text_;
  size_t caret_ = 0;
  Ref<Font> font_;
  Color textColor_ = Color::black();
  std::string placeholder_;
  Ref<const AttributedString> attributedPlaceholder_;
  Weak<TextFieldDelegate> delegate_;
  bool editing_ = false;
};

}  // namespace kit
