// What an image's pixels hold (opaque, where its content lies), kept with the image.
#include <algorithm>
#include <cmath>
#include <mutex>

#include "kit/graphics/Image.h"

namespace kit {

namespace {

// One mutex serves every image: it guards version_ and the stored findings, not the long pixel
// scans in analyseContent(). As a function-local static it is built on first use, even when
// several threads arrive at once.
std::mutex& contentMutex() {
  static std::mutex m;
  return m;
}

}  // namespace

// Looked at outside the lock, so that pictures looked at on several threads at once are looked
// at side by side; the first to finish stores what it found.
ImageContent Image::lookAtContent() const {
  // Walks each row inwards from both ends to find its content, and reads the middle only while the
  // image may still be opaque, or where noteRow() needs it. (wx, wy) ends as one pixel known not
  // to be opaque, not necessarily the first in reading order.
  ImageContent found;
  const PixelBuffer& px = pixels_;
  bool opaque = px.width > 0 && px.height > 0;
  int minX = px.width, minY = px.height, maxX = -1, maxY = -1;
  int wx = -1, wy = -1, opaqueRows = 0;
  if (px.width > 0 && px.height > 0)
    found.cells.assign(size_t(ImageContent::cellColumns(px.width)) * size_t(ImageContent::cellRows(px.height)), 0);
  for (int y = 0; y < px.height; ++y) {
    const uint32_t* row = px.row(y);
    int first = -1, last = -1;
    for (int x = 0; x < px.width; ++x) {
      const uint32_t a = row[x] >> 24;
      // Taken only while `opaque` still holds, so the pixel noted first is kept.
      if (a != 0xFF && opaque) opaque = false, wx = x, wy = y;
      if (a != 0) {
        first = x;
        break;
      }
    }
    if (first < 0) continue;  // its first pixel is transparent: already seen above
    // Pixel `first` has cover, so this stops there at the latest and `last` is always set.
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
    // Everything right of `last` is fully transparent, so the row's final pixel can stand as the
    // see-through one.
    if (opaque && last < px.width - 1) opaque = false, wx = px.width - 1, wy = y;
    // Rows found opaque while all above are hold pixels in every cell: noted at the end, and
    // only if a later pixel is not opaque.
    if (opaque) opaqueRows = y + 1;
    else ImageContent::noteRow(found.cells, row, px.width, y, first, last);
    minX = std::min(minX, first);
    maxX = std::max(maxX, last);
    minY = std::min(minY, y);
    maxY = y;
  }
  if (!opaque && opaqueRows > 0)
    std::fill_n(found.cells.begin(),
                size_t(ImageContent::cellRows(opaqueRows)) * size_t(ImageContent::cellColumns(px.width)), uint8_t(1));
  found.opaque = opaque;
  found.notOpaqueX = opaque ? -1 : wx;
  found.notOpaqueY = opaque ? -1 : wy;
  // Both ends are inclusive, hence the + 1: columns 2 to 5 are 4 wide. maxX still at -1 means that
  // no pixel had any cover.
  found.pixelBounds = maxX < 0 ? Rect() : Rect(minX, minY, maxX - minX + 1, maxY - minY + 1);
  // An opaque image carries no cells, since the flag already says that each one is filled.
  if (opaque) found.cells.clear();
  return found;
}

// Call with the lock held; it is held again on return, but was released during the scan. An edit
// may have come in meanwhile, so callers must compare analysedVersion_ with version_ before they
// use the stored findings.
void Image::analyseContent(std::unique_lock<std::mutex>& lock) const {
  if (analysedVersion_ == version_) return;
  const uint64_t version = version_;
  lock.unlock();
  ImageContent found = lookAtContent();
  lock.lock();
  // Either another thread stored its findings first, or the pixels changed and these describe an
  // older state; both times they are dropped.
  if (analysedVersion_ == version_ || version != version_) return;
  store(std::move(found));
}

// To be called once the pixels in pixelRect are written, since it reads them back. If the findings
// were current they are updated from that rectangle alone and carried over to the new version;
// otherwise they stay out of date and the next query scans everything.
void Image::noteEditedOver(const Rect& pixelRect) {
  std::lock_guard<std::mutex> lock(contentMutex());
  // Compared before the increment, after which the two versions would differ.
  const bool wasUpToDate = analysedVersion_ == version_;
  ++version_;
  if (!wasUpToDate) return;  // worked out from every pixel when next asked
  const PixelBuffer& px = pixels_;
  if (pixelRect.isNull() || pixelRect.isEmpty()) {
    analysedVersion_ = version_;
    return;
  }
  // Widened to whole pixels, then clipped to the image: 2.3 to 4.1 gives x0 = 2 and x1 = 5, that
  // is columns 2, 3 and 4.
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
    // The cells the pixels drawn lie in: only those that held none before can change.
    if (contentCells_ && contentCells_->size() == size_t(ImageContent::cellColumns(px.width)) *
                                                      size_t(ImageContent::cellRows(px.height))) {
      // contentCells() hands out this same vector, so a caller may still be reading it. The image
      // then writes to a copy of its own.
      if (contentCells_.use_count() > 1) contentCells_ = std::make_shared<std::vector<uint8_t>>(*contentCells_);
      // noteCells() takes exclusive upper ends, hence the + 1.
      ImageContent::noteCells(*contentCells_, px, minX, minY, maxX + 1, maxY + 1);
    }
  }
  // An opaque image stays opaque; one that was not stays so while its known see-through pixel
  // is, else another is looked for.
  if (!opaque_ && (notOpaqueX_ < 0 || (px.pixel(notOpaqueX_, notOpaqueY_) >> 24) == 0xFF)) {
    // This search can read the whole image, but runs only when the remembered pixel has become
    // opaque or none was known.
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
    if (opaque_) contentCells_.reset();
  }
  analysedVersion_ = version_;
}

