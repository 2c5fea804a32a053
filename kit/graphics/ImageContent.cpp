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

// Looked at outside the lock, so that pictures looked at on several threads at once are looked
// at side by side; the first to finish stores what it found.
ImageContent Image::lookAtContent() const {
  ImageContent found;
  const PixelBuffer& px = pixels_;
  bool opaque = px.width > 0 && px.height > 0;
  int minX = px.width, minY = px.height, maxX = -1, maxY = -1;
  if (px.width > 0 && px.height > 0)
    found.cells.assign(size_t(ImageContent::cellColumns(px.width)) * size_t(ImageContent::cellRows(px.height)), 0);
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
    ImageContent::noteRow(found.cells, row, px.width, y);
    minX = std::min(minX, first);
    maxX = std::max(maxX, last);
    minY = std::min(minY, y);
    maxY = y;
  }
  found.opaque = opaque;
  found.pixelBounds = maxX < 0 ? Rect() : Rect(minX, minY, maxX - minX + 1, maxY - minY + 1);
  if (opaque) found.cells.clear();
  return found;
}

void Image::analyseContent(std::unique_lock<std::mutex>& lock) const {
  if (analysedVersion_ == version_) return;
  const uint64_t version = version_;
  lock.unlock();
  ImageContent found = lookAtContent();
  lock.lock();
  if (analysedVersion_ == version_ || version != version_) return;
  store(std::move(found));
}

bool Image::isOpaque() const {
  std::unique_lock<std::mutex> lock(contentMutex());
  analyseContent(lock);
  return analysedVersion_ == version_ ? opaque_ : lookAtContent().opaque;
}

Rect Image::contentPixelBounds() const {
  std::unique_lock<std::mutex> lock(contentMutex());
  analyseContent(lock);
  return analysedVersion_ == version_ ? contentBounds_ : lookAtContent().pixelBounds;
}

bool Image::isKnownOpaque() const {
  std::lock_guard<std::mutex> lock(contentMutex());
  return analysedVersion_ == version_ && opaque_;
}

void Image::markOpaque() {
  std::lock_guard<std::mutex> lock(contentMutex());
  opaque_ = pixels_.width > 0 && pixels_.height > 0;
  contentBounds_ = opaque_ ? Rect(0, 0, pixels_.width, pixels_.height) : Rect();
  contentCells_.reset();
  analysedVersion_ = version_;
}

void Image::noteContent(ImageContent content) {
  std::lock_guard<std::mutex> lock(contentMutex());
  content.opaque = content.opaque && pixels_.width > 0 && pixels_.height > 0;
  const size_t cells = pixels_.width > 0 && pixels_.height > 0 ? size_t(ImageContent::cellColumns(pixels_.width)) *
                                                                       size_t(ImageContent::cellRows(pixels_.height))
                                                                 : 0;
  if (content.opaque || content.cells.size() != cells) content.cells.clear();
  store(std::move(content));
}

void Image::store(ImageContent content) const {
  opaque_ = content.opaque;
  contentBounds_ = content.pixelBounds;
  contentCells_ =
      content.cells.empty() ? nullptr : std::make_shared<const std::vector<uint8_t>>(std::move(content.cells));
  analysedVersion_ = version_;
}

std::shared_ptr<const std::vector<uint8_t>> Image::contentCells() const {
  std::unique_lock<std::mutex> lock(contentMutex());
  analyseContent(lock);
  return analysedVersion_ == version_ ? contentCells_ : nullptr;
}

void ImageContent::noteRow(std::vector<uint8_t>& cells, const uint32_t* row, int width, int y) {
  uint8_t* at = cells.data() + size_t(y / kCell) * size_t(cellColumns(width));
  for (int x0 = 0, c = 0; x0 < width; x0 += kCell, ++c) {
    if (at[c]) continue;
    const int x1 = std::min(width, x0 + kCell);
    uint32_t any = 0;
    for (int x = x0; x < x1; ++x) any |= row[x];
    if (any >> 24) at[c] = 1;
  }
}

}  // namespace kit
