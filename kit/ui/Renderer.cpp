#include "kit/ui/Renderer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>

#include "kit/graphics/ParallelBands.h"
#include "kit/graphics/SourceOver.h"
#include "kit/ui/ImageRendering.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Layer.h"
#include "kit/ui/View.h"

namespace kit {

namespace {

Path boundsPath(const Rect& r, double radius) {
  Path p;
  if (radius > 0) p.addRoundedRect(r, std::min(radius, std::min(r.width(), r.height()) / 2));
  else p.addRect(r);
  return p;
}

// Frames drawn for the screen: there, pictures kept for views may land on whole device pixels
// (as kept drawings always do); pictures drawn for files keep every view exactly where it is
// and use nothing the screen kept.
thread_local int screenFrames = 0;

void drawImageAligned(GraphicsContext& ctx, const Image& image, const Rect& rect);
bool deviceAligned(GraphicsContext& ctx, double& sx, double& sy);

// Blurred shadows are costly (a box blur over the whole shape each time), so the shadow of a
// rounded background is drawn once per look and size and kept with its layer.
struct ShadowCache {
  Weak<Layer> layer;
  Size size;
  double radius = 0, blur = 0, opacity = 0, sx = 0, sy = 0;
  Size offset;
  Color shadow, fill;
  Ref<Image> image;
  double margin = 0;
};

std::unordered_map<uint64_t, ShadowCache>& shadowCaches() {
  static std::unordered_map<uint64_t, ShadowCache> m;
  return m;
}

bool sameColor(const Color& a, const Color& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// Pictures kept for a view (its drawing, its shadow) are at most this many pixels; a view that
// would need more at the output's density is drawn straight into the output, only where it
// shows, so a canvas zoomed far in never asks for an image of its whole zoomed size.
constexpr double kMaxKeptPixels = 16.0 * 1024 * 1024;

bool tooLargeToKeep(Size size, double scale) {
  const double w = size.width * scale, h = size.height * scale;
  return !(w * h <= kMaxKeptPixels);
}

// Whether an opaque square background over the bounds paints every pixel the output shows
// (a canvas drawn into a file of its own size): its shadow cannot show anywhere.
bool backgroundHidesShadow(GraphicsContext& ctx, const Layer& layer, const Rect& bounds,
                           const std::optional<Color>& background) {
  if (layer.shadowPath() || !background || background->a < 1 || layer.cornerRadius() > 0) return false;
  double x0, y0, x1, y1;
  cairo_clip_extents(ctx.cairo(), &x0, &y0, &x1, &y1);
  return x0 >= bounds.minX() && y0 >= bounds.minY() && x1 <= bounds.maxX() && y1 <= bounds.maxY();
}

// Shadow of the layer's shape (shadow path, else the rounded bounds when there is a
// background, else nothing we can know without drawing).
void drawShadow(GraphicsContext& ctx, Layer& layer, const Rect& bounds, const std::optional<Color>& background) {
  if (layer.shadowOpacity() <= 0) return;
  // Checked before a kept shadow is made: one the size of the output, blurred, for nothing.
  if (!layer.mask() && ctx.blendMode() == BlendMode::Normal && ctx.alpha() >= 1 &&
      backgroundHidesShadow(ctx, layer, bounds, background))
    return;
  double sx = 1, sy = 1;
  // Kept shadows land on whole pixels: the screen's alone.
  if (screenFrames > 0 && !layer.shadowPath() && background && background->a > 0 && !bounds.isEmpty() && deviceAligned(ctx, sx, sy) &&
      ctx.blendMode() == BlendMode::Normal) {
    auto& caches = shadowCaches();
    if (caches.size() > 256)
      for (auto it = caches.begin(); it != caches.end();) it = it->second.layer.expired() ? caches.erase(it) : std::next(it);
    ShadowCache& c = caches[layer.identity()];
    Color shadowColor = layer.shadowColor();
    bool same = c.image && !c.layer.expired() && c.size == bounds.size && c.radius == layer.cornerRadius() &&
                c.blur == layer.shadowRadius() && c.opacity == layer.shadowOpacity() && c.sx == sx && c.sy == sy &&
                c.offset == layer.shadowOffset() && sameColor(c.shadow, shadowColor) && sameColor(c.fill, *background);
    double margin = 2 * layer.shadowRadius() + std::max(std::abs(layer.shadowOffset().width),
                                                        std::abs(layer.shadowOffset().height)) + 2;
    Rect area(-margin, -margin, bounds.width() + 2 * margin, bounds.height() + 2 * margin);
    // Too large to keep at this density (a canvas zoomed far in): drawn directly below.
    // Drawn straight into the picture kept: no copy of a screenful.
    std::unique_ptr<GraphicsContext> img;
    Ref<Image> drawn;
    if (!same && !tooLargeToKeep(area.size, std::max(sx, sy)))
      img = GraphicsContext::createWithImage(area.size, std::max(sx, sy), drawn);
    if (!same && img) {
      img->translateCTM(margin, margin);
      Color col = shadowColor;
      col.a *= layer.shadowOpacity();
      img->setShadow(layer.shadowOffset(), layer.shadowRadius(), col);
      img->beginPath();
      img->addPath(boundsPath(Rect({0, 0}, bounds.size), layer.cornerRadius()));
      img->setFillColor(*background);
      img->fillPath();
      if (!drawn) drawn = img->makeImage();
      img.reset();
      c = ShadowCache{layer.weak_from_this(), bounds.size, layer.cornerRadius(), layer.shadowRadius(),
                      layer.shadowOpacity(), sx, sy, layer.shadowOffset(), shadowColor, *background,
                      drawn, margin};
      same = true;
    }
    if (same) {
      drawImageAligned(ctx, *c.image,
                       Rect(bounds.x() - c.margin, bounds.y() - c.margin, bounds.width() + 2 * c.margin,
                            bounds.height() + 2 * c.margin));
      return;
    }
  }
  Path shape;
  if (layer.shadowPath()) shape = *layer.shadowPath();
  else if (background && background->a > 0) shape = boundsPath(bounds, layer.cornerRadius());
  else return;
  // An opaque square background that covers all that shows hides its shadow anyway.
  if (backgroundHidesShadow(ctx, layer, bounds, background)) return;
  ctx.saveGState();
  Color c = layer.shadowColor();
  c.a *= layer.shadowOpacity();
  ctx.setShadow(layer.shadowOffset(), layer.shadowRadius(), c);
  ctx.beginPath();
  ctx.addPath(shape);
  ctx.setFillColor(background && !layer.shadowPath() ? *background : c);
  ctx.fillPath();
  ctx.restoreGState();
}

void drawBorder(GraphicsContext& ctx, Layer& layer, const Rect& bounds) {
  double w = layer.borderWidth();
  if (w <= 0 || layer.borderColor().a <= 0) return;
  ctx.saveGState();
  Rect r = bounds.insetBy(w / 2, w / 2);
  ctx.beginPath();
  ctx.addPath(boundsPath(r, std::max(0.0, layer.cornerRadius() - w / 2)));
  ctx.setStrokeColor(layer.borderColor());
  ctx.setLineWidth(w);
  ctx.strokePath();
  ctx.restoreGState();
}

void applyMask(GraphicsContext& ctx, Layer& layer, const Rect& bounds) {
  auto mask = layer.mask();
  if (!mask) return;
  // The mask is drawn into an image over the bounds, and its alpha clips.
  double scale = std::max(1.0, ctx.scale() * std::max(ctx.ctm().xScale(), ctx.ctm().yScale()));
  Rect area = bounds;
  if (area.isEmpty()) return;
  auto img = GraphicsContext::createImage(area.size, false, scale);
  if (!img) return;
  img->translateCTM(-area.x(), -area.y());
  img->translateCTM(mask->frame().x(), mask->frame().y());
  Renderer::renderLayer(*mask, *img);
  auto maskImage = img->makeImage();
  if (maskImage) ctx.clipToMask(area, *maskImage);
}

void drawSublayers(GraphicsContext& ctx, Layer& layer) {
  std::vector<Ref<Layer>> subs(layer.sublayers());
  std::stable_sort(subs.begin(), subs.end(), [](const Ref<Layer>& a, const Ref<Layer>& b) {
    return a->zPosition() < b->zPosition();
  });
  for (auto& sub : subs) {
    if (sub->isHidden() || sub->opacity() <= 0) continue;
    ctx.saveGState();
    Rect b = sub->bounds();
    Point pos = sub->position(), anchor = sub->anchorPoint();
    ctx.translateCTM(pos.x, pos.y);
    ctx.concatCTM(sub->affineTransform());
    ctx.translateCTM(-b.width() * anchor.x - b.x(), -b.height() * anchor.y - b.y());
    Renderer::renderLayer(*sub, ctx);
    ctx.restoreGState();
  }
}

// Group opacity: the subtree is composited once at its alpha.
struct Group {
  cairo_t* cr;
  double alpha;
  bool active;
  Group(GraphicsContext& ctx, double a, bool needed) : cr(ctx.cairo()), alpha(a), active(needed && a < 1) {
    if (active) cairo_push_group(cr);
  }
  ~Group() {
    if (!active) return;
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, alpha);
    cairo_set_source_rgb(cr, 0, 0, 0);
  }
};

// What a view's draw() painting nothing is known by (View::DrawCache::Blank): only that view,
// only while its draw requests and size are those it had then. Known so, a view that keeps the
// base draw() gets no content image frame after frame, nor file after file.
bool knownBlank(const std::optional<View::DrawCache::Blank>& blank, const View& view, const Rect& bounds) {
  return blank && blank->requests == view.drawCache().requests && blank->size == bounds.size;
}

// Classes of which some view's draw() painted nothing. Each of their views says for itself
// whether it paints, drawing into a pixel (drawIntoPixel) before a drawing of its size is made.
std::unordered_set<std::type_index>& classesThatPaintedNothing() {
  static std::unordered_set<std::type_index> s;
  return s;
}

void noteBlank(std::optional<View::DrawCache::Blank>& blank, const View& view, const Rect& bounds, bool drawn) {
  if (drawn) {
    blank.reset();
    return;
  }
  blank = View::DrawCache::Blank{view.drawCache().requests, bounds.size};
  classesThatPaintedNothing().insert(std::type_index(typeid(view)));
}

// The view's draw() run into a pixel at the output's density, for what it says by
// markNoContent; what it paints there is thrown away.
void drawIntoPixel(View& view, const Rect& bounds, double scale) {
  auto probe = GraphicsContext::createImage({1, 1}, false, scale);
  if (!probe) return;
  probe->translateCTM(-bounds.x(), -bounds.y());
  view.draw(*probe, bounds);
}

bool mayPaintNothing(const View& view) {
  const auto& classes = classesThatPaintedNothing();
  return !classes.empty() && classes.count(std::type_index(typeid(view)));
}

// The output's user-to-device mapping when it only scales and translates (no rotation).
struct DeviceMap {
  double sx = 1, sy = 1, tx = 0, ty = 0;
  bool aligned = false;
  Point apply(Point p) const { return {sx * p.x + tx, sy * p.y + ty}; }
};

DeviceMap deviceMap(GraphicsContext& ctx) {
  cairo_matrix_t m;
  cairo_get_matrix(ctx.cairo(), &m);
  DeviceMap d{m.xx, m.yy, m.x0, m.y0, false};
  d.aligned = std::abs(m.xy) < 1e-9 && std::abs(m.yx) < 1e-9 && m.xx > 0 && m.yy > 0;
  return d;
}

// Draws an image that was made at the output's resolution for `rect`: when the output only
// scales and translates, its pixels land on whole device pixels, which keeps them sharp and
// lets the image be copied instead of resampled (moving content would otherwise be filtered
// at every fractional offset).
bool deviceAligned(GraphicsContext& ctx, double& sx, double& sy) {
  DeviceMap d = deviceMap(ctx);
  sx = d.sx;
  sy = d.sy;
  return d.aligned;
}

void drawImageAligned(GraphicsContext& ctx, const Image& image, const Rect& rect) {
  DeviceMap d = deviceMap(ctx);
  int pw = image.pixelWidth(), ph = image.pixelHeight();
  if (d.aligned && std::abs(d.sx * rect.width() - pw) <= 1 && std::abs(d.sy * rect.height() - ph) <= 1) {
    Point o = d.apply(rect.origin);
    double x = std::round(o.x), y = std::round(o.y);
    ctx.drawImage(image, Rect((x - d.tx) / d.sx, (y - d.ty) / d.sy, pw / d.sx, ph / d.sy));
    return;
  }
  ctx.drawImage(image, rect);
}

// The view's drawing of the part of its bounds that the output shows, drawn into the output;
// through a group of that size unless the view can draw straight into it (so a drawing that
// clears pixels clears only its own).
void drawContentDirectly(View& view, GraphicsContext& ctx, const Rect& bounds) {
  double x0, y0, x1, y1;
  cairo_clip_extents(ctx.cairo(), &x0, &y0, &x1, &y1);
  const Rect visible = Rect(x0, y0, x1 - x0, y1 - y0).intersection(bounds);
  if (visible.isNull() || visible.isEmpty()) return;
  ctx.saveGState();
  ctx.clipToRect(visible);
  const bool group = !view.canDrawIntoTarget();
  if (group) cairo_push_group(ctx.cairo());
  view.draw(ctx, visible);
  if (group) {
    cairo_pop_group_to_source(ctx.cairo());
    cairo_paint(ctx.cairo());
  }
  ctx.restoreGState();
}


// ---- drawings kept for files ----

// A picture for a file draws each view at its exact place. Plain pictures are drawn straight
// into the file. Other views' drawings (text, strokes), and plain pictures reduced a lot, are
// drawn apart on the file's own pixel grid (their bounds starting where they start within their
// first pixel, clipped to them) and copied onto the file by whole pixels: a view on whole pixels
// gives there the very pixels of the screen's kept drawing. A picture reduced a lot is slow to
// draw (the filter reads many of its pixels for each one drawn), so its drawing is kept: a later
// file with the same picture, size, density and phase takes it as it would have made it.
struct FileDrawing {
  std::weak_ptr<const void> view;
  uint64_t requests = 0;  // the view's draw requests when it was made
  uint64_t picture = 0, pictureVersion = 0;
  Size size;
  double scale = 0;
  Point phase;  // where the bounds start within their first device pixel
  Ref<Image> image;
};

std::unordered_map<uint64_t, FileDrawing>& fileDrawings() {
  static std::unordered_map<uint64_t, FileDrawing> m;
  return m;
}

// A plain picture with over twice the pixels it is drawn with.
bool reducedPicture(const View& view, const Rect& bounds, double scale) {
  if (typeid(view) != typeid(ImageView)) return false;
  auto image = static_cast<const ImageView&>(view).image();
  return image && double(image->pixelWidth()) * image->pixelHeight() > 2 * bounds.width() * bounds.height() * scale * scale;
}

// Where the bounds land in device pixels when the output only scales them, by `scale` both
// ways, and moves them: the first device pixel and the offset within it.
struct Placement {
  double x = 0, y = 0;  // device pixel holding the bounds' origin
  Point phase;
};

std::optional<Placement> placementOf(const DeviceMap& d, const Rect& bounds, double scale) {
  if (!d.aligned || std::abs(d.sx - scale) > 1e-9 || std::abs(d.sy - scale) > 1e-9) return std::nullopt;
  const Point o = d.apply(bounds.origin);
  Placement p;
  p.x = std::floor(o.x + 1e-7);
  p.y = std::floor(o.y + 1e-7);
  p.phase = {std::max(0.0, o.x - p.x), std::max(0.0, o.y - p.y)};
  return p;
}

FileDrawing fileDrawingKey(const View& view, const Rect& bounds, double scale, const Placement& at) {
  FileDrawing f;
  f.view = std::weak_ptr<const void>(view.weak_from_this().lock());
  f.requests = view.drawCache().requests;
  if (typeid(view) == typeid(ImageView))
    if (auto picture = static_cast<const ImageView&>(view).image()) {
      f.picture = picture->identity();
      f.pictureVersion = picture->version();
    }
  f.size = bounds.size;
  f.scale = scale;
  f.phase = at.phase;
  return f;
}

// The file drawing kept for the view at this place; null when none is kept.
const Ref<Image>* keptFileDrawing(const View& view, const Rect& bounds, double scale, const Placement& at) {
  auto it = fileDrawings().find(view.identity());
  if (it == fileDrawings().end()) return nullptr;
  const FileDrawing& f = it->second;
  const FileDrawing now = fileDrawingKey(view, bounds, scale, at);
  if (f.view.expired() || !f.image || f.requests != now.requests || f.picture != now.picture ||
      f.pictureVersion != now.pictureVersion || f.size != now.size || f.scale != now.scale ||
      f.phase.x != now.phase.x || f.phase.y != now.phase.y)
    return nullptr;
  return &f.image;
}

void keepFileDrawing(View& view, const Rect& bounds, double scale, const Placement& at, Ref<Image> image) {
  auto& m = fileDrawings();
  if (m.size() > 64)
    for (auto it = m.begin(); it != m.end();) it = it->second.view.expired() ? m.erase(it) : std::next(it);
  FileDrawing f = fileDrawingKey(view, bounds, scale, at);
  f.image = std::move(image);
  m[view.identity()] = std::move(f);
}

// The view's drawing of its bounds at `scale` pixels per point, as it is kept for the screen;
// with a phase, as drawn straight into a file whose pixel grid the bounds start `phase` pixels
// into (clipped to the bounds).
Ref<Image> drawingAt(View& view, const Rect& bounds, double scale, std::optional<Point> phase = std::nullopt) {
  Ref<Image> drawn;
  Size size = bounds.size;
  if (phase) size = {std::ceil(bounds.width() * scale + phase->x - 1e-7) / scale, std::ceil(bounds.height() * scale + phase->y - 1e-7) / scale};
  auto img = GraphicsContext::createWithImage(size, scale, drawn);
  if (!img) return nullptr;
  if (phase) {
    img->translateCTM(phase->x / scale - bounds.x(), phase->y / scale - bounds.y());
    img->clipToRect(bounds);
  } else {
    img->translateCTM(-bounds.x(), -bounds.y());
  }
  view.draw(*img, bounds);
  img.reset();
  return drawn;
}

// Where a file draws the view's drawing apart on its own pixel grid (see above); none when it
// is drawn straight (a plain picture not reduced a lot, an output that turns or stretches the
// view, a drawing too large).
std::optional<Placement> fileDrawingPlacement(const View& view, const DeviceMap& d, const Rect& bounds, double scale) {
  if (typeid(view) == typeid(ImageView) && !reducedPicture(view, bounds, scale)) return std::nullopt;
  if (tooLargeToKeep(bounds.size, scale)) return std::nullopt;
  return placementOf(d, bounds, scale);
}

// Draws the view's content into a file (see above): a kept drawing gives the same pixels as one
// made now.
void drawContentForFile(View& view, GraphicsContext& ctx, const Rect& bounds, double scale) {
  auto& cache = view.drawCache();
  if (knownBlank(cache.blankInFiles, view, bounds)) return;
  // What the screen's last draw said is left as it was.
  const bool onScreen = cache.drawsContent;
  // Whether the view's draw() painted, learnt from it (see markNoContent).
  auto drawn = [&] {
    const bool painted = cache.drawsContent;
    cache.drawsContent = onScreen;
    noteBlank(cache.blankInFiles, view, bounds, painted);
    return painted;
  };
  if (mayPaintNothing(view)) {
    cache.drawsContent = true;
    drawIntoPixel(view, bounds, scale);
    if (!drawn()) return;
  }
  const DeviceMap d = deviceMap(ctx);
  if (const auto at = fileDrawingPlacement(view, d, bounds, scale)) {
    Ref<Image> drawing;
    if (const Ref<Image>* kept = keptFileDrawing(view, bounds, scale, *at)) {
      drawing = *kept;
    } else {
      cache.drawsContent = true;
      drawing = drawingAt(view, bounds, scale, at->phase);
      if (!drawn()) return;
      if (drawing && reducedPicture(view, bounds, scale)) keepFileDrawing(view, bounds, scale, *at, drawing);
    }
    if (drawing) {
      ctx.drawImage(*drawing, Rect((at->x - d.tx) / d.sx, (at->y - d.ty) / d.sy, drawing->pixelWidth() / d.sx,
                                   drawing->pixelHeight() / d.sy));
      return;
    }
  }
  cache.drawsContent = true;
  if (view.canDrawIntoTarget()) {
    ctx.saveGState();
    ctx.clipToRect(bounds);
    view.draw(ctx, bounds);
    ctx.restoreGState();
  } else {
    drawContentDirectly(view, ctx, bounds);
  }
  drawn();
}

// A picture behind a view that paints over most of it, being drawn where it shows around that
// view (`pixels`, in the output's device space; the output is clipped to them). The pictures
// drawn so share one drawing of the kept drawings' size, of which only those pixels count.
struct DrawnAround {
  const View* view = nullptr;
  std::vector<Rect> pixels;
  Ref<Image> scratch;
};
thread_local DrawnAround drawnAround;

// The pixels a picture drew around a view in front of it, kept: they are few (an edge a pixel
// or two wide around a picture over the whole canvas), but filtering them out of the picture
// costs about as much for each picture behind as a whole frame, and selecting another layer
// draws a run of them again. Used while the view and where it shows are as they were.
struct KeptAround {
  Weak<View> view;
  size_t key = 0;
  std::vector<std::array<int, 4>> boxes;  // x0, y0, x1, y1 in the drawing's pixels
  std::vector<uint32_t> pixels;           // the boxes' pixels, row after row
};

std::unordered_map<uint64_t, KeptAround>& keptAround() {
  static std::unordered_map<uint64_t, KeptAround> m;
  return m;
}

// At most this many pixels are kept for one view: more is a picture that shows much around
// the one in front, drawn as usual.
constexpr size_t kMaxKeptAroundPixels = 512 * 1024;

uint64_t& drawingsAround() {
  static uint64_t n = 0;
  return n;
}

// What the drawing around depends on; false when it cannot be kept now (defined below).
bool keptAroundKey(const View& view, const Rect& bounds, double scale, const std::vector<std::array<int, 4>>& boxes,
                   size_t& key);

// Such a picture without a drawing kept at this density: its drawing is made for the pixels
// that show alone, each as the kept drawing has it, and put where the kept one would go. False
// when it does not land on the output's pixels one for one (it is then kept and drawn as usual).
bool drawAroundWithoutKeeping(ImageView& view, GraphicsContext& ctx, const Rect& bounds, double scale,
                              DrawnAround& around) {
  if (tooLargeToKeep(bounds.size, scale)) return false;
  const DeviceMap d = deviceMap(ctx);
  const int pw = int(std::ceil(bounds.width() * scale - 1e-6)), ph = int(std::ceil(bounds.height() * scale - 1e-6));
  if (!d.aligned || pw <= 0 || ph <= 0 || std::abs(d.sx * bounds.width() - pw) > 1 ||
      std::abs(d.sy * bounds.height() - ph) > 1)
    return false;
  // Where drawImageAligned puts a drawing of the bounds.
  const Point o = d.apply(bounds.origin);
  const double x = std::round(o.x), y = std::round(o.y);
  std::vector<Rect> own;
  own.reserve(around.pixels.size());
  for (const Rect& px : around.pixels) own.push_back(Rect(px.x() - x, px.y() - y, px.width(), px.height()));
  // The pixels that count, within the drawing.
  std::vector<std::array<int, 4>> boxes;
  size_t count = 0;
  for (const Rect& r : own) {
    const int x0 = std::max(0, int(r.minX())), x1 = std::min(pw, int(r.maxX()));
    const int y0 = std::max(0, int(r.minY())), y1 = std::min(ph, int(r.maxY()));
    if (x1 <= x0 || y1 <= y0) continue;
    boxes.push_back({x0, y0, x1, y1});
    count += size_t(x1 - x0) * size_t(y1 - y0);
  }
  Ref<Image>& drawn = around.scratch;
  const bool reuse = drawn && drawn.use_count() == 1 && drawn->pixelWidth() == pw && drawn->pixelHeight() == ph &&
                     drawn->scale() == scale;
  if (!reuse && !GraphicsContext::createWithImage(bounds.size, scale, drawn)) return false;
  size_t key = 0;
  const bool keep = count <= kMaxKeptAroundPixels && keptAroundKey(view, bounds, scale, boxes, key);
  auto& kept = keptAround();
  auto found = keep ? kept.find(view.identity()) : kept.end();
  if (found != kept.end() && (found->second.key != key || found->second.view.expired())) {
    kept.erase(found);
    found = kept.end();
  }
  if (found != kept.end()) {
    // The pixels drawn the last time, put back; the rest is never shown.
    PixelBuffer& px = drawn->editablePixels();
    const uint32_t* from = found->second.pixels.data();
    for (const auto& b : boxes)
      for (int row = b[1]; row < b[3]; ++row, from += b[2] - b[0])
        std::memcpy(px.row(row) + b[0], from, size_t(b[2] - b[0]) * 4);
  } else {
    std::unique_ptr<GraphicsContext> img;
    if (reuse) {
      // The pixels that count cleared again; the rest is never shown.
      PixelBuffer& px = drawn->editablePixels();
      for (const auto& b : boxes)
        for (int row = b[1]; row < b[3]; ++row) std::memset(px.row(row) + b[0], 0, size_t(b[2] - b[0]) * 4);
    }
    img = GraphicsContext::createOverImage(*drawn);
    if (!img) return false;
    img->translateCTM(-bounds.x(), -bounds.y());
    view.drawPixels(*img, bounds, own);
    img.reset();
    drawn->noteEdited();
    ++drawingsAround();
    if (keep) {
      if (kept.size() >= 256)
        for (auto it = kept.begin(); it != kept.end();) it = it->second.view.expired() ? kept.erase(it) : std::next(it);
      KeptAround k;
      if (auto self = view.weak_from_this().lock()) k.view = std::static_pointer_cast<View>(self);
      k.key = key;
      k.boxes = boxes;
      k.pixels.reserve(count);
      const PixelBuffer& px = drawn->pixels();
      for (const auto& b : boxes)
        for (int row = b[1]; row < b[3]; ++row) k.pixels.insert(k.pixels.end(), px.row(row) + b[0], px.row(row) + b[2]);
      if (!k.view.expired()) kept[view.identity()] = std::move(k);
    }
  }
  drawImageAligned(ctx, *drawn, bounds);
  return true;
}

void drawContent(View& view, GraphicsContext& ctx, const Rect& bounds) {
  auto& cache = view.drawCache();
  if (bounds.isEmpty()) return;
  if (screenFrames > 0 && knownBlank(cache.blankOnScreen, view, bounds)) return;
  if (!view.hasContentToDraw()) {
    // No drawing kept for a view that shows nothing (a layer without a picture).
    if (screenFrames <= 0) return;
    cache.image.reset();
    cache.valid = false;
    return;
  }
  // Pixel density of the cache follows the output (window scale times view scaling).
  AffineTransform m = ctx.ctm();
  double scale = ctx.scale() * std::max(m.xScale(), m.yScale());
  scale = std::max(0.05, scale);
  // A picture for a file (an export, the flattened image of a save) neither uses nor changes
  // what the screen keeps: it is the same whatever the screen drew before.
  if (screenFrames <= 0) {
    drawContentForFile(view, ctx, bounds, scale);
    return;
  }
  bool sizeOK = cache.image && cache.size == bounds.size && cache.scale == scale;
  if (drawnAround.view == &view && !(sizeOK && cache.valid) &&
      drawAroundWithoutKeeping(static_cast<ImageView&>(view), ctx, bounds, scale, drawnAround))
    return;
  if (sizeOK) {
    cache.otherScaleDraws = 0;
  } else if (cache.valid && cache.image && cache.size == bounds.size && view.canDrawIntoTarget() &&
             ++cache.otherScaleDraws < 2) {
    // At another scale than the kept drawing's: drawn straight into the target, and the kept
    // drawing stays. Asked again at that scale, the view is kept at it instead (a zoom).
    ctx.saveGState();
    ctx.clipToRect(bounds);
    view.draw(ctx, bounds);
    ctx.restoreGState();
    return;
  }
  if (!cache.valid || !sizeOK) {
    if (mayPaintNothing(view)) {
      cache.drawsContent = true;
      drawIntoPixel(view, bounds, scale);
      if (!cache.drawsContent) {
        noteBlank(cache.blankOnScreen, view, bounds, false);
        cache.image.reset();
        cache.valid = true;
        return;
      }
    }
    Ref<Image> drawn;
    auto img = tooLargeToKeep(bounds.size, scale) ? nullptr : GraphicsContext::createWithImage(bounds.size, scale, drawn);
    cache.drawsContent = true;
    if (!img) {
      drawContentDirectly(view, ctx, bounds);
      noteBlank(cache.blankOnScreen, view, bounds, cache.drawsContent);
      return;
    }
    img->translateCTM(-bounds.x(), -bounds.y());
    view.draw(*img, bounds);
    noteBlank(cache.blankOnScreen, view, bounds, cache.drawsContent);
    if (!cache.drawsContent) {
      cache.image.reset();
      cache.valid = true;
      return;
    }
    img.reset();
    cache.image = std::move(drawn);
    cache.size = bounds.size;
    cache.scale = scale;
    cache.valid = true;
    cache.dirty.reset();
  } else if (cache.dirty) {
    // Only the dirty part is drawn again over the kept pixels, grown to whole pixels of the
    // cache so that each of them is drawn completely, as a full redraw would.
    Rect dirty = cache.dirty->intersection(bounds);
    cache.dirty.reset();
    if (!dirty.isNull() && !dirty.isEmpty()) {
      const double s = cache.image->scale();
      const double x0 = std::floor((dirty.minX() - bounds.x()) * s), y0 = std::floor((dirty.minY() - bounds.y()) * s);
      const double x1 = std::ceil((dirty.maxX() - bounds.x()) * s), y1 = std::ceil((dirty.maxY() - bounds.y()) * s);
      dirty = Rect(bounds.x() + x0 / s, bounds.y() + y0 / s, (x1 - x0) / s, (y1 - y0) / s);
      // The cache's pixels are changed in place when nothing else holds them.
      std::unique_ptr<GraphicsContext> img;
      const bool inPlace = cache.image.use_count() == 1;
      if (inPlace) {
        img = GraphicsContext::createOverImage(*cache.image);
      } else {
        img = GraphicsContext::createImage(bounds.size, false, scale);
        if (img) img->drawImage(*cache.image, Rect(0, 0, bounds.width(), bounds.height()), BlendMode::Copy, 1);
      }
      if (!img) {
        cache.valid = false;
        drawContentDirectly(view, ctx, bounds);
        return;
      }
      img->translateCTM(-bounds.x(), -bounds.y());
      img->clearRect(dirty);
      img->clipToRect(dirty);
      view.draw(*img, dirty);
      if (!inPlace) cache.image = img->makeImage();
    }
  }
  if (cache.image) drawImageAligned(ctx, *cache.image, bounds);
}

void renderViewBody(View& view, GraphicsContext& ctx, const ViewPresentation& p, std::optional<Rect> dirty);
void renderChild(View& sub, GraphicsContext& ctx, std::optional<Rect> dirty);
bool castsContentShadow(const Layer& layer, const ViewPresentation& p);

// A picture's kept drawing (as drawingAt makes it) drawn a band of rows on each thread: the
// first band into the drawing itself, each other one into a drawing of its own whose band is
// then copied over (a band is drawn with a pixel at two corners of the whole drawing, so that
// the picture's pixels land where the whole drawing puts them; no two threads write the same
// pixels). Empty when it is not worth it or cannot be done so (the caller draws it whole).
Ref<Image> drawingInBands(ImageView& view, const Rect& bounds, double scale) {
  constexpr double kMinBandedPixels = 512 * 1024;
  const int threads = std::min(hardwareThreads(), 4);
  const Ref<Image> picture = view.image();
  if (threads < 2 || !picture || renderingModeOf(picture) == ImageRenderingMode::AlwaysTemplate ||
      bounds.width() * bounds.height() * scale * scale < kMinBandedPixels)
    return nullptr;
  Ref<Image> drawn;
  if (!GraphicsContext::createWithImage(bounds.size, scale, drawn) || !drawn) return nullptr;
  const int pw = drawn->pixelWidth(), ph = drawn->pixelHeight();
  std::vector<std::unique_ptr<GraphicsContext>> bands(static_cast<size_t>(threads));
  for (int k = 0; k < threads; ++k) {
    bands[size_t(k)] = k == 0 ? GraphicsContext::createOverImage(*drawn) : GraphicsContext::createImage(bounds.size, false, scale);
    if (!bands[size_t(k)]) return nullptr;
    cairo_surface_t* s = cairo_get_target(bands[size_t(k)]->cairo());
    if (cairo_image_surface_get_width(s) != pw || cairo_image_surface_get_height(s) != ph) return nullptr;
    bands[size_t(k)]->translateCTM(-bounds.x(), -bounds.y());
  }
  auto rows = [&](int k) { return std::pair<int, int>{ph * k / threads, ph * (k + 1) / threads}; };
  parallelFor(threads, threads, [&](int k) {
    const auto [y0, y1] = rows(k);
    view.drawPixels(*bands[size_t(k)], bounds, {Rect(0, y0, pw, y1 - y0)});
  });
  PixelBuffer& px = drawn->editablePixels();
  for (int k = 1; k < threads; ++k) {
    cairo_surface_t* s = cairo_get_target(bands[size_t(k)]->cairo());
    cairo_surface_flush(s);
    const uint8_t* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    const auto [y0, y1] = rows(k);
    for (int y = y0; y < y1; ++y) std::memcpy(px.row(y), data + size_t(y) * size_t(stride), size_t(pw) * 4);
  }
  bands.clear();
  drawn->noteEdited();
  return drawn;
}

// The kept drawings that pictures among the subviews about to be drawn need and lack (a project
// just opened, a zoom, the first file after a change), made side by side on worker threads
// before the subviews are drawn in order; each is the very drawing drawContent would make. Plain
// image views only: their drawing reads nothing but their own state and their picture, which
// nothing changes meanwhile. The costliest are started first, so that the threads finish together.
void keepPictureDrawingsInParallel(const std::vector<View*>& subs, size_t first, GraphicsContext& ctx) {
  struct Job {
    View* view;
    Rect bounds;
    double scale;
    Ref<Image> image;
    std::optional<Placement> forFile;
    double cost = 0;
  };
  std::vector<Job> jobs;
  for (size_t i = first; i < subs.size(); ++i) {
    View& v = *subs[i];
    if (typeid(v) != typeid(ImageView) || v.isHidden() || !v.hasContentToDraw()) continue;
    const ViewPresentation p = v.presentation();
    if (p.alpha <= 0 || p.bounds.isEmpty() || castsContentShadow(v.layer(), p)) continue;
    // The density drawContent keeps it at: the output's, through the subview's place.
    ctx.saveGState();
    ctx.translateCTM(p.center.x, p.center.y);
    ctx.concatCTM(p.transform);
    ctx.translateCTM(-p.bounds.x() - p.bounds.width() / 2, -p.bounds.y() - p.bounds.height() / 2);
    const AffineTransform m = ctx.ctm();
    const double scale = std::max(0.05, ctx.scale() * std::max(m.xScale(), m.yScale()));
    const DeviceMap device = deviceMap(ctx);
    ctx.restoreGState();
    if (screenFrames <= 0) {
      // A file: the drawings on its pixel grid it lacks.
      const auto at = fileDrawingPlacement(v, device, p.bounds, scale);
      if (at && !keptFileDrawing(v, p.bounds, scale, *at)) jobs.push_back({&v, p.bounds, scale, nullptr, at});
      continue;
    }
    const auto& cache = v.drawCache();
    const bool sameSize = cache.image && cache.size == p.bounds.size;
    if (sameSize && cache.scale == scale) continue;  // kept already
    if (tooLargeToKeep(p.bounds.size, scale)) continue;
    // Drawn straight into the output this time.
    if (cache.valid && sameSize && cache.otherScaleDraws + 1 < 2) continue;
    jobs.push_back({&v, p.bounds, scale, nullptr, std::nullopt});
  }
  if (jobs.empty()) return;
  if (jobs.size() == 1) {
    // One picture alone (the one in front of a run made again after another selection): its
    // rows are drawn in bands side by side instead.
    Job& job = jobs.front();
    if (job.forFile) return;
    job.image = drawingInBands(static_cast<ImageView&>(*job.view), job.bounds, job.scale);
    if (!job.image) return;
  } else {
    // The costliest first, so that no core is left with a large one at the end: filtering costs
    // about the pixels read (the picture's) and written (the drawing's).
    for (Job& job : jobs) {
      const Ref<Image> picture = static_cast<const ImageView&>(*job.view).image();
      const double source = picture ? double(picture->pixelWidth()) * picture->pixelHeight() : 0;
      job.cost = job.bounds.width() * job.bounds.height() * job.scale * job.scale + source;
    }
    std::stable_sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) { return a.cost > b.cost; });
    parallelFor(int(jobs.size()), hardwareThreads(), [&](int k) {
      Job& job = jobs[size_t(k)];
      job.image = drawingAt(*job.view, job.bounds, job.scale,
                            job.forFile ? std::optional<Point>(job.forFile->phase) : std::nullopt);
    });
  }
  for (auto& job : jobs) {
    if (!job.image) continue;
    auto& cache = job.view->drawCache();
    if (job.forFile) {
      keepFileDrawing(*job.view, job.bounds, job.scale, *job.forFile, std::move(job.image));
      continue;
    }
    cache.drawsContent = true;
    cache.blankOnScreen.reset();
    cache.image = std::move(job.image);
    cache.size = job.bounds.size;
    cache.scale = job.scale;
    cache.valid = true;
    cache.dirty.reset();
  }
}

