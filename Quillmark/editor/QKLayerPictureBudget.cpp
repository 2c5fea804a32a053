/*
 * Caps each picture's pixel count by the canvas size, then scales all the counts by one factor
 * when their sum exceeds the project budget.
 */
#include "Quillmark/editor/QKLayerPictureBudget.h"

#include <algorithm>

#include "kit/graphics/Image.h"

namespace quillmark {

int64_t QKLayerPictureBudget::perLayer(kit::Size canvas) {
  const double canvasPixels = std::max(1.0, canvas.width) * std::max(1.0, canvas.height);
  // A 100 by 100 canvas gives 40,000, which the floor lifts to 2,097,152.
  return std::clamp<int64_t>(int64_t(4 * canvasPixels), kLayerFloor, kit::Image::kMaxPixels);
}

std::vector<int64_t> QKLayerPictureBudget::limits(kit::Size canvas, const std::vector<int64_t>& pixels) {
  const int64_t each = perLayer(canvas);
  std::vector<int64_t> out(pixels.size(), 0);
  double total = 0;
  for (size_t i = 0; i < pixels.size(); ++i) {
    out[i] = std::clamp<int64_t>(pixels[i], 0, each);
    total += double(out[i]);
  }
  if (total > double(kProject)) {
    // On a 1000 by 1000 canvas, forty full pictures total 160,000,000, so each drops from
    // 4,000,000 to 3,355,443.
    const double share = double(kProject) / total;
    for (auto& l : out) {
      // Zero entries are skipped because zero means no picture; the others keep at least 4096
      // however small the share.
      if (l > 0) l = std::max<int64_t>(4096, int64_t(double(l) * share));
    }
  }
  return out;
}

std::vector<int64_t> QKLayerPictureBudget::fitted(kit::Size canvas, const std::vector<int64_t>& pixels) {
  const int64_t each = perLayer(canvas);
  std::vector<int64_t> out(pixels.size(), 0);
  double total = 0;
  for (size_t i = 0; i < pixels.size(); ++i) {
    out[i] = std::clamp<int64_t>(pixels[i], 0, each);
    total += double(out[i]);
  }
  // Shared out rounding down, so that the total stays within the budget and the reader shares
  // out nothing.
  if (total > double(kProject)) {
    const double share = double(kProject) / total;
    for (auto& l : out) {
      // At least 1, since rounding down to 0 would turn a tiny picture into none.
      if (l > 0) l = std::max<int64_t>(1, int64_t(double(l) * share));
    }
  }
  return out;
}

}  // namespace quillmark
