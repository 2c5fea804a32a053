#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "kit/foundation/Geometry.h"
#include "kit/foundation/Identity.h"
#include "kit/foundation/Ref.h"
#include "kit/foundation/Result.h"

namespace kit {

// Leaves the elements a container makes for itself uninitialised, so that memory every byte of
// which is written at once (a decode, a full repaint) is not cleared first. Asking for a value
// (`assign(n, 0)`, `vector(n, 0)`) still fills.
// Buffers of this size and more are laid on huge pages where the system allows: a new frame or
// picture then takes a few page faults instead of thousands.
constexpr size_t kHugeBytes = size_t(2) << 20;
void adviseHugePages(void* p, size_t bytes) noexcept;

template <class T>
struct UninitializedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() = default;
  template <class U>
  UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    if (n * sizeof(T) < kHugeBytes) return std::allocator<T>::allocate(n);
    void* p = ::operator new(n * sizeof(T), std::align_val_t(kHugeBytes));
    adviseHugePages(p, n * sizeof(T));
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) noexcept {
    if (n * sizeof(T) < kHugeBytes) return std::allocator<T>::deallocate(p, n);
    ::operator delete(p, std::align_val_t(kHugeBytes));
  }
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// Pixels are premultiplied ARGB32 in native byte order (cairo's layout), rows `stride` bytes
// apart. Files hold straight alpha.
struct PixelBuffer {
  int width = 0, height = 0, stride = 0;
  std::vector<uint8_t, UninitializedAllocator<uint8_t>> bytes;

  PixelBuffer() = default;
  PixelBuffer(int w, int h);  // cleared to transparent
  // For a maker that writes every pixel: the memory is not cleared first. `extraBytes` more
  // are allocated after the rows (scratch space; drop them with bytes.resize()).
  static PixelBuffer uninitialized(int w, int h, size_t extraBytes = 0);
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

// Memory shared by picture decodes that run at the same time (on worker threads): each decode
// reserves what it will need before it allocates, and waits while others hold the rest.
class ImageDecodeBudget {
 public:
  explicit ImageDecodeBudget(uint64_t bytes) : capacity_(bytes) {}
  uint64_t capacity() const { return capacity_; }
  // Waits until `bytes` are free and takes them; false, taking nothing, when `bytes` is more
  // than the whole budget.
  bool acquire(uint64_t bytes);
  void release(uint64_t bytes);
  uint64_t inUse() const;
  // The most ever held at once.
  uint64_t peak() const;

 private:
  const uint64_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable freed_;
  uint64_t used_ = 0, peak_ = 0;
};

// How a picture will be shown, so that it is decoded no larger than that. Limits are in
// pixels, 0 meaning none; a picture over a limit is reduced (never enlarged) to fit, keeping
// its shape: JPEG through libjpeg's DCT scaling, PNG row by row into the smaller target, so the
// full-size pixels are never held. The reduced image keeps the point size of the full one (its
// scale is lowered with its pixels).
struct ImageDecodeOptions {
  int maxPixelWidth = 0;
  int maxPixelHeight = 0;
  int64_t maxPixels = 0;
  ImageDecodeBudget* budget = nullptr;
};

// What a file's header says, without decoding it: the size as shown (EXIF rotation applied).
struct ImageInfo {
  enum class Format { PNG, JPEG };
  Format format = Format::PNG;
  int width = 0, height = 0;
  int orientation = 1;  // EXIF orientation, 1-8
};

// What a picture's pixels hold: whether every one is fully opaque, and the smallest pixel
// rectangle holding every pixel that is not fully transparent (empty when there is none); for
// a picture that is not opaque, which of its square cells of kCell pixels hold such a pixel
// (row by row of cells, cellColumns(width) to a row; 1 when it does).
struct ImageContent {
  static constexpr int kCell = 16;
  static int cellColumns(int width) { return (width + kCell - 1) / kCell; }
  static int cellRows(int height) { return (height + kCell - 1) / kCell; }
  bool opaque = false;
  Rect pixelBounds;
  std::vector<uint8_t> cells;
  // A pixel that is not fully opaque, when the picture is not (x < 0 when none is known).
  int notOpaqueX = -1, notOpaqueY = -1;
  // Notes the pixels of row y (native pixels, `width` of them) in `cells`: its first and last
  // that are not fully transparent are `first` and `last` (none lies outside them).
  static void noteRow(std::vector<uint8_t>& cells, const uint32_t* row, int width, int y, int first, int last);
  // Notes the pixels of `px` in [x0, x1) x [y0, y1) in `cells` (its cells).
  static void noteCells(std::vector<uint8_t>& cells, const PixelBuffer& px, int x0, int y0, int x1, int y1);
};

// An immutable picture with a size in points and a scale (pixels per point). Copies share pixels.
class Image {
 public:
  // Pictures whose file says they are larger than this many pixels, or wider or taller than
  // kMaxSide, are refused by the decoders before anything is allocated.
  static constexpr int64_t kMaxPixels = 64LL * 1024 * 1024;
  static constexpr int kMaxSide = 1 << 15;
  // Picture files larger than this are refused unread.
  static constexpr uint64_t kMaxFileBytes = 256ull << 20;