// ---- occlusion ----

// How deep below a subview a covering view is looked for.
constexpr int kCoverDepth = 3;

// Whole device pixels, as a rectangle of pixel edges.
struct PixelBox {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  bool contains(const PixelBox& o) const { return o.x0 >= x0 && o.y0 >= y0 && o.x1 <= x1 && o.y1 <= y1; }
  PixelBox inset(double n) const { return {x0 + n, y0 + n, x1 - n, y1 - n}; }
};

// Runs of 64-pixel tiles that hold any pixel, row by row of tiles.
std::vector<PixelBox> occupiedParts(const Image& image) {
  constexpr int kTile = 64;
  const PixelBuffer& px = image.pixels();
  const int w = px.width, h = px.height;
  std::vector<PixelBox> parts;
  const int tilesX = (w + kTile - 1) / kTile;
  std::vector<bool> used(static_cast<size_t>(tilesX), false);
  for (int ty = 0; ty * kTile < h; ++ty) {
    std::fill(used.begin(), used.end(), false);
    const int y1 = std::min(h, (ty + 1) * kTile);
    for (int y = ty * kTile; y < y1; ++y) {
      const uint32_t* row = px.row(y);
      for (int tx = 0; tx < tilesX; ++tx) {
        if (used[size_t(tx)]) continue;
        const int x1 = std::min(w, (tx + 1) * kTile);
        for (int x = tx * kTile; x < x1; ++x)
          if (row[x] >> 24) {
            used[size_t(tx)] = true;
            break;
          }
      }
    }
    for (int tx = 0; tx < tilesX;) {
      if (!used[size_t(tx)]) {
        ++tx;
        continue;
      }
      int end = tx;
      while (end < tilesX && used[size_t(end)]) ++end;
      parts.push_back({double(tx * kTile), double(ty * kTile), double(std::min(w, end * kTile)), double(y1)});
      tx = end;
    }
  }
  return parts;
}

