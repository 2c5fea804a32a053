/*
 * Records a path as a list of moves, lines, curves and closes, and answers questions about its
 * shape. The rectangle, ellipse, arc and polyline builders are made from the basic calls, which
 * ask currentPoint() where a new element would start. Curves are kept as control points:
 * contains() flattens them to short lines, while boundingBox() solves for their extremes.
 * Coordinates are taken with y pointing down.
 */
#include <algorithm>
#include <cmath>

#include "kit/graphics/GraphicsContext.h"

namespace kit {

namespace {

constexpr double kKappa = 0.5522847498307936;  // cubic approximation of a quarter circle

// Points where a 1-D cubic/quadratic Bezier component has a zero derivative, in (0, 1).
void cubicExtremaT(double p0, double p1, double p2, double p3, double out[2], int& n) {
  // derivative: 3[(p1-p0)(1-t)^2 + 2(p2-p1)(1-t)t + (p3-p2)t^2] -> a t^2 + b t + c
  double a = -p0 + 3 * p1 - 3 * p2 + p3;
  double b = 2 * (p0 - 2 * p1 + p2);
  // The common factor 3 is left out of a, b and c, as it does not move the zeros.
  double c = p1 - p0;
  n = 0;
  // Without a t^2 term the quadratic formula would divide by zero. Values 0, 1, 1, 0 give a = 0, b
  // = -2, c = 1, so the one extreme is at t = 0.5.
  if (std::abs(a) < 1e-12) {
    if (std::abs(b) > 1e-12) {
      double t = -c / b;
      if (t > 0 && t < 1) out[n++] = t;
    }
    return;
  }
  double disc = b * b - 4 * a * c;
  // No real zero: this component runs one way along the whole curve.
  if (disc < 0) return;
  double sq = std::sqrt(disc);
  // 0 and 1 are left out because boundingBox() adds the end points itself.
  for (double t : {(-b + sq) / (2 * a), (-b - sq) / (2 * a)})
    if (t > 0 && t < 1) out[n++] = t;
}

Point cubicAt(Point p0, Point p1, Point p2, Point p3, double t) {
  double u = 1 - t;
  double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
  return {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y};
}

Point quadAt(Point p0, Point p1, Point p2, double t) {
  double u = 1 - t;
  return {u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x, u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y};
}

// Starts inside out, so the first point added sets all four sides. A single point already makes it
// non-empty, with zero size.
struct Box {
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  void add(Point p) {
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  }
  bool empty() const { return x0 > x1; }
};

// Walks the path as polylines (curves flattened), calling edge(a, b) for every segment,
// closing every subpath implicitly as filling does.
template <class F>
void flatten(const std::vector<Path::Element>& els, F edge) {
  Point start{}, cur{};
  bool open = false;
  // Leaves the pen at the subpath's start, which is where a line that follows a Close without a
  // Move begins.
  auto closeSub = [&] {
    if (open && !(cur == start)) edge(cur, start);
    cur = start;
  };
  for (const auto& e : els) {
    switch (e.op) {
      case Path::Op::Move:
        // Must come before `start` is overwritten, or the old subpath would be closed to the new
        // one's first point.
        closeSub();
        start = cur = e.p[0];
        open = true;
        break;
      case Path::Op::Line:
        if (!open) { start = cur; open = true; }
        edge(cur, e.p[0]);
        cur = e.p[0];
        break;
      case Path::Op::Quad: {
        if (!open) { start = cur; open = true; }
        // A fixed number of steps whatever the curve's size, so contains() is approximate near
        // curved edges. `cur` stays the curve's first point until the loop ends; `prev` moves
        // along instead.
        const int n = 16;
        Point prev = cur;
        for (int i = 1; i <= n; ++i) {
          Point q = quadAt(cur, e.p[0], e.p[1], double(i) / n);
          edge(prev, q);
          prev = q;
        }
        cur = e.p[1];
        break;
      }
      case Path::Op::Cubic: {
        if (!open) { start = cur; open = true; }
        const int n = 24;
        Point prev = cur;
        for (int i = 1; i <= n; ++i) {
          Point q = cubicAt(cur, e.p[0], e.p[1], e.p[2], double(i) / n);
          edge(prev, q);
          prev = q;
        }
        cur = e.p[2];
        break;
      }
      case Path::Op::Close:
        closeSub();
        open = false;
        break;
    }
  }
  // The last subpath has no Move after it to close it.
  closeSub();
}

}  // namespace

void Path::moveTo(Point p) { elements_.push_back({Op::Move, {p, {}, {}}}); }

void Path::lineTo(Point p) {
  if (!currentPoint()) return moveTo(p);
  elements_.push_back({Op::Line, {p, {}, {}}});
}

void Path::quadCurveTo(Point control, Point end) {
  // With no current point the curve starts at its own first control point.
  if (!currentPoint()) moveTo(control);
  elements_.push_back({Op::Quad, {control, end, {}}});
}

void Path::curveTo(Point c1, Point c2, Point end) {
  if (!currentPoint()) moveTo(c1);
  elements_.push_back({Op::Cubic, {c1, c2, end}});
}

// For positive sizes this runs right and then down, clockwise on screen. The ellipse and rounded
// rectangle run the same way, so overlapping shapes add up under the winding rule in contains().
void Path::addRect(const Rect& r) {
  moveTo({r.x(), r.y()});
  lineTo({r.x() + r.width(), r.y()});
  lineTo({r.x() + r.width(), r.y() + r.height()});
  lineTo({r.x(), r.y() + r.height()});
  closeSubpath();
}

void Path::addEllipseInRect(const Rect& rect) {
  Rect r = rect.standardized();
  double cx = r.midX(), cy = r.midY(), rx = r.width() / 2, ry = r.height() / 2;
  // Handle lengths for the four quarter curves: a radius of 10 gives about 5.52.
  double kx = rx * kKappa, ky = ry * kKappa;
  moveTo({cx + rx, cy});
  curveTo({cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry});
  curveTo({cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy});
  curveTo({cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry});
  curveTo({cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy});
  closeSubpath();
}

void Path::addRoundedRect(const Rect& rect, double radius) {
  Rect r = rect.standardized();
  // At most half the shorter side, so corners cannot overlap: a 40 x 20 rectangle with radius 15
  // gets 10, and its left and right edges shrink to nothing. The standardized rectangle keeps the
  // upper limit from being negative.
  double rad = std::clamp(radius, 0.0, std::min(r.width(), r.height()) / 2);
  if (rad <= 0) return addRect(r);
  double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY(), k = rad * kKappa;
  moveTo({x0 + rad, y0});
  lineTo({x1 - rad, y0});
  curveTo({x1 - rad + k, y0}, {x1, y0 + rad - k}, {x1, y0 + rad});
  lineTo({x1, y1 - rad});
  curveTo({x1, y1 - rad + k}, {x1 - rad + k, y1}, {x1 - rad, y1});
  lineTo({x0 + rad, y1});
  curveTo({x0 + rad - k, y1}, {x0, y1 - rad + k}, {x0, y1 - rad});
  lineTo({x0, y0 + rad});
  curveTo({x0, y0 + rad - k}, {x0 + rad - k, y0}, {x0 + rad, y0});
  closeSubpath();
}

void Path::addArc(Point c, double radius, double a0, double a1, bool clockwise) {
  // Angles grow clockwise on screen (y down); `clockwise` follows the screen.
  double sweep = a1 - a0;
  const double twoPi = 2 * M_PI;
  if (clockwise) {
    // Brings the sweep round to the asked direction: from 0 to -pi/2 clockwise becomes 3pi/2.
    // Larger sweeps are then cut to one full turn.
    if (sweep < 0) sweep = std::fmod(sweep, twoPi) + twoPi;
    if (sweep > twoPi) sweep = twoPi;
  } else {
    if (sweep > 0) sweep = std::fmod(sweep, twoPi) - twoPi;
    if (sweep < -twoPi) sweep = -twoPi;
  }
  Point start{c.x + radius * std::cos(a0), c.y + radius * std::sin(a0)};
  // An arc added to a path under way is joined to it by a straight line.
  if (currentPoint())
    lineTo(start);
  else
    moveTo(start);
  // At most a quarter turn per curve. The small subtraction stops rounding from adding a segment
  // when the sweep is a whole number of quarters; a zero sweep still gives one curve.
  int segs = std::max(1, int(std::ceil(std::abs(sweep) / (M_PI / 2) - 1e-9)));
  double step = sweep / segs;
  // For a quarter turn this is about 0.5523, the same as kKappa. Its sign follows `step`, so the
  // handles point the right way in both directions.
  double k = 4.0 / 3.0 * std::tan(step / 4);
  double a = a0;
  for (int i = 0; i < segs; ++i) {
    double b = a + step;
    Point p0{c.x + radius * std::cos(a), c.y + radius * std::sin(a)};
    Point p3{c.x + radius * std::cos(b), c.y + radius * std::sin(b)};
    // The handles lie along the circle's tangents, forwards from p0 and backwards from p3.
    Point c1{p0.x - k * radius * std::sin(a), p0.y + k * radius * std::cos(a)};
    Point c2{p3.x + k * radius * std::sin(b), p3.y - k * radius * std::cos(b)};
    curveTo(c1, c2, p3);
    a = b;
  }
}

void Path::addLines(const std::vector<Point>& points) {
  if (points.empty()) return;
  moveTo(points[0]);
  for (size_t i = 1; i < points.size(); ++i) lineTo(points[i]);
}

void Path::closeSubpath() {
  // An empty path or one just closed is left alone, so closing twice adds nothing.
  if (!elements_.empty() && elements_.back().op != Op::Close)
    elements_.push_back({Op::Close, {}});
}

void Path::append(const Path& other) {
  elements_.insert(elements_.end(), other.elements_.begin(), other.elements_.end());
}

std::optional<Point> Path::currentPoint() const {
  if (elements_.empty()) return std::nullopt;
  const Element& e = elements_.back();
  switch (e.op) {
    case Op::Move:
    case Op::Line: return e.p[0];
    case Op::Quad: return e.p[1];
    case Op::Cubic: return e.p[2];
    case Op::Close:
      // Closing returns the pen to where the subpath began, which is its latest Move.
      for (auto it = elements_.rbegin(); it != elements_.rend(); ++it)
        if (it->op == Op::Move) return it->p[0];
      return std::nullopt;
  }
  return std::nullopt;
}

// Encloses the curves themselves, not their control points: each curve adds its two ends and the
// points where x or y turns back. A lone Move counts as a point, and a path without elements gives
// the null rectangle.
Rect Path::boundingBox() const {
  Box box;
  Point cur{};
  for (const auto& e : elements_) {
    switch (e.op) {
      case Op::Move:
      case Op::Line:
        box.add(e.p[0]);
        cur = e.p[0];
        break;
      case Op::Quad: {
        box.add(cur);
        box.add(e.p[1]);
        // quadratic extremum: t = (p0 - p1) / (p0 - 2p1 + p2)
        for (int axis = 0; axis < 2; ++axis) {
          double p0 = axis ? cur.y : cur.x, p1 = axis ? e.p[0].y : e.p[0].x,
                 p2 = axis ? e.p[1].y : e.p[1].x;
          double den = p0 - 2 * p1 + p2;
          if (std::abs(den) > 1e-12) {
            // Values 0, 10, 0 give den = -20 and t = 0.5, where the curve reaches 5; the box stops
            // there, not at the control point's 10.
            double t = (p0 - p1) / den;
            if (t > 0 && t < 1) box.add(quadAt(cur, e.p[0], e.p[1], t));
          }
        }
        cur = e.p[1];
        break;
      }
      case Op::Cubic: {
        box.add(cur);
        box.add(e.p[2]);
        for (int axis = 0; axis < 2; ++axis) {
          auto comp = [axis](Point p) { return axis ? p.y : p.x; };
          double ts[2];
          int n = 0;
          cubicExtremaT(comp(cur), comp(e.p[0]), comp(e.p[1]), comp(e.p[2]), ts, n);
          for (int i = 0; i < n; ++i) box.add(cubicAt(cur, e.p[0], e.p[1], e.p[2], ts[i]));
        }
        cur = e.p[2];
        break;
      }
      case Op::Close:
        // The elements lie in one block, so comparing addresses finds the latest Move before this
        // Close. A curve that follows needs that point as its start.
        for (auto it = elements_.rbegin(); it != elements_.rend(); ++it)
          if (&*it <= &e && it->op == Op::Move) {
            cur = it->p[0];
            break;
          }
        break;
    }
  }
  if (box.empty()) return Rect::null();
  return Rect(box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
}

// Follows a ray from p towards larger x and counts the edges it meets: `winding` by direction,
// `crossings` regardless of it. In a 10 x 10 addRect() at the origin, (5, 5) meets only the right
// edge, so both become 1 and the point is inside.
bool Path::contains(Point p, bool evenOdd) const {
  int winding = 0, crossings = 0;
  flatten(elements_, [&](Point a, Point b) {
    // One end is tested with <= and the other with >, so a corner shared by two edges is not
    // counted twice and horizontal edges are not counted at all.
    if (a.y <= p.y) {
      if (b.y > p.y) {
        // Positive when this edge, running towards larger y, passes to the right of p; for the
        // opposite direction below, the sign is reversed.
        double cross = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
        if (cross > 0) ++winding;
        if ((b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x > p.x) ++crossings;
      }
    } else if (b.y <= p.y) {
      double cross = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
      if (cross < 0) --winding;
      if ((b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x > p.x) ++crossings;
    }
  });
  return evenOdd ? (crossings & 1) != 0 : winding != 0;
}

Path Path::transformed(const AffineTransform& t) const {
  Path out;
  out.elements_ = elements_;
  for (auto& e : out.elements_) {
    // Only the points an operation uses are mapped. Mapping a curve's control points maps the
    // curve exactly, because the transform is affine.
    int n = e.op == Op::Close ? 0 : e.op == Op::Quad ? 2 : e.op == Op::Cubic ? 3 : 1;
    for (int i = 0; i < n; ++i) e.p[i] = t.apply(e.p[i]);
  }
  return out;
}

}  // namespace kit
