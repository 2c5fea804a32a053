#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kit {

struct PixelBuffer;

// `count` premultiplied ARGB32 pixels of `src` drawn over those of `dst` in place, rounded as
// the renderer's own compositing rounds (each channel dst * (255 - src alpha) / 255 to the
// nearest, plus src, saturated): the same bytes as drawing the pixels with the renderer.
// Transparent source pixels leave the destination untouched; opaque ones are copied.
void sourceOverRow(const uint32_t* src, uint32_t* dst, int count);
// The same for `count` source pixels all equal to `pixel`.
void sourceOverFlat(uint32_t pixel, uint32_t* dst, int count);

// A premultiplied picture kept as runs, row by row, for drawing it over many frames: stretches
// of one pixel value (a flat colour, a gradient across the rows, the clear space between thin
// lines) are kept as that value and their length, the rest as pixels. What lies over a
// background video is mostly such stretches: drawing it reads a small part of the memory its
// pixels take, and a clear stretch is not read at all.
class PictureRuns {
 public:
  explicit PictureRuns(const PixelBuffer& pixels);
  int width() const { return width_; }
  int height() const { return height_; }
  // Row `y`'s pixels [x0, x1) drawn over `dst` (the pixel under x0) as sourceOverRow draws them.
  void drawRowOver(int y, int x0, int x1, uint32_t* dst) const;
  // Bytes kept (for tests and measurements).
  size_t bytes() const;

  struct Run {
    int32_t x = 0, length = 0;
    uint32_t pixel = 0;     // the run's pixel value, when `pixels` is kNoPixels
    uint32_t pixels = 0;    // where its pixels start in pixelData(), else kNoPixels
  };
  static constexpr uint32_t kNoPixels = 0xFFFFFFFFu;
  // Row y's runs in order of x (0 <= y < height), for loops that draw the picture their own way.
  // Every run starts on a multiple of kRunBlock and all but a row's last end on one; the pixels
  // may be read a whole block at a time from any of a run's blocks.
  const Run* rowBegin(int y) const { return runs_.data() + rowStarts_[size_t(y)]; }
  const Run* rowEnd(int y) const { return runs_.data() + rowStarts_[size_t(y) + 1]; }
  const uint32_t* pixelData() const { return pixels_.data(); }
  static constexpr int kRunBlock = 8;

 private:
  int width_ = 0, height_ = 0;
  std::vector<uint32_t> rowStarts_;  // height + 1 indices into runs_
  std::vector<Run> runs_;            // clear stretches left out
  std::vector<uint32_t> pixels_;
};

}  // namespace kit
