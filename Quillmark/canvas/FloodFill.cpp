#include "Quillmark/canvas/FloodFill.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "kit/graphics/Image.h"

namespace quillmark {

namespace {

// Width and height describe a buffer that the span really holds.
bool fits(std::span<const uint8_t> image, int64_t width, int64_t height) {
  if (width <= 0 || height <= 0) return false;
  return uint64_t(width) * uint64_t(height) <= image.size() / 4;
}

void writePixel(std::span<uint8_t> image, int64_t index, FloodFillColor c) {
  image[size_t(index)] = uint8_t(c.red);
  image[size_t(index) + 1] = uint8_t(c.green);
  image[size_t(index) + 2] = uint8_t(c.blue);
  image[size_t(index) + 3] = uint8_t(c.alpha);
}

int64_t absDiff(int32_t a, int32_t b) { return std::llabs(int64_t(a) - int64_t(b)); }

}  // namespace

FloodFillColor FloodFill::imkcolor(uint32_t packed) {
  return {int32_t((packed >> 24) & 0xFF), int32_t((packed >> 16) & 0xFF), int32_t((packed >> 8) & 0xFF),
          int32_t(packed & 0xFF)};
}

FloodFillColor FloodFill::mkcolorRGBA(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return imkcolor(uint32_t(r) << 24 | uint32_t(g) << 16 | uint32_t(b) << 8 | uint32_t(a));
}

int64_t FloodFill::getIndexXYW(int64_t x, int64_t y, int64_t width) { return 4 * (x + y * width); }

FloodFillColor FloodFill::getColorForINDEXFromImage(int64_t index, std::span<const uint8_t> image) {
  if (index < 0 || uint64_t(index) + 4 > image.size()) return {};
  size_t i = size_t(index);
  return {image[i], image[i + 1], image[i + 2], image[i + 3]};
}

FloodFillColor FloodFill::getColorForXYFromImageImageWidth(int32_t x, int32_t y, std::span<const uint8_t> image,
                                                           int32_t width) {
  return getColorForINDEXFromImage(getIndexXYW(x, y, width), image);
}

bool FloodFill::compareColorForPointXYImageWidthHeightTargetColor(int32_t x, int32_t y,
                                                                  std::span<const uint8_t> image, int32_t width,
                                                                  int32_t height, FloodFillColor target) {
  if (x < 0 || x >= width || y < 0 || y >= height) return false;
  if (!fits(image, width, height)) return false;
  return compareColorWithTargetColor(getColorForXYFromImageImageWidth(x, y, image, width), target);
}

bool FloodFill::compareColorWithTargetColor(FloodFillColor a, FloodFillColor target) {
  if (a == target) return true;
  return isColorsSimilarWithColor(a, target);
}

bool FloodFill::isColorsSimilarWithColor(FloodFillColor a, FloodFillColor b) {
  // The mean without rounding: sum / 4 <= 25 exactly when sum <= 100.
  int64_t sum = absDiff(a.red, b.red) + absDiff(a.green, b.green) + absDiff(a.blue, b.blue) +
                absDiff(a.alpha, b.alpha);
  return sum <= 100;
}

int32_t FloodFill::getBlendingAlphaWithTargetColor(FloodFillColor pixel, FloodFillColor target) {
  if (pixel == target || isColorsSimilarWithColor(pixel, target) || pixel.alpha <= 100) return pixel.alpha;
  return 0;
}

FloodFillColor FloodFill::blendColorWithColorAlpha(FloodFillColor pixel, FloodFillColor replacement,
                                                   int32_t alpha) {
  if (alpha >= 101) return replacement;
  const float x = float(alpha) / 255.0f;
  auto mix = [x](int32_t p, int32_t q) {
    // Both products in single precision, each truncated toward zero on its own.
    return int32_t(std::trunc(float(p) * x)) + int32_t(std::trunc((1.0f - x) * float(q)));
  };
  return {mix(pixel.red, replacement.red), mix(pixel.green, replacement.green), mix(pixel.blue, replacement.blue),
          pixel.alpha == 0 ? replacement.alpha : 0};
}

int FloodFill::floodfillXYImageWidthHeightOrigIntColorReplacementIntColor(int32_t x, int32_t y,
                                                                           std::span<uint8_t> image,
                                                                           int32_t width, int32_t height,
                                                                           uint32_t origIntColor,
                                                                           uint32_t replacementIntColor) {
  const FloodFillColor target = imkcolor(origIntColor);
  const FloodFillColor replacement = imkcolor(replacementIntColor);
  if (compareColorWithTargetColor(target, replacement)) return 0;
  if (!fits(image, width, height)) return 0;
  if (x < 0 || x >= width || y < 0 || y >= height) return 0;

  std::span<const uint8_t> view(image.data(), image.size());
  auto similar = [&](int32_t px, int32_t py) {
    return compareColorForPointXYImageWidthHeightTargetColor(px, py, view, width, height, target);
  };

  // A start outside the region fills nothing; without this check its neighbours would be
  // pushed and a region next to the start pixel would be filled instead.
  if (!similar(x, y)) return 0;

  std::vector<std::pair<int32_t, int32_t>> stack;
  stack.emplace_back(x, y);
  int64_t budget = int64_t(width) * int64_t(height) * 20;
  while (!stack.empty() && budget > 0) {
    auto [cx, cy] = stack.back();
    stack.pop_back();
    if (similar(cx, cy)) {
      const int64_t index = getIndexXYW(cx, cy, width);
      const FloodFillColor pixel = getColorForINDEXFromImage(index, view);
      const int32_t alpha = getBlendingAlphaWithTargetColor(pixel, target);
      writePixel(image, index, blendColorWithColorAlpha(pixel, replacement, alpha));
    }
    // Pushed whether or not this pixel was written; the last pushed runs first.
    const std::pair<int32_t, int32_t> next[] = {{cx, cy - 1}, {cx, cy + 1}, {cx - 1, cy}, {cx + 1, cy}};
    for (const auto& [nx, ny] : next)
      if (similar(nx, ny)) stack.emplace_back(nx, ny);
    --budget;
    // Entries deeper than the remaining budget can never be popped; dropping them keeps the
    // memory in step with the work left.
    if (stack.size() > size_t(budget) * 2 + 64)
      stack.erase(stack.begin(), stack.end() - std::ptrdiff_t(budget));
  }
  return 0;
}

int FloodFill::floodfill(int32_t x, int32_t y, kit::PixelBuffer& buffer, uint32_t origIntColor,
                         uint32_t replacementIntColor) {
  const int w = buffer.width, h = buffer.height;
  if (w <= 0 || h <= 0 || buffer.stride < w * 4 || buffer.bytes.size() < size_t(buffer.stride) * size_t(h))
    return 0;
  std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
  for (int py = 0; py < h; ++py) {
    const uint32_t* row = buffer.row(py);
    for (int px = 0; px < w; ++px) {
      const uint32_t p = row[px];
      const uint32_t a = p >> 24;
      uint8_t* out = &rgba[(size_t(py) * w + px) * 4];
      auto un = [a](uint32_t c) { return a == 0 ? 0u : std::min(255u, (c * 255 + a / 2) / a); };
      out[0] = uint8_t(un((p >> 16) & 0xFF));
      out[1] = uint8_t(un((p >> 8) & 0xFF));
      out[2] = uint8_t(un(p & 0xFF));
      out[3] = uint8_t(a);
    }
  }
  std::vector<uint8_t> before = rgba;
  floodfillXYImageWidthHeightOrigIntColorReplacementIntColor(x, y, rgba, w, h, origIntColor,
                                                             replacementIntColor);
  for (int py = 0; py < h; ++py) {
    uint32_t* row = buffer.row(py);
    for (int px = 0; px < w; ++px) {
      const size_t i = (size_t(py) * w + px) * 4;
      if (std::equal(&rgba[i], &rgba[i] + 4, &before[i])) continue;
      const uint32_t a = rgba[i + 3];
      auto pre = [a](uint32_t c) { return (c * a + 127) / 255; };
      row[px] = a << 24 | pre(rgba[i]) << 16 | pre(rgba[i + 1]) << 8 | pre(rgba[i + 2]);
    }
  }
  return 0;
}

}  // namespace quillmark
