/*
 * Draws paths, images, shadows and clips through cairo. The factories set up a cairo context with
 * a base scale; path calls then build cairo's current path, and the painting calls hand it to one
 * routine that applies blend mode, alpha, shadow and mask. Graphics state is split: line style,
 * clip and transform live in cairo, the rest in a stack of states, and saving or restoring moves
 * both stacks together. Painting a path consumes it, while clipping and image drawing put the
 * caller's path back.
 */
#include "kit/graphics/GraphicsContext.h"

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "kit/graphics/BoxBlur.h"
#include "kit/graphics/CairoBridge.h"
#include "kit/graphics/ReducedPicture.h"

namespace kit {

// The part of the graphics state that cairo does not keep. Copies are pushed and popped in step
// with cairo_save and cairo_restore.
struct GraphicsContext::State {
  Color fill = Color::black();
  Color stroke = Color::black();
  // Held within 0..1 by the setters and multiplied with the alpha of the colour being painted.
  double alpha = 1;
  BlendMode blend = BlendMode::Normal;
  InterpolationQuality quality = InterpolationQuality::Default;
  // Worked out by setShadow, so the painting code tests this flag and not the offset, blur and
  // colour.
  bool shadowOn = false;
  Size shadowOffset;
  double shadowBlur = 0;
  Color shadowColor;
  // Clip-to-mask coverage in device pixels (A8), shared between saved states.
  std::shared_ptr<cairo_surface_t> mask;
  // The clip may hold more than rectangles on the pixel grid's axes (a path, or a clip made
  // before this context wrapped the cairo context).
  bool shapedClip = false;
};

namespace {

// Stands in whenever a factory is given a scale that is not positive. Atomic, so it may be read
// and set from different threads.
std::atomic<double> gMainScreenScale{1.0};

// The largest image surface side cairo makes.
constexpr int64_t kMaxSurfaceSide = 32767;
// Shadow offsets and blur, in user space, are held within this: far beyond any surface, and
// small enough that what is computed from them stays exact and within range.
constexpr double kMaxShadowDistance = 1 << 20;

}  // namespace

// Whether `p` is one rectangle with its sides along the device pixels' axes (a clip of it is a
// box to cairo).
static bool isAxisAlignedRectangle(const Path& p, cairo_t* cr) {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  // Any rotation or skew is refused, quarter turns included. A refusal merely marks the clip as
  // shaped, which costs speed and not correctness.
  if (m.xy != 0 || m.yx != 0) return false;
  const auto& e = p.elements();
  // Four sides are a move, three lines and a close, five elements; a sixth is allowed when it is a
  // line back to the start, checked below.
  if (e.size() < 5 || e.size() > 6 || e[0].op != Path::Op::Move || e.back().op != Path::Op::Close) return false;
  for (size_t i = 1; i + 1 < e.size(); ++i)
    if (e[i].op != Path::Op::Line) return false;
  const Point a = e[0].p[0], b = e[1].p[0], c = e[2].p[0], d = e[3].p[0];
  if (e.size() == 6 && !(e[4].p[0] == a)) return false;
  // The first side may run along x or along y. For (0,0), (4,0), (4,3), (0,3) the first line
  // holds: equal y, equal x, equal y, equal x.
  return (a.y == b.y && b.x == c.x && c.y == d.y && d.x == a.x) ||
         (a.x == b.x && b.y == c.y && c.x == d.x && d.y == a.y);
}

cairo_operator_t cairoOperator(BlendMode m) {
  switch (m) {
    case BlendMode::Normal: return CAIRO_OPERATOR_OVER;
    case BlendMode::Multiply: return CAIRO_OPERATOR_MULTIPLY;
    case BlendMode::Screen: return CAIRO_OPERATOR_SCREEN;
    case BlendMode::Overlay: return CAIRO_OPERATOR_OVERLAY;
    case BlendMode::Darken: return CAIRO_OPERATOR_DARKEN;
    case BlendMode::Lighten: return CAIRO_OPERATOR_LIGHTEN;
    case BlendMode::ColorDodge: return CAIRO_OPERATOR_COLOR_DODGE;
    case BlendMode::ColorBurn: return CAIRO_OPERATOR_COLOR_BURN;
    case BlendMode::SoftLight: return CAIRO_OPERATOR_SOFT_LIGHT;
    case BlendMode::HardLight: return CAIRO_OPERATOR_HARD_LIGHT;
    case BlendMode::Difference: return CAIRO_OPERATOR_DIFFERENCE;
    case BlendMode::Exclusion: return CAIRO_OPERATOR_EXCLUSION;
    case BlendMode::Hue: return CAIRO_OPERATOR_HSL_HUE;
    case BlendMode::Saturation: return CAIRO_OPERATOR_HSL_SATURATION;
    case BlendMode::Color: return CAIRO_OPERATOR_HSL_COLOR;
    case BlendMode::Luminosity: return CAIRO_OPERATOR_HSL_LUMINOSITY;
    case BlendMode::Clear: return CAIRO_OPERATOR_CLEAR;
    case BlendMode::Copy: return CAIRO_OPERATOR_SOURCE;
    case BlendMode::SourceIn: return CAIRO_OPERATOR_IN;
    case BlendMode::SourceOut: return CAIRO_OPERATOR_OUT;
    case BlendMode::SourceAtop: return CAIRO_OPERATOR_ATOP;
    case BlendMode::DestinationOver: return CAIRO_OPERATOR_DEST_OVER;
    case BlendMode::DestinationIn: return CAIRO_OPERATOR_DEST_IN;
    case BlendMode::DestinationOut: return CAIRO_OPERATOR_DEST_OUT;
    case BlendMode::DestinationAtop: return CAIRO_OPERATOR_DEST_ATOP;
    case BlendMode::XOR: return CAIRO_OPERATOR_XOR;
    case BlendMode::PlusLighter: return CAIRO_OPERATOR_ADD;
  }
  // Reached just for a value outside the enum; the switch has no default, so a compiler can warn
  // when a new mode is not handled.
  return CAIRO_OPERATOR_OVER;
}

// Operators that cairo applies outside the drawn shape too; the platform confines every
// blend to the shape, so these are clipped to it.
static bool unboundedOutsideShape(cairo_operator_t op) {
  return op == CAIRO_OPERATOR_IN || op == CAIRO_OPERATOR_OUT || op == CAIRO_OPERATOR_DEST_IN ||
         op == CAIRO_OPERATOR_DEST_ATOP || op == CAIRO_OPERATOR_SOURCE;
}

// Default and Medium share bilinear filtering. High asks for cairo's good filter, which drawImage
// replaces by a faster route for some reductions.
cairo_filter_t cairoFilter(InterpolationQuality q) {
  switch (q) {
    case InterpolationQuality::None: return CAIRO_FILTER_NEAREST;
    case InterpolationQuality::Low: return CAIRO_FILTER_FAST;
    case InterpolationQuality::High: return CAIRO_FILTER_GOOD;
    case InterpolationQuality::Default:
    case InterpolationQuality::Medium: return CAIRO_FILTER_BILINEAR;
  }
  return CAIRO_FILTER_BILINEAR;
}

namespace {

cairo_operator_t toCairo(BlendMode m) { return cairoOperator(m); }
cairo_filter_t toCairo(InterpolationQuality q) { return cairoFilter(q); }

// Cairo's order is xx, yx, xy, yy, x0, y0, which matches a, b, c, d, tx, ty. The function below
// must read the fields back in the same order.
cairo_matrix_t toCairo(const AffineTransform& t) {
  cairo_matrix_t m;
  cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
  return m;
}

AffineTransform fromCairo(const cairo_matrix_t& m) { return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0}; }

// Both alphas multiply: a colour at 0.5 drawn with alpha 0.5 is painted at 0.25.
void setSourceColor(cairo_t* cr, const Color& c, double alpha) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * alpha);
}

