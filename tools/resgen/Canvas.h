#pragma once
// Drawing and encoding helpers shared by the resource generator's painters.
#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

namespace resgen {

struct Rgb {
  double r = 0, g = 0, b = 0;
};
Rgb hex(uint32_t rgb);
Rgb mix(Rgb a, Rgb b, double t);
Rgb lighten(Rgb c, double t);  // towards white
Rgb darken(Rgb c, double t);   // towards black
void setColor(cairo_t* cr, Rgb c, double alpha = 1.0);

// A fixed-seed generator (splitmix64): the same seed gives the same art on every run.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 0x1234567ULL) {}
  uint64_t next();
  double unit();  // [0, 1)
  double range(double lo, double hi) { return lo + (hi - lo) * unit(); }
  int below(int n) { return int(next() % uint64_t(n)); }
  bool chance(double p) { return unit() < p; }

 private:
  uint64_t state_;
};

// Five colours that go together: two backgrounds, two accents, an ink.
struct Palette {
  Rgb bg1, bg2, accent1, accent2, ink;
  Rgb pick(int i) const;
};
const std::vector<Palette>& palettes();

// An ARGB32 surface with its context.
struct Picture {
  Picture(int w, int h);
  ~Picture();
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  int width, height;
  cairo_surface_t* surface;
  cairo_t* cr;
};

// Encoders with fixed settings, so that equal pixels give equal bytes.
std::vector<uint8_t> encodePNG(cairo_surface_t* s, int level);
std::vector<uint8_t> encodeJPEG(cairo_surface_t* s, int quality);
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

// True for an image surface that was allocated and has not failed (cairo hands back an inert
// surface without pixels when it cannot make one). The encoders return nothing for others.
bool hasPixels(cairo_surface_t* s);

// A copy scaled to fit in a box (aspect kept), for the contact sheet; null if it cannot be made.
cairo_surface_t* thumbnail(cairo_surface_t* s, int box);

// Shapes.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r);
void polygon(cairo_t* cr, double cx, double cy, double r, int sides, double rotation);
void star(cairo_t* cr, double cx, double cy, double outer, double inner, int points,
          double rotation);

// Sets up fonts on the calling thread before any worker draws text; releaseText frees them
// once the workers are done. text() and textPath() may be called from any thread.
void prepareText();
void releaseText();

// Text through pango, centred on (cx, cy), shrunk to fit maxWidth when needed.
// font is a pango description such as "League Spartan Heavy 80".
void text(cairo_t* cr, const std::string& s, const std::string& font, double cx, double cy,
          Rgb color, double maxWidth, double alpha = 1.0);
// The text as a path (for outlines), same placement rules.
void textPath(cairo_t* cr, const std::string& s, const std::string& font, double cx, double cy,
              double maxWidth);

}  // namespace resgen
