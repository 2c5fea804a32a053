/*
 * Keeps a rendering mode for images in a table beside them, and fills an image's shape with a
 * colour. Marking builds a new Image from the same pixels and scale and records it by address;
 * lookups read that table under the same mutex. An image without an entry counts as Automatic.
 */
#include "kit/ui/ImageRendering.h"

#include <map>
#include <mutex>

#include "kit/graphics/GraphicsContext.h"

namespace kit {

namespace {
// Images are immutable and carry no mode of their own, so the mode is kept beside them,
// keyed by the object and dropped once it is gone.
struct Entry {
  Weak<Image> image;
  ImageRenderingMode mode;
};
std::mutex gMutex;
std::map<const Image*, Entry>& registry() {
  static std::map<const Image*, Entry> r;
  return r;
}
}  // namespace

Ref<Image> imageWithRenderingMode(const Ref<Image>& image, ImageRenderingMode mode) {
  if (!image) return nullptr;
  // Has to come before the lock below, since renderingModeOf takes the same non-recursive mutex.
  if (renderingModeOf(image) == mode) return image;
  auto copy = std::make_shared<Image>(image->pixels(), image->scale());
  std::lock_guard<std::mutex> lock(gMutex);
  auto& r = registry();
  for (auto it = r.begin(); it != r.end();) it = it->second.image.expired() ? r.erase(it) : std::next(it);
  if (mode != ImageRenderingMode::Automatic) r[copy.get()] = {copy, mode};
  return copy;
}

ImageRenderingMode renderingModeOf(const Image* image) {
  if (!image) return ImageRenderingMode::Automatic;
  std::lock_guard<std::mutex> lock(gMutex);
  auto it = registry().find(image);
  if (it == registry().end()) return ImageRenderingMode::Automatic;
  auto alive = it->second.image.lock();
  // An address can be reused once its image is gone; the expired reference keeps the newcomer from
  // inheriting the old mode.
  if (!alive || alive.get() != image) return ImageRenderingMode::Automatic;
  return it->second.mode;
}

ImageRenderingMode renderingModeOf(const Ref<Image>& image) { return renderingModeOf(image.get()); }

Ref<Image> tintedImage(const Image& image, const Color& color) {
  auto ctx = GraphicsContext::createImage(image.size(), false, image.scale());
  Rect r({0, 0}, image.size());
  ctx->clipToMask(r, image);
  ctx->setFillColor(color);
  ctx->fillRect(r);
  return ctx->makeImage();
}

}  // namespace kit
