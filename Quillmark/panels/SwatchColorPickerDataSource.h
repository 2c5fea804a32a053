#pragma once
#include <vector>

#include "kit/graphics/Color.h"

namespace quillmark {

// Gives the swatch strip its colours.
class SwatchColorPickerDataSource {
 public:
  virtual ~SwatchColorPickerDataSource() = default;
  virtual std::vector<kit::Color> colors() = 0;
};

}  // namespace quillmark
