#include "kit/ui/ImageView.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace kit {

namespace {
// Below this many pixels a picture is simply drawn whole.
constexpr int64_t kContentClipMinPixels = 256 * 256;
// Output rows drawn at a time where a reduced picture is drawn only where it has pixels.
constexpr int kBandRows = 32;

// The output pixels a drawing of the picture's rect `r` covers, as cairo counts them: the
// clip's (with `contentClip`) rounded out to whole pixels. `m`, the current matrix, maps the
// axes onto the output's. False when there are none.
bool drawingExtents(cairo_t* cr, const cairo_matrix_t& m, const Rect& r, const Rect* contentClip, int& X0, int& Y0,
                    int& X1, int& Y1) {
  cairo_save(cr);
  if (contentClip) {
    cairo_new_path(cr);
    cairo_rectangle(cr, contentClip->x(), contentClip->y(), contentClip->width(), contentClip->height());
    cairo_clip(cr);
  }
  cairo_new_path(cr);
  cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
  cairo_clip(cr);
  double ux0, uy0, ux1, uy1;
  cairo_clip_extents(cr, &ux0, &uy0, &ux1, &uy1);
  cairo_restore(cr);
  X0 = int(std::lround(m.xx * ux0 + m.x0)), X1 = int(std::lround(m.xx * ux1 + m.x0));
  Y0 = int(std::lround(m.yy * uy0 + m.y0)), Y1 = int(std::lround(m.yy * uy1 + m.y0));
  return X1 > X0 && Y1 > Y0;
}

bool axesOnOutput(const cairo_matrix_t& m) { return m.xy == 0 && m.yx == 0 && m.xx > 0 && m.yy > 0; }

// A large picture reduced through the filter that reads several of its pixels for each one
// drawn (a stroke's or a shape's picture, made at a finer scale than it is shown at) is drawn
// only where its rows have pixels, with room for the filter's reach: elsewhere it would draw
// transparent pixels, which change nothing. Every pixel comes out as the whole drawing makes it:
// the parts are whole output pixels, and cairo places the picture's pixels by the middle of
// what is drawn at once, so each drawing takes a band of rows from the top and its mirror from
// the bottom (or a pixel where nothing would be drawn) around the middle of the whole drawing.
// False when that does not hold here (the picture is then drawn as usual). `contentClip`: the
// clip the whole drawing would have.
bool drawReducedWhereItHasPixels(GraphicsContext& ctx, const Image& img, const Rect& r, const Rect* contentClip) {
  if (ctx.blendMode() != BlendMode::Normal || ctx.hasShadow() || ctx.hasMaskClip()) return false;
  cairo_t* cr = ctx.cairo();
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  if (!axesOnOutput(m)) return false;
  const int pw = img.pixelWidth(), ph = img.pixelHeight();
  const double sx = r.width() / pw, sy = r.height() / ph;  // points per picture pixel
  const double fx = m.xx * sx, fy = m.yy * sy;             // output pixels per picture pixel
  if (!(fx > 0 && fy > 0 && fx < 0.75 && fy < 0.75)) return false;
  const auto rows = img.contentRows();
  if (!rows || rows->size() != size_t(ph)) return false;
  // Only under a clip of whole pixels, one rectangle.
  cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
  const bool plainClip = list->status == CAIRO_STATUS_SUCCESS && list->num_rectangles == 1;
  cairo_rectangle_list_destroy(list);
  if (!plainClip) return false;
  int X0, Y0, X1, Y1;
  if (!drawingExtents(cr, m, r, contentClip, X0, Y0, X1, Y1)) return true;
  const int twiceMidX = X0 + X1, twiceMidY = Y0 + Y1;
  // Picture pixels the filter reaches from an output pixel.
  const int reachX = 2 + int(std::ceil(1 / fx)), reachY = 2 + int(std::ceil(1 / fy));
  auto pictureRow = [&](double y) { return ((y - m.y0) / m.yy - r.minY()) / sy; };
  auto outputX = [&](double column) { return m.xx * (r.minX() + column * sx) + m.x0; };
  // The columns output rows [y0, y1) have pixels in; empty when none.
  auto columns = [&](int y0, int y1) -> std::pair<int, int> {
    const int r0 = std::max(0, int(std::floor(pictureRow(y0))) - reachY);
    const int r1 = std::min(ph - 1, int(std::ceil(pictureRow(y1))) + reachY);
    int first = pw, last = -1;
    for (int row = r0; row <= r1; ++row) {
      const auto& span = (*rows)[size_t(row)];
      if (span.first > span.last) continue;
      first = std::min(first, int(span.first));
      last = std::max(last, int(span.last));
    }
    if (first > last) return {0, 0};
    const int x0 = std::max(X0, int(std::floor(outputX(first - reachX))));
    const int x1 = std::min(X1, int(std::ceil(outputX(last + 1 + reachX))));
    return x1 > x0 ? std::pair<int, int>{x0, x1} : std::pair<int, int>{0, 0};
  };
  struct Box {
    int x0, y0, x1, y1;
  };
  // Draws the boxes (rows [top, bottom) at most) at once, with a pixel in the first row and
  // one in the last, each where the boxes are or nothing would be drawn, so that what is drawn
  // spans a rectangle around the middle of the whole drawing.
  auto draw = [&](std::vector<Box> boxes, int top, int bottom) {
    int left = X1, right = X0;
    for (const Box& b : boxes) left = std::min(left, b.x0), right = std::max(right, b.x1);
    left = std::min(left, twiceMidX - right);
    right = twiceMidX - left;
    boxes.push_back({left, top, left + 1, top + 1});
    boxes.push_back({right - 1, bottom - 1, right, bottom});
    ctx.saveGState();
    cairo_identity_matrix(cr);
    cairo_new_path(cr);
    for (const Box& b : boxes) cairo_rectangle(cr, b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0);
    cairo_clip(cr);
    cairo_set_matrix(cr, &m);
    ctx.drawImage(img, r);
    ctx.restoreGState();
  };
  for (int top = Y0;; top += kBandRows) {
    const int bottom = twiceMidY - top;  // the mirror of the band's first row ends there
    if (bottom <= top) break;
    std::vector<Box> boxes;
    if (bottom - top <= 2 * kBandRows) {
      // The rows left in the middle: their own mirror.
      if (const auto [x0, x1] = columns(top, bottom); x1 > x0) boxes.push_back({x0, top, x1, bottom});
      if (!boxes.empty()) draw(std::move(boxes), top, bottom);
      break;
    }
    if (const auto [x0, x1] = columns(top, top + kBandRows); x1 > x0) boxes.push_back({x0, top, x1, top + kBandRows});
    if (const auto [x0, x1] = columns(bottom - kBandRows, bottom); x1 > x0)
      boxes.push_back({x0, bottom - kBandRows, x1, bottom});
    if (!boxes.empty()) draw(std::move(boxes), top, bottom);
  }
  return true;
}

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

// How a picture is drawn: large ones only where they have pixels (worked out once per picture),
// so the transparent margins of designs and stickers cost nothing; room is left for the
// filter's reach. Nothing to draw when `skip`.
struct ImageView::Plan {
  Ref<Image> image;
  Rect rect;
  std::optional<Rect> contentClip;
  bool tinted = false, large = false, skip = false;
};

ImageView::Plan ImageView::plan(const GraphicsContext& ctx) const {
  Plan plan;
  plan.image = shownImage();
  if (!plan.image) {
    plan.skip = true;
    return plan;
  }
  plan.rect = imageRect();
  plan.tinted = renderingModeOf(plan.image) == ImageRenderingMode::AlwaysTemplate;
  const Rect& r = plan.rect;
  const int pw = plan.image->pixelWidth(), ph = plan.image->pixelHeight();
  if (plan.tinted || int64_t(pw) * ph < kContentClipMinPixels || !(r.width() > 0 && r.height() > 0)) return plan;
  plan.large = true;
  const Rect c = plan.image->contentPixelBounds();
  if (c.isEmpty()) {
    plan.skip = true;
    return plan;
  }
  if (c.width() * c.height() < 0.8 * pw * ph) {
    const double sx = r.width() / pw, sy = r.height() / ph;
    const double mx = 2 + std::ceil(1 / std::min(1.0, sx * ctx.scale())), my = 2 + std::ceil(1 / std::min(1.0, sy * ctx.scale()));
    plan.contentClip = Rect(r.x() + (c.x() - mx) * sx, r.y() + (c.y() - my) * sy, (c.width() + 2 * mx) * sx,
                            (c.height() + 2 * my) * sy);
  }
  return plan;
}

void ImageView::draw(GraphicsContext& ctx, const Rect&) {
  const Plan p = plan(ctx);
  if (p.skip) return;
  const Rect& r = p.rect;
  if (p.tinted) {
    ctx.saveGState();
    ctx.clipToMask(r, *p.image);
    ctx.setFillColor(tintColor());
    ctx.fillRect(r);
    ctx.restoreGState();
    return;
  }
  ctx.setInterpolationQuality(InterpolationQuality::High);
  if (p.large && drawReducedWhereItHasPixels(ctx, *p.image, r, p.contentClip ? &*p.contentClip : nullptr)) return;
  if (p.contentClip) {
    ctx.saveGState();
    ctx.clipToRect(*p.contentClip);
    ctx.drawImage(*p.image, r);
    ctx.restoreGState();
    return;
  }
  ctx.drawImage(*p.image, r);
}

void ImageView::drawPixels(GraphicsContext& ctx, const Rect& dirty, const std::vector<Rect>& pixels) {
  const Plan p = plan(ctx);
  if (p.skip) return;
  cairo_t* cr = ctx.cairo();
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  int X0, Y0, X1, Y1;
  if (p.tinted || !axesOnOutput(m)) {
    draw(ctx, dirty);
    return;
  }
  if (!drawingExtents(cr, m, p.rect, p.contentClip ? &*p.contentClip : nullptr, X0, Y0, X1, Y1)) return;
  // Each rectangle on its own (cairo draws everything between rectangles that share rows), with
  // a pixel at two corners of the whole drawing, so that what is drawn spans it and cairo
  // places the picture's pixels as the whole drawing does. Those two are cleared before each
  // drawing, so that they end up drawn once, as the rest.
  const Rect corners[2] = {Rect(X0, Y0, 1, 1), Rect(X1 - 1, Y1 - 1, 1, 1)};
  for (const Rect& part : pixels) {
    ctx.saveGState();
    cairo_identity_matrix(cr);
    cairo_new_path(cr);
    for (const Rect& c : corners) cairo_rectangle(cr, c.x(), c.y(), c.width(), c.height());
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_rectangle(cr, part.x(), part.y(), part.width(), part.height());
    for (const Rect& c : corners) cairo_rectangle(cr, c.x(), c.y(), c.width(), c.height());
    cairo_clip(cr);
    cairo_set_matrix(cr, &m);
    draw(ctx, dirty);
    ctx.restoreGState();
  }
}

}  // namespace kit