// Draws `image`, made at the output's resolution, with its top left corner on the output's
// whole pixel (x, y): only its `parts` (image pixels), the rest being transparent.
void drawImageParts(GraphicsContext& ctx, const DeviceMap& d, const Image& image, double x, double y,
                    const std::vector<PixelBox>& parts) {
  if (parts.empty()) return;
  cairo_t* cr = ctx.cairo();
  cairo_matrix_t user;
  cairo_get_matrix(cr, &user);
  ctx.saveGState();
  cairo_identity_matrix(cr);
  cairo_new_path(cr);
  for (const PixelBox& b : parts) cairo_rectangle(cr, x + b.x0, y + b.y0, b.x1 - b.x0, b.y1 - b.y0);
  cairo_clip(cr);
  cairo_set_matrix(cr, &user);
  drawImageAligned(ctx, image,
                   Rect((x - d.tx) / d.sx, (y - d.ty) / d.sy, image.pixelWidth() / d.sx, image.pixelHeight() / d.sy));
  ctx.restoreGState();
}


AffineTransform currentMatrix(GraphicsContext& ctx) {
  cairo_matrix_t m;
  cairo_get_matrix(ctx.cairo(), &m);
  return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

bool axisAligned(const AffineTransform& m) {
  return std::abs(m.b) < 1e-9 && std::abs(m.c) < 1e-9 && m.a > 0 && m.d > 0;
}

// The pixels the clip lets through, rounded out.
PixelBox clipPixels(GraphicsContext& ctx) {
  double x0, y0, x1, y1;
  cairo_clip_extents(ctx.cairo(), &x0, &y0, &x1, &y1);
  cairo_user_to_device(ctx.cairo(), &x0, &y0);
  cairo_user_to_device(ctx.cairo(), &x1, &y1);
  return {std::floor(std::min(x0, x1)), std::floor(std::min(y0, y1)), std::ceil(std::max(x0, x1)),
          std::ceil(std::max(y0, y1))};
}

// The pixels a rectangle covers completely (an axis-aligned transform to device pixels).
PixelBox fullPixels(const AffineTransform& toDevice, const Rect& r) {
  const Rect d = toDevice.apply(r);
  return {std::ceil(d.minX() - 1e-6), std::ceil(d.minY() - 1e-6), std::floor(d.maxX() + 1e-6),
          std::floor(d.maxY() + 1e-6)};
}

AffineTransform boundsToParent(const ViewPresentation& p) {
  return AffineTransform::translation(-p.bounds.x() - p.bounds.width() / 2, -p.bounds.y() - p.bounds.height() / 2)
      .concat(p.transform)
      .concat(AffineTransform::translation(p.center.x, p.center.y));
}

bool coversPixels(const View& v, const ViewPresentation& p, const AffineTransform& toDevice, const PixelBox& area,
                  int depth);

// Whether a sublayer of the view's layer paints all of the view's bounds opaquely (a video
// filling it): drawn over the view's own background and content.
bool sublayerCoversBounds(const Layer& layer, const Rect& bounds) {
  for (const auto& sub : layer.sublayers()) {
    if (sub->isHidden() || sub->opacity() < 1 || sub->mask() || !sub->affineTransform().isIdentity()) continue;
    const Rect f = sub->frame();
    if (f.minX() <= bounds.minX() && f.minY() <= bounds.minY() && f.maxX() >= bounds.maxX() &&
        f.maxY() >= bounds.maxY() && sub->coversBoundsOpaquely())
      return true;
  }
  return false;
}

// Whether the first subview from the front that paints all of `area` opaquely is found;
// its index goes to `index`.
bool frontCover(const View& view, const AffineTransform& toDevice, const PixelBox& area, int depth, size_t& index) {
  const auto& subs = view.subviews();
  for (size_t i = subs.size(); i-- > 0;) {
    const View& sub = *subs[i];
    if (sub.isHidden()) continue;
    const ViewPresentation p = sub.presentation();
    if (coversPixels(sub, p, boundsToParent(p).concat(toDevice), area, depth)) {
      index = i;
      return true;
    }
  }
  return false;
}

// Whether drawing `v` (bounds to device by `toDevice`) paints every pixel of `area` opaquely:
// an opaque square background, an opaque picture over its bounds, or a subview that does.
bool coversPixels(const View& v, const ViewPresentation& p, const AffineTransform& toDevice, const PixelBox& area,
                  int depth) {
  if (v.isHidden() || p.alpha < 1 || !axisAligned(toDevice)) return false;
  const Layer& layer = v.layer();
  if (layer.mask()) return false;
  const PixelBox inside = fullPixels(toDevice, p.bounds);
  const bool square = layer.cornerRadius() <= 0;
  if (square && p.backgroundColor && p.backgroundColor->a >= 1 && inside.contains(area)) return true;
  if (square && inside.contains(area)) {
    // Pictures are drawn snapped to whole pixels: off the pixel grid they may land half a
    // pixel away, so they must reach a pixel further.
    const Rect d = toDevice.apply(p.bounds);
    auto onGrid = [](double x) { return std::abs(x - std::round(x)) < 1e-6; };
    const bool gridded = onGrid(d.minX()) && onGrid(d.minY()) && onGrid(d.maxX()) && onGrid(d.maxY());
    if ((gridded || inside.inset(1).contains(area)) &&
        (v.drawsOpaquelyOverBounds() || sublayerCoversBounds(layer, p.bounds)))
      return true;
  }
  if (depth <= 0 || v.subviews().empty()) return false;
  if (v.clipsToBounds() && (!square || !inside.contains(area))) return false;
  size_t index = 0;
  return frontCover(v, toDevice, area, depth - 1, index);
}


// The whole output pixels the view paints opaquely by itself (an opaque square background, an
// opaque picture over its bounds), as coversPixels finds them; empty when none.
PixelBox opaquePixels(const View& v, const ViewPresentation& p, const AffineTransform& toDevice) {
  if (v.isHidden() || p.alpha < 1 || !axisAligned(toDevice)) return {};
  const Layer& layer = v.layer();
  if (layer.mask() || layer.cornerRadius() > 0) return {};
  const PixelBox inside = fullPixels(toDevice, p.bounds);
  if (p.backgroundColor && p.backgroundColor->a >= 1) return inside;
  if (!v.drawsOpaquelyOverBounds() && !sublayerCoversBounds(layer, p.bounds)) return {};
  const Rect d = toDevice.apply(p.bounds);
  auto onGrid = [](double x) { return std::abs(x - std::round(x)) < 1e-6; };
  const bool gridded = onGrid(d.minX()) && onGrid(d.minY()) && onGrid(d.maxX()) && onGrid(d.maxY());
  return gridded ? inside : inside.inset(1);
}

// A plain picture drawn whole (no alpha, shadow or mask): what it draws is its kept drawing,
// which lands on the output's pixels one for one (its bounds to the output's device pixels by
// `toDevice`).
bool keptPictureLandsOnPixels(const View& v, const AffineTransform& toDevice) {
  if (typeid(v) != typeid(ImageView) || v.isHidden() || !v.hasContentToDraw()) return false;
  const ViewPresentation p = v.presentation();
  if (p.alpha < 1 || p.bounds.isEmpty() || castsContentShadow(v.layer(), p) || v.layer().mask()) return false;
  const AffineTransform m = boundsToParent(p).concat(toDevice);
  if (!axisAligned(m)) return false;
  // The kept drawing's density and size, and drawImageAligned's test.
  const double scale = std::max(0.05, std::max(m.xScale(), m.yScale()));
  if (tooLargeToKeep(p.bounds.size, scale)) return false;
  const double pw = std::ceil(p.bounds.width() * scale - 1e-6), ph = std::ceil(p.bounds.height() * scale - 1e-6);
  return std::abs(m.a * p.bounds.width() - pw) <= 1 && std::abs(m.d * p.bounds.height() - ph) <= 1;
}

// ---- flattened runs of still subviews ----

struct RunCache {
  // The run's views with their signatures as drawn into the image, back to front.
  std::vector<std::pair<uint64_t, size_t>> members;  // view identities
  Ref<Image> image;
  // The image kept as runs too, once a layer beneath draws it (see PictureAbove), and which
  // image and version they were made from.
  std::shared_ptr<PictureRuns> runs;
  uint64_t runsOf = 0;
  uint64_t runsVersion = 0;
  std::vector<PixelBox> parts;  // where it has pixels (all of it when opaque)
  Rect deviceRect;  // whole pixels of the output covered by the image
  DeviceMap map;
};

struct FlattenState {
  Weak<View> container;
  // Drawn as usual: a gesture's (while one runs), else the kept set's.
  std::optional<std::vector<uint64_t>> gestureLive;  // view identities
  bool kept = false;
  std::function<std::vector<Ref<View>>()> keptLive;
  std::vector<RunCache> runs;  // by position of the run among the container's runs
  // Kept runs: views whose drawing changed in frames one after the other are drawn as usual
  // until they hold still, so a run is not drawn again every frame.
  struct Seen {
    size_t signature = 0;
    int changes = 0;
  };
  std::unordered_map<uint64_t, Seen> seen;  // by view identity
  DeviceMap lastMap;
  int mapChanges = 0;
  std::vector<uint64_t> live() const {
    if (gestureLive) return *gestureLive;
    std::vector<uint64_t> out;
    if (keptLive)
      for (auto& v : keptLive())
        if (v) out.push_back(v->identity());
    return out;
  }
};

std::unordered_map<uint64_t, FlattenState>& flattening() {
  static std::unordered_map<uint64_t, FlattenState> m;
  return m;
}

uint64_t& runBuilds() {
  static uint64_t n = 0;
  return n;
}

// Every value goes through a full avalanche: with a plain shift-and-add mix, identities and
// counters that move on together by small steps (a new picture and a draw request) can cancel.
uint64_t avalanche(uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ull;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}
void mix(size_t& h, size_t v) { h = avalanche(h + 0x9e3779b97f4a7c15ull + avalanche(v)); }
// Values within a millionth of a point draw alike: the noise of coordinate conversions (a
// corner placed at 1e-14 one frame and -1e-14 the next) must not count as a change.
void mix(size_t& h, double v) {
  if (std::isfinite(v) && std::abs(v) < 1e12) mix(h, size_t(std::llround(v * 1048576.0)));
  else mix(h, std::hash<double>()(v));
}
void mix(size_t& h, const Rect& r) {
  mix(h, r.x()), mix(h, r.y()), mix(h, r.width()), mix(h, r.height());
}
void mix(size_t& h, const Color& c) { mix(h, c.r), mix(h, c.g), mix(h, c.b), mix(h, c.a); }

void mixImage(size_t& h, const Image* image) {
  mix(h, size_t(image ? image->identity() : 0)), mix(h, size_t(image ? image->version() : 0));
}

// A layer and what it holds: its sublayers and mask, each by identity and generation (any
// change of what a layer draws moves its version on).
void mixLayerTree(size_t& h, const Layer& layer) {
  std::vector<const Layer*> layers{&layer};
  while (!layers.empty()) {
    const Layer* l = layers.back();
    layers.pop_back();
    mix(h, size_t(l->identity())), mix(h, size_t(l->version()));
    mixImage(h, l->contents().get());
    mix(h, l->sublayers().size());
    for (auto& sl : l->sublayers()) layers.push_back(sl.get());
    mix(h, size_t(l->mask() != nullptr));
    if (l->mask()) layers.push_back(l->mask().get());
  }
}

// What the view's own drawing depends on besides its geometry: its draw requests, its picture.
void mixContent(size_t& h, const View& v) {
  mix(h, size_t(v.drawCache().requests));
  if (typeid(v) == typeid(ImageView)) mixImage(h, static_cast<const ImageView&>(v).image().get());
}

// What the screen keeps of the view's drawing.
void mixKeptDrawing(size_t& h, const View& v) {
  auto& cache = v.drawCache();
  mixImage(h, cache.image.get());
  mix(h, size_t(cache.valid)), mix(h, size_t(cache.dirty.has_value()));
}

// Everything of a subtree that shows in its drawing (with `kept`, also what the screen keeps of
// it). False when it cannot be cached now (an animation is running in it).
bool viewSignature(const View& v, size_t& h, bool kept = true) {
  mix(h, size_t(v.identity()));
  mix(h, size_t(v.isHidden()));
  if (v.isHidden()) return true;
  if (v.hasRunningAnimations()) return false;
  Point c = v.center();
  mix(h, c.x), mix(h, c.y);
  mix(h, v.bounds());
  AffineTransform t = v.transform();
  mix(h, t.a), mix(h, t.b), mix(h, t.c), mix(h, t.d), mix(h, t.tx), mix(h, t.ty);
  mix(h, v.alpha());
  mix(h, size_t(v.clipsToBounds()));
  if (auto bg = v.backgroundColor()) mix(h, *bg);
  else mix(h, size_t(7));
  Layer& l = v.layer();
  mix(h, l.cornerRadius()), mix(h, l.borderWidth()), mix(h, l.borderColor());
  mix(h, l.shadowOpacity()), mix(h, l.shadowRadius()), mix(h, l.shadowColor());
  mix(h, l.shadowOffset().width), mix(h, l.shadowOffset().height);
  mixLayerTree(h, l);
  mixContent(h, v);
  if (kept) mixKeptDrawing(h, v);
  mix(h, v.subviews().size());
  for (auto& sub : v.subviews())
    if (!viewSignature(*sub, h, kept)) return false;
  return true;
}

bool keptAroundKey(const View& view, const Rect& bounds, double scale, const std::vector<std::array<int, 4>>& boxes,
                   size_t& key) {
  size_t h = 0;
  if (view.hasRunningAnimations() || !viewSignature(view, h, false)) return false;
  mix(h, bounds), mix(h, scale);
  mix(h, boxes.size());
  for (const auto& b : boxes) mix(h, size_t(b[0])), mix(h, size_t(b[1])), mix(h, size_t(b[2])), mix(h, size_t(b[3]));
  key = h;
  return true;
}

bool sameMap(const DeviceMap& a, const DeviceMap& b) {
  return a.sx == b.sx && a.sy == b.sy && a.tx == b.tx && a.ty == b.ty;
}

// The output pixels that the container's bounds cover within the current clip.
Rect neededDeviceRect(GraphicsContext& ctx, const DeviceMap& d, const Rect& bounds) {
  double x0, y0, x1, y1;
  cairo_clip_extents(ctx.cairo(), &x0, &y0, &x1, &y1);
  Rect clip = Rect(x0, y0, x1 - x0, y1 - y0).intersection(bounds);
  if (clip.isNull() || clip.isEmpty()) return Rect();
  Point a = d.apply(clip.origin), b = d.apply({clip.maxX(), clip.maxY()});
  double l = std::floor(a.x), t = std::floor(a.y), r = std::ceil(b.x), bt = std::ceil(b.y);
  return Rect(l, t, r - l, bt - t);
}

bool containsRect(const Rect& outer, const Rect& inner) {
  return inner.x() >= outer.x() && inner.y() >= outer.y() && inner.maxX() <= outer.maxX() &&
         inner.maxY() <= outer.maxY();
}

// The output pixels the container's bounds cover on the target, whatever the clip: a run's
// image serves frames that draw only part of the window.
Rect targetDeviceRect(GraphicsContext& ctx, const DeviceMap& d, const Rect& bounds) {
  cairo_surface_t* target = cairo_get_group_target(ctx.cairo());
  if (!target || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return neededDeviceRect(ctx, d, bounds);
  double ox = 0, oy = 0;
  cairo_surface_get_device_offset(target, &ox, &oy);
  const Rect surface(-ox, -oy, cairo_image_surface_get_width(target), cairo_image_surface_get_height(target));
  Point a = d.apply(bounds.origin), b = d.apply({bounds.maxX(), bounds.maxY()});
  const double l = std::floor(a.x), t = std::floor(a.y), r = std::ceil(b.x), bt = std::ceil(b.y);
  const Rect all = Rect(l, t, r - l, bt - t).intersection(surface);
  if (all.isNull() || all.isEmpty()) return Rect();
  return all;
}

std::vector<std::pair<uint64_t, size_t>> runMembers(const std::vector<View*>& run, bool& cacheable) {
  std::vector<std::pair<uint64_t, size_t>> members;
  members.reserve(run.size());
  cacheable = true;
  for (View* v : run) {
    size_t h = 0;
    if (!viewSignature(*v, h)) cacheable = false;
    members.emplace_back(v->identity(), h);
  }
  return members;
}

// How a run is drawn this frame.
enum class RunDrawing { Nothing, Views, Image };

// Makes the run's image ready when one serves (drawing it again when a view changed); drawing
// into the output is left to drawRun, so that what lies before the run can be drawn first.
RunDrawing prepareRun(GraphicsContext& ctx, const DeviceMap& d, const Rect& bounds, const std::vector<View*>& run,
                      RunCache& cache, bool build) {
  if (neededDeviceRect(ctx, d, bounds).isEmpty()) return RunDrawing::Nothing;
  bool cacheable = false;
  auto members = runMembers(run, cacheable);
  auto direct = [&] {
    cache.image.reset();
    cache.runs.reset();
    cache.members.clear();
    return RunDrawing::Views;
  };
  if (!cacheable) return direct();
  const Rect need = targetDeviceRect(ctx, d, bounds);
  if (need.isNull() || need.isEmpty()) return RunDrawing::Nothing;
  const bool samePlace = cache.image && sameMap(cache.map, d) && containsRect(cache.deviceRect, need);
  // Views added in front of an unchanged run are drawn over its image.
  size_t from = 0;
  if (samePlace && cache.members.size() <= members.size() &&
      std::equal(cache.members.begin(), cache.members.end(), members.begin()))
    from = cache.members.size();
  const bool reuse = samePlace && from == members.size();
  if (!reuse && !build) return direct();
  const bool built = !reuse;
  if (built) cache.runs.reset();
  if (!reuse && from > 0 && cache.image.use_count() == 1) {
    auto img = GraphicsContext::createOverImage(*cache.image);
    if (!img) return direct();
    const Rect r = cache.deviceRect;
    img->translateCTM(-r.x(), -r.y());
    img->concatCTM(AffineTransform{d.sx, 0, 0, d.sy, d.tx, d.ty});
    for (size_t i = from; i < run.size(); ++i) renderChild(*run[i], *img, std::nullopt);
    img.reset();
    bool ok = false;
    cache.members = runMembers(run, ok);
    ++runBuilds();
  } else if (!reuse) {
    // Views of the run behind one that paints the whole area opaquely are left out, and the
    // image is then known to be opaque.
    const AffineTransform toDevice{d.sx, 0, 0, d.sy, d.tx, d.ty};
    const PixelBox area{need.minX(), need.minY(), need.maxX(), need.maxY()};
    size_t first = 0;
    bool covered = false;
    for (size_t i = run.size(); i-- > 0 && !covered;) {
      const ViewPresentation p = run[i]->presentation();
      if (coversPixels(*run[i], p, boundsToParent(p).concat(toDevice), area, kCoverDepth)) covered = true, first = i;
    }
    // Behind the front-most view that paints most of the area opaquely (a picture over the
    // whole canvas, but for its edge pixels), pictures show only around what it paints: they
    // are drawn there alone, and keep no drawing for that.
    size_t around = first;  // views [first, around) show only around `hidden`
    PixelBox hidden;
    if (!covered)
      for (size_t i = run.size(); i-- > first;) {
        const ViewPresentation p = run[i]->presentation();
        PixelBox b = opaquePixels(*run[i], p, boundsToParent(p).concat(toDevice));
        b = {std::max(b.x0, area.x0), std::max(b.y0, area.y0), std::min(b.x1, area.x1), std::min(b.y1, area.y1)};
        if (!b.empty() && 2 * (b.x1 - b.x0) * (b.y1 - b.y0) >= (area.x1 - area.x0) * (area.y1 - area.y0)) {
          around = i;
          hidden = b;
          break;
        }
      }
    std::vector<Rect> ring;  // around `hidden`, in the image's pixels
    if (around > first) {
      auto add = [&](double x0, double y0, double x1, double y1) {
        if (x1 > x0 && y1 > y0) ring.push_back(Rect(x0 - need.x(), y0 - need.y(), x1 - x0, y1 - y0));
      };
      add(area.x0, area.y0, area.x1, hidden.y0);
      add(area.x0, hidden.y1, area.x1, area.y1);
      add(area.x0, hidden.y0, hidden.x0, hidden.y1);
      add(hidden.x1, hidden.y0, area.x1, hidden.y1);
    }
    // The previous image's pixels are drawn over when nothing else holds them.
    Ref<Image> image;
    std::unique_ptr<GraphicsContext> img;
    if (cache.image && cache.image.use_count() == 1 && cache.image->pixelWidth() == int(need.width()) &&
        cache.image->pixelHeight() == int(need.height()) && cache.image->scale() == 1) {
      image = std::move(cache.image);
      img = GraphicsContext::createOverImage(*image);
      if (img && !covered) img->clearRect(Rect({0, 0}, need.size));
    } else {
      cache.image.reset();
      img = GraphicsContext::createWithImage(need.size, 1, image);
    }
    if (!img || !image) return direct();
    img->translateCTM(-need.x(), -need.y());
    img->concatCTM(toDevice);
    keepPictureDrawingsInParallel(run, around, *img);
    for (size_t i = first; i < run.size(); ++i) {
      if (i >= around || !keptPictureLandsOnPixels(*run[i], toDevice)) {
        renderChild(*run[i], *img, std::nullopt);
        continue;
      }
      img->saveGState();
      cairo_t* cr = img->cairo();
      cairo_matrix_t user;
      cairo_get_matrix(cr, &user);
      cairo_identity_matrix(cr);
      cairo_new_path(cr);
      for (const Rect& part : ring) cairo_rectangle(cr, part.x(), part.y(), part.width(), part.height());
      cairo_clip(cr);
      cairo_set_matrix(cr, &user);
      drawnAround.view = run[i];
      drawnAround.pixels = ring;
      renderChild(*run[i], *img, std::nullopt);
      drawnAround.view = nullptr;
      img->restoreGState();
    }
    drawnAround = {};
    img.reset();
    if (covered) image->markOpaque();
    cache.image = std::move(image);
    cache.deviceRect = need;
    cache.map = d;
    // Taken after drawing: drawing fills the views' own caches, which the signature covers.
    bool ok = false;
    cache.members = runMembers(run, ok);
    ++runBuilds();
  }
  if (!cache.image) return RunDrawing::Nothing;
  if (built) {
    // Only the parts with pixels are drawn: the layers over a video or a canvas are mostly
    // transparent between their pictures.
    if (cache.image->isKnownOpaque())
      cache.parts = {PixelBox{0, 0, double(cache.image->pixelWidth()), double(cache.image->pixelHeight())}};
    else
      cache.parts = occupiedParts(*cache.image);
  }
  return RunDrawing::Image;
}

bool pictureAboveNow(GraphicsContext& ctx, RunCache& cache, Renderer::PictureAbove& out);

// The run's image copied over the output's pixels by our own loop where the renderer would put
// it there pixel for pixel (see pictureAboveNow): the same bytes without the general compositing
// (kept pictures over a video are drawn again for each of its pictures).
bool ownRunCompositing = true;

bool drawRunImageOver(GraphicsContext& ctx, RunCache& cache) {
  Renderer::PictureAbove above;
  if (!ownRunCompositing) return false;
  if (!pictureAboveNow(ctx, cache, above)) return false;
  auto* target = static_cast<cairo_surface_t*>(const_cast<void*>(above.surface));
  double ox = 0, oy = 0;
  cairo_surface_get_device_offset(target, &ox, &oy);
  const int w = cairo_image_surface_get_width(target), h = cairo_image_surface_get_height(target);
  const int stride = cairo_image_surface_get_stride(target);
  cairo_surface_flush(target);
  uint8_t* data = cairo_image_surface_get_data(target);
  const PixelBuffer& px = above.image->pixels();
  for (const auto& q : above.area) {
    // In the surface's memory, within it and within the image.
    const int x0 = std::max({q[0] + int(ox), 0, above.x + int(ox)});
    const int x1 = std::min({q[2] + int(ox), w, above.x + int(ox) + px.width});
    const int y0 = std::max({q[1] + int(oy), 0, above.y + int(oy)});
    const int y1 = std::min({q[3] + int(oy), h, above.y + int(oy) + px.height});
    if (x1 <= x0 || y1 <= y0) continue;
    for (int y = y0; y < y1; ++y)
      sourceOverRow(px.row(y - int(oy) - above.y) + (x0 - int(ox) - above.x),
                    reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride)) + x0, x1 - x0);
    cairo_surface_mark_dirty_rectangle(target, x0, y0, x1 - x0, y1 - y0);
  }
  return true;
}

