/*
 * Computes with rectangles and affine transforms and converts them to and from brace text such as
 * "{{0, 0}, {10, 20}}". Sizes may be negative, so the set operations read edges through minX, maxX
 * and their y counterparts. A null rectangle, marked by an infinite origin, means no rectangle at
 * all, which differs from one of zero size. Transforms act on row vectors, so in a chain of concat
 * calls the leftmost applies first. Text is read strictly: the try functions return nothing for
 * malformed input, the plain ones a default value.
 */
#include "kit/foundation/Geometry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace kit {

Rect Rect::null() {
  const double inf = std::numeric_limits<double>::infinity();
  return Rect(inf, inf, 0, 0);
}
bool Rect::isNull() const { return std::isinf(origin.x) || std::isinf(origin.y); }

// A negative width runs back from the origin: x 10 with width -4 has minX 6 and maxX 10.
double Rect::minX() const { return std::min(origin.x, origin.x + size.width); }
double Rect::minY() const { return std::min(origin.y, origin.y + size.height); }
double Rect::maxX() const { return std::max(origin.x, origin.x + size.width); }
double Rect::maxY() const { return std::max(origin.y, origin.y + size.height); }
// A negative size is not empty, since it covers the same area measured from the opposite edge.
bool Rect::isEmpty() const { return isNull() || size.width == 0 || size.height == 0; }

Rect Rect::standardized() const {
  if (isNull()) return *this;
  return Rect(minX(), minY(), std::fabs(size.width), std::fabs(size.height));
}

