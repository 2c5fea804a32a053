/*
 * Draws a stack of transformed images into a premultiplied pixel buffer through cairo. composite
 * rounds the dirty rectangle to whole pixels, has prepare work out each layer's area and opacity
 * once, then runs compositeBand over separate row ranges, possibly on several threads. The bands
 * share the target but write different rows, and they only read the layers and the prepared data.
 * render allocates a buffer and sends it down the same path in full.
 */
#include "kit/graphics/Compositor.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "kit/graphics/CairoBridge.h"
#include "kit/graphics/ParallelBands.h"

namespace kit {

namespace {

// Rows below this per band are not worth a thread.
constexpr int kMinBandRows = 32;

// What each layer needs for drawing, worked out once for all bands: the part of its picture
// that holds pixels (in the picture's points, with room for the filter), and whether the
// picture is opaque.
struct Prepared {
  bool draw = false;
  Rect area;
  bool opaque = false;
};

std::vector<Prepared> prepare(const std::vector<CompositeLayer>& layers, const CompositeOptions& o) {
  // Kept index for index with layers; a skipped layer leaves its entry with draw false.
  std::vector<Prepared> out(layers.size());
  for (size_t i = 0; i < layers.size(); ++i) {
    const CompositeLayer& layer = layers[i];
    if (!layer.image || layer.alpha <= 0) continue;
    const Image& img = *layer.image;
    if (img.pixelWidth() <= 0 || img.pixelHeight() <= 0 || !layer.transform.isInvertible()) continue;
    Prepared& p = out[i];
    p.draw = true;
    // Other blend modes keep the whole image, because some operators change the target even where
    // the source is transparent.
    p.area = Rect({0, 0}, img.size());
    // Transparent pixels drawn normally change nothing: only where the picture has pixels is
    // drawn (the transparent margins of stickers and designs are skipped).
    if (layer.blendMode != BlendMode::Normal) continue;
    const Rect content = img.contentPixelBounds();
    if (content.isEmpty()) {
      p.draw = false;
      continue;
    }
    p.opaque = img.isKnownOpaque();
    // The filter reaches about one source pixel per target pixel it spans, plus one.
    const AffineTransform& t = layer.transform;
    // A transform scale of 0.5 at canvas scale 1 with a 2x image gives 0.25 target pixels per
    // source pixel, so the margin is 4 + 1 = 5 source pixels. The smaller axis scale is used
    // because it needs the wider margin.
    const double targetPerSource = std::min(t.xScale(), t.yScale()) * o.scale / img.scale();
    const double margin = std::ceil(targetPerSource > 0 ? 1 / targetPerSource : 1) + 1;
    const Rect grown(content.x() - margin, content.y() - margin, content.width() + 2 * margin,
                     content.height() + 2 * margin);
    // Clipped to the image, since the padded pattern would otherwise smear its edge pixels beyond
    // the picture.
    const Rect px = grown.intersection(Rect(0, 0, img.pixelWidth(), img.pixelHeight()));
    p.area = Rect(px.x() / img.scale(), px.y() / img.scale(), px.width() / img.scale(), px.height() / img.scale());
  }
  return out;
}

void compositeBand(PixelBuffer& target, const std::vector<CompositeLayer>& layers,
                   const std::vector<Prepared>& prepared, const CompositeOptions& o, int x0, int y0, int x1,
                   int y1) {
  // The surface begins at row y0 of the target and is y1 - y0 rows high, so cairo cannot write
  // into another band. The translation by -y0 below keeps canvas coordinates the same in every
  // band.
  cairo_surface_t* s = cairo_image_surface_create_for_data(
      target.bytes.data() + size_t(y0) * target.stride, CAIRO_FORMAT_ARGB32, target.width,
      y1 - y0, target.stride);
  cairo_t* cr = cairo_create(s);
  cairo_rectangle(cr, x0, 0, x1 - x0, y1 - y0);
  cairo_clip(cr);
  cairo_translate(cr, 0, -y0);
  const Color& bg = o.background;
  // SOURCE replaces the old pixels instead of blending over them, so a clear background erases
  // what was there.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, bg.r, bg.g, bg.b, bg.a);
  cairo_paint(cr);
  cairo_scale(cr, o.scale, o.scale);
  for (size_t i = 0; i < layers.size(); ++i) {
    const CompositeLayer& layer = layers[i];
    const Prepared& prep = prepared[i];
    if (!prep.draw) continue;
    const Image& img = *layer.image;
    const PixelBuffer& px = img.pixels();
    // An opaque picture is handed over as such, so cairo copies where it can instead of blending.
    cairo_surface_t* src = cairo_image_surface_create_for_data(const_cast<uint8_t*>(px.bytes.data()),
                                                               prep.opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32,
                                                               px.width, px.height, px.stride);
    // Undone at the end of each layer, so its transform, clip, source and operator do not reach
    // the next one.
    cairo_save(cr);
    cairo_matrix_t m;
    const AffineTransform& t = layer.transform;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_transform(cr, &m);
    cairo_rectangle(cr, prep.area.x(), prep.area.y(), prep.area.width(), prep.area.height());
    cairo_clip(cr);
    // Set after the clip: the area is in image points, while the source surface is laid out in
    // image pixels.
    cairo_scale(cr, 1 / img.scale(), 1 / img.scale());
    cairo_set_source_surface(cr, src, 0, 0);
    cairo_pattern_t* p = cairo_get_source(cr);
    cairo_pattern_set_filter(p, cairoFilter(layer.quality));
    // Samples past the border repeat the edge pixel, so filtering does not mix transparency into
    // the picture's edges.
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    cairo_set_operator(cr, cairoOperator(layer.blendMode));
    if (layer.alpha >= 1)
      cairo_paint(cr);
    else
      cairo_paint_with_alpha(cr, layer.alpha);
    cairo_restore(cr);
    cairo_surface_destroy(src);
  }
  cairo_destroy(cr);
  // Pending drawing must reach the target's bytes before the surface goes away and the caller
  // reads them.
  cairo_surface_flush(s);
  cairo_surface_destroy(s);
}

}  // namespace

std::optional<Rect> Compositor::pixelRect(const PixelBuffer& target, const CompositeOptions& o) {
  Rect full(0, 0, target.width, target.height);
  if (!o.dirtyRect) return target.width > 0 && target.height > 0 ? std::optional<Rect>(full) : std::nullopt;
  Rect d = o.dirtyRect->standardized();
  // Rounded outwards so partly covered pixels are redrawn: at scale 2, 10.3 to 20.1 points becomes
  // pixels 20 to 41.
  Rect px(std::floor(d.minX() * o.scale), std::floor(d.minY() * o.scale), 0, 0);
  px.size = {std::ceil(d.maxX() * o.scale) - px.x(), std::ceil(d.maxY() * o.scale) - px.y()};
  Rect r = px.intersection(full);
  if (r.isNull() || r.isEmpty()) return std::nullopt;
  return r;
}

void Compositor::composite(PixelBuffer& target, const std::vector<CompositeLayer>& layers,
                           const CompositeOptions& o) {
  // Written as a negation so that a NaN scale is rejected too.
  if (!(o.scale > 0) || target.width <= 0 || target.height <= 0 ||
      target.bytes.size() < size_t(target.stride) * target.height)
    return;
  auto r = pixelRect(target, o);
  if (!r) return;
  int x0 = int(r->minX()), y0 = int(r->minY()), x1 = int(r->maxX()), y1 = int(r->maxY());
  int threads = o.threads <= 0 ? hardwareThreads() : o.threads;
  // 100 rows make 3 bands if there are at least 3 threads; fewer than 32 rows still make one.
  int bands = std::clamp((y1 - y0) / kMinBandRows, 1, threads);
  const std::vector<Prepared> prepared = prepare(layers, o);
  parallelFor(bands, threads, [&](int b) {
    // Neighbouring bands share the same rounded boundary, so no row is missed or drawn twice: 100
    // rows in 3 bands split at 33 and 66. The product is 64-bit to avoid overflow.
    int by0 = y0 + int(int64_t(y1 - y0) * b / bands), by1 = y0 + int(int64_t(y1 - y0) * (b + 1) / bands);
    if (by1 > by0) compositeBand(target, layers, prepared, o, x0, by0, x1, by1);
  });
}

Ref<Image> Compositor::render(Size canvasSize, const std::vector<CompositeLayer>& layers,
                              const CompositeOptions& options) {
  double fw = canvasSize.width * options.scale, fh = canvasSize.height * options.scale;
  // The negated tests also catch NaN, and 32767 is the largest side a cairo image surface can
  // have.
  if (!(fw >= 0.5) || !(fh >= 0.5) || fw * fh > double(Image::kMaxPixels) || fw > 32767 || fh > 32767)
    return nullptr;
  // The small allowance absorbs floating-point excess: 100 points at scale 1.1 comes to slightly
  // over 110 and would otherwise round up to 111.
  PixelBuffer px(int(std::ceil(fw - 1e-6)), int(std::ceil(fh - 1e-6)));
  CompositeOptions o = options;
  // The buffer is new, so a caller's dirty rectangle would leave the rest of it undrawn.
  o.dirtyRect.reset();
  composite(px, layers, o);
  return Image::fromPixels(std::move(px), options.scale);
}

}  // namespace kit
