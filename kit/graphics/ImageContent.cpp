// What an image's pixels hold (opaque, where its content lies), kept with the image.
#include <algorithm>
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
  for (int y = 0; y < px.height; ++y) {
    const uint32_t* row = px.row(y);
    int first = -1, last = -1;
    for (int x = 0; x < px.width; ++x) {
      const uint32_t a = row[x] >> 24;
      if (a != 0xFF) opaque = false;
      if (a != 0) {
        first = x;
        break;
      }
    }
    if (first < 0) {
      opaque = false;
      continue;
    }
    for (int x = px.width - 1; x >= first; --x) {
      if (row[x] >> 24) {
        last = x;
        break;
      }
    }
    if (opaque)
      for (int x = first; x <= last; ++x)
        if ((row[x] >> 24) != 0xFF) {
          opaque = false;
          break;
        }
    if (first > 0 || last < px.width - 1) opaque = false;
    minX = std::min(minX, first);
    maxX = std::max(maxX, last);
    minY = std::min(minY, y);
    maxY = y;
  }
  opaque_ = opaque;
  contentBounds_ = maxX < 0 ? Rect() : Rect(minX, minY, maxX - minX + 1, maxY - minY + 1);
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
  analysedVersion_ = version_;
}

}  // namespace kit
