/*
 * Keeps a window's picture in a cairo surface and repaints only the parts that changed since the
 * last frame. After a reset, draw lays out the window and walk goes down the view tree, comparing
 * each visible view's position and appearance hashes with its entry in seen_ and collecting
 * damaged rectangles in output pixels. Entries not stamped with the current frame number belong to
 * views that are gone, and their old area is damaged too. The rectangles are then joined, used as
 * the clip, and the window is rendered through it.
 */
#include "kit/ui/WindowFrame.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "kit/graphics/GraphicsContext.h"
#include "kit/ui/Layer.h"
#include "kit/ui/Renderer.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"

namespace kit {

// What a view inherits from those above it. Each level builds one for its subviews and changes
// only index between siblings.
struct WalkState {
  AffineTransform toDevice;  // the view's superview's bounds to output pixels
  double alpha = 1;
  Rect clip;                 // output pixels the superviews let through
  uint64_t parent = 0;       // the superview's identity
  size_t index = 0;
  bool root = false;
};

namespace {

// The result depends on the order of the values, so callers must mix the same fields in the same
// order every frame.
void frameMix(size_t& h, size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); }
// Within a millionth: the noise of coordinate conversions is no change.
void frameMix(size_t& h, double v) {
  // Rounds to steps of 1/1048576, so 10.5 is mixed in as 11010048. Infinite, NaN and huge values
  // would not fit the integer conversion and are hashed as they are.
  if (std::isfinite(v) && std::abs(v) < 1e12) frameMix(h, size_t(std::llround(v * 1048576.0)));
  else frameMix(h, std::hash<double>()(v));
}
void frameMix(size_t& h, const Rect& r) { frameMix(h, r.x()), frameMix(h, r.y()), frameMix(h, r.width()), frameMix(h, r.height()); }
void frameMix(size_t& h, const Color& c) { frameMix(h, c.r), frameMix(h, c.g), frameMix(h, c.b), frameMix(h, c.a); }
void frameMix(size_t& h, const AffineTransform& t) {
  frameMix(h, t.a), frameMix(h, t.b), frameMix(h, t.c), frameMix(h, t.d), frameMix(h, t.tx), frameMix(h, t.ty);
}

// Whole pixels around a rectangle of output pixels, with one more for antialiased edges.
Rect pixelsAround(const Rect& r) {
  // A span from 10.2 to 20.5 becomes 9 to 22: rounded outwards to 10 and 21, then widened by one
  // pixel on each side.
  if (r.isNull() || r.isEmpty()) return Rect();
  const double l = std::floor(r.minX()) - 1, t = std::floor(r.minY()) - 1;
  return Rect(l, t, std::ceil(r.maxX()) + 1 - l, std::ceil(r.maxY()) + 1 - t);
}

Rect clipped(const Rect& r, const Rect& clip) {
  const Rect i = r.intersection(clip);
  return i.isNull() || i.isEmpty() ? Rect() : i;
}

// How far a layer's shadow reaches past what casts it.
double shadowReach(const Layer& l) {
  // A radius of 4 with offset (0, 3) gives 8 + 3 + 2 = 13. The larger offset is applied on all
  // sides, so the area is an upper estimate rather than the exact shape.
  if (l.shadowOpacity() <= 0) return 0;
  const Size o = l.shadowOffset();
  return 2 * std::max(0.0, l.shadowRadius()) + std::max(std::abs(o.width), std::abs(o.height)) + 2;
}

// Where a layer and its sublayers may paint, in its bounds coordinates.
Rect layerArea(const Layer& layer, const Rect& bounds, int depth) {
  Rect area = bounds;
  area = area.unionWith(layer.contentArea());
  if (layer.shadowPath()) area = area.unionWith(layer.shadowPath()->boundingBox());
  const double reach = shadowReach(layer);
  if (reach > 0) area = area.insetBy(-reach, -reach);
  if (depth > 8) return area;
  for (const auto& sub : layer.sublayers()) {
    if (sub->isHidden()) continue;
    const Rect b = sub->bounds();
    const Point pos = sub->position(), anchor = sub->anchorPoint();
    // Moves the anchor to the origin, applies the layer's transform, then moves it to the
    // position. A 100 by 40 layer with anchor (0.5, 0.5), position (200, 100) and no transform has
    // its corner go from (0, 0) to (-50, -20) to (150, 80).
    const AffineTransform toParent = AffineTransform::translation(-b.width() * anchor.x - b.x(), -b.height() * anchor.y - b.y())
                                         .concat(sub->affineTransform())
                                         .concat(AffineTransform::translation(pos.x, pos.y));
    area = area.unionWith(toParent.apply(layerArea(*sub, b, depth + 1)));
  }
  return area;
}

// A fingerprint built from identities, versions and sublayer order, without looking at pixels. A
// change to a layer's content shows here only through its version. The depth limit matches the one
// in layerArea.
size_t layerLook(const Layer& layer, int depth) {
  size_t h = 0;
  frameMix(h, size_t(layer.identity()));
  frameMix(h, size_t(layer.version()));
  frameMix(h, layer.sublayers().size());
  if (depth > 8) return h;
  for (const auto& sub : layer.sublayers()) frameMix(h, layerLook(*sub, depth + 1));
  if (layer.mask()) frameMix(h, layerLook(*layer.mask(), depth + 1));
  return h;
}

// The centre of the bounds lands on the view's centre. With bounds of 100 by 50 from the origin,
// no transform and centre (60, 40), the corner (0, 0) goes to (10, 15).
AffineTransform frameBoundsToParent(const ViewPresentation& p) {
  return AffineTransform::translation(-p.bounds.x() - p.bounds.width() / 2, -p.bounds.y() - p.bounds.height() / 2)
      .concat(p.transform)
      .concat(AffineTransform::translation(p.center.x, p.center.y));
}

// At most this many rectangles are drawn: more are joined where joining adds the least.
constexpr size_t kMaxRects = 8;

// Drops a rectangle that one already listed covers. Smaller ones that the new rectangle covers
// stay until joinRects.
void addRect(std::vector<Rect>& rects, const Rect& r) {
  if (r.isNull() || r.isEmpty()) return;
  for (const Rect& o : rects)
    if (o.contains(r)) return;
  rects.push_back(r);
}

void joinRects(std::vector<Rect>& rects) {
  // Overlapping ones first.
  for (bool joined = true; joined;) {
    joined = false;
    for (size_t i = 0; i < rects.size() && !joined; ++i)
      for (size_t j = i + 1; j < rects.size() && !joined; ++j)
        if (!rects[i].intersection(rects[j]).isEmpty() && !rects[i].intersection(rects[j]).isNull()) {
          rects[i] = rects[i].unionWith(rects[j]);
          rects.erase(rects.begin() + long(j));
          // The union may now overlap rectangles that were clear of both, so the scan starts over
          // until no pair overlaps.
          joined = true;
        }
  }
  auto area = [](const Rect& r) { return r.width() * r.height(); };
  while (rects.size() > kMaxRects) {
    size_t bi = 0, bj = 1;
    double best = 1e300;
    for (size_t i = 0; i < rects.size(); ++i)
      for (size_t j = i + 1; j < rects.size(); ++j) {
        // The extra area that joining would repaint. Two 10 by 10 squares side by side cost 200 -
        // 200 = 0; with a gap of 80 between them they cost 1000 - 200 = 800, so the adjacent pair
        // is joined first.
        const double cost = area(rects[i].unionWith(rects[j])) - area(rects[i]) - area(rects[j]);
        if (cost < best) best = cost, bi = i, bj = j;
      }
    rects[bi] = rects[bi].unionWith(rects[bj]);
    rects.erase(rects.begin() + long(bj));
  }
}

// Views whose shadow is drawn from their shape as clipped by the output: a frame that draws
// part of one would blur a part of its shape. Such a view is drawn whole or not at all.
thread_local std::vector<Rect>* wholeOnly = nullptr;

}  // namespace

