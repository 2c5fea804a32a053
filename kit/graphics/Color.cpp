/*
 * Converts colours between RGB components, hue/saturation/brightness, packed 24-bit integers and
 * hex text. Components are clamped only on the way into hsb and on the way out to bytes.
 */
#include "kit/graphics/Color.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kit {

namespace {
// NaN is tested first because std::clamp would pass it through, and lround of NaN has no usable
// result.
double clamp01(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); }
uint32_t to255(double v) { return uint32_t(std::lround(clamp01(v) * 255.0)); }
}  // namespace

Color Color::hsb(double h, double s, double v, double a) {
  h = clamp01(h);
  s = clamp01(s);
  v = clamp01(v);
  if (s <= 0) return rgba(v, v, v, a);
  double hh = h * 6.0;
  if (hh >= 6.0) hh = 0;  // hue 1 is the same red as hue 0
  int sector = int(hh);
  // Hue 0.5 at full saturation and brightness gives sector 3, f 0, p 0 and q 1: cyan (0, 1, 1).
  double f = hh - sector;
  double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  switch (sector) {
    case 0: return rgba(v, t, p, a);
    case 1: return rgba(q, v, p, a);
    case 2: return rgba(p, v, t, a);
    case 3: return rgba(p, q, v, a);
    case 4: return rgba(t, p, v, a);
    default: return rgba(v, p, q, a);
  }
}

Color Color::fromRGB24(uint32_t rgb, double a) {
  return rgba(((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, a);
}

bool Color::getHSB(double& h, double& s, double& v, double& alpha) const {
  double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  double delta = mx - mn;
  v = mx;
  s = mx > 0 ? delta / mx : 0;
  if (delta <= 0) {
    h = 0;
  } else {
    double hh;
    if (mx == r)
      hh = (g - b) / delta;
    else if (mx == g)
      hh = 2 + (b - r) / delta;
    else
      hh = 4 + (r - g) / delta;
    hh /= 6.0;
    // Reds leaning to blue come out negative: (1, 0, 0.5) gives -0.083, which wraps to 0.917.
    if (hh < 0) hh += 1.0;
    h = hh;
  }
  alpha = a;
  return true;
}

uint32_t Color::rgb24() const { return (to255(r) << 16) | (to255(g) << 8) | to255(b); }

std::string Color::hexString() const {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", unsigned(to255(r)), unsigned(to255(g)),
                unsigned(to255(b)));
  return buf;
}

}  // namespace kit
