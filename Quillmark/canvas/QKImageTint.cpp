/*
 * Produces new bitmaps by compositing images into off-screen contexts at scale 1. The calls that
 * take a name first ask one process-wide, replaceable loader for the image, then draw it. A
 * missing image, an empty size or a context that can't be created gives an empty reference, so
 * callers must test the result.
 */
#include "Quillmark/canvas/QKImageTint.h"

#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/ImageNamed.h"

namespace quillmark {

namespace {

kit::Ref<kit::Image> loadFromResourceDir(const std::string& name) {
  if (name.empty()) return nullptr;
  return kit::imageNamed(name);
}

QKImageTint::Loader& loader() {
  static QKImageTint::Loader l = loadFromResourceDir;
  return l;
}

}  // namespace

kit::Ref<kit::Image> QKImageTint::loadNamedImage(const std::string& name) { return loader()(name); }

QKImageTint::Loader QKImageTint::setNamedImageLoader(Loader l) {
  // Copied out before the assignment below overwrites it, so a caller can hand it back later to
  // undo the swap.
  Loader previous = loader();
  loader() = l ? std::move(l) : Loader(loadFromResourceDir);
  return previous;
}

kit::Ref<kit::Image> QKImageTint::imageWithTint(const kit::Image& image, const kit::Color& color) {
  const kit::Size size = image.size();
  if (size.width <= 0 || size.height <= 0) return nullptr;
  auto ctx = kit::GraphicsContext::createImage(size, false, 1);
  if (!ctx) return nullptr;
  const kit::Rect r{0, 0, size.width, size.height};
  // Our contexts draw images upright in y-down space already, so no flip is needed to keep
  // the pattern the right way up.
  ctx->setBlendMode(kit::BlendMode::Normal);
  ctx->setFillColor(color);
  ctx->fillRect(r);
  // DestinationIn keeps the fill in proportion to the image's alpha and drops the image's own
  // colours: where the image is half opaque, the colour stays at half its alpha. The fill must
  // therefore come first.
  ctx->drawImage(image, r, kit::BlendMode::DestinationIn, 1.0);
  return ctx->makeImage();
}

kit::Ref<kit::Image> QKImageTint::imageNamedWithTint(const std::string& name, const kit::Color& color) {
  auto image = loadNamedImage(name);
  return image ? imageWithTint(*image, color) : nullptr;
}

kit::Ref<kit::Image> QKImageTint::imageNamede(const std::string& name) {
  auto image = loadNamedImage(name);
  if (!image) return nullptr;
  const kit::Size size = image->size();
  if (size.width <= 0 || size.height <= 0) return nullptr;
  auto ctx = kit::GraphicsContext::createImage(size, false, 1);
  if (!ctx) return nullptr;
  const kit::Rect r{0, 0, size.width, size.height};
  ctx->setFillColor(kit::Color::black());
  ctx->fillRect(r);
  // SourceIn scales the image by the alpha already in the context. The opaque black fill makes
  // that 1 everywhere, so the image comes through unchanged and no black shows.
  ctx->drawImage(*image, r, kit::BlendMode::SourceIn, 1.0);
  return ctx->makeImage();
}

}  // namespace quillmark
