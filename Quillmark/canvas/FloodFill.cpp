#include "Quillmark/canvas/FloodFill.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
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

namespace {

// The pixels of one buffer layout as 32-bit words: how a word reads as straight RGBA and how
// a straight colour is written back.
struct StraightRGBA {
  static FloodFillColor colour(uint32_t word) {
    uint8_t b[4];
    std::memcpy(b, &word, 4);
    return {b[0], b[1], b[2], b[3]};
  }
  static uint32_t word(FloodFillColor c) {
    const uint8_t b[4] = {uint8_t(c.red), uint8_t(c.green), uint8_t(c.blue), uint8_t(c.alpha)};
    uint32_t w;
    std::memcpy(&w, b, 4);
    return w;
  }
};

struct PremultipliedARGB {
  static FloodFillColor colour(uint32_t p) {
    const uint32_t a = p >> 24;
    auto un = [a](uint32_t c) { return a == 0 ? 0 : int32_t(std::min(255u, (c * 255 + a / 2) / a)); };
    return {un((p >> 16) & 0xFF), un((p >> 8) & 0xFF), un(p & 0xFF), int32_t(a)};
  }
  static uint32_t word(FloodFillColor c) {
    const uint32_t a = uint32_t(c.alpha) & 0xFF;
    auto pre = [a](int32_t v) { return ((uint32_t(v) & 0xFF) * a + 127) / 255; };
    return a << 24 | pre(c.red) << 16 | pre(c.green) << 8 | pre(c.blue);
  }
};

// The scanline fill over rows of 32-bit pixels. Similarity and the written value depend only
// on a pixel's own word, so each is remembered for the last word seen: large areas of one
// colour cost a comparison per pixel.
template <class Layout>
class ScanlineFill {
 public:
  // Pixels [left, right] of row y, all untouched region pixels when found.
  struct Span {
    int32_t y, left, right;
  };

  ScanlineFill(uint8_t* base, size_t rowBytes, int width, int height, FloodFillColor target,
               FloodFillColor replacement)
      : base_(base), rowBytes_(rowBytes), w_(width), h_(height), target_(target), replacement_(replacement),
        visited_((size_t(width) * size_t(height) + 63) / 64, 0) {}

  void run(int x0, int y0) {
    if (!similar(load(x0, y0))) return;
    std::vector<Span> spans;
    spans.push_back({y0, x0, x0});
    while (!spans.empty()) {
      const Span s = spans.back();
      spans.pop_back();
      // A run found on a row is either still untouched or was swallowed whole by a span that
      // reached it from elsewhere (spans always grow over every untouched region pixel).
      const size_t rowStart = size_t(s.y) * size_t(w_);
      if (visited(rowStart + size_t(s.left))) continue;
      int left = s.left, right = s.right;
      while (left > 0 && !visited(rowStart + size_t(left - 1)) && similar(load(left - 1, s.y))) --left;
      while (right < w_ - 1 && !visited(rowStart + size_t(right + 1)) && similar(load(right + 1, s.y))) ++right;
      fillSpan(s.y, left, right);
      if (s.y > 0) seedRuns(s.y - 1, left, right, spans);
      if (s.y < h_ - 1) seedRuns(s.y + 1, left, right, spans);
    }
  }

 private:
  uint32_t* row(int y) const { return reinterpret_cast<uint32_t*>(base_ + size_t(y) * rowBytes_); }
  uint32_t load(int x, int y) const {
    uint32_t v;
    std::memcpy(&v, row(y) + x, 4);
    return v;
  }
  bool visited(size_t i) const { return (visited_[i >> 6] >> (i & 63)) & 1; }

  bool similar(uint32_t word) {
    if (!haveSimilar_ || word != similarWord_) {
      similarWord_ = word;
      similarAnswer_ = FloodFill::compareColorWithTargetColor(Layout::colour(word), target_);
      haveSimilar_ = true;
    }
    return similarAnswer_;
  }