void drawRun(GraphicsContext& ctx, const DeviceMap& d, const std::vector<View*>& run, RunCache& cache,
             RunDrawing how) {
  if (how == RunDrawing::Views) {
    for (View* v : run) renderChild(*v, ctx, std::nullopt);
  } else if (how == RunDrawing::Image && cache.image && !drawRunImageOver(ctx, cache)) {
    drawImageParts(ctx, d, *cache.image, cache.deviceRect.x(), cache.deviceRect.y(), cache.parts);
  }
}

// ---- a run's image drawn by the layer beneath it ----

struct PendingPictureAbove {
  const Layer* layer = nullptr;
  Renderer::PictureAbove* picture = nullptr;
};
thread_local PendingPictureAbove pendingPictureAbove;

uint64_t& picturesDrawnBeneath() {
  static uint64_t n = 0;
  return n;
}

// The layer whose drawing is the last thing `view` draws, if that is all it draws after its
// background and content: one shown sublayer with nothing of its own over its content (no
// sublayers, border or group), no shown subview, no border of the view's own.
const Layer* lastDrawnLayer(const View& view, const ViewPresentation& p) {
  const Layer& layer = view.layer();
  if (p.alpha < 1 || (layer.borderWidth() > 0 && layer.borderColor().a > 0)) return nullptr;
  for (const auto& sub : view.subviews()) {
    if (!sub->isHidden() && sub->presentation().alpha > 0) return nullptr;
  }
  const Layer* last = nullptr;
  for (const auto& sub : layer.sublayers()) {
    if (sub->isHidden() || sub->opacity() <= 0) continue;
    if (last) return nullptr;
    last = sub.get();
  }
  if (!last || last->opacity() < 1 || (last->borderWidth() > 0 && last->borderColor().a > 0)) return nullptr;
  for (const auto& sub : last->sublayers())
    if (!sub->isHidden() && sub->opacity() > 0) return nullptr;
  return last;
}

