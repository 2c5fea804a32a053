#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "kit/foundation/Geometry.h"
#include "kit/foundation/Ref.h"
#include "kit/foundation/Result.h"

namespace kit {

// Pixels are premultiplied ARGB32 in native byte order (cairo's layout), rows `stride` bytes
// apart. Files hold straight alpha.
struct PixelBuffer {
  int width = 0, height = 0, stride = 0;
  std::vector<uint8_t> bytes;

  PixelBuffer() = default;
  PixelBuffer(int w, int h);  // cleared to transparent
  uint32_t* row(int y) { return reinterpret_cast<uint32_t*>(bytes.data() + size_t(y) * stride); }
  const uint32_t* row(int y) const {
    return reinterpret_cast<const uint32_t*>(bytes.data() + size_t(y) * stride);
  }
  uint32_t pixel(int x, int y) const { return row(y)[x]; }
};

// A straight-alpha colour read from a pixel, 0..255 each.
struct RGBA8 {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const RGBA8&, const RGBA8&) = default;
};

// PNG compression: Fast for working files (project saves), Small where size matters.
enum class PngLevel { Fast, Default, Small };

// An immutable picture with a size in points and a scale (pixels per point). Copies share pixels.
class Image {
 public:
  // Images larger than this many pixels are refused by the decoders.
  static constexpr int64_t kMaxPixels = 64LL * 1024 * 1024;

  static Ref<Image> fromPixels(PixelBuffer pixels, double scale = 1.0);
  static Result<Ref<Image>> decode(const uint8_t* data, size_t size, double scale = 1.0);
  static Result<Ref<Image>> decode(const std::vector<uint8_t>& data, double scale = 1.0) {
    return decode(data.data(), data.size(), scale);
  }
  static Result<Ref<Image>> contentsOfFile(const std::string& path, double scale = 1.0);

  Size size() const { return {pixels_.width / scale_, pixels_.height / scale_}; }
  double scale() const { return scale_; }
  int pixelWidth() const { return pixels_.width; }
  int pixelHeight() const { return pixels_.height; }
  const PixelBuffer& pixels() const { return pixels_; }
  // Straight-alpha colour at a pixel; transparent outside the image.
  RGBA8 colorAt(int x, int y) const;

  // Encoders; an empty vector means the encode failed.
  std::vector<uint8_t> pngData(PngLevel level = PngLevel::Fast) const;
  // quality 0..1 (clamped), mapped linearly to libjpeg's 1..100 as 1 + round(quality * 99);
  // from 0.9 up colour is kept at full resolution (4:4:4). Alpha is dropped from the
  // premultiplied colour, so transparent pixels come out black.
  std::vector<uint8_t> jpegData(double quality) const;
  bool writePNG(const std::string& path, PngLevel level = PngLevel::Fast) const;

  // A sub-rectangle in pixels, clipped to the image; null when nothing is left.
  Ref<Image> croppedToPixelRect(const Rect& pixelRect) const;
  // A copy drawn at a new size in points and scale (good filtering).
  Ref<Image> resized(Size points, double scale = 1.0) const;
  Ref<Image> withScale(double scale) const;

  explicit Image(PixelBuffer pixels, double scale) : pixels_(std::move(pixels)), scale_(scale) {}

  // In-place edits, for the image's owner while nothing else reads it (a brush overlay, the
  // renderer's own caches): the pixels change without a new image being made. Every edit
  // bumps `version()`, which anything that caches results per image takes into account.
  PixelBuffer& editablePixels() {
    ++version_;
    return pixels_;
  }
  void noteEdited() { ++version_; }
  uint64_t version() const { return version_; }

  // What the pixels hold, worked out once per picture (and again after an edit): whether
  // every pixel is fully opaque, and the smallest pixel rectangle holding every pixel that is
  // not fully transparent (an empty rectangle when there is none). Safe from any thread.
  bool isOpaque() const;
  Rect contentPixelBounds() const;
  // Whether the image is known to be opaque without looking at its pixels (from an earlier
  // isOpaque() or markOpaque()).
  bool isKnownOpaque() const;
  // For the image's maker, who knows every pixel is opaque (drawn over an opaque cover).
  void markOpaque();

 private:
  void analyseContent() const;

  PixelBuffer pixels_;
  double scale_ = 1.0;
  uint64_t version_ = 0;
  mutable uint64_t analysedVersion_ = ~uint64_t(0);
  mutable bool opaque_ = false;
  mutable Rect contentBounds_;
};

}  // namespace kit