// A cairo pattern over an image's pixels mapping them onto `rect` in user space.
cairo_pattern_t* imagePattern(const Image& image, const Rect& rect, cairo_filter_t filter,
                              cairo_extend_t extend) {
  // The surface made below points at these pixels without copying them, so the image must outlive
  // the pattern and its use as a source.
  const PixelBuffer& px = image.pixels();
  // Pixels known to be opaque are handed over as such, which lets cairo copy them instead of
  // blending them.
  cairo_surface_t* s = cairo_image_surface_create_for_data(
      const_cast<uint8_t*>(px.bytes.data()), image.isKnownOpaque() ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32,
      px.width, px.height, px.stride);
  // The pattern takes its own reference to the surface, which is why ours can be dropped at once.
  cairo_pattern_t* p = cairo_pattern_create_for_surface(s);
  cairo_surface_destroy(s);
  cairo_matrix_t m;
  // A pattern matrix goes from user space to pixels, the reverse of placing the image. With 200
  // pixels across a rect 100 wide at x 10, sx is 2 and user x 60 reads pixel (60 - 10) * 2 = 100.
  // A zero side gets scale 1 to avoid dividing by zero.
  double sx = rect.width() != 0 ? px.width / rect.width() : 1;
  double sy = rect.height() != 0 ? px.height / rect.height() : 1;
  cairo_matrix_init_scale(&m, sx, sy);
  cairo_matrix_translate(&m, -rect.x(), -rect.y());
  cairo_pattern_set_matrix(p, &m);
  cairo_pattern_set_filter(p, filter);
  cairo_pattern_set_extend(p, extend);
  return p;
}

enum class ShapeKind { Fill, Stroke, Pattern };

// What render needs to paint the current path. The pattern is borrowed: the caller creates it and
// destroys it after render returns.
struct Shape {
  ShapeKind kind = ShapeKind::Fill;
  cairo_fill_rule_t rule = CAIRO_FILL_RULE_WINDING;
  Color color;                       // Fill / Stroke
  cairo_pattern_t* pattern = nullptr;  // Pattern: painted inside the current path
};

// Draws the shape on the current path (kept) with `op` and `alpha`.
void drawShape(cairo_t* cr, const Shape& s, cairo_operator_t op, double alpha) {
  cairo_set_operator(cr, op);
  switch (s.kind) {
    case ShapeKind::Fill:
      setSourceColor(cr, s.color, alpha);
      cairo_set_fill_rule(cr, s.rule);
      cairo_fill_preserve(cr);
      break;
    case ShapeKind::Stroke:
      setSourceColor(cr, s.color, alpha);
      cairo_stroke_preserve(cr);
      break;
    case ShapeKind::Pattern:
      // A pattern is painted through a clip because cairo's fill takes no separate alpha. The save
      // and restore confine that clip to this call, and the path survives them.
      cairo_save(cr);
      cairo_set_fill_rule(cr, s.rule);
      cairo_clip_preserve(cr);
      cairo_set_source(cr, s.pattern);
      cairo_paint_with_alpha(cr, alpha);
      cairo_restore(cr);
      break;
  }
}

}  // namespace

// Starts with one state, which restoreGState never pops, so taking the last state is always valid.
GraphicsContext::GraphicsContext() : states_(std::make_unique<std::vector<State>>(1)) {}

GraphicsContext::~GraphicsContext() {
  if (cr_) {
    if (!ownsSurface_) {
      // Leave the borrowed cairo context as it was given.
      cairo_new_path(cr_);
      // Matches the cairo_save made in wrap, provided each saveGState has had its restoreGState by
      // now.
      cairo_restore(cr_);
    }
    cairo_destroy(cr_);
  }
  // A wrapped context's surface came from cairo_get_target, which adds no reference, so it is not
  // released here.
  if (surface_ && ownsSurface_) cairo_surface_destroy(surface_);
}

void GraphicsContext::setMainScreenScale(double scale) {
  // Zero, negative and NaN scales fail this test and leave the earlier value in place.
  if (scale > 0) gMainScreenScale = scale;
}
double GraphicsContext::mainScreenScale() { return gMainScreenScale; }

std::unique_ptr<GraphicsContext> GraphicsContext::createImage(Size size, bool opaque, double scale) {
  if (!(scale > 0)) scale = mainScreenScale();
  double fw = size.width * scale, fh = size.height * scale;
  // Written as negated comparisons so that NaN sizes are refused along with negative ones. Both
  // side limits and the pixel count are checked before anything is converted to int.
  if (!(fw >= 0) || !(fh >= 0) || fw * fh > double(Image::kMaxPixels) || fw > 32767 || fh > 32767)
    return nullptr;
  // Rounds up to whole pixels but forgives rounding noise: 30.2 gives 31, while 30.0000001 gives
  // 30.
  int w = int(std::ceil(fw - 1e-6)), h = int(std::ceil(fh - 1e-6));
  std::unique_ptr<GraphicsContext> ctx(new GraphicsContext());
  ctx->surface_ = cairo_image_surface_create(opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, w, h);
  ctx->ownsSurface_ = true;
  // The early return is covered by the destructor, which releases the surface and copes with a
  // context that was never created.
  if (cairo_surface_status(ctx->surface_) != CAIRO_STATUS_SUCCESS) return nullptr;
  ctx->cr_ = cairo_create(ctx->surface_);
  if (opaque) {
    cairo_set_source_rgb(ctx->cr_, 0, 0, 0);
    cairo_paint(ctx->cr_);
  }
  cairo_scale(ctx->cr_, scale, scale);
  ctx->size_ = size;
  ctx->scale_ = scale;
  // Remembered apart from later transforms, so that ctm can leave the pixel scale out and shadows
  // can be measured without the user's transforms.
  ctx->base_ = AffineTransform::scale(scale, scale);
  cairo_set_source_rgb(ctx->cr_, 0, 0, 0);
  return ctx;
}

