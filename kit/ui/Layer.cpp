/*
 * Holds a layer's geometry, appearance and place in the layer tree, and passes opacity, visibility
 * and background on to its view while it has one. The frame is worked out from bounds, anchor
 * point, position and transform rather than stored. Changes to the layer's own state go through
 * changed(), which raises the version and asks for a render.
 */
#include "kit/ui/Layer.h"

#include <algorithm>

#include "kit/ui/Renderer.h"
#include "kit/ui/View.h"

namespace kit {

Layer::~Layer() = default;

void Layer::changed() {
  ++version_;
  View::markRenderNeeded();
}

// Lays the bounds' size around the anchor at the origin, transforms it, then moves it by the
// position. Untransformed, size 100 by 40, anchor (0.5, 0.5) and position (60, 30) give (10, 10,
// 100, 40).
Rect Layer::frame() const {
  Rect local(-bounds_.size.width * anchorPoint_.x, -bounds_.size.height * anchorPoint_.y, bounds_.size.width,
             bounds_.size.height);
  return transform_.apply(local).offsetBy(position_.x, position_.y);
}

void Layer::setFrame(const Rect& r) {
  Rect f = r.standardized();
  bounds_.size = f.size;
  if (transform_.isIdentity()) {
    // Reverses frame(): x 10, width 100 and anchor 0.5 give position 60.
    position_ = {f.x() + f.width() * anchorPoint_.x, f.y() + f.height() * anchorPoint_.y};
  } else {
    position_ = f.center();
  }
  changed();
}

Rect Layer::bounds() const { return bounds_; }
void Layer::setBounds(const Rect& r) {
  bounds_ = r;
  changed();
}
Point Layer::position() const { return position_; }
void Layer::setPosition(Point p) {
  position_ = p;
  changed();
}
void Layer::setAnchorPoint(Point p) {
  anchorPoint_ = p;
  changed();
}
void Layer::setAffineTransform(const AffineTransform& t) {
  transform_ = t;
  changed();
}

double Layer::opacity() const {
  if (auto v = view_.lock()) return v->alpha();
  return opacity_;
}
void Layer::setOpacity(double o) {
  // The layer's own field keeps its old value here, and is read again only when no view is
  // attached. Returning early also skips changed().
  if (auto v = view_.lock()) return v->setAlpha(o);
  opacity_ = o;
  changed();
}
bool Layer::isHidden() const {
  if (auto v = view_.lock()) return v->isHidden();
  return hidden_;
}
void Layer::setHidden(bool h) {
  if (auto v = view_.lock()) return v->setHidden(h);
  hidden_ = h;
  changed();
}
std::optional<Color> Layer::backgroundColor() const {
  if (auto v = view_.lock()) return v->backgroundColor();
  return backgroundColor_;
}
void Layer::setBackgroundColor(std::optional<Color> c) {
  if (auto v = view_.lock()) return v->setBackgroundColor(c);
  backgroundColor_ = c;
  changed();
}
void Layer::setContents(Ref<Image> image) {
  contents_ = std::move(image);
  changed();
}
void Layer::setCornerRadius(double r) {
  cornerRadius_ = r;
  changed();
}
void Layer::setBorderWidth(double w) {
  borderWidth_ = w;
  changed();
}
void Layer::setBorderColor(const Color& c) {
  borderColor_ = c;
  changed();
}
void Layer::setShadowColor(const Color& c) {
  shadowColor_ = c;
  changed();
}
void Layer::setShadowOpacity(double o) {
  shadowOpacity_ = o;
  changed();
}
void Layer::setShadowOffset(Size s) {
  shadowOffset_ = s;
  changed();
}
void Layer::setShadowRadius(double r) {
  shadowRadius_ = r;
  changed();
}
void Layer::setShadowPath(std::optional<Path> p) {
  shadowPath_ = std::move(p);
  changed();
}
bool Layer::masksToBounds() const { return masksToBounds_; }
void Layer::setMasksToBounds(bool m) {
  masksToBounds_ = m;
  changed();
}
void Layer::setZPosition(double z) {
  zPosition_ = z;
  changed();
}
void Layer::setMask(Ref<Layer> m) {
  mask_ = std::move(m);
  changed();
}

void Layer::addSublayer(const Ref<Layer>& l) { insertSublayer(l, sublayers_.size()); }

void Layer::insertSublayer(const Ref<Layer>& l, size_t index) {
  if (!l || l.get() == this) return;
  // Holds its own reference, because l may be the very array element that the removal erases.
  Ref<Layer> keep = l;
  keep->removeFromSuperlayer();
  // Clamped after the removal, which may shorten this same array: moving the first of three to
  // index 3 puts it at 2, the new end.
  index = std::min(index, sublayers_.size());
  sublayers_.insert(sublayers_.begin() + long(index), keep);
  keep->superlayer_ = weak_from_this();
  changed();
}

void Layer::removeFromSuperlayer() {
  auto parent = superlayer_.lock();
  if (!parent) return;
  auto& v = parent->sublayers_;
  v.erase(std::remove(v.begin(), v.end(), shared_from_this()), v.end());
  superlayer_.reset();
  changed();
}

void Layer::drawContent(GraphicsContext&) {}

void Layer::renderInContext(GraphicsContext& ctx) { Renderer::renderLayer(*this, ctx); }

void Layer::setNeedsDisplay() {
  // Unlike the forwarded setters, this raises the layer's version even when a view is told.
  if (auto v = view_.lock()) v->setNeedsDisplay();
  changed();
}

}  // namespace kit
