/*
 * Draws a still ring of eight spokes that shade from faint to solid, and ties the view's
 * visibility to whether it is animating. It starts hidden and takes no touches; starting shows it,
 * and stopping hides it when hides_ is set.
 */
#include "kit/ui/ActivityIndicatorView.h"

#include <cmath>

namespace kit {

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorViewStyle style)
    : View(Rect(0, 0, (style == ActivityIndicatorViewStyle::Large || style == ActivityIndicatorViewStyle::WhiteLarge) ? 37 : 20,
                (style == ActivityIndicatorViewStyle::Large || style == ActivityIndicatorViewStyle::WhiteLarge) ? 37 : 20)),
      style_(style) {
  setHidden(true);
  setUserInteractionEnabled(false);
}

void ActivityIndicatorView::startAnimating() {
  if (animating_) return;
  animating_ = true;
  // Drawn still: a spinning indicator would keep an idle window drawing frames.
  setHidden(false);
}

void ActivityIndicatorView::stopAnimating() {
  if (!animating_) return;
  animating_ = false;
  if (hides_) setHidden(true);
}

void ActivityIndicatorView::setHidesWhenStopped(bool h) {
  hides_ = h;
  // Takes effect at once while stopped, so passing false also reveals an indicator that was never
  // started.
  if (!animating_) setHidden(h);
}

void ActivityIndicatorView::draw(GraphicsContext& ctx, const Rect&) {
  Rect b = bounds();
  Color base = color_.value_or(style_ == ActivityIndicatorViewStyle::White || style_ == ActivityIndicatorViewStyle::WhiteLarge
                                   ? Color::whiteColor()
                                   : Color::gray());
  Point c = b.center();
  // The ring scales with r: in a view 20 wide r is 10, each spoke runs from 4.5 to 9.5 off the
  // centre, and the line is about 1.67 thick.
  double r = std::min(b.width(), b.height()) / 2;
  ctx.setLineCap(LineCap::Round);
  ctx.setLineWidth(std::max(1.5, r / 6));
  for (int i = 0; i < 8; ++i) {
    double a = i * M_PI / 4;
    // Opacity climbs from 0.25 at spoke 0 to 1 at spoke 7.
    ctx.setStrokeColor(base.withAlpha(0.25 + 0.75 * i / 7.0));
    ctx.beginPath();
    ctx.moveTo({c.x + std::cos(a) * r * 0.45, c.y + std::sin(a) * r * 0.45});
    ctx.addLineTo({c.x + std::cos(a) * r * 0.95, c.y + std::sin(a) * r * 0.95});
    ctx.strokePath();
  }
}

}  // namespace kit