std::unique_ptr<GraphicsContext> GraphicsContext::createWithImage(Size size, double scale, Ref<Image>& image) {
  // Cleared first, so the caller sees no image whenever this fails or the size is empty.
  image.reset();
  if (!(scale > 0)) scale = mainScreenScale();
  double fw = size.width * scale, fh = size.height * scale;
  if (!(fw >= 0) || !(fh >= 0) || fw * fh > double(Image::kMaxPixels) || fw > 32767 || fh > 32767)
    return nullptr;
  int w = int(std::ceil(fw - 1e-6)), h = int(std::ceil(fh - 1e-6));
  // An empty size still yields a context to draw on, but the image stays null.
  if (w <= 0 || h <= 0) return createImage(size, false, scale);
  auto made = Image::fromPixels(PixelBuffer(w, h), scale);
  // The context draws straight into this image's pixels, so the caller has to keep the image for
  // as long as the context is used.
  auto ctx = createOverImage(*made);
  if (!ctx) return nullptr;
  // The size asked for, which the pixel size only rounds up.
  ctx->size_ = size;
  image = std::move(made);
  return ctx;
}

std::unique_ptr<GraphicsContext> GraphicsContext::createOverImage(Image& image) {
  PixelBuffer& px = image.editablePixels();
  // Cairo will write through a raw pointer, so the buffer must really hold height rows of at least
  // four bytes per pixel. The product is taken in size_t to keep it from overflowing int.
  if (px.width <= 0 || px.height <= 0 || px.stride < px.width * 4 ||
      px.bytes.size() < size_t(px.stride) * size_t(px.height) || !(image.scale() > 0))
    return nullptr;
  std::unique_ptr<GraphicsContext> ctx(new GraphicsContext());
  ctx->surface_ =
      cairo_image_surface_create_for_data(px.bytes.data(), CAIRO_FORMAT_ARGB32, px.width, px.height, px.stride);
  ctx->ownsSurface_ = true;  // the surface, not its pixels
  if (cairo_surface_status(ctx->surface_) != CAIRO_STATUS_SUCCESS) return nullptr;
  ctx->cr_ = cairo_create(ctx->surface_);
  cairo_scale(ctx->cr_, image.scale(), image.scale());
  ctx->size_ = image.size();
  ctx->scale_ = image.scale();
  ctx->base_ = AffineTransform::scale(image.scale(), image.scale());
  cairo_set_source_rgb(ctx->cr_, 0, 0, 0);
  return ctx;
}

std::unique_ptr<GraphicsContext> GraphicsContext::wrap(cairo_t* cr, Size size, double scale) {
  if (!cr) return nullptr;
  if (!(scale > 0)) scale = mainScreenScale();
  std::unique_ptr<GraphicsContext> ctx(new GraphicsContext());
  // Our own reference, given up in the destructor; the caller keeps theirs.
  ctx->cr_ = cairo_reference(cr);
  ctx->surface_ = cairo_get_target(cr);
  ctx->ownsSurface_ = false;
  // Everything done to the borrowed context from here on, the scale below included, is undone by
  // the matching restore in the destructor.
  cairo_save(cr);
  cairo_new_path(cr);
  cairo_scale(cr, scale, scale);
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  // Includes whatever transform the caller had already set, so ctm starts as the identity here
  // too.
  ctx->base_ = fromCairo(m);
  ctx->size_ = size;
  ctx->scale_ = scale;
  // The clip already on the borrowed context is unknown, so it is taken to be shaped; this keeps
  // drawImage on its general route.
  ctx->states_->back().shapedClip = true;
  return ctx;
}

void GraphicsContext::saveGState() {
  cairo_save(cr_);
  // The copy shares the mask surface. That is sound because clipToMask makes a new surface and
  // never alters the old one.
  states_->push_back(states_->back());
}

void GraphicsContext::restoreGState() {
  if (states_->size() <= 1) return;  // unbalanced restore: ignored, as the platform does
  states_->pop_back();
  cairo_restore(cr_);
}

void GraphicsContext::translateCTM(double tx, double ty) { cairo_translate(cr_, tx, ty); }
void GraphicsContext::scaleCTM(double sx, double sy) {
  if (sx == 0 || sy == 0) return;  // cairo refuses singular matrices and poisons the context
  cairo_scale(cr_, sx, sy);
}
void GraphicsContext::rotateCTM(double radians) { cairo_rotate(cr_, radians); }
void GraphicsContext::concatCTM(const AffineTransform& t) {
  // A singular transform is dropped, for the same reason as a zero scale above.
  if (!t.isInvertible()) return;
  cairo_matrix_t m = toCairo(t);
  cairo_transform(cr_, &m);
}

// Takes user space to device pixels and back through the inverse base. At scale 2, after
// translateCTM(10, 0), the cairo matrix holds 20 and the result reports 10.
AffineTransform GraphicsContext::ctm() const {
  cairo_matrix_t m, binv = toCairo(base_), u;
  cairo_get_matrix(cr_, &m);
  cairo_matrix_invert(&binv);
  cairo_matrix_multiply(&u, &m, &binv);
  return fromCairo(u);
}

