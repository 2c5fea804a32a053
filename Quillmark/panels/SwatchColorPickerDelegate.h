#pragma once
#include <cstdint>
#include <optional>

#include "kit/foundation/Geometry.h"
#include "kit/graphics/Color.h"

namespace quillmark {

class SwatchColorPicker;

// What the swatch strip reports, and the size a delegate may give each swatch.
class SwatchColorPickerDelegate {
 public:
  virtual ~SwatchColorPickerDelegate() = default;
  virtual void didSelectColorAtIndexIndexColor(SwatchColorPicker& picker, int64_t index, const kit::Color& color) = 0;
  // Optional: an empty answer means "not answered here" (the strip's own size applies).
  virtual std::optional<kit::Size> sizeForCellAtIndexIndex(SwatchColorPicker&, int64_t) { return std::nullopt; }
};

}  // namespace quillmark