WindowFrame::~WindowFrame() {
  if (surface_) cairo_surface_destroy(surface_);
}

bool WindowFrame::reset(int pixelWidth, int pixelHeight, Size points) {
  return resetOver(nullptr, 0, pixelWidth, pixelHeight, points);
}

// With null pixels cairo allocates the memory; otherwise the surface draws straight into the
// caller's buffer, which must stay valid until the next reset or the destructor. On failure there
// is no surface, and draw returns false.
bool WindowFrame::resetOver(uint8_t* pixels, int stride, int pixelWidth, int pixelHeight, Size points) {
  if (surface_) cairo_surface_destroy(surface_);
  surface_ = nullptr;
  width_ = height_ = 0;
  // A new surface holds no earlier picture, so everything remembered is dropped and the next draw
  // covers it all.
  whole_ = true;
  seen_.clear();
  // Written as a negated comparison so that NaN sizes are refused too.
  if (pixelWidth <= 0 || pixelHeight <= 0 || !(points.width > 0) || !(points.height > 0)) return false;
  surface_ = pixels ? cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_RGB24, pixelWidth, pixelHeight, stride)
                    : cairo_image_surface_create(CAIRO_FORMAT_RGB24, pixelWidth, pixelHeight);
  // Cairo reports failure through the status of a non-null error surface, which still has to be
  // destroyed.
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    return false;
  }
  width_ = pixelWidth;
  height_ = pixelHeight;
  points_ = points;
  // Taken from the width alone and used for both axes: 800 pixels over 400 points gives 2.
  scale_ = double(pixelWidth) / points.width;
  return true;
}