// The run's image as the renderer would draw it now, offered to the layer beneath: the pixels
// it would touch (the clip's whole-pixel rectangles within the image's parts). False when it
// is drawn in another way than a plain copy over (an alpha, a blend, a mask, a clip off the
// pixel grid, a target that is not an image).
bool pictureAboveNow(GraphicsContext& ctx, RunCache& cache, Renderer::PictureAbove& out) {
  if (!cache.image || ctx.blendMode() != BlendMode::Normal || ctx.alpha() < 1 || ctx.hasMaskClip()) return false;
  cairo_t* cr = ctx.cairo();
  cairo_surface_t* target = cairo_get_group_target(cr);
  if (!target || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return false;
  const cairo_format_t format = cairo_image_surface_get_format(target);
  if (format != CAIRO_FORMAT_RGB24 && format != CAIRO_FORMAT_ARGB32) return false;
  cairo_matrix_t user;
  cairo_get_matrix(cr, &user);
  cairo_identity_matrix(cr);
  cairo_rectangle_list_t* clips = cairo_copy_clip_rectangle_list(cr);
  cairo_set_matrix(cr, &user);
  if (!clips) return false;
  bool ok = clips->status == CAIRO_STATUS_SUCCESS;
  const Rect r = cache.deviceRect;
  out = Renderer::PictureAbove();
  out.surface = target;
  out.image = cache.image.get();
  out.x = int(r.x());
  out.y = int(r.y());
  auto onGrid = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
  for (int i = 0; ok && i < clips->num_rectangles; ++i) {
    const cairo_rectangle_t& c = clips->rectangles[i];
    ok = onGrid(c.x) && onGrid(c.y) && onGrid(c.x + c.width) && onGrid(c.y + c.height);
    const double cx0 = std::round(c.x), cy0 = std::round(c.y);
    const double cx1 = std::round(c.x + c.width), cy1 = std::round(c.y + c.height);
    for (const PixelBox& b : cache.parts) {
      const int x0 = int(std::max(cx0, r.x() + b.x0)), y0 = int(std::max(cy0, r.y() + b.y0));
      const int x1 = int(std::min(cx1, r.x() + b.x1)), y1 = int(std::min(cy1, r.y() + b.y1));
      if (x1 > x0 && y1 > y0) out.area.push_back({x0, y0, x1, y1});
    }
  }
  // Kept as runs the first time a layer takes it (a background video, which then draws it
  // every frame), and again after the image changed.
  out.runs = [&cache]() -> const PictureRuns* {
    if (!cache.runs || cache.runsOf != cache.image->identity() || cache.runsVersion != cache.image->version()) {
      cache.runs = std::make_shared<PictureRuns>(cache.image->pixels());
      cache.runsOf = cache.image->identity();
      cache.runsVersion = cache.image->version();
    }
    return cache.runs.get();
  };
  cairo_rectangle_list_destroy(clips);
  return ok;
}

// Subviews of a flattening container: live ones as usual, the runs between them from their images.
void renderFlattenedSubviews(View& view, FlattenState& state, GraphicsContext& ctx, const Rect& bounds,
                             std::optional<Rect> dirty) {
  std::vector<Ref<View>> subs(view.subviews());
  DeviceMap d = deviceMap(ctx);
  if (!d.aligned) {
    for (auto& sub : subs) renderChild(*sub, ctx, dirty);
    return;
  }
  const auto live = state.live();
  auto isLive = [&](const View* v) { return std::find(live.begin(), live.end(), v->identity()) != live.end(); };
  // Kept runs (no gesture): views that changed in this frame and the one before are drawn as
  // usual, and while the output moves (a scroll, a zoom) nothing is built.
  bool build = true;
  std::unordered_map<uint64_t, FlattenState::Seen> seen;
  if (!state.gestureLive) {
    state.mapChanges = sameMap(state.lastMap, d) ? 0 : state.mapChanges + 1;
    state.lastMap = d;
    build = state.mapChanges < 2;
    for (auto& sub : subs) {
      size_t h = 0;
      viewSignature(*sub, h);
      auto it = state.seen.find(sub->identity());
      FlattenState::Seen now{h, 0};
      if (it != state.seen.end() && it->second.signature != h) now.changes = it->second.changes + 1;
      seen[sub->identity()] = now;
    }
  }
  auto changing = [&](const View* v) {
    auto it = seen.find(v->identity());
    return it != seen.end() && it->second.changes >= 2;
  };
  // The subviews in drawing order: each either drawn as usual (a run of its own, not kept) or
  // in a run of still ones.
  struct Step {
    View* drawn = nullptr;
    std::vector<View*> run;
  };
  std::vector<Step> steps;
  for (auto& sub : subs) {
    if (isLive(sub.get()) || changing(sub.get())) {
      steps.push_back(Step{sub.get(), {}});
    } else {
      if (steps.empty() || steps.back().drawn) steps.push_back(Step{});
      steps.back().run.push_back(sub.get());
    }
  }
  size_t runIndex = 0;
  auto cacheFor = [&](size_t index) -> RunCache& {
    if (state.runs.size() <= index) state.runs.resize(index + 1);
    return state.runs[index];
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    if (!steps[i].drawn) {
      RunCache& cache = cacheFor(runIndex++);
      drawRun(ctx, d, steps[i].run, cache, prepareRun(ctx, d, bounds, steps[i].run, cache, build));
      continue;
    }
    View& drawn = *steps[i].drawn;
    const bool runNext = i + 1 < steps.size() && !steps[i + 1].drawn;
    if (!runNext) {
      renderChild(drawn, ctx, dirty);
      continue;
    }
    // A view followed by a kept run: the run's image is made ready first, so that the last
    // layer the view draws (a video writing its pixels straight into the output) may draw it
    // over each row as it writes it.
    const std::vector<View*>& run = steps[i + 1].run;
    RunCache& cache = cacheFor(runIndex++);
    const RunDrawing how = prepareRun(ctx, d, bounds, run, cache, build);
    Renderer::PictureAbove above;
    const Layer* last = how == RunDrawing::Image ? lastDrawnLayer(drawn, drawn.presentation()) : nullptr;
    const PendingPictureAbove before = pendingPictureAbove;
    if (last && pictureAboveNow(ctx, cache, above)) pendingPictureAbove = PendingPictureAbove{last, &above};
    else pendingPictureAbove = PendingPictureAbove();
    renderChild(drawn, ctx, dirty);
    pendingPictureAbove = before;
    if (above.drawn) ++picturesDrawnBeneath();
    else drawRun(ctx, d, run, cache, how);
    ++i;
  }
  if (state.runs.size() > runIndex) state.runs.resize(runIndex);
  if (!state.gestureLive) {
    // What the views look like after drawing (their own kept drawings made).
    for (auto& sub : subs) {
      size_t h = 0;
      viewSignature(*sub, h);
      seen[sub->identity()].signature = h;
    }
    state.seen = std::move(seen);
  }
}

FlattenState* flattenStateFor(const View& view) {
  auto& m = flattening();
  if (m.empty()) return nullptr;
  auto it = m.find(view.identity());
  if (it == m.end()) return nullptr;
  if (it->second.container.expired()) {
    m.erase(it);
    return nullptr;
  }
  return &it->second;
}

// A layer without a background or a shadow path casts its shadow from what it draws (its
// content and subviews together), as the platform's layers do. Offset and blur are in the
// layer's own space, so they turn and scale with it.
bool castsContentShadow(const Layer& layer, const ViewPresentation& p) {
  if (layer.shadowOpacity() <= 0 || layer.shadowPath() || layer.shadowColor().a <= 0) return false;
  if (p.backgroundColor && p.backgroundColor->a > 0) return false;
  const Size o = layer.shadowOffset();
  return o.width != 0 || o.height != 0 || layer.shadowRadius() > 0;
}

// ---- kept content shadows (screen frames) ----

// What a view's own drawing and its subtree show, its place and transform aside (which only
// move the picture), and whether it can be kept now (no animation runs in it).
bool bodySignature(const View& v, const ViewPresentation& p, size_t& h) {
  mix(h, size_t(v.identity()));
  mix(h, p.bounds);
  mix(h, size_t(v.clipsToBounds()));
  if (p.backgroundColor) mix(h, *p.backgroundColor);
  else mix(h, size_t(7));
  mixLayerTree(h, v.layer());
  mixContent(h, v);
  mixKeptDrawing(h, v);
  mix(h, v.subviews().size());
  for (auto& sub : v.subviews())
    if (!viewSignature(*sub, h)) return false;
  return true;
}

// A view's body and the shadow it casts, drawn once at the output's density and kept.
struct ContentShadowCache {
  Weak<View> view;
  size_t signature = 0;
  double sx = 0, sy = 0;  // device pixels per bounds unit
  Ref<Image> image;       // shadow and body together
  double left = 0, top = 0;  // where the image starts, in device pixels from the bounds' origin
  // Parts of the image with any pixel, in image pixels (a border is mostly empty inside).
  std::vector<PixelBox> parts;
};

std::unordered_map<uint64_t, ContentShadowCache>& contentShadowCaches() {
  static std::unordered_map<uint64_t, ContentShadowCache> m;
  return m;
}

uint64_t& keptShadowBuilds() {
  static uint64_t n = 0;
  return n;
}

// Draws the view's body with its shadow from the kept picture, made first when the view
// changed; false when it cannot be kept (not a screen frame, turned, animating, too large).
bool drawKeptContentShadow(View& view, GraphicsContext& ctx, const ViewPresentation& p) {
  if (screenFrames <= 0) return false;
  const DeviceMap d = deviceMap(ctx);
  if (!d.aligned || ctx.blendMode() != BlendMode::Normal) return false;
  Layer& layer = view.layer();
  const Rect bounds = p.bounds;
  size_t sig = 0;
  if (view.hasRunningAnimations() || !bodySignature(view, p, sig)) return false;
  mix(sig, d.sx), mix(sig, d.sy);
  auto& caches = contentShadowCaches();
  if (caches.size() > 64)
    for (auto it = caches.begin(); it != caches.end();) it = it->second.view.expired() ? caches.erase(it) : std::next(it);
  ContentShadowCache& c = caches[view.identity()];
  if (!c.image || c.view.expired() || c.signature != sig) {
    // Laid out in device pixels with the bounds' origin on a whole pixel; the margin holds
    // the blur (three sigmas, sigma = radius / 2 at the output's density) and the offset.
    const AffineTransform m = ctx.ctm();
    const Size offset = m.apply(layer.shadowOffset());
    const double devOffX = offset.width * ctx.scale(), devOffY = offset.height * ctx.scale();
    const double blur = layer.shadowRadius() * std::sqrt(std::abs(m.a * m.d - m.b * m.c));
    const double reach = std::ceil(3 * blur / 2 * ctx.scale()) + 2;
    const double left = std::floor(std::min(0.0, devOffX) - reach), top = std::floor(std::min(0.0, devOffY) - reach);
    const double w = std::ceil(bounds.width() * d.sx + std::max(0.0, devOffX) + reach) - left;
    const double h = std::ceil(bounds.height() * d.sy + std::max(0.0, devOffY) + reach) - top;
    if (!(w > 0 && h > 0) || w * h > kMaxKeptPixels) return false;
    Ref<Image> image;
    auto img = GraphicsContext::createWithImage(Size(w / ctx.scale(), h / ctx.scale()), ctx.scale(), image);
    if (!img || !image) return false;
    // The view's transform as the output has it, the origin moved onto the image.
    img->concatCTM(AffineTransform(m.a, m.b, m.c, m.d, -left / ctx.scale(), -top / ctx.scale()));
    img->translateCTM(-bounds.x(), -bounds.y());
    const double scale = std::clamp(ctx.scale() * std::max(m.xScale(), m.yScale()), 0.05, 8.0);
    auto body = GraphicsContext::createImage(bounds.size, false, scale);
    if (!body) return false;
    body->translateCTM(-bounds.x(), -bounds.y());
    renderViewBody(view, *body, p, std::nullopt);
    auto picture = body->makeImage();
    if (!picture) return false;
    Color col = layer.shadowColor();
    col.a *= layer.shadowOpacity();
    img->saveGState();
    img->setShadow(offset, blur, col);
    img->drawImage(*picture, bounds);
    img->restoreGState();
    img.reset();
    size_t after = 0;
    if (!bodySignature(view, p, after)) return false;
    mix(after, d.sx), mix(after, d.sy);
    ++keptShadowBuilds();
    Weak<View> weak;
    if (auto self = view.weak_from_this().lock()) weak = std::static_pointer_cast<View>(self);
    c = ContentShadowCache{weak, after, d.sx, d.sy, image, left, top, occupiedParts(*image)};
  }
  // On whole device pixels: the bounds' origin rounded.
  const Point o = d.apply(bounds.origin);
  const double x = std::round(o.x) + c.left, y = std::round(o.y) + c.top;
  drawImageParts(ctx, d, *c.image, x, y, c.parts);
  return true;
}

void renderBodyCastingShadow(View& view, GraphicsContext& ctx, const ViewPresentation& p, std::optional<Rect> dirty) {
  Layer& layer = view.layer();
  const Rect bounds = p.bounds;
  if (!castsContentShadow(layer, p) || bounds.isEmpty()) {
    renderViewBody(view, ctx, p, dirty);
    return;
  }
  if (drawKeptContentShadow(view, ctx, p)) return;
  const AffineTransform m = ctx.ctm();
  const double scale = std::clamp(ctx.scale() * std::max(m.xScale(), m.yScale()), 0.05, 8.0);
  // Only the part of the body the output lets through is drawn (the shadow is made from a
  // group no larger than the clip anyway), on the whole picture's pixel grid and two of its
  // pixels wider so that filtering at its edges samples what the whole picture has there: a
  // canvas zoomed far in never asks for a picture of a sticker's whole zoomed size.
  double cx0, cy0, cx1, cy1;
  cairo_clip_extents(ctx.cairo(), &cx0, &cy0, &cx1, &cy1);
  const Rect seen = Rect(cx0, cy0, cx1 - cx0, cy1 - cy0).intersection(bounds);
  if (seen.isNull() || seen.isEmpty()) return;
  const double fullW = std::ceil(bounds.width() * scale - 1e-6), fullH = std::ceil(bounds.height() * scale - 1e-6);
  const double px0 = std::max(0.0, std::floor((seen.minX() - bounds.x()) * scale) - 2);
  const double py0 = std::max(0.0, std::floor((seen.minY() - bounds.y()) * scale) - 2);
  const double px1 = std::min(fullW, std::ceil((seen.maxX() - bounds.x()) * scale) + 2);
  const double py1 = std::min(fullH, std::ceil((seen.maxY() - bounds.y()) * scale) + 2);
  const bool whole = px0 == 0 && py0 == 0 && px1 == fullW && py1 == fullH;
  const Rect part = whole ? bounds
                          : Rect(bounds.x() + px0 / scale, bounds.y() + py0 / scale, (px1 - px0) / scale, (py1 - py0) / scale);
  auto img = GraphicsContext::createImage(part.size, false, scale);
  if (!img) {
    renderViewBody(view, ctx, p, dirty);
    return;
  }
  img->translateCTM(-part.x(), -part.y());
  renderViewBody(view, *img, p, std::nullopt);
  auto picture = img->makeImage();
  if (!picture) return;
  Color c = layer.shadowColor();
  c.a *= layer.shadowOpacity();
  ctx.saveGState();
  ctx.setShadow(m.apply(layer.shadowOffset()), layer.shadowRadius() * std::sqrt(std::abs(m.a * m.d - m.b * m.c)), c);
  ctx.drawImage(*picture, part);
  ctx.restoreGState();
}

// Whether the view's drawing is nothing but its kept picture, drawn in one paint as things
// stand (no background, border, shadow, mask, layer content or shown subview; the kept
// picture made already at this output's density).
bool drawsOneKeptPicture(const View& v, const ViewPresentation& p, GraphicsContext& ctx) {
  if (screenFrames <= 0) return false;  // files draw from nothing kept
  const Layer& l = v.layer();
  if (typeid(l) != typeid(Layer) || l.contents() || l.mask() || !l.sublayers().empty()) return false;
  if (l.borderWidth() > 0 && l.borderColor().a > 0) return false;
  if (l.shadowOpacity() > 0 || (p.backgroundColor && p.backgroundColor->a > 0)) return false;
  if (flattenStateFor(v)) return false;
  for (const auto& sub : v.subviews())
    if (!sub->isHidden()) return false;
  const auto& cache = v.drawCache();
  if (!cache.image || !cache.valid || cache.dirty || !cache.drawsContent || cache.size != p.bounds.size) return false;
  if (p.bounds.isEmpty() || !v.hasContentToDraw()) return false;
  const AffineTransform m = ctx.ctm();
  return cache.scale == std::max(0.05, ctx.scale() * std::max(m.xScale(), m.yScale()));
}

void renderChild(View& sub, GraphicsContext& ctx, std::optional<Rect> dirty) {
  auto p = sub.presentation();
  if (sub.isHidden() || p.alpha <= 0) return;
  ctx.saveGState();
  ctx.translateCTM(p.center.x, p.center.y);
  ctx.concatCTM(p.transform);
  ctx.translateCTM(-p.bounds.x() - p.bounds.width() / 2, -p.bounds.y() - p.bounds.height() / 2);
  std::optional<Rect> childDirty;
  if (dirty) {
    AffineTransform toParent = AffineTransform::translation(-p.bounds.x() - p.bounds.width() / 2,
                                                            -p.bounds.y() - p.bounds.height() / 2)
                                   .concat(p.transform)
                                   .concat(AffineTransform::translation(p.center.x, p.center.y));
    childDirty = toParent.inverted().apply(*dirty);
  }
  {
    // A view drawn as one kept picture takes its alpha in that one paint: the same pixels as
    // a group, without a group the size of the output.
    Group g(ctx, p.alpha, !(p.alpha < 1 && drawsOneKeptPicture(sub, p, ctx)));
    if (!g.active && p.alpha < 1) ctx.setAlpha(p.alpha);
    renderBodyCastingShadow(sub, ctx, p, childDirty);
  }
  ctx.restoreGState();
}

// ---- kept prefixes of pictures for files ----

struct FilePrefix {
  Weak<View> container;
  // The subviews' signatures before they were drawn into the last picture.
  std::vector<size_t> lastDrawn;
  // The kept pixels: the target's before subview `count` was drawn, what they were drawn from
  // (the target, the container, the subviews below) and those subviews' signatures.
  size_t state = 0;
  size_t count = 0;
  std::vector<size_t> below;
  std::vector<uint8_t> pixels;
};

std::unordered_map<uint64_t, FilePrefix>& filePrefixes() {
  static std::unordered_map<uint64_t, FilePrefix> m;
  return m;
}

uint64_t& filePrefixUses() {
  static uint64_t n = 0;
  return n;
}

// The view a picture for a file is being drawn of (on this thread), and the ground under it
// (black for an opaque picture, else clear).
thread_local const View* fileRoot = nullptr;
thread_local bool fileGroundBlack = false;

FilePrefix* filePrefixFor(const View& view) {
  auto& m = filePrefixes();
  if (m.empty()) return nullptr;
  auto it = m.find(view.identity());
  if (it == m.end()) return nullptr;
  if (it->second.container.expired()) {
    m.erase(it);
    return nullptr;
  }
  return &it->second;
}

// The target's pixels as one block (a plain image surface drawn without a group), or null.
cairo_surface_t* plainImageTarget(GraphicsContext& ctx) {
  cairo_t* cr = ctx.cairo();
  cairo_surface_t* target = cairo_get_target(cr);
  if (cairo_get_group_target(cr) != target || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE)
    return nullptr;
  double ox = 0, oy = 0;
  cairo_surface_get_device_offset(target, &ox, &oy);
  return ox == 0 && oy == 0 ? target : nullptr;
}

// What the target's pixels before the subviews depend on besides the subviews: the target,
// where and how the view lands on it, the clip, and the view's own drawing.
size_t prefixState(View& view, const ViewPresentation& p, GraphicsContext& ctx, cairo_surface_t* target,
                   size_t firstSubview) {
  size_t h = 0;
  mix(h, size_t(fileGroundBlack));
  mix(h, size_t(cairo_image_surface_get_width(target))), mix(h, size_t(cairo_image_surface_get_height(target)));
  mix(h, size_t(cairo_image_surface_get_stride(target))), mix(h, size_t(cairo_image_surface_get_format(target)));
  cairo_matrix_t m;
  cairo_get_matrix(ctx.cairo(), &m);
  mix(h, m.xx), mix(h, m.yx), mix(h, m.xy), mix(h, m.yy), mix(h, m.x0), mix(h, m.y0);
  double x0, y0, x1, y1;
  cairo_clip_extents(ctx.cairo(), &x0, &y0, &x1, &y1);
  mix(h, x0), mix(h, y0), mix(h, x1), mix(h, y1);
  mix(h, size_t(ctx.hasMaskClip()));
  mix(h, p.bounds), mix(h, p.alpha), mix(h, size_t(view.clipsToBounds()));
  if (p.backgroundColor) mix(h, *p.backgroundColor);
  else mix(h, size_t(7));
  Layer& l = view.layer();
  mix(h, size_t(view.identity()));
  mix(h, l.cornerRadius()), mix(h, l.borderWidth()), mix(h, l.borderColor());
  mix(h, l.shadowOpacity()), mix(h, l.shadowRadius()), mix(h, l.shadowColor());
  mix(h, l.shadowOffset().width), mix(h, l.shadowOffset().height);
  mixLayerTree(h, l);
  mixContent(h, view);
  mix(h, firstSubview);
  return h;
}

void renderViewBody(View& view, GraphicsContext& ctx, const ViewPresentation& p, std::optional<Rect> dirty) {
  Layer& layer = view.layer();
  Rect bounds = p.bounds;
  if (dirty) {
    Rect visible = dirty->intersection(bounds);
    if ((visible.isNull() || visible.isEmpty()) && view.clipsToBounds()) return;
  }
  // What an opaque subview paints over completely is not drawn: this view's own background
  // and content, and the subviews behind it.
  size_t firstSubview = 0;
  bool covered = false;
  if (!view.subviews().empty()) {
    const AffineTransform toDevice = currentMatrix(ctx);
    const PixelBox area = clipPixels(ctx);
    if (axisAligned(toDevice) && !area.empty()) covered = frontCover(view, toDevice, area, kCoverDepth, firstSubview);
  }
  // A sublayer that paints the whole bounds (a video) hides the view's own background and content.
  bool underSublayer = false;
  if (!covered && !layer.sublayers().empty() && sublayerCoversBounds(layer, bounds)) {
    // Only where the bounds fall on whole pixels: a pixel the edge cuts shows what is beneath.
    const AffineTransform m = currentMatrix(ctx);
    const Rect d = m.apply(bounds);
    auto onGrid = [](double x) { return std::abs(x - std::round(x)) < 1e-6; };
    underSublayer = axisAligned(m) && onGrid(d.minX()) && onGrid(d.minY()) && onGrid(d.maxX()) && onGrid(d.maxY());
  }
  if (!covered) drawShadow(ctx, layer, bounds, p.backgroundColor);
  ctx.saveGState();
  applyMask(ctx, layer, bounds);
  bool clip = view.clipsToBounds();
  double radius = layer.cornerRadius();
  if (!covered && !underSublayer && p.backgroundColor && p.backgroundColor->a > 0) {
    ctx.saveGState();
    ctx.setFillColor(*p.backgroundColor);
    ctx.beginPath();
    ctx.addPath(boundsPath(bounds, radius));
    ctx.fillPath();
    ctx.restoreGState();
  }
  if (clip) ctx.clipToPath(boundsPath(bounds, radius));
  if (!covered) {
    if (!underSublayer) {
      if (auto contents = layer.contents()) ctx.drawImage(*contents, bounds);
      drawContent(view, ctx, bounds);
      layer.drawContent(ctx);
    }
    drawSublayers(ctx, layer);
  }
  auto* state = flattenStateFor(view);
  // Runs, kept or a gesture's, serve the screen's frames; pictures for files draw every view.
  if (screenFrames <= 0) state = nullptr;
  if (state) {
    // The runs keep their places among the subviews: they are all drawn.
    renderFlattenedSubviews(view, *state, ctx, bounds, dirty);
  } else {
    std::vector<Ref<View>> subs(view.subviews());
    size_t from = firstSubview, keepAt = subs.size();
    FilePrefix* prefix = nullptr;
    cairo_surface_t* target = nullptr;
    std::vector<size_t> drawn;
    size_t state = 0;
    if (screenFrames <= 0 && fileRoot == &view && !dirty && (prefix = filePrefixFor(view)) &&
        (target = plainImageTarget(ctx))) {
      drawn.resize(subs.size());
      bool still = true;
      for (size_t i = 0; i < subs.size(); ++i)
        if (!viewSignature(*subs[i], drawn[i], false)) still = false;
      const size_t bytes = size_t(cairo_image_surface_get_stride(target)) * size_t(cairo_image_surface_get_height(target));
      state = prefixState(view, p, ctx, target, firstSubview);
      if (!still) {
        prefix = nullptr;
      } else if (prefix->state == state && prefix->count > firstSubview && prefix->count <= subs.size() &&
                 prefix->pixels.size() == bytes && std::equal(prefix->below.begin(), prefix->below.end(), drawn.begin())) {
        // Up to there, the same pixels as drawing those subviews.
        cairo_surface_flush(target);
        std::memcpy(cairo_image_surface_get_data(target), prefix->pixels.data(), bytes);
        cairo_surface_mark_dirty(target);
        from = prefix->count;
        ++filePrefixUses();
      }
      // Kept this time: before the lowest subview that changed since the last picture.
      if (prefix) {
        keepAt = firstSubview;
        while (keepAt < subs.size() && keepAt < prefix->lastDrawn.size() && prefix->lastDrawn[keepAt] == drawn[keepAt])
          ++keepAt;
        if (keepAt == from || keepAt <= firstSubview) keepAt = subs.size();
      }
    }
    std::vector<View*> order;
    order.reserve(subs.size());
    for (auto& sub : subs) order.push_back(sub.get());
    keepPictureDrawingsInParallel(order, from, ctx);
    for (size_t i = from; i < subs.size(); ++i) {
      if (i == keepAt) {
        cairo_surface_flush(target);
        const uint8_t* data = cairo_image_surface_get_data(target);
        prefix->pixels.assign(data, data + size_t(cairo_image_surface_get_stride(target)) *
                                               size_t(cairo_image_surface_get_height(target)));
        prefix->state = state;
        prefix->count = keepAt;
        prefix->below.assign(drawn.begin(), drawn.begin() + std::ptrdiff_t(keepAt));
      }
      renderChild(*subs[i], ctx, dirty);
    }
    if (prefix) prefix->lastDrawn = std::move(drawn);
  }
  ctx.restoreGState();
  drawBorder(ctx, layer, bounds);
}

}  // namespace

