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
// only where it has pixels (by its cells, with room for the filter's reach): elsewhere it would
// draw transparent pixels, which change nothing. Every pixel comes out as the whole drawing makes
// it: the parts are whole output pixels, and cairo places the picture's pixels by the middle of
// what is drawn at once, so each drawing takes a part of a band of rows from the top and the
// part mirrored through the middle of the whole drawing, in the band mirrored from the bottom
// (the rows in the middle are drawn across, their own mirror). A part's mirror is drawn even
// where nothing would be drawn, and the parts of a band are those of the band and the mirrors of
// those of its mirror, so nothing is drawn twice. False when that does not hold here (the
// picture is then drawn as usual). `contentClip`: the clip the whole drawing would have.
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
  const auto cells = img.contentCells();
  const int columns = ImageContent::cellColumns(pw), cellRows = ImageContent::cellRows(ph);
  if (!cells || cells->size() != size_t(columns) * size_t(cellRows)) return false;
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
  using Span = std::pair<int, int>;  // output columns [first, second)
  // Spans far apart are drawn apart; nearer, as one.
  constexpr int kGap = 24;
  auto merged = [](std::vector<Span> spans) {
    std::sort(spans.begin(), spans.end());
    std::vector<Span> out;
    for (const Span& s : spans) {
      if (!out.empty() && s.first <= out.back().second + kGap) out.back().second = std::max(out.back().second, s.second);
      else out.push_back(s);
    }
    return out;
  };
  // The output columns that output rows [y0, y1) may draw pixels in.
  auto spansOf = [&](int y0, int y1) {
    const int r0 = std::max(0, int(std::floor(pictureRow(y0))) - reachY);
    const int r1 = std::min(ph - 1, int(std::ceil(pictureRow(y1))) + reachY);
    std::vector<Span> spans;
    for (int c = 0; c < columns;) {
      auto held = [&](int col) {
        for (int cr = r0 / ImageContent::kCell; cr <= r1 / ImageContent::kCell; ++cr)
          if ((*cells)[size_t(cr) * size_t(columns) + size_t(col)]) return true;
        return false;
      };
      if (!held(c)) {
        ++c;
        continue;
      }
      int end = c + 1;
      while (end < columns && held(end)) ++end;
      const int x0 = std::max(X0, int(std::floor(outputX(c * ImageContent::kCell - reachX))));
      const int x1 = std::min(X1, int(std::ceil(outputX(std::min(pw, end * ImageContent::kCell) + reachX))));
      if (x1 > x0) spans.push_back({x0, x1});
      c = end;
    }
    return merged(std::move(spans));
  };
  auto mirrored = [&](const Span& s) { return Span{twiceMidX - s.second, twiceMidX - s.first}; };
  auto draw = [&](const std::vector<std::pair<Span, std::pair<int, int>>>& boxes) {
    ctx.saveGState();
    cairo_identity_matrix(cr);
    cairo_new_path(cr);
    for (const auto& [x, y] : boxes) cairo_rectangle(cr, x.first, y.first, x.second - x.first, y.second - y.first);
    cairo_clip(cr);
    cairo_set_matrix(cr, &m);
    ctx.drawImage(img, r);
    ctx.restoreGState();
  };
  for (int top = Y0;; top += kBandRows) {
    const int bottom = twiceMidY - top;  // the mirror of the band's first row ends there
    if (bottom <= top) break;
    if (bottom - top <= 2 * kBandRows) {
      // The rows left in the middle: one part across all their spans and its mirror.
      const std::vector<Span> spans = spansOf(top, bottom);
      if (spans.empty()) break;
      const int left = std::min(spans.front().first, twiceMidX - spans.back().second);
      draw({{{left, twiceMidX - left}, {top, bottom}}});
      break;
    }
    std::vector<Span> spans = spansOf(top, top + kBandRows);
    for (const Span& s : spansOf(bottom - kBandRows, bottom)) spans.push_back(mirrored(s));
    for (const Span& s : merged(std::move(spans)))
      draw({{s, {top, top + kBandRows}}, {mirrored(s), {bottom - kBandRows, bottom}}});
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
