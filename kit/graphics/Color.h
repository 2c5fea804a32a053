#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace kit {

// An sRGB colour with components in 0..1. Grey colours made with `white` remember that they
// have two components (white, alpha), as the platform's do.
struct Color {
  double r = 0, g = 0, b = 0, a = 0;
  bool grey = false;

  static Color rgba(double r, double g, double b, double a = 1.0) { return {r, g, b, a, false}; }
  static Color white(double w, double a = 1.0) { return {w, w, w, a, true}; }
  // Hue, saturation, brightness in 0..1.
  static Color hsb(double h, double s, double v, double a = 1.0);
  // 0xRRGGBB.
  static Color fromRGB24(uint32_t rgb, double a = 1.0);

  static Color black() { return white(0); }
  static Color whiteColor() { return white(1); }
  static Color clear() { return white(0, 0); }
  static Color darkGray() { return white(1.0 / 3); }
  static Color lightGray() { return white(2.0 / 3); }
  static Color gray() { return white(0.5); }
  static Color red() { return rgba(1, 0, 0); }
  static Color green() { return rgba(0, 1, 0); }
  static Color blue() { return rgba(0, 0, 1); }
  static Color yellow() { return rgba(1, 1, 0); }
  static Color cyan() { return rgba(0, 1, 1); }
  static Color magenta() { return rgba(1, 0, 1); }
  static Color orange() { return rgba(1, 0.5, 0); }
  static Color purple() { return rgba(0.5, 0, 0.5); }
  static Color brown() { return rgba(0.6, 0.4, 0.2); }

  int numberOfComponents() const { return grey ? 2 : 4; }
  Color withAlpha(double alpha) const {
    Color c = *this;
    c.a = alpha;
    return c;
  }
  // Hue 0..1; false only for colours that cannot be expressed (never for these RGB colours).
  bool getHSB(double& h, double& s, double& v, double& alpha) const;
  // Each component clamped to 0..255 (rounded).
  uint32_t rgb24() const;
  // "#RRGGBB", upper-case, alpha dropped.
  std::string hexString() const;

  friend bool operator==(const Color& x, const Color& y) {
    return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
  }
};

}  // namespace kit