namespace {

FlattenState& flattenStateOf(const Ref<View>& container) {
  auto& m = flattening();
  for (auto it = m.begin(); it != m.end();) it = it->second.container.expired() ? m.erase(it) : std::next(it);
  FlattenState& s = m[container->identity()];
  s.container = container;
  return s;
}

std::vector<uint64_t> viewIdentities(const std::vector<Ref<View>>& views) {
  std::vector<uint64_t> out;
  for (auto& v : views)
    if (v) out.push_back(v->identity());
  return out;
}

}  // namespace

void Renderer::beginFlattening(const Ref<View>& container, const std::vector<Ref<View>>& live) {
  if (!container) return;
  flattenStateOf(container).gestureLive = viewIdentities(live);
  View::markRenderNeeded();
}

void Renderer::endFlattening(const View& container) {
  auto& m = flattening();
  auto it = m.find(container.identity());
  if (it == m.end() || !it->second.gestureLive) return;
  if (it->second.kept) it->second.gestureLive.reset();
  else m.erase(it);
  View::markRenderNeeded();
}

bool Renderer::isFlattening(const View& container) {
  auto* s = flattenStateFor(container);
  return s && s->gestureLive;
}

void Renderer::keepRuns(const Ref<View>& container, std::function<std::vector<Ref<View>>()> live) {
  if (!container) return;
  FlattenState& s = flattenStateOf(container);
  s.kept = true;
  s.keptLive = std::move(live);
  View::markRenderNeeded();
}

