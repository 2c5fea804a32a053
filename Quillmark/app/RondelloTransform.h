#pragma once
#include <cmath>

#include "kit/foundation/Geometry.h"

namespace quillmark {

// A 4 x 4 page transform of the carousel, in the row-vector form of the platform's 3-D layer
// transforms (a point p becomes p x M; translation in m41..m43, perspective in m34). The
// carousel computes its layouts with it and shows each page through its local 2-D picture
// (affineAtAnchor), which is exact for the flat row and close for the tilted layouts.
struct RondelloTransform {
  double m11 = 1, m12 = 0, m13 = 0, m14 = 0;
  double m21 = 0, m22 = 1, m23 = 0, m24 = 0;
  double m31 = 0, m32 = 0, m33 = 1, m34 = 0;
  double m41 = 0, m42 = 0, m43 = 0, m44 = 1;

  static RondelloTransform identity() { return {}; }
  static RondelloTransform zero() {
    RondelloTransform t;
    t.m11 = t.m22 = t.m33 = t.m44 = 0;
    return t;
  }
  static RondelloTransform translation(double x, double y, double z) {
    RondelloTransform t;
    t.m41 = x;
    t.m42 = y;
    t.m43 = z;
    return t;
  }
  // Rotation by `angle` about the axis (x, y, z), as the platform's rotation makes it.
  static RondelloTransform rotation(double angle, double x, double y, double z) {
    const double len = std::sqrt(x * x + y * y + z * z);
    if (len == 0) return {};
    x /= len;
    y /= len;
    z /= len;
    const double c = std::cos(angle), s = std::sin(angle), k = 1 - c;
    RondelloTransform t;
    t.m11 = x * x * k + c;
    t.m12 = x * y * k + z * s;
    t.m13 = x * z * k - y * s;
    t.m21 = y * x * k - z * s;
    t.m22 = y * y * k + c;
    t.m23 = y * z * k + x * s;
    t.m31 = z * x * k + y * s;
    t.m32 = z * y * k - x * s;
    t.m33 = z * z * k + c;
    return t;
  }

  // a x b: a applied first.
  friend RondelloTransform operator*(const RondelloTransform& a, const RondelloTransform& b) {
    RondelloTransform r;
    const double A[4][4] = {{a.m11, a.m12, a.m13, a.m14},
                            {a.m21, a.m22, a.m23, a.m24},
                            {a.m31, a.m32, a.m33, a.m34},
                            {a.m41, a.m42, a.m43, a.m44}};
    const double B[4][4] = {{b.m11, b.m12, b.m13, b.m14},
                            {b.m21, b.m22, b.m23, b.m24},
                            {b.m31, b.m32, b.m33, b.m34},
                            {b.m41, b.m42, b.m43, b.m44}};
    double R[4][4];
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) R[i][j] = A[i][0] * B[0][j] + A[i][1] * B[1][j] + A[i][2] * B[2][j] + A[i][3] * B[3][j];
    r.m11 = R[0][0], r.m12 = R[0][1], r.m13 = R[0][2], r.m14 = R[0][3];
    r.m21 = R[1][0], r.m22 = R[1][1], r.m23 = R[1][2], r.m24 = R[1][3];
    r.m31 = R[2][0], r.m32 = R[2][1], r.m33 = R[2][2], r.m34 = R[2][3];
    r.m41 = R[3][0], r.m42 = R[3][1], r.m43 = R[3][2], r.m44 = R[3][3];
    return r;
  }

  // The platform's translate / rotate of an existing transform: the new step comes first.
  RondelloTransform translated(double x, double y, double z) const { return translation(x, y, z) * *this; }
  RondelloTransform rotated(double angle, double x, double y, double z) const {
    return rotation(angle, x, y, z) * *this;
  }

  // How near the viewer the page's anchor ends up (the sort key of the depth order).
  double depth() const { return m13 + m23 + m33 + m43; }

  // The 2-D transform that matches this one at the page's anchor (its first-order picture
  // after the perspective divide); nothing when the anchor lies behind the viewer.
  bool affineAtAnchor(kit::AffineTransform& out) const {
    const double w = m44;
    if (!(w > 1e-9) || !std::isfinite(w)) return false;
    const double w2 = w * w;
    out.a = (m11 * w - m41 * m14) / w2;
    out.b = (m12 * w - m42 * m14) / w2;
    out.c = (m21 * w - m41 * m24) / w2;
    out.d = (m22 * w - m42 * m24) / w2;
    out.tx = m41 / w;
    out.ty = m42 / w;
    return true;
  }

  friend bool operator==(const RondelloTransform&, const RondelloTransform&) = default;
};

}  // namespace quillmark
