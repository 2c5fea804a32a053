// What an image's pixels hold (opaque, where its content lies), kept with the image.
#include <algorithm>
#include <cmath>
#include <mutex>

#include "kit/graphics/Image.h"

namespace kit {

namespace {

std::mutex& contentMutex() {
  static std::mutex m;
  return m;
}

}  // namespace

void Image::analyseContent() const {
  // Called with the lock held.
  if (analysedVersion_ == version_) return;
  const PixelBuffer& px = pixels_;
  bool opaque = px.width > 0 && px.height > 0;
  int minX = px.width, minY = px.height, maxX = -1, maxY = -1;
  int wx = -1, wy = -1;
  for (int y = 0; y < px.height; ++y) {
    const uint32_t* row = px.row(y);
    int first = -1, last = -1;
    for (int x = 0; x < px.width; ++x) {
      const uint32_t a = row[x] >> 24;
      if (a != 0xFF && opaque) opaque = false, wx = x, wy = y;
      if (a != 0) {
        first = x;
        break;
      }
    }
    if (first < 0) continue;  // its first pixel is transparent: already seen above
    for (int x = px.width - 1; x >= first; --x) {
      if (row[x] >> 24) {
        last = x;
        break;
      }
    }
    if (opaque)
      for (int x = first; x <= last; ++x)
        if ((row[x] >> 24) != 0xFF) {
          opaque = false, wx = x, wy = y;
          break;
        }
    if (opaque && last < px.width - 1) opaque = false, wx = px.width - 1, wy = y;
    minX = std::min(minX, first);
    maxX = std::max(maxX, last);
    minY = std::min(minY, y);
    maxY = y;
  }
  opaque_ = opaque;
  notOpaqueX_ = opaque ? -1 : wx;
  notOpaqueY_ = opaque ? -1 : wy;
  contentBounds_ = maxX < 0 ? Rect() : Rect(minX, minY, maxX - minX + 1, maxY - minY + 1);
  analysedVersion_ = version_;
}

void Image::noteEditedOver(const Rect& pixelRect) {
  std::lock_guard<std::mutex> lock(contentMutex());
  const bool wasUpToDate = analysedVersion_ == version_;
  ++version_;
  if (!wasUpToDate) return;  // worked out from every pixel when next asked
  const PixelBuffer& px = pixels_;
  if (pixelRect.isNull() || pixelRect.isEmpty()) {
    analysedVersion_ = version_;
    return;
  }
  const int x0 = std::max(0, int(std::floor(pixelRect.minX()))), y0 = std::max(0, int(std::floor(pixelRect.minY())));
  const int x1 = std::min(px.width, int(std::ceil(pixelRect.maxX()))), y1 = std::min(px.height, int(std::ceil(pixelRect.maxY())));
  if (x0 >= x1 || y0 >= y1) {
    analysedVersion_ = version_;
    return;
  }
  // Pixels only gained cover: content outside the rectangle is as it was, inside it may grow.
  int minX = px.width, minY = px.height, maxX = -1, maxY = -1;
  for (int y = y0; y < y1; ++y) {
    const uint32_t* row = px.row(y);
    int first = -1;
    for (int x = x0; x < x1; ++x)
      if (row[x] >> 24) {
        first = x;
        break;
      }
    if (first < 0) continue;
    int last = first;
    for (int x = x1 - 1; x > first; --x)
      if (row[x] >> 24) {
        last = x;
        break;
      }
    minX = std::min(minX, first), maxX = std::max(maxX, last);
    minY = std::min(minY, y), maxY = y;
  }
  if (maxX >= 0) {
    const Rect grown(minX, minY, maxX - minX + 1, maxY - minY + 1);
    contentBounds_ = contentBounds_.isNull() || contentBounds_.isEmpty() ? grown : contentBounds_.unionWith(grown);
  }
  // An opaque image stays opaque; one that was not stays so while its known see-through pixel
  // is, else another is looked for.
  if (!opaque_ && notOpaqueX_ >= 0 && (px.pixel(notOpaqueX_, notOpaqueY_) >> 24) == 0xFF) {
    notOpaqueX_ = notOpaqueY_ = -1;
    for (int y = 0; y < px.height && notOpaqueX_ < 0; ++y) {
      const uint32_t* row = px.row(y);
      for (int x = 0; x < px.width; ++x)
        if ((row[x] >> 24) != 0xFF) {
          notOpaqueX_ = x, notOpaqueY_ = y;
          break;
        }
    }
    opaque_ = notOpaqueX_ < 0;
  }
  analysedVersion_ = version_;
}

bool Image::isOpaque() const {
  std::lock_guard<std::mutex> lock(contentMutex());
  analyseContent();
  return opaque_;
}

Rect Image::contentPixelBounds() const {
  std::lock_guard<std::mutex> lock(contentMutex());
  analyseContent();
  return contentBounds_;
}

bool Image::isKnownOpaque() const {
  std::lock_guard<std::mutex> lock(contentMutex());
  return analysedVersion_ == version_ && opaque_;
}

void Image::markOpaque() {
  std::lock_guard<std::mutex> lock(contentMutex());
  opaque_ = pixels_.width > 0 && pixels_.height > 0;
  contentBounds_ = opaque_ ? Rect(0, 0, pixels_.width, pixels_.height) : Rect();
  notOpaqueX_ = notOpaqueY_ = -1;
  analysedVersion_ = version_;
}

}  // namespace kit