Rect Rect::integral() const {
  if (isNull()) return *this;
  Rect s = standardized();
  // Edges move outward so the result covers the original: x 1.2 with width 2.5 spans 1.2 to 3.7
  // and becomes 1 to 4, width 3.
  double x0 = std::floor(s.minX()), y0 = std::floor(s.minY());
  double x1 = std::ceil(s.maxX()), y1 = std::ceil(s.maxY());
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

Rect Rect::insetBy(double dx, double dy) const {
  if (isNull()) return *this;
  Rect s = standardized();
  s.origin.x += dx;
  s.origin.y += dy;
  s.size.width -= 2 * dx;
  s.size.height -= 2 * dy;
  // Width 10 inset by 5 leaves a valid zero width; by 6 it would be -2, so the result is null.
  if (s.size.width < 0 || s.size.height < 0) return null();
  return s;
}

// Unlike insetBy, this neither standardizes nor returns null for insets larger than the rectangle:
// width 10 less 6 on both sides gives -2.
Rect Rect::inset(const EdgeInsets& e) const {
  return Rect(origin.x + e.left, origin.y + e.top, size.width - e.left - e.right,
              size.height - e.top - e.bottom);
}

Rect Rect::offsetBy(double dx, double dy) const {
  if (isNull()) return *this;
  Rect s = standardized();
  s.origin.x += dx;
  s.origin.y += dy;
  return s;
}

Rect Rect::unionWith(const Rect& o) const {
  // Null is the neutral element, so a union gathered over many rectangles can start from null().
  if (isNull()) return o.standardized();
  if (o.isNull()) return standardized();
  double x0 = std::min(minX(), o.minX()), y0 = std::min(minY(), o.minY());
  double x1 = std::max(maxX(), o.maxX()), y1 = std::max(maxY(), o.maxY());
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

Rect Rect::intersection(const Rect& o) const {
  if (isNull() || o.isNull()) return null();
  double x0 = std::max(minX(), o.minX()), y0 = std::max(minY(), o.minY());
  double x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
  // Touching edges still meet: spans 0 to 10 and 10 to 20 give a zero-width rectangle at 10, not
  // null.
  if (x1 < x0 || y1 < y0) return null();
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

bool Rect::intersects(const Rect& o) const {
  Rect i = intersection(o);
  return !i.isNull() && !(i.size.width == 0 && i.size.height == 0 && isEmpty());
}

bool Rect::contains(Point p) const {
  if (isNull()) return false;
  // The far edges are excluded, so a point on the border of two adjacent rectangles belongs to
  // just one of them.
  return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
}

bool Rect::contains(const Rect& o) const {
  if (isNull() || o.isNull()) return false;
  return o.minX() >= minX() && o.maxX() <= maxX() && o.minY() >= minY() && o.maxY() <= maxY();
}

AffineTransform AffineTransform::rotation(double r) {
  double c = std::cos(r), s = std::sin(r);
  return {c, s, -s, c, 0, 0};
}

// Applies this transform first and then t. Scaling by 2 and then concatenating a translation of 5
// sends x 3 to 11.
AffineTransform AffineTransform::concat(const AffineTransform& t) const {
  return {a * t.a + b * t.c,           a * t.b + b * t.d,
          c * t.a + d * t.c,           c * t.b + d * t.d,
          tx * t.a + ty * t.c + t.tx,  tx * t.b + ty * t.d + t.ty};
}

// The new step goes before the existing transform, the reverse of concat: a scale of 2 translated
// by 5 sends x 3 to (3 + 5) * 2 = 16.
AffineTransform AffineTransform::translated(double x, double y) const {
  return translation(x, y).concat(*this);
}
AffineTransform AffineTransform::scaled(double sx, double sy) const { return scale(sx, sy).concat(*this); }
AffineTransform AffineTransform::rotated(double r) const { return rotation(r).concat(*this); }

bool AffineTransform::isInvertible() const {
  double det = a * d - b * c;
  return std::isfinite(det) && std::fabs(det) > 1e-300;
}

// A transform that cannot be inverted comes back unchanged, so ask isInvertible first where that
// matters. With scale 2 and tx 10 the inverse has scale 0.5 and tx -5, which takes 16 back to 3.
AffineTransform AffineTransform::inverted() const {
  if (!isInvertible()) return *this;
  double det = a * d - b * c;
  AffineTransform r;
  r.a = d / det;
  r.b = -b / det;
  r.c = -c / det;
  r.d = a / det;
  r.tx = (c * ty - d * tx) / det;
  r.ty = (b * tx - a * ty) / det;
  return r;
}

Point AffineTransform::apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
// A size has no position, so tx and ty are left out.
Size AffineTransform::apply(Size s) const { return {a * s.width + c * s.height, b * s.width + d * s.height}; }

// Gives the upright bounding box of the moved corners. All four are needed because a rotation can
// make any of them the outermost: a 10 by 10 square turned 45 degrees needs about 14.14 each way.
Rect AffineTransform::apply(const Rect& r) const {
  if (r.isNull()) return r;
  Rect s = r.standardized();
  Point p[4] = {apply(Point{s.minX(), s.minY()}), apply(Point{s.maxX(), s.minY()}),
                apply(Point{s.minX(), s.maxY()}), apply(Point{s.maxX(), s.maxY()})};
  double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
  for (auto& q : p) {
    x0 = std::min(x0, q.x);
    x1 = std::max(x1, q.x);
    y0 = std::min(y0, q.y);
    y1 = std::max(y1, q.y);
  }
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

double AffineTransform::rotationAngle() const { return std::atan2(b, a); }
double AffineTransform::xScale() const { return std::sqrt(a * a + c * c); }
double AffineTransform::yScale() const { return std::sqrt(b * b + d * d); }

std::string formatNumber(double v) {
  if (v == 0) return "0";  // also folds -0
  char buf[64];
  // Writes the shortest digits that read back as the same double, with "." in every locale. That
  // is far below 64 characters, so the buffer cannot run out.
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

std::string stringFromPoint(Point p) { return "{" + formatNumber(p.x) + ", " + formatNumber(p.y) + "}"; }
std::string stringFromSize(Size s) {
  return "{" + formatNumber(s.width) + ", " + formatNumber(s.height) + "}";
}
std::string stringFromRect(const Rect& r) {
  return "{" + stringFromPoint(r.origin) + ", " + stringFromSize(r.size) + "}";
}
std::string stringFromAffineTransform(const AffineTransform& t) {
  return "{" + formatNumber(t.a) + ", " + formatNumber(t.b) + ", " + formatNumber(t.c) + ", " +
         formatNumber(t.d) + ", " + formatNumber(t.tx) + ", " + formatNumber(t.ty) + "}";
}

namespace {

// A strict reader of the brace forms: shape is "{" items "}" with items separated by ",".
struct BraceReader {
  // Held by reference, so the text must outlive the reader.
  const std::string& s;
  size_t i = 0;
  void skip() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  }
  bool eat(char c) {
    skip();
    if (i < s.size() && s[i] == c) {
      ++i;
      return true;
    }
    return false;
  }
  bool number(double& out) {
    skip();
    const char* b = s.data() + i;
    const char* e = s.data() + s.size();
    // from_chars does not accept a leading plus sign, so it is stepped over here.
    if (b < e && *b == '+') ++b;
    auto res = std::from_chars(b, e, out);
    // from_chars also accepts "inf" and "nan", which are refused here.
    if (res.ec != std::errc() || !std::isfinite(out)) return false;
    i = res.ptr - s.data();
    return true;
  }
  // "{n, n, ...}" with exactly count numbers.
  bool tuple(double* out, int count) {
    if (!eat('{')) return false;
    for (int k = 0; k < count; ++k) {
      if (k > 0 && !eat(',')) return false;
      if (!number(out[k])) return false;
    }
    return eat('}');
  }
  // Lets the callers reject text after the closing brace, as in "{1, 2} x".
  bool atEnd() {
    skip();
    return i == s.size();
  }
};

}  // namespace

std::optional<Point> tryPointFromString(const std::string& s) {
  BraceReader r{s};
  double v[2];
  if (r.tuple(v, 2) && r.atEnd()) return Point{v[0], v[1]};
  return std::nullopt;
}

std::optional<Rect> tryRectFromString(const std::string& s) {
  BraceReader r{s};
  double o[2], z[2];
  // The order of the calls is the grammar: each one moves the reader on, and the first mismatch
  // stops the chain.
  if (r.eat('{') && r.tuple(o, 2) && r.eat(',') && r.tuple(z, 2) && r.eat('}') && r.atEnd())
    return Rect(o[0], o[1], z[0], z[1]);
  return std::nullopt;
}

std::optional<AffineTransform> tryAffineTransformFromString(const std::string& s) {
  BraceReader r{s};
  double v[6];
  if (r.tuple(v, 6) && r.atEnd()) return AffineTransform{v[0], v[1], v[2], v[3], v[4], v[5]};
  return std::nullopt;
}

// Malformed text gives the same result as text spelling out the default point; use
// tryPointFromString to tell them apart.
Point pointFromString(const std::string& s) { return tryPointFromString(s).value_or(Point{}); }

Size sizeFromString(const std::string& s) {
  BraceReader r{s};
  double v[2];
  if (r.tuple(v, 2) && r.atEnd()) return {v[0], v[1]};
  return {};
}

Rect rectFromString(const std::string& s) { return tryRectFromString(s).value_or(Rect{}); }

AffineTransform affineTransformFromString(const std::string& s) {
  return tryAffineTransformFromString(s).value_or(AffineTransform{});
}

}  // namespace kit