  static Ref<Image> fromPixels(PixelBuffer pixels, double scale = 1.0);
  static Result<Ref<Image>> decode(const uint8_t* data, size_t size, double scale = 1.0,
                                   const ImageDecodeOptions& options = {});
  static Result<Ref<Image>> decode(const std::vector<uint8_t>& data, double scale = 1.0,
                                   const ImageDecodeOptions& options = {}) {
    return decode(data.data(), data.size(), scale, options);
  }
  // With a budget, the file's bytes are counted in the reservation too.
  static Result<Ref<Image>> contentsOfFile(const std::string& path, double scale = 1.0,
                                           const ImageDecodeOptions& options = {});
  // The header only. A file's is searched for in its first `maxBytes` at most (a JPEG's also
  // ends a few hundred kilobytes past the last marker); `bytesRead`, when given, is added what
  // the search read.
  static Result<ImageInfo> infoOfData(const uint8_t* data, size_t size);
  static Result<ImageInfo> infoOfFile(const std::string& path, uint64_t maxBytes = kMaxFileBytes,
                                      uint64_t* bytesRead = nullptr);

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
  // At `scale` when one is given (> 0), else at the image's own.
  Ref<Image> croppedToPixelRect(const Rect& pixelRect, double scale = 0) const;
  // A copy drawn at a new size in points and scale (good filtering).
  Ref<Image> resized(Size points, double scale = 1.0) const;
  Ref<Image> withScale(double scale) const;
  // The picture with at most `maxPixels` pixels (the very image when it has no more), keeping
  // its shape and its width in points, as a decode with that limit would give it.
  static Ref<Image> reducedToPixels(const Ref<Image>& image, int64_t maxPixels);

  explicit Image(PixelBuffer pixels, double scale) : pixels_(std::move(pixels)), scale_(scale) {}

  // In-place edits, for the image's owner while nothing else reads it (a brush overlay, the
  // renderer's own caches): the pixels change without a new image being made. Every edit
  // bumps `version()`, which anything that caches results per image takes into account.
  PixelBuffer& editablePixels() {
    ++version_;
    return pixels_;
  }
  void noteEdited() { ++version_; }
  // An edit that only painted over pixels inside `pixelRect` (image pixels) and made none of
  // them more transparent, as drawing over them does: what the pixels hold is brought up to
  // date from that rectangle alone instead of from the whole image.
  void noteEditedOver(const Rect& pixelRect);
  uint64_t version() const { return version_; }
  // Never another image's, even one made where this one was.
  uint64_t identity() const { return identity_.value(); }

  // What the pixels hold, worked out once per picture (and again after an edit): whether
  // every pixel is fully opaque, and the smallest pixel rectangle holding every pixel that is
  // not fully transparent (an empty rectangle when there is none). Safe from any thread.
  bool isOpaque() const;
  Rect contentPixelBounds() const;
  // Which of its cells hold pixels (see ImageContent); none for an opaque picture.
  std::shared_ptr<const std::vector<uint8_t>> contentCells() const;
  // Whether the image is known to be opaque without looking at its pixels (from an earlier
  // isOpaque() or markOpaque()).
  bool isKnownOpaque() const;
  // For the image's maker, who knows every pixel is opaque (drawn over an opaque cover).
  void markOpaque();
  // For the image's maker, who found what its pixels hold while making them (a decoder).
  void noteContent(ImageContent content);

 private:
  ImageContent lookAtContent() const;
  void store(ImageContent content) const;  // with the lock held
  void analyseContent(std::unique_lock<std::mutex>& lock) const;

  PixelBuffer pixels_;
  double scale_ = 1.0;
  uint64_t version_ = 0;
  Identity identity_;
  mutable uint64_t analysedVersion_ = ~uint64_t(0);
  mutable bool opaque_ = false;
  mutable Rect contentBounds_;
  // Changed in place by an edit only while nothing else holds it.
  mutable std::shared_ptr<std::vector<uint8_t>> contentCells_;
  // A pixel that is not fully opaque (x < 0 when the image is opaque).
  mutable int notOpaqueX_ = -1, notOpaqueY_ = -1;
};

}  // namespace kit