void GraphicsContext::setFillColor(const Color& c) { states_->back().fill = c; }
void GraphicsContext::setStrokeColor(const Color& c) { states_->back().stroke = c; }
// Negative widths become 0, and so does NaN, because the comparison inside std::max fails for it.
void GraphicsContext::setLineWidth(double w) { cairo_set_line_width(cr_, std::max(0.0, w)); }
void GraphicsContext::setLineCap(LineCap cap) {
  cairo_set_line_cap(cr_, cap == LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                          : cap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                   : CAIRO_LINE_CAP_BUTT);
}
void GraphicsContext::setLineJoin(LineJoin join) {
  cairo_set_line_join(cr_, join == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                           : join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                     : CAIRO_LINE_JOIN_MITER);
}
void GraphicsContext::setMiterLimit(double limit) { cairo_set_miter_limit(cr_, limit); }
void GraphicsContext::setLineDash(double phase, const std::vector<double>& lengths) {
  // cairo rejects negative or all-zero dashes with an error state; treat those as solid.
  bool valid = !lengths.empty();
  double total = 0;
  for (double l : lengths) {
    // The negated test catches NaN as well as negative lengths. For {4, -1} the pattern is invalid
    // although its total is positive; for {0, 0} the total of 0 makes the line solid.
    if (!(l >= 0)) valid = false;
    total += l;
  }
  if (!valid || total <= 0) {
    cairo_set_dash(cr_, nullptr, 0, 0);
    return;
  }
  cairo_set_dash(cr_, lengths.data(), int(lengths.size()), phase);
}
void GraphicsContext::setAlpha(double alpha) {
  // NaN has to be handled first, since clamping would pass it through.
  states_->back().alpha = std::isnan(alpha) ? 1.0 : std::clamp(alpha, 0.0, 1.0);
}
void GraphicsContext::setBlendMode(BlendMode mode) { states_->back().blend = mode; }
void GraphicsContext::setInterpolationQuality(InterpolationQuality q) { states_->back().quality = q; }
void GraphicsContext::setShadow(Size offset, double blur, const Color& color) {
  State& s = states_->back();
  // Offsets and blur that are not numbers cast no shadow; huge ones are held to a distance
  // that still lies off any surface, in numbers the drawing can compute with.
  auto bounded = [](double v) { return std::isfinite(v) ? std::clamp(v, -kMaxShadowDistance, kMaxShadowDistance) : 0.0; };
  s.shadowOffset = {bounded(offset.width), bounded(offset.height)};
  s.shadowBlur = std::max(0.0, bounded(blur));
  s.shadowColor = color;
  // A clear colour, or no offset together with no blur, switches the shadow off, which keeps later
  // painting on the direct route.
  s.shadowOn = color.a > 0 && (s.shadowOffset.width != 0 || s.shadowOffset.height != 0 || s.shadowBlur > 0);
}
// Offset, blur and colour stay stored but are not used until setShadow is called again.
void GraphicsContext::clearShadow() { states_->back().shadowOn = false; }
void GraphicsContext::setShouldAntialias(bool on) {
  cairo_set_antialias(cr_, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

Color GraphicsContext::fillColor() const { return states_->back().fill; }
Color GraphicsContext::strokeColor() const { return states_->back().stroke; }
double GraphicsContext::lineWidth() const { return cairo_get_line_width(cr_); }
LineCap GraphicsContext::lineCap() const {
  switch (cairo_get_line_cap(cr_)) {
    case CAIRO_LINE_CAP_ROUND: return LineCap::Round;
    case CAIRO_LINE_CAP_SQUARE: return LineCap::Square;
    default: return LineCap::Butt;
  }
}
LineJoin GraphicsContext::lineJoin() const {
  switch (cairo_get_line_join(cr_)) {
    case CAIRO_LINE_JOIN_ROUND: return LineJoin::Round;
    case CAIRO_LINE_JOIN_BEVEL: return LineJoin::Bevel;
    default: return LineJoin::Miter;
  }
}
double GraphicsContext::alpha() const { return states_->back().alpha; }
BlendMode GraphicsContext::blendMode() const { return states_->back().blend; }

// ---- current path ----

void GraphicsContext::beginPath() { cairo_new_path(cr_); }
void GraphicsContext::moveTo(Point p) { cairo_move_to(cr_, p.x, p.y); }
void GraphicsContext::addLineTo(Point p) {
  // With no current point the line becomes the start of a subpath and draws nothing by itself.
  if (cairo_has_current_point(cr_))
    cairo_line_to(cr_, p.x, p.y);
  else
    cairo_move_to(cr_, p.x, p.y);
}
// Cairo has just cubic curves, so the quadratic is raised by placing each control point two thirds
// of the way from an end to c. With x running 0, 3, 6 the control points fall at 2 and 4.
void GraphicsContext::addQuadCurveTo(Point c, Point e) {
  double x0, y0;
  if (!cairo_has_current_point(cr_)) cairo_move_to(cr_, c.x, c.y);
  cairo_get_current_point(cr_, &x0, &y0);
  cairo_curve_to(cr_, x0 + 2.0 / 3 * (c.x - x0), y0 + 2.0 / 3 * (c.y - y0),
                 e.x + 2.0 / 3 * (c.x - e.x), e.y + 2.0 / 3 * (c.y - e.y), e.x, e.y);
}
void GraphicsContext::addCurveTo(Point c1, Point c2, Point e) {
  if (!cairo_has_current_point(cr_)) cairo_move_to(cr_, c1.x, c1.y);
  cairo_curve_to(cr_, c1.x, c1.y, c2.x, c2.y, e.x, e.y);
}
void GraphicsContext::addRect(const Rect& r) { cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height()); }
void GraphicsContext::addEllipseInRect(const Rect& r) {
  Path p;
  p.addEllipseInRect(r);
  addPath(p);
}
// Appends to the current path without clearing it. The current point is tracked here in the path's
// own coordinates because the Quad case needs it to build a cubic.
void GraphicsContext::addPath(const Path& p) {
  Point cur{};
  Point start{};
  for (const auto& e : p.elements()) {
    switch (e.op) {
      case Path::Op::Move:
        cairo_move_to(cr_, e.p[0].x, e.p[0].y);
        cur = start = e.p[0];
        break;
      case Path::Op::Line:
        cairo_line_to(cr_, e.p[0].x, e.p[0].y);
        cur = e.p[0];
        break;
      case Path::Op::Quad: {
        Point c = e.p[0], end = e.p[1];
        cairo_curve_to(cr_, cur.x + 2.0 / 3 * (c.x - cur.x), cur.y + 2.0 / 3 * (c.y - cur.y),
                       end.x + 2.0 / 3 * (c.x - end.x), end.y + 2.0 / 3 * (c.y - end.y), end.x, end.y);
        cur = end;
        break;
      }
      case Path::Op::Cubic:
        cairo_curve_to(cr_, e.p[0].x, e.p[0].y, e.p[1].x, e.p[1].y, e.p[2].x, e.p[2].y);
        cur = e.p[2];
        break;
      case Path::Op::Close:
        cairo_close_path(cr_);
        // After a close, drawing goes on from the start of the subpath, so a following quad must
        // be computed from there.
        cur = start;
        break;
    }
  }
}
void GraphicsContext::closePath() {
  if (cairo_has_current_point(cr_)) cairo_close_path(cr_);
}
bool GraphicsContext::isPathEmpty() const {
  cairo_path_t* path = cairo_copy_path(cr_);
  bool empty = path->num_data == 0;
  cairo_path_destroy(path);
  return empty;
}

namespace {
// Copies the current path out in user space under the present transform. Quadratic segments were
// stored as cubics and come back as such.
Path pathFromCairo(cairo_t* cr) {
  Path out;
  cairo_path_t* path = cairo_copy_path(cr);
  // The length counts the header and its points: 2 for a move or line, 4 for a curve, 1 for a
  // close.
  for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
    cairo_path_data_t* d = &path->data[i];
    switch (d->header.type) {
      case CAIRO_PATH_MOVE_TO: out.moveTo({d[1].point.x, d[1].point.y}); break;
      case CAIRO_PATH_LINE_TO: out.lineTo({d[1].point.x, d[1].point.y}); break;
      case CAIRO_PATH_CURVE_TO:
        out.curveTo({d[1].point.x, d[1].point.y}, {d[2].point.x, d[2].point.y},
                    {d[3].point.x, d[3].point.y});
        break;
      case CAIRO_PATH_CLOSE_PATH: out.closeSubpath(); break;
    }
  }
  cairo_path_destroy(path);
  return out;
}
}  // namespace

Rect GraphicsContext::pathBoundingBox() const { return pathFromCairo(cr_).boundingBox(); }