  uint32_t written(uint32_t word) {
    if (!haveWritten_ || word != writtenFrom_) {
      const FloodFillColor pixel = Layout::colour(word);
      const int32_t alpha = FloodFill::getBlendingAlphaWithTargetColor(pixel, target_);
      const FloodFillColor out = FloodFill::blendColorWithColorAlpha(pixel, replacement_, alpha);
      // A pixel whose colour comes out as it was keeps its exact bytes.
      writtenTo_ = out == pixel ? word : Layout::word(out);
      writtenFrom_ = word;
      haveWritten_ = true;
    }
    return writtenTo_;
  }

  void fillSpan(int y, int left, int right) {
    uint32_t* r = row(y);
    for (int x = left; x <= right; ++x) {
      uint32_t v;
      std::memcpy(&v, r + x, 4);
      const uint32_t out = written(v);
      std::memcpy(r + x, &out, 4);
    }
    size_t i = size_t(y) * size_t(w_) + size_t(left);
    const size_t end = size_t(y) * size_t(w_) + size_t(right) + 1;
    while (i < end) {
      const size_t word = i >> 6, bit = i & 63;
      const size_t n = std::min<size_t>(64 - bit, end - i);
      const uint64_t mask = n == 64 ? ~uint64_t(0) : ((uint64_t(1) << n) - 1) << bit;
      visited_[word] |= mask;
      i += n;
    }
  }

  // Every run of untouched region pixels of row y within [left, right], pending.
  void seedRuns(int y, int left, int right, std::vector<Span>& spans) {
    const uint32_t* r = row(y);
    const size_t rowStart = size_t(y) * size_t(w_);
    int runStart = -1;
    int x = left;
    while (x <= right) {
      const size_t i = rowStart + size_t(x);
      const uint64_t bits = visited_[i >> 6] >> (i & 63);
      if (bits == ~uint64_t(0) >> (i & 63)) {
        // The rest of this word is done (the row the fill came from).
        if (runStart >= 0) spans.push_back({y, runStart, x - 1}), runStart = -1;
        x += int(64 - (i & 63));
        continue;
      }
      uint32_t v;
      std::memcpy(&v, r + x, 4);
      if (!(bits & 1) && similar(v)) {
        if (runStart < 0) runStart = x;
      } else if (runStart >= 0) {
        spans.push_back({y, runStart, x - 1});
        runStart = -1;
      }
      ++x;
    }
    if (runStart >= 0) spans.push_back({y, runStart, std::min(x - 1, right)});
  }

  uint8_t* base_;
  size_t rowBytes_;
  int w_, h_;
  FloodFillColor target_, replacement_;
  std::vector<uint64_t> visited_;
  uint32_t similarWord_ = 0, writtenFrom_ = 0, writtenTo_ = 0;
  bool similarAnswer_ = false, haveSimilar_ = false, haveWritten_ = false;
};

}  // namespace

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
  // A start outside the region fills nothing (a start that is not similar changes nothing).
  ScanlineFill<StraightRGBA>(image.data(), size_t(width) * 4, width, height, target, replacement).run(x, y);
  return 0;
}

int FloodFill::floodfill(int32_t x, int32_t y, kit::PixelBuffer& buffer, uint32_t origIntColor,
                         uint32_t replacementIntColor) {
  const int w = buffer.width, h = buffer.height;
  if (w <= 0 || h <= 0 || buffer.stride < w * 4 || buffer.bytes.size() < size_t(buffer.stride) * size_t(h))
    return 0;
  const FloodFillColor target = imkcolor(origIntColor);
  const FloodFillColor replacement = imkcolor(replacementIntColor);
  if (compareColorWithTargetColor(target, replacement)) return 0;
  if (x < 0 || x >= w || y < 0 || y >= h) return 0;
  ScanlineFill<PremultipliedARGB>(buffer.bytes.data(), size_t(buffer.stride), w, h, target, replacement).run(x, y);
  return 0;
}

}  // namespace quillmark
