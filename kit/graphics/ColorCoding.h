#pragma once
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/KeyedArchiver.h"
#include "kit/graphics/Color.h"

namespace kit {

// A colour in a keyed archive, stored under the class name "UIColor": grey colours as
// "UIWhite" and "UIAlpha", RGB colours as "UIRed", "UIGreen", "UIBlue" and "UIAlpha", both
// with "UIColorComponentCount" (2 or 4). Archives whose class is one of the platform's
// device-colour subclasses read the same way.
class ColorCoding : public Coding {
 public:
  static constexpr const char* kClassName = "UIColor";

  explicit ColorCoding(const Color& color) : color_(color) {}
  const Color& color() const { return color_; }

  std::string archiveClassName() const override { return kClassName; }
  void encodeWithCoder(KeyedArchiver& coder) const override;

  // Makes the unarchiver able to read colours (safe to call more than once).
  static void registerClass();
  // A keyed archive whose root object is the colour.
  static Bytes archivedData(const Color& color);
  // The colour at the root of a keyed archive; empty when the data holds no readable colour
  // (not an archive, another class, missing or non-finite components).
  static std::optional<Color> colorFromArchivedData(const Bytes& data);
  // The colour of a decoded archive value, when it is one.
  static std::optional<Color> colorFromValue(const ArchiveValue& value);

 private:
  Color color_;
};

}  // namespace kit
