#include "kit/ui/ImageView.h"

#include <algorithm>
#include <cmath>

namespace kit {

namespace {
// Below this many pixels a picture is simply drawn whole.
constexpr int64_t kContentClipMinPixels = 256 * 256;
}  // namespace

ImageView::ImageView() { setUserInteractionEnabled(false); }
ImageView::ImageView(const Rect& frame) : View(frame) { setUserInteractionEnabled(false); }
ImageView::ImageView(Ref<Image> image) : ImageView() {
  if (image) setBounds(Rect({0, 0}, image->size()));
  image_ = std::move(image);
}

void ImageView::setImage(Ref<Image> image) {
  if (image == image_) return;
  image_ = std::move(image);
  setNeedsDisplay();
}
void ImageView::setHighlightedImage(Ref<Image> image) {
  highlightedImage_ = std::move(image);
  if (highlighted_) setNeedsDisplay();
}
void ImageView::setHighlighted(bool h) {
  if (h == highlighted_) return;
  highlighted_ = h;
  setNeedsDisplay();
}

Ref<Image> ImageView::shownImage() const {
  if (highlighted_ && highlightedImage_) return highlightedImage_;
  return image_;
}

Rect ImageView::imageRectForContentMode(ContentMode mode, Size s, const Rect& b) {
  double w = s.width, h = s.height;
  switch (mode) {
    case ContentMode::ScaleToFill:
    case ContentMode::Redraw: return b;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
      if (w <= 0 || h <= 0) return b;
      double k = mode == ContentMode::ScaleAspectFit ? std::min(b.width() / w, b.height() / h)
                                                     : std::max(b.width() / w, b.height() / h);
      double rw = w * k, rh = h * k;
      return Rect(b.x() + (b.width() - rw) / 2, b.y() + (b.height() - rh) / 2, rw, rh);
    }
    default: break;
  }
  double x = b.x() + (b.width() - w) / 2, y = b.y() + (b.height() - h) / 2;
  switch (mode) {
    case ContentMode::Top: y = b.y(); break;
    case ContentMode::Bottom: y = b.maxY() - h; break;
    case ContentMode::Left: x = b.x(); break;
    case ContentMode::Right: x = b.maxX() - w; break;
    case ContentMode::TopLeft: x = b.x(); y = b.y(); break;
    case ContentMode::TopRight: x = b.maxX() - w; y = b.y(); break;
    case ContentMode::BottomLeft: x = b.x(); y = b.maxY() - h; break;
    case ContentMode::BottomRight: x = b.maxX() - w; y = b.maxY() - h; break;
    default: break;
  }
  return Rect(x, y, w, h);
}

Rect ImageView::imageRect() const {
  auto img = shownImage();
  if (!img) return Rect::null();
  return imageRectForContentMode(contentMode(), img->size(), bounds());
}

Size ImageView::intrinsicContentSize() const {
  auto img = shownImage();
  return img ? img->size() : Size{-1, -1};
}

Size ImageView::sizeThatFits(Size) const {
  auto img = shownImage();
  return img ? img->size() : bounds().size;
}

bool ImageView::drawsOpaquelyOverBounds() const {
  auto img = shownImage();
  if (!img || renderingModeOf(img) == ImageRenderingMode::AlwaysTemplate || !img->isOpaque()) return false;
  const Rect r = imageRect(), b = bounds();
  return r.minX() <= b.minX() && r.minY() <= b.minY() && r.maxX() >= b.maxX() && r.maxY() >= b.maxY();
}

void ImageView::draw(GraphicsContext& ctx, const Rect&) {
  auto img = shownImage();
  if (!img) return;
  Rect r = imageRect();
  if (renderingModeOf(img) == ImageRenderingMode::AlwaysTemplate) {
    ctx.saveGState();
    ctx.clipToMask(r, *img);
    ctx.setFillColor(tintColor());
    ctx.fillRect(r);
    ctx.restoreGState();
    return;
  }
  ctx.setInterpolationQuality(InterpolationQuality::High);
  // Large pictures are drawn only where they have pixels (worked out once per picture), so
  // the transparent margins of designs and stickers cost nothing; room is left for the
  // filter's reach.
  const int pw = img->pixelWidth(), ph = img->pixelHeight();
  if (int64_t(pw) * ph >= kContentClipMinPixels && r.width() > 0 && r.height() > 0) {
    const Rect c = img->contentPixelBounds();
    if (c.isEmpty()) return;
    if (c.width() * c.height() < 0.8 * pw * ph) {
      const double sx = r.width() / pw, sy = r.height() / ph;
      const double mx = 2 + std::ceil(1 / std::min(1.0, sx * ctx.scale())), my = 2 + std::ceil(1 / std::min(1.0, sy * ctx.scale()));
      ctx.saveGState();
      ctx.clipToRect(Rect(r.x() + (c.x() - mx) * sx, r.y() + (c.y() - my) * sy, (c.width() + 2 * mx) * sx,
                          (c.height() + 2 * my) * sy));
      ctx.drawImage(*img, r);
      ctx.restoreGState();
      return;
    }
  }
  ctx.drawImage(*img, r);
}

}  // namespace kit