// ---- painting ----

namespace {

// Borrowed pointers for one call of render. The state points into the vector of states, so nothing
// may push a state while it is in use.
struct RenderTarget {
  cairo_t* cr;
  GraphicsContext::State* state;
  const AffineTransform* base;
};

// Shared by all contexts. When off, an opaque rectangle with a shadow takes the general route
// through a coloured group.
std::atomic<bool> leavesCoveredShadowOut{true};

// The device pixels that the fill of `path` (user space) covers whole, when the path is one
// rectangle square to the device; none otherwise.
std::optional<cairo_rectangle_int_t> wholeDevicePixelsOfRectangle(cairo_t* cr, const cairo_path_t* path) {
  std::vector<std::pair<double, double>> corners;
  bool closed = false;
  for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
    const cairo_path_data_t* d = &path->data[i];
    const bool first = corners.empty();
    switch (d->header.type) {
      case CAIRO_PATH_MOVE_TO:
        // A move after the close is where the next subpath would start: nothing is drawn.
        if (!first && !closed) return std::nullopt;
        if (first) corners.emplace_back(d[1].point.x, d[1].point.y);
        break;
      case CAIRO_PATH_LINE_TO:
        if (first || closed) return std::nullopt;
        corners.emplace_back(d[1].point.x, d[1].point.y);
        break;
      case CAIRO_PATH_CLOSE_PATH: closed = true; break;
      default: return std::nullopt;
    }
  }
  // A rectangle may return to its first corner with an explicit line; the repeated point is
  // dropped so that four remain.
  if (corners.size() == 5 && corners[4] == corners[0]) corners.pop_back();
  if (corners.size() != 4) return std::nullopt;
  // The path must be in the user space of the matrix now set on the context.
  for (auto& [x, y] : corners) cairo_user_to_device(cr, &x, &y);
  auto same = [](double a, double b) { return std::abs(a - b) < 1e-9; };
  // Corners may run along either axis first, so a quarter turn is accepted here. The small
  // tolerance absorbs rounding from the transform.
  const bool sidesAcross = same(corners[0].first, corners[1].first) && same(corners[1].second, corners[2].second) &&
                           same(corners[2].first, corners[3].first) && same(corners[3].second, corners[0].second);
  const bool sidesAlong = same(corners[0].second, corners[1].second) && same(corners[1].first, corners[2].first) &&
                          same(corners[2].second, corners[3].second) && same(corners[3].first, corners[0].first);
  if (!sidesAcross && !sidesAlong) return std::nullopt;
  double x0 = corners[0].first, x1 = x0, y0 = corners[0].second, y1 = y0;
  for (const auto& [x, y] : corners) {
    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
  const double limit = double(kMaxSurfaceSide) * 4;
  // Keeps the conversions to int below in range, and refuses NaN through the negated test.
  if (!(x0 > -limit && x1 < limit && y0 > -limit && y1 < limit)) return std::nullopt;
  // Rounds inwards, so partly covered edge pixels stay out: 10.5 to 20.25 gives 11 to 20, nine
  // pixels. A side from 10.2 to 10.8 covers no whole pixel and gives none.
  const int ix0 = int(std::ceil(x0)), iy0 = int(std::ceil(y0)), ix1 = int(std::floor(x1)), iy1 = int(std::floor(y1));
  if (ix1 <= ix0 || iy1 <= iy0) return std::nullopt;
  return cairo_rectangle_int_t{ix0, iy0, ix1 - ix0, iy1 - iy0};
}

// Narrows the clip to what lies outside `pixels` (device space, identity matrix). Whole pixels:
// the clip is a region, and the pixels painted are painted as without it.
void clipOutside(cairo_t* cr, const cairo_rectangle_int_t& pixels) {
  // The current clip's bounds form the outer rectangle; under the even-odd rule the inner one
  // counts twice and drops out. Any part of it beyond the bounds counts once but is already
  // excluded by the existing clip. The current path is lost, so callers keep a copy.
  double cx0, cy0, cx1, cy1;
  cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
  cairo_new_path(cr);
  cairo_rectangle(cr, std::floor(cx0), std::floor(cy0), std::ceil(cx1) - std::floor(cx0), std::ceil(cy1) - std::floor(cy0));
  cairo_rectangle(cr, pixels.x, pixels.y, pixels.width, pixels.height);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_clip(cr);
  cairo_new_path(cr);
}

// Blurs the coverage of `group` and paints it in the shadow colour at the shadow offset, but
// for `hidden`: device pixels that the shape, painted next, covers opaquely anyway.
void paintShadow(const RenderTarget& t, cairo_pattern_t* group, cairo_operator_t op, double alpha,
                 const std::optional<cairo_rectangle_int_t>& hidden) {
  const GraphicsContext::State& st = *t.state;
  cairo_surface_t* gs = nullptr;
  // Coverage is read straight from memory, which takes an image surface; for another kind of group
  // no shadow is painted.
  if (cairo_pattern_get_surface(group, &gs) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_get_type(gs) != CAIRO_SURFACE_TYPE_IMAGE)
    return;
  // Cairo must finish its drawing before the pixels are read directly.
  cairo_surface_flush(gs);
  int w = cairo_image_surface_get_width(gs), h = cairo_image_surface_get_height(gs);
  if (w <= 0 || h <= 0) return;
  double dox, doy;
  // Tells where the group's pixels lie on the device, since the group is cropped to the shape.
  cairo_surface_get_device_offset(gs, &dox, &doy);
  // The blur radius and offset live in the base space: the CTM does not change them.
  double pixelScale = std::sqrt(std::abs(t.base->a * t.base->d - t.base->b * t.base->c));
  // Sigma is half the blur, in pixels. A base scale of 2 has determinant 4 and pixel scale 2, so a
  // blur of 10 asks for a sigma of 10 before it is bounded.
  const double sigma = boundedBlurSigma(st.shadowBlur / 2 * pixelScale);
  const int margin = boxBlurMargin(sigma);
  // The mask around the shape: no larger than an image may be, in numbers that cannot wrap.
  const int64_t mw64 = int64_t(w) + 2 * int64_t(margin), mh64 = int64_t(h) + 2 * int64_t(margin);
  // A mask over the limits is not made, and the shape is then painted without its shadow.
  if (mw64 > kMaxSurfaceSide || mh64 > kMaxSurfaceSide || mw64 * mh64 > Image::kMaxPixels) return;
  const int mw = int(mw64), mh = int(mh64);
  cairo_surface_t* a8 = cairo_image_surface_create(CAIRO_FORMAT_A8, mw, mh);
  if (cairo_surface_status(a8) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(a8);
    return;
  }
  uint8_t* dst = cairo_image_surface_get_data(a8);
  int dstride = cairo_image_surface_get_stride(a8);
  const uint8_t* src = cairo_image_surface_get_data(gs);
  int sstride = cairo_image_surface_get_stride(gs);
  cairo_format_t fmt = cairo_image_surface_get_format(gs);
  for (int y = 0; y < h; ++y) {
    // The coverage is set in by the margin on each side, which leaves empty room for the blur to
    // spread into.
    uint8_t* d = dst + size_t(y + margin) * dstride + margin;
    const uint8_t* s = src + size_t(y) * sstride;
    if (fmt == CAIRO_FORMAT_A8) {
      std::memcpy(d, s, size_t(w));
    } else {
      const uint32_t* s32 = reinterpret_cast<const uint32_t*>(s);
      // Alpha is the top byte of each 32-bit pixel, so the shape's colour plays no part in its
      // shadow.
      for (int x = 0; x < w; ++x) d[x] = uint8_t(s32[x] >> 24);
    }
  }
  boxBlurA8(dst, mw, mh, dstride, sigma);
  // The pixels were changed behind cairo's back, and it has to be told before it uses the surface.
  cairo_surface_mark_dirty(a8);
  // The mask starts one margin before the group. With an offset of -100 and a margin of 6 this
  // gives -94, so mask pixel 6 still lands on device pixel 100.
  cairo_surface_set_device_offset(a8, dox + margin, doy + margin);
  Size off = t.base->apply(st.shadowOffset);
  // The caller's path outlives the clip made here (save and restore do not keep paths).
  cairo_path_t* callersPath = hidden ? cairo_copy_path(t.cr) : nullptr;
  cairo_save(t.cr);
  // The mask is in device pixels and the offset has been taken through the base, so the user's
  // transform must not act on either.
  cairo_identity_matrix(t.cr);
  if (hidden) clipOutside(t.cr, *hidden);
  cairo_set_operator(t.cr, op);
  setSourceColor(t.cr, st.shadowColor, alpha);
  cairo_mask_surface(t.cr, a8, off.width, off.height);
  cairo_restore(t.cr);
  if (callersPath) {
    cairo_new_path(t.cr);
    // Appended after the restore, because the copy was made in the caller's user space.
    cairo_append_path(t.cr, callersPath);
    cairo_path_destroy(callersPath);
  }
  cairo_surface_destroy(a8);
}

// Paints `source` (already set up for the current CTM) through the clip-to-mask coverage.
void paintThroughMask(cairo_t* cr, cairo_surface_t* mask, double alpha) {
  // cairo_mask takes no alpha, so the source is first drawn into a group at that alpha. Pushing
  // the group saves the state, so the OVER set here ends with the pop and the caller's operator is
  // the one applied to the mask.
  if (alpha < 1) {
    cairo_push_group(cr);
    cairo_pattern_t* src = cairo_get_source(cr);
    // Keeps the source alive while the group's own state refers to it.
    cairo_pattern_reference(src);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_source(cr, src);
    cairo_paint_with_alpha(cr, alpha);
    cairo_pattern_destroy(src);
    cairo_pop_group_to_source(cr);
  }
  cairo_pattern_t* mp = cairo_pattern_create_for_surface(mask);
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  // The mask is stored in device pixels. Giving its pattern the current transform cancels that
  // transform, so each user point reads the mask at its own device pixel.
  cairo_pattern_set_matrix(mp, &m);
  cairo_mask(cr, mp);
  cairo_pattern_destroy(mp);
}

// Draws a shape on the current path with the state's blend mode, alpha, shadow and mask clip,
// then clears the path.
void render(const RenderTarget& t, const Shape& shape) {
  cairo_t* cr = t.cr;
  const GraphicsContext::State& st = *t.state;
  cairo_operator_t op = toCairo(st.blend);
  double alpha = st.alpha;
  // A stroke is left out because its outline is not the current path and clipping to the path
  // would give the wrong area.
  bool clipToShape = unboundedOutsideShape(op) && shape.kind != ShapeKind::Stroke;
  bool shadow = st.shadowOn && op != CAIRO_OPERATOR_CLEAR;
  // With no shadow and no mask the shape can go straight to the target, with no group in between.
  if (!shadow && !st.mask) {
    if (clipToShape) {
      // Clipping to the path and painting over the clip keeps an unbounded operator from changing
      // pixels outside the shape.
      cairo_save(cr);
      cairo_set_fill_rule(cr, shape.rule);
      cairo_clip_preserve(cr);
      cairo_set_operator(cr, op);
      if (shape.kind == ShapeKind::Pattern) {
        cairo_set_source(cr, shape.pattern);
        cairo_paint_with_alpha(cr, alpha);
      } else {
        setSourceColor(cr, shape.color, alpha);
        cairo_paint(cr);
      }
      cairo_restore(cr);
    } else {
      drawShape(cr, shape, op, alpha);
    }
    cairo_new_path(cr);
    return;
  }

  // Draw the shape alone into a group no larger than it, then composite shadow and shape.
  double x0, y0, x1, y1;
  // A stroke reaches beyond its path, so its own extents are needed.
  if (shape.kind == ShapeKind::Stroke)
    cairo_stroke_extents(cr, &x0, &y0, &x1, &y1);
  else
    cairo_fill_extents(cr, &x0, &y0, &x1, &y1);
  // Saved because setting the clip for the group uses up the current path.
  cairo_path_t* path = cairo_copy_path(cr);
  cairo_matrix_t userMatrix;
  cairo_get_matrix(cr, &userMatrix);
  // An opaque rectangle over its own shadow: its coverage alone makes both the shadow and the
  // shape (no coloured group), and the shadow beneath it never shows.
  std::optional<cairo_rectangle_int_t> hidden;
  // Each condition matters: a translucent colour, lower alpha, another blend or a mask would let
  // the shadow beneath show through or change the result.
  if (shadow && shape.kind == ShapeKind::Fill && shape.color.a >= 1 && op == CAIRO_OPERATOR_OVER && alpha >= 1 &&
      !st.mask && leavesCoveredShadowOut)
    hidden = wholeDevicePixelsOfRectangle(cr, path);
  cairo_new_path(cr);
  cairo_save(cr);
  // One unit of room on each side, so that antialiased edges are not cut off. The clip is what
  // keeps the group small.
  cairo_rectangle(cr, x0 - 1, y0 - 1, x1 - x0 + 2, y1 - y0 + 2);
  cairo_clip(cr);
  cairo_append_path(cr, path);
  cairo_push_group_with_content(cr, hidden ? CAIRO_CONTENT_ALPHA : CAIRO_CONTENT_COLOR_ALPHA);
  // Drawn plainly at full strength; the state's blend and alpha are applied once, when the group
  // is composited. Applying them here as well would count them twice.
  drawShape(cr, shape, CAIRO_OPERATOR_OVER, 1.0);
  cairo_pattern_t* group = cairo_pop_group(cr);
  cairo_restore(cr);

  // The shadow goes first, so that the shape lands on top of it.
  if (shadow) paintShadow(t, group, op, alpha, hidden);
  if (hidden) {
    // The colour through the coverage: what painting a group of the shape in its colour makes.
    // Within the whole pixels that is the colour itself, filled as a region.
    cairo_path_t* callersPath = cairo_copy_path(cr);
    cairo_save(cr);
    cairo_set_operator(cr, op);
    setSourceColor(cr, shape.color, alpha);
    // The hidden box is in device pixels. The path copied just above is put back only after the
    // restore, when the user transform is in force again.
    cairo_identity_matrix(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, hidden->x, hidden->y, hidden->width, hidden->height);
    cairo_fill(cr);
    // Leaves the partly covered edge pixels for the mask below, so that no pixel is painted twice.
    clipOutside(cr, *hidden);
    // The group's pattern was made under this matrix and lines up just when it is set again.
    cairo_set_matrix(cr, &userMatrix);
    cairo_mask(cr, group);
    cairo_restore(cr);
    cairo_new_path(cr);
    cairo_append_path(cr, callersPath);
    cairo_path_destroy(callersPath);
    cairo_pattern_destroy(group);
    cairo_path_destroy(path);
    cairo_new_path(cr);
    return;
  }

  cairo_save(cr);
  if (clipToShape) {
    // The shape's path is still current: it was appended before the group was pushed, and cairo's
    // restore does not remove paths.
    cairo_set_fill_rule(cr, shape.rule);
    cairo_clip_preserve(cr);
  }
  cairo_set_operator(cr, op);
  cairo_set_source(cr, group);
  // Clearing uses the group's coverage as a mask, so pixels outside the shape keep their contents.
  if (op == CAIRO_OPERATOR_CLEAR)
    cairo_mask(cr, group);
  else if (st.mask)
    paintThroughMask(cr, st.mask.get(), alpha);
  else
    cairo_paint_with_alpha(cr, alpha);
  cairo_restore(cr);
  cairo_pattern_destroy(group);
  cairo_path_destroy(path);
  cairo_new_path(cr);
}

}  // namespace

