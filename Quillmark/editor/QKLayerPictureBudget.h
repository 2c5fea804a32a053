#pragma once
#include <cstdint>
#include <vector>

#include "kit/foundation/Geometry.h"

namespace quillmark {

// How many pixels the layer pictures of a project may have. A project folder is read within
// these limits, so that whatever it holds (huge, hostile or simply many pictures) costs a
// bounded amount of memory; and the editor keeps the pictures it makes and saves within them,
// so that nothing it wrote is reduced when it is read back.
//
// Each picture gets at most four canvases' worth of pixels (at least 2 megapixels), all of them
// together at most 128 megapixels (shared out in proportion when they would be more).
struct QKLayerPictureBudget {
  static constexpr int64_t kLayerFloor = 2 << 20;
  static constexpr int64_t kProject = 128 << 20;

  // The most pixels one layer picture of a canvas of that size (in points) has.
  static int64_t perLayer(kit::Size canvas);
  // The pixels each picture is read with, given the pixels each has (0: no picture).
  static std::vector<int64_t> limits(kit::Size canvas, const std::vector<int64_t>& pixels);
  // The pixels each picture may keep so that all of them are read back whole: no more than
  // it has, one layer's worth, and together within the project's budget. Pictures reduced to
  // at most these counts get limits() of what they then have.
  static std::vector<int64_t> fitted(kit::Size canvas, const std::vector<int64_t>& pixels);
};

}  // namespace quillmark