bool Image::isOpaque() const {
  std::unique_lock<std::mutex> lock(contentMutex());
  analyseContent(lock);
  // If an edit slipped in during the unlocked scan, the image is scanned again under the lock,
  // where noteEditedOver() cannot move the version on. That result is returned but not stored.
  return analysedVersion_ == version_ ? opaque_ : lookAtContent().opaque;
}

Rect Image::contentPixelBounds() const {
  std::unique_lock<std::mutex> lock(contentMutex());
  analyseContent(lock);
  return analysedVersion_ == version_ ? contentBounds_ : lookAtContent().pixelBounds;
}

// Never scans: false means either not opaque or not worked out yet.
bool Image::isKnownOpaque() const {
  std::lock_guard<std::mutex> lock(contentMutex());
  return analysedVersion_ == version_ && opaque_;
}

// Takes the caller's word without reading a pixel. An image without area is recorded as not
// opaque, with empty bounds.
void Image::markOpaque() {
  std::lock_guard<std::mutex> lock(contentMutex());
  opaque_ = pixels_.width > 0 && pixels_.height > 0;
  contentBounds_ = opaque_ ? Rect(0, 0, pixels_.width, pixels_.height) : Rect();
  contentCells_.reset();
  notOpaqueX_ = notOpaqueY_ = -1;
  analysedVersion_ = version_;
}

// Accepts findings worked out elsewhere. Only their fit to this image's size is checked, not
// whether they match the pixels.
void Image::noteContent(ImageContent content) {
  std::lock_guard<std::mutex> lock(contentMutex());
  content.opaque = content.opaque && pixels_.width > 0 && pixels_.height > 0;
  const size_t cells = pixels_.width > 0 && pixels_.height > 0 ? size_t(ImageContent::cellColumns(pixels_.width)) *
                                                                       size_t(ImageContent::cellRows(pixels_.height))
                                                                 : 0;
  if (content.opaque || content.cells.size() != cells) content.cells.clear();
  // A negative notOpaqueX needs no test here, as noteEditedOver() already reads it as none known.
  if (content.notOpaqueX >= pixels_.width || content.notOpaqueY < 0 || content.notOpaqueY >= pixels_.height)
    content.notOpaqueX = content.notOpaqueY = -1;  // none known: looked for when needed
  store(std::move(content));
}

// The caller must hold contentMutex() and have made sure the findings belong to the present
// pixels, because they are stamped with the current version_.
void Image::store(ImageContent content) const {
  opaque_ = content.opaque;
  notOpaqueX_ = opaque_ ? -1 : content.notOpaqueX;
  notOpaqueY_ = opaque_ ? -1 : content.notOpaqueY;
  contentBounds_ = content.pixelBounds;
  contentCells_ = content.cells.empty() ? nullptr : std::make_shared<std::vector<uint8_t>>(std::move(content.cells));
  analysedVersion_ = version_;
}

// Null when the image is opaque or has no area, when no fitting cells were supplied, or when an
// edit overtook the scan; unlike isOpaque(), it does not scan again.
std::shared_ptr<const std::vector<uint8_t>> Image::contentCells() const {
  std::unique_lock<std::mutex> lock(contentMutex());
  analyseContent(lock);
  return analysedVersion_ == version_ ? contentCells_ : nullptr;
}

// Marks the cells with cover inside [x0, x1) x [y0, y1), which must lie within the image. Marks
// are only added, never cleared, so it suits edits that add cover.
void ImageContent::noteCells(std::vector<uint8_t>& cells, const PixelBuffer& px, int x0, int y0, int x1, int y1) {
  const int columns = cellColumns(px.width);
  for (int cy = y0 / kCell; cy * kCell < y1; ++cy) {
    uint8_t* at = cells.data() + size_t(cy) * size_t(columns);
    const int ry0 = std::max(y0, cy * kCell), ry1 = std::min(y1, (cy + 1) * kCell);
    for (int cx = x0 / kCell; cx * kCell < x1; ++cx) {
      if (at[cx]) continue;
      const int rx0 = std::max(x0, cx * kCell), rx1 = std::min(x1, (cx + 1) * kCell);
      // Alpha is the top byte, so the OR of the pixels has a non-zero top byte exactly when one of
      // them has cover. It is tested between rows, not at each pixel.
      uint32_t any = 0;
      for (int y = ry0; y < ry1 && !(any >> 24); ++y) {
        const uint32_t* row = px.row(y);
        for (int x = rx0; x < rx1; ++x) any |= row[x];
      }
      if (any >> 24) at[cx] = 1;
    }
  }
}

// `first` and `last` must be pixels with cover, so their cells are marked without a look.
void ImageContent::noteRow(std::vector<uint8_t>& cells, const uint32_t* row, int width, int y, int first, int last) {
  uint8_t* at = cells.data() + size_t(y / kCell) * size_t(cellColumns(width));
  const int c0 = first / kCell, c1 = last / kCell;
  at[c0] = at[c1] = 1;
  // Only the cells between them need looking at.
  for (int c = c0 + 1; c < c1; ++c) {
    if (at[c]) continue;
    // A cell strictly between two others ends before `last`, so reading kCell pixels stays inside
    // the row.
    const uint32_t* p = row + size_t(c) * kCell;
    uint32_t any = 0;
    for (int x = 0; x < kCell; ++x) any |= p[x];
    if (any >> 24) at[c] = 1;
  }
}

}  // namespace kit
