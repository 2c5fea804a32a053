#pragma once
#include <optional>
#include <string>

namespace kit {

struct Point {
  double x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
  Point operator+(const Point& o) const { return {x + o.x, y + o.y}; }
  Point operator-(const Point& o) const { return {x - o.x, y - o.y}; }
  Point operator*(double s) const { return {x * s, y * s}; }
};

struct Size {
  double width = 0, height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct EdgeInsets {
  double top = 0, left = 0, bottom = 0, right = 0;
  friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

struct Rect {
  Point origin;
  Size size;

  Rect() = default;
  Rect(Point o, Size s) : origin(o), size(s) {}
  Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
  friend bool operator==(const Rect&, const Rect&) = default;

  static Rect zero() { return {}; }
  // The result of intersecting rectangles that do not meet.
  static Rect null();
  bool isNull() const;

  double x() const { return origin.x; }
  double y() const { return origin.y; }
  double width() const { return size.width; }
  double height() const { return size.height; }
  // The min/max/mid forms work on the standardized rectangle, as the platform's do.
  double minX() const;
  double minY() const;
  double maxX() const;
  double maxY() const;
  double midX() const { return (minX() + maxX()) / 2; }
  double midY() const { return (minY() + maxY()) / 2; }
  Point center() const { return {midX(), midY()}; }
  bool isEmpty() const;

  Rect standardized() const;
  Rect integral() const;
  Rect insetBy(double dx, double dy) const;
  Rect inset(const EdgeInsets& e) const;
  Rect offsetBy(double dx, double dy) const;
  Rect unionWith(const Rect& o) const;
  Rect intersection(const Rect& o) const;
  bool intersects(const Rect& o) const;
  bool contains(Point p) const;
  bool contains(const Rect& o) const;
};

struct AffineTransform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  friend bool operator==(const AffineTransform&, const AffineTransform&) = default;

  static AffineTransform identity() { return {}; }
  static AffineTransform translation(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }
  static AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  static AffineTransform rotation(double radians);

  bool isIdentity() const { return *this == AffineTransform{}; }
  // this followed by t: (p * this) * t, the platform's CGAffineTransformConcat(this, t).
  AffineTransform concat(const AffineTransform& t) const;
  // The platform's CGAffineTransformTranslate/Scale/Rotate: the new step applies first.
  AffineTransform translated(double tx, double ty) const;
  AffineTransform scaled(double sx, double sy) const;
  AffineTransform rotated(double radians) const;
  // A singular transform is returned unchanged, as the platform does.
  AffineTransform inverted() const;
  bool isInvertible() const;

  Point apply(Point p) const;
  Size apply(Size s) const;  // no translation
  Rect apply(const Rect& r) const;  // bounding box of the transformed corners

  // Decomposition helpers used by gestures and the editor.
  double rotationAngle() const;  // atan2(b, a)
  double xScale() const;         // sqrt(a*a + c*c)
  double yScale() const;         // sqrt(b*b + d*d)
};

// The platform's string forms: "{x, y}", "{w, h}", "{{x, y}, {w, h}}", "{a, b, c, d, tx, ty}".
std::string stringFromPoint(Point p);
std::string stringFromSize(Size s);
std::string stringFromRect(const Rect& r);
std::string stringFromAffineTransform(const AffineTransform& t);
// Malformed input gives the zero value (the identity for a transform).
Point pointFromString(const std::string& s);
Size sizeFromString(const std::string& s);
Rect rectFromString(const std::string& s);
AffineTransform affineTransformFromString(const std::string& s);
// The same, with nothing for malformed input.
std::optional<Point> tryPointFromString(const std::string& s);
std::optional<Rect> tryRectFromString(const std::string& s);
std::optional<AffineTransform> tryAffineTransformFromString(const std::string& s);

// Formats a number the way the string forms do: shortest text that reads back the same.
std::string formatNumber(double v);

}  // namespace kit
