#pragma once
#include <cstdint>
#include <span>

#include "Quillmark/canvas/FloodFillColor.h"

namespace kit {
struct PixelBuffer;
}

namespace quillmark {

// Fills the 4-connected region around a start pixel whose colours are close to a target
// colour. Buffers are unpadded rows of straight RGBA bytes (red first); pixel (x, y) starts
// at byte 4 * (x + y * width). Packed colours hold red in bits 24-31 down to alpha in 0-7.
//
// Every buffer is passed as a span, and any operation that would read or write outside it
// does nothing (reads give the zero colour): a width or height that does not fit the span is
// refused rather than trusted.
//
// The region is the 4-connected set of pixels around the start whose colours, as they were
// before the fill, are equal or similar to the target; each of its pixels is written once,
// with the blend of its own colour and the replacement at its alpha.
class FloodFill {
 public:
  // Fills in place; always answers 0. A scanline fill with a visited bitmap: every pixel is
  // looked at a few times at most, and pending work is one entry per run of pixels, kept on
  // the heap, so huge regions neither recurse nor run long.
  static int floodfillXYImageWidthHeightOrigIntColorReplacementIntColor(int32_t x, int32_t y,
                                                                         std::span<uint8_t> image,
                                                                         int32_t width, int32_t height,
                                                                         uint32_t origIntColor,
                                                                         uint32_t replacementIntColor);
  // The same fill on a premultiplied ARGB32 buffer (the canvas's layout), in place: each
  // pixel is compared and blended as straight RGBA, and a pixel whose straight colour the
  // fill leaves as it was keeps its exact bytes.
  static int floodfill(int32_t x, int32_t y, kit::PixelBuffer& buffer, uint32_t origIntColor,
                       uint32_t replacementIntColor);

  static FloodFillColor imkcolor(uint32_t packed);
  static FloodFillColor mkcolorRGBA(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
  // 4 * (x + y * width), in 64 bits so that large buffers cannot overflow.
  static int64_t getIndexXYW(int64_t x, int64_t y, int64_t width);
  static FloodFillColor getColorForINDEXFromImage(int64_t index, std::span<const uint8_t> image);
  static FloodFillColor getColorForXYFromImageImageWidth(int32_t x, int32_t y, std::span<const uint8_t> image,
                                                         int32_t width);
  static bool compareColorForPointXYImageWidthHeightTargetColor(int32_t x, int32_t y,
                                                                std::span<const uint8_t> image, int32_t width,
                                                                int32_t height, FloodFillColor target);
  static bool compareColorWithTargetColor(FloodFillColor a, FloodFillColor target);
  // Mean absolute component difference of at most 25.
  static bool isColorsSimilarWithColor(FloodFillColor a, FloodFillColor b);
  static int32_t getBlendingAlphaWithTargetColor(FloodFillColor pixel, FloodFillColor target);
  static FloodFillColor blendColorWithColorAlpha(FloodFillColor pixel, FloodFillColor replacement, int32_t alpha);
};

}  // namespace quillmark