void GraphicsContext::setLeavesCoveredShadowOut(bool leaves) { leavesCoveredShadowOut = leaves; }

// Fills first and strokes on top, as two separate renders. Each applies alpha and casts a shadow
// of its own, so where the stroke overlaps the fill both show when translucent.
void GraphicsContext::drawPath(PathDrawingMode mode) {
  RenderTarget t{cr_, &states_->back(), &base_};
  const State& st = states_->back();
  bool fill = mode != PathDrawingMode::Stroke;
  bool stroke = mode == PathDrawingMode::Stroke || mode == PathDrawingMode::FillStroke ||
                mode == PathDrawingMode::EOFillStroke;
  bool eo = mode == PathDrawingMode::EOFill || mode == PathDrawingMode::EOFillStroke;
  // Needed just when both are painted, since render clears the path after the fill.
  cairo_path_t* path = stroke && fill ? cairo_copy_path(cr_) : nullptr;
  if (fill) {
    Shape s;
    s.kind = ShapeKind::Fill;
    s.rule = eo ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING;
    s.color = st.fill;
    render(t, s);
  }
  if (stroke) {
    if (path) cairo_append_path(cr_, path);
    Shape s;
    s.kind = ShapeKind::Stroke;
    s.color = st.stroke;
    render(t, s);
  }
  if (path) cairo_path_destroy(path);
  cairo_new_path(cr_);
}

