#pragma once
#include <cstdint>

namespace quillmark {

// One pixel colour of the fill, each component 0..255 when made from bytes.
struct FloodFillColor {
  int32_t red = 0, green = 0, blue = 0, alpha = 0;
  friend bool operator==(const FloodFillColor&, const FloodFillColor&) = default;
};

}  // namespace quillmark
