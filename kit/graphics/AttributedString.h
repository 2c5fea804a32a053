#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Geometry.h"
#include "kit/foundation/Ref.h"
#include "kit/graphics/Color.h"
#include "kit/graphics/Font.h"

namespace kit {

// A range of UTF-16 code units, as the platform counts text positions.
struct TextRange {
  size_t location = 0;
  size_t length = 0;
  size_t end() const { return location + length; }
  friend bool operator==(const TextRange&, const TextRange&) = default;
};

// Raw values as the platform's.
enum class TextAlignment { Left = 0, Center = 1, Right = 2, Justified = 3, Natural = 4 };
enum class LineBreakMode {
  WordWrapping = 0, CharWrapping = 1, Clipping = 2,
  TruncatingHead = 3, TruncatingTail = 4, TruncatingMiddle = 5
};

// Underline style raw values: the low byte is the line style, the rest pattern flags.
namespace UnderlineStyle {
constexpr int None = 0x00;
constexpr int Single = 0x01;
constexpr int Thick = 0x02;
constexpr int Double = 0x09;
}  // namespace UnderlineStyle

// A mutable paragraph style. Attribute sets share the object they are given, so a change made
// in place shows at the next layout, as the platform's mutable style does.
class ParagraphStyle {
 public:
  TextAlignment alignment = TextAlignment::Natural;
  double lineSpacing = 0;       // added below every line
  double paragraphSpacing = 0;  // added between paragraphs
  LineBreakMode lineBreakMode = LineBreakMode::WordWrapping;

  static Ref<ParagraphStyle> make() { return std::make_shared<ParagraphStyle>(); }
  Ref<ParagraphStyle> copy() const { return std::make_shared<ParagraphStyle>(*this); }
  bool isEqual(const ParagraphStyle& o) const {
    return alignment == o.alignment && lineSpacing == o.lineSpacing &&
           paragraphSpacing == o.paragraphSpacing && lineBreakMode == o.lineBreakMode;
  }
};

// A mutable text shadow. A new shadow is offset (0, 0), blur 0, black at a third alpha: it
// shows nothing until moved or blurred.
class Shadow {
 public:
  Size shadowOffset{0, 0};
  std::optional<Color> shadowColor = Color::white(0, 1.0 / 3);
  double shadowBlurRadius = 0;

  static Ref<Shadow> make() { return std::make_shared<Shadow>(); }
  static Ref<Shadow> make(const Color& color, Size offset, double blur) {
    auto s = make();
    s->shadowColor = color;
    s->shadowOffset = offset;
    s->shadowBlurRadius = blur;
    return s;
  }
  bool isEqual(const Shadow& o) const {
    return shadowOffset == o.shadowOffset && shadowColor == o.shadowColor &&
           shadowBlurRadius == o.shadowBlurRadius;
  }
  // Whether drawing it changes any pixel.
  bool isVisible() const {
    return shadowColor && shadowColor->a > 0 &&
           (shadowOffset.width != 0 || shadowOffset.height != 0 || shadowBlurRadius > 0);
  }
};

// The attributes of a run of text. An absent member is an absent key.
struct TextAttributes {
  Ref<Font> font;                            // none: the default font, system font of 12 points
  std::optional<Color> foregroundColor;      // none: black
  std::optional<Color> strokeColor;          // none: the foreground colour
  // Percent of the font size. 0 no outline; positive: outline only, glyphs not filled;
  // negative: filled glyphs with an outline.
  std::optional<double> strokeWidth;
  std::optional<int> underlineStyle;         // UnderlineStyle raw value
  std::optional<Color> underlineColor;       // none: the foreground colour
  Ref<ParagraphStyle> paragraphStyle;
  Ref<Shadow> shadow;
  std::optional<double> kern;                // extra advance after each character, points
  std::optional<Color> backgroundColor;

  bool isEqual(const TextAttributes& o) const;
  // Members present in `other` replace those here.
  void merge(const TextAttributes& other);
  bool empty() const { return isEqual(TextAttributes{}); }
};

// Text with attribute runs. The text is held as UTF-8; every position and range in the API is
// in UTF-16 units. A position inside a surrogate pair is taken as the start of that character.
class AttributedString {
 public:
  struct Run {
    TextRange range;
    TextAttributes attributes;
  };

  AttributedString() = default;
  explicit AttributedString(std::string utf8, TextAttributes attributes = {});

  const std::string& string() const { return text_; }
  // Length in UTF-16 units.
  size_t length() const { return offsets_.empty() ? 0 : offsets_.size() - 1; }
  bool empty() const { return text_.empty(); }

  // The attributes at a UTF-16 index and the range of the run that holds them.
  const TextAttributes& attributesAt(size_t index, TextRange* effectiveRange = nullptr) const;
  const std::vector<Run>& runs() const { return runs_; }

  void setAttributes(const TextAttributes& attributes, TextRange range);
  void addAttributes(const TextAttributes& attributes, TextRange range);
  // Replaces a range with text that takes the attributes of the first replaced character
  // (or of the character before it when nothing is replaced).
  void replaceCharacters(TextRange range, const std::string& utf8);
  void append(const AttributedString& other);
  AttributedString substring(TextRange range) const;
  // The ranges (in order, apart) joined into one text, with their attributes.
  AttributedString joiningRanges(const std::vector<TextRange>& ranges) const;

  // Conversions between UTF-16 positions and UTF-8 byte offsets; positions past the end are
  // clamped, positions inside a character move to its start.
  size_t byteOffset(size_t utf16Index) const;
  size_t utf16Index(size_t byteOffset) const;
  TextRange clampRange(TextRange range) const;

  // Hash-friendly fingerprint of text and attributes (what a layout depends on).
  std::string layoutKey() const;

  bool isEqual(const AttributedString& o) const;

 private:
  void rebuildOffsets();
  void splitAt(size_t index);
  void coalesce();

  std::string text_;
  // offsets_[i]: byte offset of UTF-16 unit i; the trailing surrogate of a pair maps to the
  // start of its character. One extra entry for the end.
  std::vector<size_t> offsets_;
  std::vector<Run> runs_;
};

// The platform's string length in UTF-16 units.
size_t utf16Length(const std::string& utf8);

}  // namespace kit