// Replaces any path under construction and leaves the current path empty, as the other rect and
// ellipse painting calls do.
void GraphicsContext::fillRect(const Rect& r) {
  cairo_new_path(cr_);
  addRect(r);
  fillPath();
}
void GraphicsContext::strokeRect(const Rect& r) {
  cairo_new_path(cr_);
  addRect(r);
  strokePath();
}
// Erases directly, without render, so alpha, blend mode, shadow and mask have no effect; the cairo
// clip still holds.
void GraphicsContext::clearRect(const Rect& r) {
  cairo_save(cr_);
  cairo_new_path(cr_);
  cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height());
  cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
  cairo_fill(cr_);
  cairo_restore(cr_);
}
void GraphicsContext::fillEllipseInRect(const Rect& r) {
  cairo_new_path(cr_);
  addEllipseInRect(r);
  fillPath();
}
void GraphicsContext::strokeEllipseInRect(const Rect& r) {
  cairo_new_path(cr_);
  addEllipseInRect(r);
  strokePath();
}
void GraphicsContext::strokeLineSegments(const std::vector<Point>& pairs) {
  cairo_new_path(cr_);
  // Takes points two by two and ignores an odd one at the end: five points give two segments.
  for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
    cairo_move_to(cr_, pairs[i].x, pairs[i].y);
    cairo_line_to(cr_, pairs[i + 1].x, pairs[i + 1].y);
  }
  strokePath();
}

void GraphicsContext::clipToRect(const Rect& r) {
  // Cairo clips with the current path and then drops it, so the caller's path is set aside and
  // appended again.
  cairo_path_t* path = cairo_copy_path(cr_);
  cairo_new_path(cr_);
  cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height());
  cairo_clip(cr_);
  cairo_append_path(cr_, path);
  cairo_path_destroy(path);
}