void Renderer::keepRuns(const Ref<View>& container, const std::vector<Ref<View>>& live) {
  std::vector<Weak<View>> weak(live.begin(), live.end());
  keepRuns(container, [weak] {
    std::vector<Ref<View>> out;
    for (auto& w : weak)
      if (auto v = w.lock()) out.push_back(v);
    return out;
  });
}

void Renderer::dropRuns(const View& container) {
  auto& m = flattening();
  auto it = m.find(container.identity());
  if (it == m.end() || !it->second.kept) return;
  if (it->second.gestureLive) {
    it->second.kept = false;
    it->second.keptLive = nullptr;
    it->second.seen.clear();
  } else {
    m.erase(it);
  }
  View::markRenderNeeded();
}

uint64_t Renderer::flattenedRunBuilds() { return runBuilds(); }

void Renderer::keepFilePrefix(const Ref<View>& container) {
  if (!container) return;
  auto& m = filePrefixes();
  for (auto it = m.begin(); it != m.end();) it = it->second.container.expired() ? m.erase(it) : std::next(it);
  FilePrefix& f = m[container->identity()];
  f = FilePrefix{};
  f.container = container;
}

void Renderer::dropFilePrefix(const View& container) { filePrefixes().erase(container.identity()); }

uint64_t Renderer::filePrefixesUsed() { return filePrefixUses(); }
uint64_t Renderer::keptShadowPictureBuilds() { return keptShadowBuilds(); }
uint64_t Renderer::picturesDrawnAround() { return drawingsAround(); }
uint64_t Renderer::runPicturesDrawnBeneath() { return picturesDrawnBeneath(); }