const uint8_t* WindowFrame::data() const { return surface_ ? cairo_image_surface_get_data(surface_) : nullptr; }
int WindowFrame::stride() const { return surface_ ? cairo_image_surface_get_stride(surface_) : 0; }

void WindowFrame::walk(View& v, const WalkState& parent, std::vector<Rect>& damage) {
  const ViewPresentation p = v.presentation();
  auto& cache = v.drawCache();
  // Taken and cleared before the visibility test, so a hidden view does not keep old damage for
  // the frame in which it returns.
  const bool whole = cache.windowDamageWhole;
  const std::optional<Rect> part = cache.windowDamage;
  cache.windowDamageWhole = false;
  cache.windowDamage.reset();
  // The subviews are not visited either, so their entries keep an old frame number and draw
  // damages their former areas as well.
  if (v.isHidden() || p.alpha <= 0) return;  // not seen: where it was is drawn again
  // The window fills the output from its corner, so only its bounds origin is taken off; its own
  // centre, transform and alpha are left out.
  const AffineTransform m =
      (parent.root ? AffineTransform::translation(-p.bounds.x(), -p.bounds.y()) : frameBoundsToParent(p)).concat(parent.toDevice);
  const Layer& layer = v.layer();
  const Rect device = clipped(pixelsAround(m.apply(layerArea(layer, p.bounds, 0))), parent.clip);
  const double alpha = parent.alpha * (parent.root ? 1 : p.alpha);
  size_t place = 0;
  frameMix(place, m), frameMix(place, p.bounds), frameMix(place, alpha), frameMix(place, parent.clip);
  // Superview and index count as position, so reordering siblings or moving a view to another
  // parent repaints it even if its rectangle stays the same.
  frameMix(place, size_t(parent.parent)), frameMix(place, parent.index);
  size_t look = layerLook(layer, 0);
  if (p.backgroundColor) frameMix(look, *p.backgroundColor);
  else frameMix(look, size_t(7));
  frameMix(look, size_t(v.clipsToBounds())), frameMix(look, size_t(v.hasContentToDraw()));

  auto it = seen_.find(v.identity());
  if (it == seen_.end()) {
    addRect(damage, device);
    ++changes_;
  } else if (it->second.place != place || it->second.look != look || whole) {
    // Both the area it leaves and the area it now takes need painting.
    addRect(damage, it->second.device);
    addRect(damage, device);
    ++changes_;
  } else if (part) {
    // Only the reported part is damaged. It is in the view's bounds coordinates, hence the mapping
    // through m.
    addRect(damage, clipped(pixelsAround(m.apply(*part)), device));
    ++changes_;
  }
  // The new frame number marks the view as still present for the sweep in draw.
  seen_[v.identity()] = Seen{device, place, look, frame_};
  if (layer.shadowOpacity() > 0 && wholeOnly && !Renderer::drawsShadowFromKeptPicture(v, p, m))
    wholeOnly->push_back(device);

  WalkState mine;
  mine.toDevice = m;
  mine.alpha = alpha;
  mine.clip = v.clipsToBounds() ? clipped(pixelsAround(m.apply(p.bounds)), parent.clip) : parent.clip;
  mine.parent = v.identity();
  // A copy of the list with strong references, so the views stay alive during the walk.
  const std::vector<Ref<View>> subs(v.subviews());
  // changes_ only counts up here, so a different value after the loop means that something below
  // was recorded as changed.
  const size_t before = changes_;
  for (size_t i = 0; i < subs.size(); ++i) {
    mine.index = i;
    walk(*subs[i], mine, damage);
  }
  // A shadow cast from what the subviews draw changes with them.
  if (changes_ != before && Renderer::castsShadowFromContent(v, p)) addRect(damage, device);
}

