#include "kit/ui/Renderer.h"

#include <cairo.h>

#include <cmath>
#include <typeindex>
#include <unordered_map>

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

// Shadow of the layer's shape (shadow path, else the rounded bounds when there is a
// background, else nothing we can know without drawing).
void drawShadow(GraphicsContext& ctx, Layer& layer, const Rect& bounds, const std::optional<Color>& background) {
  if (layer.shadowOpacity() <= 0) return;
  Path shape;
  if (layer.shadowPath()) shape = *layer.shadowPath();
  else if (background && background->a > 0) shape = boundsPath(bounds, layer.cornerRadius());
  else return;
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
  img->translateCTM(-area.x(), -area.y());
  img->translateCTM(mask->frame().x(), mask->frame().y());
  Renderer::renderLayer(*mask, *img);
  auto maskImage = img->makeImage();
  if (maskImage) ctx.clipToMask(area, *maskImage);
}

void drawSublayers(GraphicsContext& ctx, Layer& layer) {
  for (auto& sub : std::vector<Ref<Layer>>(layer.sublayers())) {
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

// Whether a view class draws anything: learnt from its first draw, so views that keep the
// base draw() never get a content image.
std::unordered_map<std::type_index, bool>& drawingClasses() {
  static std::unordered_map<std::type_index, bool> m;
  return m;
}

void drawContent(View& view, GraphicsContext& ctx, const Rect& bounds) {
  auto& cache = view.drawCache();
  if (bounds.isEmpty()) return;
  auto known = drawingClasses().find(std::type_index(typeid(view)));
  if (known != drawingClasses().end() && !known->second) return;
  // Pixel density of the cache follows the output (window scale times view scaling).
  AffineTransform m = ctx.ctm();
  double scale = ctx.scale() * std::max(m.xScale(), m.yScale());
  scale = std::max(0.05, scale);
  bool sizeOK = cache.image && cache.size == bounds.size && cache.scale == scale;
  if (!cache.valid || !sizeOK) {
    auto img = GraphicsContext::createImage(bounds.size, false, scale);
    img->translateCTM(-bounds.x(), -bounds.y());
    cache.drawsContent = true;
    view.draw(*img, bounds);
    drawingClasses()[std::type_index(typeid(view))] = cache.drawsContent;
    if (!cache.drawsContent) {
      cache.image.reset();
      cache.valid = true;
      return;
    }
    cache.image = img->makeImage();
    cache.size = bounds.size;
    cache.scale = scale;
    cache.valid = true;
    cache.dirty.reset();
  } else if (cache.dirty) {
    // Only the dirty part is drawn again over the kept pixels.
    Rect dirty = cache.dirty->intersection(bounds);
    cache.dirty.reset();
    if (!dirty.isNull() && !dirty.isEmpty()) {
      auto img = GraphicsContext::createImage(bounds.size, false, scale);
      img->drawImage(*cache.image, Rect(0, 0, bounds.width(), bounds.height()), BlendMode::Copy, 1);
      img->translateCTM(-bounds.x(), -bounds.y());
      img->clearRect(dirty);
      img->clipToRect(dirty);
      view.draw(*img, dirty);
      cache.image = img->makeImage();
    }
  }
  if (cache.image) ctx.drawImage(*cache.image, bounds);
}

void renderViewBody(View& view, GraphicsContext& ctx, const ViewPresentation& p, std::optional<Rect> dirty);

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
    Group g(ctx, p.alpha, true);
    if (!g.active && p.alpha < 1) ctx.setAlpha(p.alpha);
    renderViewBody(sub, ctx, p, childDirty);
  }
  ctx.restoreGState();
}

void renderViewBody(View& view, GraphicsContext& ctx, const ViewPresentation& p, std::optional<Rect> dirty) {
  Layer& layer = view.layer();
  Rect bounds = p.bounds;
  if (dirty) {
    Rect visible = dirty->intersection(bounds);
    if ((visible.isNull() || visible.isEmpty()) && view.clipsToBounds()) return;
  }
  drawShadow(ctx, layer, bounds, p.backgroundColor);
  ctx.saveGState();
  applyMask(ctx, layer, bounds);
  bool clip = view.clipsToBounds();
  double radius = layer.cornerRadius();
  if (p.backgroundColor && p.backgroundColor->a > 0) {
    ctx.saveGState();
    ctx.setFillColor(*p.backgroundColor);
    ctx.beginPath();
    ctx.addPath(boundsPath(bounds, radius));
    ctx.fillPath();
    ctx.restoreGState();
  }
  if (clip) ctx.clipToPath(boundsPath(bounds, radius));
  if (auto contents = layer.contents()) ctx.drawImage(*contents, bounds);
  drawContent(view, ctx, bounds);
  layer.drawContent(ctx);
  drawSublayers(ctx, layer);
  for (auto& sub : std::vector<Ref<View>>(view.subviews())) renderChild(*sub, ctx, dirty);
  ctx.restoreGState();
  drawBorder(ctx, layer, bounds);
}

}  // namespace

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

Ref<Image> renderViewToImage(View& view, double scale, bool opaque) {
  auto p = view.presentation();
  if (p.bounds.isEmpty()) return nullptr;
  view.layoutIfNeeded();
  auto ctx = GraphicsContext::createImage(p.bounds.size, opaque, scale);
  ctx->translateCTM(-p.bounds.x(), -p.bounds.y());
  Renderer::renderView(view, *ctx);
  return ctx->makeImage();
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