void Renderer::setOwnRunCompositing(bool on) { ownRunCompositing = on; }

Renderer::PictureAbove* Renderer::pictureAbove(const Layer& layer) {
  return pendingPictureAbove.layer == &layer ? pendingPictureAbove.picture : nullptr;
}

bool Renderer::castsShadowFromContent(const View& view, const ViewPresentation& p) {
  return castsContentShadow(view.layer(), p);
}

bool Renderer::drawsShadowFromKeptPicture(const View& view, const ViewPresentation& p, const AffineTransform& toDevice) {
  const Layer& layer = view.layer();
  if (layer.shadowOpacity() <= 0) return true;
  for (const auto& sub : layer.sublayers())
    if (sub->shadowOpacity() > 0) return false;
  const bool aligned = axisAligned(toDevice);
  const double sx = std::abs(toDevice.a), sy = std::abs(toDevice.d);
  if (castsContentShadow(layer, p)) {
    // Kept for screen frames (drawKeptContentShadow), unless it is too large.
    if (screenFrames <= 0 || !aligned || view.hasRunningAnimations()) return false;
    const double reach = 4 * (layer.shadowRadius() + std::abs(layer.shadowOffset().width) +
                              std::abs(layer.shadowOffset().height)) + 8;
    return (p.bounds.width() + reach) * sx * (p.bounds.height() + reach) * sy <= kMaxKeptPixels;
  }
  // A background's shadow: kept per look and size (drawShadow), unless too large; one that
  // casts nothing is nothing.
  if (!p.backgroundColor || p.backgroundColor->a <= 0) return !layer.shadowPath();
  if (layer.shadowPath() || p.bounds.isEmpty() || !aligned) return false;
  const double margin = 2 * layer.shadowRadius() +
                        std::max(std::abs(layer.shadowOffset().width), std::abs(layer.shadowOffset().height)) + 2;
  return !tooLargeToKeep(Size(p.bounds.width() + 2 * margin, p.bounds.height() + 2 * margin), std::max(sx, sy));
}

namespace {

// What is kept for views that have gone (a closed screen's canvas-sized shadow is megabytes)
// goes before the next frame, not only once many others have come.
void forgetKeptOfGoneViews() {
  auto sweep = [](auto& kept, auto gone) {
    for (auto it = kept.begin(); it != kept.end();) it = gone(it->second) ? kept.erase(it) : std::next(it);
  };
  sweep(shadowCaches(), [](const ShadowCache& c) { return c.layer.expired(); });
  sweep(fileDrawings(), [](const FileDrawing& f) { return f.view.expired(); });
  sweep(contentShadowCaches(), [](const ContentShadowCache& c) { return c.view.expired(); });
  sweep(keptAround(), [](const KeptAround& k) { return k.view.expired(); });
}

}  // namespace

size_t Renderer::keptPictureBytes() {
  size_t bytes = 0;
  auto add = [&bytes](const Ref<Image>& image) {
    if (image) bytes += size_t(image->pixelWidth()) * size_t(image->pixelHeight()) * 4;
  };
  for (const auto& [id, c] : shadowCaches()) add(c.image);
  for (const auto& [id, f] : fileDrawings()) add(f.image);
  for (const auto& [id, c] : contentShadowCaches()) add(c.image);
  for (const auto& [id, k] : keptAround()) bytes += k.pixels.size() * sizeof(uint32_t);
  return bytes;
}

Renderer::ScreenFrame::ScreenFrame() {
  if (screenFrames++ == 0) forgetKeptOfGoneViews();
}
Renderer::ScreenFrame::~ScreenFrame() { --screenFrames; }
bool Renderer::drawsForScreen() { return screenFrames > 0; }

bool Renderer::paintsEveryPixel(View& view, GraphicsContext& ctx) {
  const PixelBox area = clipPixels(ctx);
  if (area.empty()) return true;
  const ViewPresentation p = view.presentation();
  return coversPixels(view, p, currentMatrix(ctx), area, kCoverDepth);
}

void Renderer::renderView(View& view, GraphicsContext& ctx, std::optional<Rect> dirty) {
  auto p = view.presentation();
  if (dirty) {
    ctx.saveGState();
    ctx.clipToRect(*dirty);
  }
  ctx.saveGState();
  {
    Group g(ctx, p.alpha, true);
    renderViewBody(view, ctx, p, dirty);
  }
  ctx.restoreGState();
  if (dirty) ctx.restoreGState();
}

void Renderer::renderSubtree(View& view, GraphicsContext& ctx, std::optional<Rect> dirty) {
  renderChild(view, ctx, dirty);
}

void Renderer::renderLayer(Layer& layer, GraphicsContext& ctx) {
  Rect bounds = layer.bounds();
  auto bg = layer.backgroundColor();
  drawShadow(ctx, layer, bounds, bg);
  ctx.saveGState();
  applyMask(ctx, layer, bounds);
  if (bg && bg->a > 0) {
    ctx.saveGState();
    ctx.setFillColor(*bg);
    ctx.beginPath();
    ctx.addPath(boundsPath(bounds, layer.cornerRadius()));
    ctx.fillPath();
    ctx.restoreGState();
  }
  if (layer.masksToBounds()) ctx.clipToPath(boundsPath(bounds, layer.cornerRadius()));
  if (auto c = layer.contents()) ctx.drawImage(*c, bounds);
  {
    Group g(ctx, layer.opacity(), true);
    layer.drawContent(ctx);
    drawSublayers(ctx, layer);
  }
  ctx.restoreGState();
  drawBorder(ctx, layer, bounds);
}

void renderViewIntoFrame(View& view, double scale, bool opaque, Ref<Image>& frame) {
  auto p = view.presentation();
  if (p.bounds.isEmpty()) {
    frame.reset();
    return;
  }
  view.layoutIfNeeded();
  if (!(scale > 0)) scale = GraphicsContext::mainScreenScale();
  const double fw = p.bounds.width() * scale, fh = p.bounds.height() * scale;
  const int w = int(std::ceil(fw - 1e-6)), h = int(std::ceil(fh - 1e-6));
  std::unique_ptr<GraphicsContext> ctx;
  bool fresh = true;
  if (frame && frame.use_count() == 1 && frame->pixelWidth() == w && frame->pixelHeight() == h &&
      frame->scale() == scale) {
    ctx = GraphicsContext::createOverImage(*frame);
    fresh = false;
  } else {
    ctx = GraphicsContext::createWithImage(p.bounds.size, scale, frame);
  }
  if (!ctx || !frame) {
    frame.reset();
    return;
  }
  ctx->translateCTM(-p.bounds.x(), -p.bounds.y());
  // What the view does not paint over shows the frame's ground: black for an opaque frame,
  // clear otherwise. A frame drawn over completely needs none.
  const bool covered = Renderer::paintsEveryPixel(view, *ctx);
  if (!covered && (opaque || !fresh)) {
    cairo_t* cr = ctx->cairo();
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, opaque ? 1 : 0);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  {
    // A picture for a file of this very view (its kept prefix applies).
    struct Root {
      const View* previous;
      bool previousGround;
      Root(const View* v, bool black) : previous(fileRoot), previousGround(fileGroundBlack) {
        fileRoot = v;
        fileGroundBlack = black;
      }
      ~Root() {
        fileRoot = previous;
        fileGroundBlack = previousGround;
      }
    } root(screenFrames <= 0 ? &view : nullptr, opaque);
    Renderer::renderView(view, *ctx);
  }
  ctx.reset();
  if (opaque) frame->markOpaque();
}

Ref<Image> renderViewToImage(View& view, double scale, bool opaque) {
  Ref<Image> frame;
  renderViewIntoFrame(view, scale, opaque, frame);
  return frame;
}

void drawViewHierarchyInRect(View& view, GraphicsContext& ctx, const Rect& rect) {
  auto p = view.presentation();
  if (p.bounds.isEmpty()) return;
  ctx.saveGState();
  ctx.translateCTM(rect.x(), rect.y());
  ctx.scaleCTM(rect.width() / p.bounds.width(), rect.height() / p.bounds.height());
  ctx.translateCTM(-p.bounds.x(), -p.bounds.y());
  Renderer::renderView(view, ctx);
  ctx.restoreGState();
}

}  // namespace kit