bool WindowFrame::draw(Window& window) {
  lastDrawn_ = Rect();
  if (!surface_) return false;
  // Advanced before the walk, so that entries it does not stamp can be told apart.
  ++frame_;
  // Layout must finish first, since the walk reads the resulting positions.
  window.layoutTree();
  Renderer::ScreenFrame screen;
  const Rect all(0, 0, width_, height_);
  std::vector<Rect> damage, shadows;
  wholeOnly = &shadows;
  WalkState root;
  root.toDevice = AffineTransform::scale(scale_, scale_);
  root.clip = all;
  root.root = true;
  walk(window, root, damage);
  // The pointer refers to a local vector and must not outlast the walk.
  wholeOnly = nullptr;
  // Views gone since the last frame: where they were.
  for (auto it = seen_.begin(); it != seen_.end();) {
    if (it->second.frame != frame_) {
      addRect(damage, it->second.device);
      it = seen_.erase(it);
    } else {
      ++it;
    }
  }
  if (whole_) damage = {all};
  // A shadow drawn from the clipped shape is drawn whole when any of it is.
  for (bool grew = true; grew && !damage.empty();) {
    grew = false;
    for (const Rect& s : shadows) {
      bool touches = false, inside = false;
      for (const Rect& d : damage) {
        const Rect i = d.intersection(s);
        if (!i.isNull() && !i.isEmpty()) touches = true;
        if (d.contains(s)) inside = true;
      }
      if (touches && !inside) {
        damage.push_back(s);
        joinRects(damage);
        grew = true;
      }
    }
  }
  for (Rect& r : damage) r = clipped(r, all);
  damage.erase(std::remove_if(damage.begin(), damage.end(), [](const Rect& r) { return r.isNull() || r.isEmpty(); }),
               damage.end());
  // Nothing changed: the surface still holds the last picture, and lastDrawn_ stays empty.
  if (damage.empty()) return false;
  joinRects(damage);

  cairo_t* cr = cairo_create(surface_);
  cairo_new_path(cr);
  for (const Rect& r : damage) {
    // The new context has no scaling yet, so these coordinates are output pixels.
    cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
    lastDrawn_ = lastDrawn_.isNull() || lastDrawn_.isEmpty() ? r : lastDrawn_.unionWith(r);
  }
  cairo_clip(cr);
  {
    auto ctx = GraphicsContext::wrap(cr, points_, scale_);
    // Black where the window paints nothing; a window that paints every pixel needs none.
    if (!ctx || !Renderer::paintsEveryPixel(window, *ctx)) {
      // Saved and restored so that the pixel matrix and the replacing operator do not carry over
      // into the rendering. The clip limits the black to the damaged area.
      cairo_save(cr);
      cairo_identity_matrix(cr);
      cairo_set_source_rgb(cr, 0, 0, 0);
      cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
      cairo_paint(cr);
      cairo_restore(cr);
    }
    if (ctx) Renderer::renderView(window, *ctx);
  }
  cairo_destroy(cr);
  // Finishes pending drawing, so memory read through data() shows this frame.
  cairo_surface_flush(surface_);
  whole_ = false;
  return true;
}

}  // namespace kit
