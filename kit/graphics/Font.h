#pragma once
#include <string>
#include <vector>

#include "kit/foundation/Ref.h"

typedef struct _PangoFontDescription PangoFontDescription;

namespace kit {

// A face at a point size, found by its PostScript name. Names come from the font map (the
// application's names bound to free faces) or are the PostScript names of installed faces.
// An unknown name gives no font: callers rely on that.
class Font {
 public:
  static Ref<Font> named(const std::string& fontName, double pointSize);
  static Ref<Font> fontWithNameSize(const std::string& fontName, double pointSize) {
    return named(fontName, pointSize);
  }
  static Ref<Font> systemFont(double pointSize);
  static Ref<Font> boldSystemFont(double pointSize);

  // The families the font map offers, in registration order, and the font names of one family
  // in the order they were registered. Names that start with "." (the system faces) are not
  // listed, as on the platform.
  static std::vector<std::string> familyNames();
  static std::vector<std::string> fontNamesForFamilyName(const std::string& family);

  const std::string& fontName() const { return name_; }
  const std::string& familyName() const { return family_; }
  double pointSize() const { return size_; }
  // Metrics in points: ascender above the baseline (positive), descender below it (negative),
  // leading the face's line gap, lineHeight = ascender - descender + leading.
  double ascender() const { return ascender_; }
  double descender() const { return descender_; }
  double leading() const { return leading_; }
  double lineHeight() const { return ascender_ - descender_ + leading_; }
  double capHeight() const { return capHeight_; }
  double xHeight() const { return xHeight_; }
  // Underline placement below the baseline and thickness, in points.
  double underlinePosition() const { return underlinePosition_; }
  double underlineThickness() const { return underlineThickness_; }

  Ref<Font> withSize(double pointSize) const;

  // Same name and size, as the platform's font equality.
  bool isEqual(const Font& other) const { return name_ == other.name_ && size_ == other.size_; }
  friend bool operator==(const Font& a, const Font& b) { return a.isEqual(b); }

  // kit internals: the pango description of the face at this size (owned by the font).
  const PangoFontDescription* description() const { return desc_; }

  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  struct Private;
  explicit Font(Private);

 private:
  std::string name_;
  std::string family_;
  double size_ = 0;
  double ascender_ = 0, descender_ = 0, leading_ = 0, capHeight_ = 0, xHeight_ = 0;
  double underlinePosition_ = 0, underlineThickness_ = 0;
  PangoFontDescription* desc_ = nullptr;
};

// Deep equality for optional fonts held by Ref.
inline bool sameFont(const Ref<Font>& a, const Ref<Font>& b) {
  if (!a || !b) return !a && !b;
  return a->isEqual(*b);
}

}  // namespace kit
