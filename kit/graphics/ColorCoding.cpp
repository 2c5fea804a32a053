/*
 * Writes colours to keyed archives and reads them back. The unarchiver calls decodeColor for each
 * registered class name and gets either a ColorCoding or an InvalidColor; colorFromValue accepts
 * only the former, so an unreadable colour ends as an empty optional. Decoding relies on
 * registerClass having run, which colorFromArchivedData sees to itself.
 */
#include "kit/graphics/ColorCoding.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace kit {

namespace {

// Made from an archive whose components were unreadable: decodes to no colour.
class InvalidColor : public Coding {
 public:
  std::string archiveClassName() const override { return ColorCoding::kClassName; }
  void encodeWithCoder(KeyedArchiver&) const override {}
};

Ref<Coding> decodeColor(KeyedUnarchiver& coder) {
  int64_t count = coder.decodeIntegerForKey("UIColorComponentCount");
  // A stored count of 2 or 4 settles the kind. With another count the presence of "UIWhite"
  // decides, so a count of 4 reads RGB even if "UIWhite" is there too.
  bool grey = count == 2 || (count != 4 && coder.containsValueForKey("UIWhite"));
  double alpha = coder.containsValueForKey("UIAlpha") ? coder.decodeDoubleForKey("UIAlpha") : 1.0;
  Color c;
  if (grey) {
    if (!coder.containsValueForKey("UIWhite")) return std::make_shared<InvalidColor>();
    c = Color::white(coder.decodeDoubleForKey("UIWhite"), alpha);
  } else {
    for (const char* key : {"UIRed", "UIGreen", "UIBlue"})
      if (!coder.containsValueForKey(key)) return std::make_shared<InvalidColor>();
    c = Color::rgba(coder.decodeDoubleForKey("UIRed"), coder.decodeDoubleForKey("UIGreen"),
                    coder.decodeDoubleForKey("UIBlue"), alpha);
  }
  // A NaN or infinite component would poison every drawing that uses the colour; components
  // are kept to what a colour can show.
  for (double v : {c.r, c.g, c.b, c.a})
    if (!std::isfinite(v)) return std::make_shared<InvalidColor>();
  // Runs after the finite check, since clamping would turn an infinity into a plausible 0 or 1. A
  // stored red of 1.2 becomes 1.
  for (double* v : {&c.r, &c.g, &c.b, &c.a}) *v = std::clamp(*v, 0.0, 1.0);
  return std::make_shared<ColorCoding>(c);
}

}  // namespace

void ColorCoding::encodeWithCoder(KeyedArchiver& coder) const {
  if (color_.grey) {
    // Color::white puts the same level in r, g and b, so r alone carries it.
    coder.encodeDouble(color_.r, "UIWhite");
  } else {
    coder.encodeDouble(color_.r, "UIRed");
    coder.encodeDouble(color_.g, "UIGreen");
    coder.encodeDouble(color_.b, "UIBlue");
  }
  coder.encodeDouble(color_.a, "UIAlpha");
  coder.encodeInt32(color_.numberOfComponents(), "UIColorComponentCount");
}

void ColorCoding::registerClass() {
  static std::once_flag once;
  // Concurrent first callers wait here until the names are registered, so none goes on to decode
  // too early.
  std::call_once(once, [] {
    for (const char* name : {"UIColor", "UIDeviceRGBColor", "UIDeviceWhiteColor", "UICachedDeviceRGBColor",
                           "UICachedDeviceWhiteColor"})
      KeyedUnarchiver::registerClass(name, decodeColor);
  });
}

Bytes ColorCoding::archivedData(const Color& color) {
  return KeyedArchiver::archivedDataWithRootObject(ArchiveValue(std::make_shared<ColorCoding>(color)));
}

std::optional<Color> ColorCoding::colorFromValue(const ArchiveValue& value) {
  if (auto c = value.objectAs<ColorCoding>()) return c->color();
  return std::nullopt;
}

std::optional<Color> ColorCoding::colorFromArchivedData(const Bytes& data) {
  registerClass();
  return colorFromValue(KeyedUnarchiver::unarchiveObjectWithData(data));
}

}  // namespace kit