void GraphicsContext::clipToPath(const Path& p, bool evenOdd) {
  cairo_path_t* path = cairo_copy_path(cr_);
  cairo_new_path(cr_);
  addPath(p);
  // Judged under the transform in force now. The mark is sticky: it goes away when restoreGState
  // brings back a state without it.
  if (!isAxisAlignedRectangle(p, cr_)) states_->back().shapedClip = true;
  // The fill rule also steers cairo's clipping, so it is switched for this clip and then put back.
  cairo_fill_rule_t old = cairo_get_fill_rule(cr_);
  cairo_set_fill_rule(cr_, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  cairo_clip(cr_);
  cairo_set_fill_rule(cr_, old);
  cairo_append_path(cr_, path);
  cairo_path_destroy(path);
}

// Builds a coverage surface in device pixels that render applies later. The rect is clipped in
// cairo as well.
void GraphicsContext::clipToMask(const Rect& r, const Image& mask) {
  clipToRect(r);
  cairo_surface_t* target = cairo_get_target(cr_);
  int w, h;
  if (cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE) {
    w = cairo_image_surface_get_width(target);
    h = cairo_image_surface_get_height(target);
  } else {
    w = int(std::ceil(size_.width * scale_));
    h = int(std::ceil(size_.height * scale_));
  }
  cairo_surface_t* m = cairo_image_surface_create(CAIRO_FORMAT_A8, std::max(w, 1), std::max(h, 1));
  cairo_t* mc = cairo_create(m);
  State& st = states_->back();
  // Starts from the earlier mask, so that masks intersect; without one it starts from full
  // coverage. A fresh surface is used because saved states may still hold the old one.
  if (st.mask) {
    cairo_set_source_surface(mc, st.mask.get(), 0, 0);
  } else {
    cairo_set_source_rgba(mc, 0, 0, 0, 1);
  }
  cairo_paint(mc);
  cairo_matrix_t ctmNow;
  cairo_get_matrix(cr_, &ctmNow);
  // The image is placed by the present transform, so later changes of the transform do not move
  // the mask.
  cairo_set_matrix(mc, &ctmNow);
  cairo_pattern_t* p = imagePattern(mask, r, CAIRO_FILTER_BILINEAR, CAIRO_EXTEND_NONE);
  cairo_set_source(mc, p);
  // Multiplies the coverage by the image's alpha: 0.5 under 0.5 leaves 0.25. Outside the image the
  // pattern is empty and the coverage falls to 0.
  cairo_set_operator(mc, CAIRO_OPERATOR_DEST_IN);
  cairo_paint(mc);
  cairo_pattern_destroy(p);
  cairo_destroy(mc);
  cairo_surface_flush(m);
  st.mask = std::shared_ptr<cairo_surface_t>(m, cairo_surface_destroy);
}

bool GraphicsContext::hasMaskClip() const { return states_->back().mask != nullptr; }
bool GraphicsContext::hasShadow() const { return states_->back().shadowOn; }

// The bounds are in user space, so the same clip gives other numbers after the transform changes.
Rect GraphicsContext::clipBoundingBox() const {
  double x0, y0, x1, y1;
  cairo_clip_extents(cr_, &x0, &y0, &x1, &y1);
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

void GraphicsContext::drawImage(const Image& image, const Rect& rect) {
  drawImage(image, rect, states_->back().blend, states_->back().alpha);
}

void GraphicsContext::drawImage(const Image& image, const Rect& rect, BlendMode mode, double alpha) {
  if (image.pixelWidth() <= 0 || image.pixelHeight() <= 0 || rect.width() == 0 ||
      rect.height() == 0)
    return;
  // The blend and alpha passed in replace the state's for this one drawing. Both ways out after
  // this point must put the copy back.
  State saved = states_->back();
  states_->back().blend = mode;
  states_->back().alpha = std::isnan(alpha) ? 1.0 : std::clamp(alpha, 0.0, 1.0);
  cairo_path_t* path = cairo_copy_path(cr_);
  cairo_new_path(cr_);
  Rect r = rect.standardized();
  // Pad at the edges so filtered images keep crisp borders; the rect path bounds the paint.
  cairo_pattern_t* p = imagePattern(image, rect, toCairo(saved.quality), CAIRO_EXTEND_PAD);
  cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height());
  const State& now = states_->back();
  // The shortcut is handed neither alpha, blend, shadow nor mask, so it is tried just when none of
  // them matters and the clip is made of plain rectangles. If it declines, the general route below
  // draws the image.
  if (saved.quality == InterpolationQuality::High && mode == BlendMode::Normal && now.alpha == 1 && !now.shadowOn &&
      !now.mask && !now.shapedClip) {
    // A large reduction, painted as cairo would paint it without its slow convolution.
    cairo_matrix_t m;
    cairo_pattern_get_matrix(p, &m);
    if (paintReducedPicture(cr_, image.pixels(), image.isKnownOpaque(), m)) {
      cairo_pattern_destroy(p);
      cairo_new_path(cr_);
      // The same clean-up as at the end of the method, needed here because of the early return.
      states_->back() = saved;
      cairo_append_path(cr_, path);
      cairo_path_destroy(path);
      return;
    }
  }
  Shape s;
  s.kind = ShapeKind::Pattern;
  s.pattern = p;
  render({cr_, &states_->back(), &base_}, s);
  cairo_pattern_destroy(p);
  states_->back() = saved;
  cairo_append_path(cr_, path);
  cairo_path_destroy(path);
}

void GraphicsContext::drawImageAt(const Image& image, Point p) {
  Size s = image.size();
  // Uses the image's own size in user units, not its pixel count.
  drawImage(image, Rect(p, s));
}

void GraphicsContext::drawTiledImage(const Image& image, const Rect& rect) {
  if (image.pixelWidth() <= 0 || image.pixelHeight() <= 0) return;
  Size tile = image.size();
  cairo_path_t* path = cairo_copy_path(cr_);
  cairo_new_path(cr_);
  // Tiles are anchored at the user origin and not at the rect, so neighbouring areas join without
  // a seam. With tiles 20 wide, a rect starting at x 30 begins 10 into a tile.
  cairo_pattern_t* p = imagePattern(image, Rect({0, 0}, tile), toCairo(states_->back().quality),
                                    CAIRO_EXTEND_REPEAT);
  Rect r = rect.standardized();
  cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height());
  Shape s;
  s.kind = ShapeKind::Pattern;
  s.pattern = p;
  render({cr_, &states_->back(), &base_}, s);
  cairo_pattern_destroy(p);
  cairo_append_path(cr_, path);
  cairo_path_destroy(path);
}

Ref<Image> GraphicsContext::makeImage() const {
  cairo_surface_t* target = cairo_get_target(cr_);
  // Pending drawing must reach the pixels before they are read.
  cairo_surface_flush(target);
  if (cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE) {
    cairo_format_t fmt = cairo_image_surface_get_format(target);
    int w = cairo_image_surface_get_width(target), h = cairo_image_surface_get_height(target);
    int stride = cairo_image_surface_get_stride(target);
    const uint8_t* data = cairo_image_surface_get_data(target);
    // Two 32-bit formats are copied row by row, at the target's full pixel size; any other format
    // is drawn into a new image below.
    if (data && (fmt == CAIRO_FORMAT_ARGB32 || fmt == CAIRO_FORMAT_RGB24)) {
      PixelBuffer px = PixelBuffer::uninitialized(w, h);  // every row is copied in
      for (int y = 0; y < h; ++y) {
        const uint32_t* s = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
        uint32_t* d = px.row(y);
        // The top byte of RGB24 is undefined, so it is set to make each pixel opaque.
        if (fmt == CAIRO_FORMAT_RGB24)
          for (int x = 0; x < w; ++x) d[x] = s[x] | 0xFF000000u;
        else
          std::memcpy(d, s, size_t(w) * 4);
      }
      return Image::fromPixels(std::move(px), scale_);
    }
  }
  // Other targets: draw them into an image.
  int w = int(std::ceil(size_.width * scale_)), h = int(std::ceil(size_.height * scale_));
  PixelBuffer px(w, h);
  cairo_surface_t* dst = cairo_image_surface_create_for_data(px.bytes.data(), CAIRO_FORMAT_ARGB32,
                                                             w, h, px.stride);
  cairo_t* c = cairo_create(dst);
  cairo_set_source_surface(c, target, 0, 0);
  cairo_paint(c);
  cairo_destroy(c);
  // The drawing has to be in the buffer before the surface is released and the buffer moves into
  // the image.
  cairo_surface_flush(dst);
  cairo_surface_destroy(dst);
  return Image::fromPixels(std::move(px), scale_);
}

}  // namespace kit
