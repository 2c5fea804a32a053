// Wallpapers: full-canvas poster backgrounds in twelve families, varied by index.
#include <algorithm>
#include <cmath>

#include "Canvas.h"
#include "Painters.h"

namespace resgen {

namespace {

// The painters below work in this fixed space whatever the size of the picture; the caller sets
// the scale before calling paintWallpaper.
constexpr double W = 1080, H = 1920;

// The weights sum to 1, so channels from 0 to 1 give a result from 0 to 1.
double wallpaperLuminance(Rgb c) { return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b; }

// The axis ends at 0.3 of the width, so the colour bands lean slightly instead of lying level.
void verticalGradient(cairo_t* cr, Rgb top, Rgb bottom) {
  cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, W * 0.3, H);
  cairo_pattern_add_color_stop_rgb(g, 0, top.r, top.g, top.b);
  cairo_pattern_add_color_stop_rgb(g, 1, bottom.r, bottom.g, bottom.b);
  cairo_set_source(cr, g);
  cairo_paint(cr);
  cairo_pattern_destroy(g);
}

// The glow falls to 60% of alpha at 0.7 of the radius and to nothing at the rim, so the circle
// shows no hard edge. An alpha of 0.45 is 0.27 at that middle stop.
void softCircle(cairo_t* cr, double x, double y, double r, Rgb c, double alpha) {
  cairo_pattern_t* g = cairo_pattern_create_radial(x, y, 0, x, y, r);
  cairo_pattern_add_color_stop_rgba(g, 0, c.r, c.g, c.b, alpha);
  cairo_pattern_add_color_stop_rgba(g, 0.7, c.r, c.g, c.b, alpha * 0.6);
  cairo_pattern_add_color_stop_rgba(g, 1, c.r, c.g, c.b, 0);
  cairo_set_source(cr, g);
  cairo_arc(cr, x, y, r, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
}

// Centres may lie up to 100 units off the canvas, so that some circles are cut by its edges
// instead of all floating inside.
void bokeh(cairo_t* cr, const Palette& p, Rng& rng) {
  verticalGradient(cr, p.bg1, p.bg2);
  for (int i = 0; i < 26; ++i) {
    double r = rng.range(60, 320);
    softCircle(cr, rng.range(-100, W + 100), rng.range(-100, H + 100), r,
               lighten(p.pick(i), 0.2), rng.range(0.15, 0.45));
  }
  for (int i = 0; i < 40; ++i) {
    setColor(cr, {1, 1, 1}, rng.range(0.1, 0.35));
    cairo_arc(cr, rng.range(0, W), rng.range(0, H), rng.range(3, 12), 0, 2 * M_PI);
    cairo_fill(cr);
  }
}

void stripes(cairo_t* cr, const Palette& p, Rng& rng) {
  verticalGradient(cr, p.bg1, p.bg2);
  double angle = rng.range(0.35, 0.8) * (rng.chance(0.5) ? 1 : -1);
  cairo_save(cr);
  cairo_translate(cr, W / 2, H / 2);
  cairo_rotate(cr, angle);
  // The origin is now the middle of the canvas, whose corners are about 1101 units away (the
  // hypotenuse of 540 and 960). Stripes from -1400 to 1400 therefore cover the corners at any
  // angle.
  double x = -1400;
  int i = 0;
  while (x < 1400) {
    double w = rng.range(30, 160);
    setColor(cr, p.pick(i), rng.range(0.35, 0.9));
    cairo_rectangle(cr, x, -1400, w, 2800);
    cairo_fill(cr);
    x += w + rng.range(20, 140);
    ++i;
  }
  // The rotation has to end here, or the band below would tilt with the stripes.
  cairo_restore(cr);
  // A quiet band for text.
  setColor(cr, p.bg1, 0.85);
  cairo_rectangle(cr, 0, H * 0.38, W, H * 0.2);
  cairo_fill(cr);
}

// Shifts the points of a 7 by 12 grid at random, then splits each cell into two triangles. The
// points are all made first because neighbouring cells share them.
void lowPoly(cairo_t* cr, const Palette& p, Rng& rng) {
  const int cols = 7, rows = 12;
  double pts[rows + 1][cols + 1][2];
  for (int y = 0; y <= rows; ++y)
    for (int x = 0; x <= cols; ++x) {
      // Border points slide only along their own edge, so the mesh still reaches the canvas sides.
      // Cells are about 154 by 160 units, so two neighbours moving 50 towards each other still
      // keep their order.
      double jx = (x == 0 || x == cols) ? 0 : rng.range(-50, 50);
      double jy = (y == 0 || y == rows) ? 0 : rng.range(-50, 50);
      pts[y][x][0] = W * x / cols + jx;
      pts[y][x][1] = H * y / rows + jy;
    }
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x)
      for (int half = 0; half < 2; ++half) {
        const double* a = pts[y][x];
        // Both halves share the diagonal from top left to bottom right: the first takes the top
        // right corner, the second the bottom left one.
        const double* b = half ? pts[y + 1][x + 1] : pts[y][x + 1];
        const double* c = half ? pts[y + 1][x] : pts[y + 1][x + 1];
        // This is the height of the triangle's centre as a share of the canvas, plus some noise. A
        // centre at y = 480 gives 0.25 give or take 0.08; near the top or bottom it can leave 0 to
        // 1, hence the clamp below.
        double t = (a[1] + b[1] + c[1]) / (3 * H) + rng.range(-0.08, 0.08);
        double u = (a[0] + b[0] + c[0]) / (3 * W);
        Rgb col = mix(mix(p.bg1, p.accent1, u * 0.6), p.bg2, std::clamp(t, 0.0, 1.0));
        col = lighten(col, rng.range(0, 0.12));
        setColor(cr, col);
        cairo_move_to(cr, a[0], a[1]);
        cairo_line_to(cr, b[0], b[1]);
        cairo_line_to(cr, c[0], c[1]);
        cairo_close_path(cr);
        // The path is kept so that a thin stroke in the same colour can cover the seams that
        // antialiasing leaves between neighbours.
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
      }
}

void rings(cairo_t* cr, const Palette& p, Rng& rng) {
  setColor(cr, p.bg1);
  cairo_paint(cr);
  double cx = rng.range(0, W), cy = rng.chance(0.5) ? rng.range(-200, 300) : rng.range(1600, 2100);
  double step = rng.range(60, 110);
  int i = 0;
  // Discs go from largest to smallest, each leaving a band of the one before. The start of 2600
  // exceeds the farthest corner, about 2380 units from a centre at y = -200, so no bare background
  // shows outside the first disc.
  for (double r = 2600; r > 0; r -= step, ++i) {
    // Odd discs take the second background colour; even ones step through the palette, so discs 0,
    // 2 and 4 use picks 0, 1 and 2.
    setColor(cr, i % 2 ? p.bg2 : mix(p.bg1, p.pick(i / 2), 0.55));
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    cairo_fill(cr);
  }
  // The glow mirrors the ring centre through the middle of the canvas, which balances the emptier
  // side.
  softCircle(cr, W - cx, H - cy, 700, p.accent2, 0.35);
}

void sunburst(cairo_t* cr, const Palette& p, Rng& rng) {
  setColor(cr, p.bg1);
  cairo_paint(cr);
  double cx = W / 2 + rng.range(-200, 200), cy = H * rng.range(0.3, 0.6);
  int rays = 16 + 4 * rng.below(4);
  for (int i = 0; i < rays; ++i) {
    // A ray fills the first half of its slot and the background shows in the other. With 16 rays a
    // slot is 22.5 degrees and the ray 11.25.
    double a0 = 2 * M_PI * i / rays, a1 = 2 * M_PI * (i + 0.5) / rays;
    setColor(cr, p.bg2);
    cairo_move_to(cr, cx, cy);
    // A length of 3000 puts the outer edge of the ray well beyond the canvas corners, so its flat
    // end stays out of sight.
    cairo_line_to(cr, cx + 3000 * std::cos(a0), cy + 3000 * std::sin(a0));
    cairo_line_to(cr, cx + 3000 * std::cos(a1), cy + 3000 * std::sin(a1));
    cairo_close_path(cr);
    cairo_fill(cr);
  }
  cairo_pattern_t* g = cairo_pattern_create_radial(cx, cy, 0, cx, cy, 1300);
  cairo_pattern_add_color_stop_rgba(g, 0, p.accent1.r, p.accent1.g, p.accent1.b, 0.55);
  cairo_pattern_add_color_stop_rgba(g, 1, p.accent1.r, p.accent1.g, p.accent1.b, 0);
  cairo_set_source(cr, g);
  cairo_arc(cr, cx, cy, 1300, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  setColor(cr, p.accent2);
  cairo_arc(cr, cx, cy, 190, 0, 2 * M_PI);
  cairo_fill(cr);
  setColor(cr, lighten(p.accent2, 0.4));
  cairo_set_line_width(cr, 14);
  cairo_arc(cr, cx, cy, 230, 0, 2 * M_PI);
  cairo_stroke(cr);
}

void waves(cairo_t* cr, const Palette& p, Rng& rng) {
  verticalGradient(cr, lighten(p.bg1, 0.1), p.bg2);
  softCircle(cr, W * rng.range(0.25, 0.75), H * 0.3, 260, lighten(p.accent1, 0.3), 0.9);
  int layers = 5;
  for (int l = 0; l < layers; ++l) {
    // Layers run from back to front with base lines from 960 down to 1728, so each later one
    // overlaps the lower part of those before.
    double base = H * (0.5 + 0.1 * l);
    double amp = rng.range(30, 90), freq = rng.range(1.2, 2.6), phase = rng.range(0, 6.28);
    Rgb c = mix(p.accent2, p.ink, double(l) / layers);
    cairo_move_to(cr, 0, H);
    // The crest is a line through 55 points 20 units apart; the path then goes down to the bottom
    // corner and closes along the lower edge.
    for (int x = 0; x <= 54; ++x) {
      double xx = W * x / 54.0;
      cairo_line_to(cr, xx, base + amp * std::sin(freq * xx / W * 2 * M_PI + phase));
    }
    cairo_line_to(cr, W, H);
    cairo_close_path(cr);
    setColor(cr, c, 0.75 + 0.05 * l);
    cairo_fill(cr);
  }
}

// Draws around the origin, so the caller must translate to the wanted spot first. The save and
// restore keep the rotation and line settings from leaking into the next piece.
void confettiPiece(cairo_t* cr, Rng& rng, Rgb c, double size) {
  cairo_save(cr);
  cairo_rotate(cr, rng.range(0, 6.28));
  setColor(cr, c);
  switch (rng.below(4)) {
    case 0: cairo_rectangle(cr, -size, -size * 0.35, size * 2, size * 0.7); cairo_fill(cr); break;
    case 1: cairo_arc(cr, 0, 0, size * 0.6, 0, 2 * M_PI); cairo_fill(cr); break;
    case 2: polygon(cr, 0, 0, size * 0.8, 3, 0); cairo_fill(cr); break;
    default:
      cairo_set_line_width(cr, size * 0.35);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      cairo_move_to(cr, -size * 1.5, 0);
      cairo_curve_to(cr, -size * 0.5, -size, size * 0.5, size, size * 1.5, 0);
      cairo_stroke(cr);
  }
  cairo_restore(cr);
}

void confetti(cairo_t* cr, const Palette& p, Rng& rng) {
  verticalGradient(cr, lighten(p.bg1, 0.5), lighten(p.bg2, 0.5));
  for (int i = 0; i < 170; ++i) {
    cairo_save(cr);
    cairo_translate(cr, rng.range(0, W), rng.range(0, H));
    confettiPiece(cr, rng, p.pick(i), rng.range(10, 30));
    cairo_restore(cr);
  }
}

void memphis(cairo_t* cr, const Palette& p, Rng& rng) {
  setColor(cr, lighten(p.bg1, 0.3));
  cairo_paint(cr);
  // Dot grid block.
  double gx = rng.range(60, 500), gy = rng.range(100, 1300);
  setColor(cr, p.ink, 0.8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      cairo_arc(cr, gx + x * 40, gy + y * 40, 7, 0, 2 * M_PI);
      cairo_fill(cr);
    }
  for (int i = 0; i < 22; ++i) {
    double x = rng.range(0, W), y = rng.range(0, H), s = rng.range(50, 150);
    Rgb c = p.pick(i);
    cairo_set_line_width(cr, 14);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    switch (i % 5) {
      case 0:  // squiggle
        setColor(cr, c);
        cairo_move_to(cr, x, y);
        // The steps alternate up and down, starting upwards; after five the line ends 1.75 * s to
        // the right and 0.3 * s above its start.
        for (int k = 0; k < 5; ++k) cairo_rel_line_to(cr, s * 0.35, (k % 2 ? 1 : -1) * s * 0.3);
        cairo_stroke(cr);
        break;
      case 1:  // half disc
        setColor(cr, c);
        cairo_arc(cr, x, y, s * 0.8, rng.range(0, 6.28), 0);
        cairo_fill(cr);
        break;
      case 2:  // triangle outline
        setColor(cr, c);
        polygon(cr, x, y, s * 0.7, 3, rng.range(0, 6.28));
        cairo_stroke(cr);
        break;
      case 3:  // ring
        setColor(cr, c);
        cairo_arc(cr, x, y, s * 0.5, 0, 2 * M_PI);
        cairo_stroke(cr);
        break;
      default:  // plus
        setColor(cr, c);
        cairo_move_to(cr, x - s * 0.4, y);
        cairo_line_to(cr, x + s * 0.4, y);
        cairo_move_to(cr, x, y - s * 0.4);
        cairo_line_to(cr, x, y + s * 0.4);
        cairo_stroke(cr);
    }
  }
}

void halftone(cairo_t* cr, const Palette& p, Rng& rng) {
  verticalGradient(cr, p.bg1, p.bg2);
  double step = 56;
  double fx = rng.range(0, W), fy = rng.range(0, H * 0.5);
  // A very light first accent is swapped for the second.
  Rgb dot = wallpaperLuminance(p.accent1) > 0.75 ? p.accent2 : p.accent1;
  setColor(cr, dot, 0.95);
  for (double y = step / 2; y < H; y += step)
    for (double x = step / 2 + (int(y / step) % 2) * step / 2; x < W; x += step) {
      double d = std::hypot(x - fx, y - fy) / 1700;
      // Dots shrink with distance from the focus, from about 34.7 units there to nothing at 1700.
      // Those over 28 overlap their neighbours in the row, 56 units away.
      double r = step * 0.62 * std::clamp(1.0 - d, 0.0, 1.0);
      if (r < 1) continue;
      // Without a new sub-path cairo would join the dots with lines. Filling them all at once also
      // keeps overlaps from being blended twice at 0.95 opacity.
      cairo_new_sub_path(cr);
      cairo_arc(cr, x, y, r, 0, 2 * M_PI);
    }
  cairo_fill(cr);
}

void bauhaus(cairo_t* cr, const Palette& p, Rng& rng) {
  setColor(cr, lighten(p.bg1, 0.4));
  cairo_paint(cr);
  const int cols = 4, rows = 7;
  double cw = W / cols, ch = H / rows;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x) {
      double x0 = x * cw, y0 = y * ch;
      setColor(cr, rng.chance(0.5) ? p.bg2 : lighten(p.bg1, 0.2));
      cairo_rectangle(cr, x0, y0, cw, ch);
      cairo_fill(cr);
      setColor(cr, p.pick(rng.below(4)));
      // Cells are 270 wide and about 274 high; taking the smaller side keeps the shapes that use
      // it within the cell.
      double r = std::min(cw, ch);
      switch (rng.below(4)) {
        case 0:
          cairo_move_to(cr, x0, y0 + ch);
          // A quarter disc around the cell's lower left corner, swept from straight up to the
          // right.
          cairo_arc(cr, x0, y0 + ch, r, -M_PI / 2, 0);
          cairo_close_path(cr);
          break;
        case 1: cairo_arc(cr, x0 + cw / 2, y0 + ch / 2, r * 0.4, 0, 2 * M_PI); break;
        case 2:
          cairo_move_to(cr, x0, y0);
          cairo_line_to(cr, x0 + cw, y0);
          cairo_line_to(cr, x0, y0 + ch);
          cairo_close_path(cr);
          break;
        default: cairo_arc(cr, x0 + cw / 2, y0 + ch, cw / 2, M_PI, 2 * M_PI); break;
      }
      cairo_fill(cr);
    }
}

void mountains(cairo_t* cr, const Palette& p, Rng& rng) {
  cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, H * 0.7);
  cairo_pattern_add_color_stop_rgb(g, 0, p.bg1.r, p.bg1.g, p.bg1.b);
  cairo_pattern_add_color_stop_rgb(g, 1, p.accent1.r, p.accent1.g, p.accent1.b);
  cairo_set_source(cr, g);
  cairo_paint(cr);
  cairo_pattern_destroy(g);
  double sx = rng.range(250, 830);
  softCircle(cr, sx, H * 0.42, 420, lighten(p.accent2, 0.5), 0.5);
  setColor(cr, lighten(p.accent2, 0.3));
  cairo_arc(cr, sx, H * 0.42, 150, 0, 2 * M_PI);
  cairo_fill(cr);
  for (int l = 0; l < 4; ++l) {
    // Ridges are painted from the farthest to the nearest, with bases from 960 down to about 1594.
    // Nearer ones get lower peaks: the greatest rise of 320 shrinks to about 145 for the last.
    double base = H * (0.5 + 0.11 * l);
    cairo_move_to(cr, 0, H);
    cairo_line_to(cr, 0, base);
    double x = 0;
    // The final peak may run past the right edge; the path then returns to the bottom corner
    // outside the visible area.
    while (x < W) {
      double w = rng.range(120, 320);
      cairo_line_to(cr, x + w / 2, base - rng.range(80, 320) / (1 + l * 0.4));
      cairo_line_to(cr, x + w, base + rng.range(-20, 40));
      x += w;
    }
    cairo_line_to(cr, W, H);
    cairo_close_path(cr);
    setColor(cr, mix(p.bg2, p.ink, 0.25 + 0.22 * l));
    cairo_fill(cr);
  }
}

void zigzag(cairo_t* cr, const Palette& p, Rng& rng) {
  setColor(cr, p.bg1);
  cairo_paint(cr);
  double band = rng.range(90, 150), tooth = rng.range(60, 120);
  int i = 0;
  // Starting one band above the canvas and ending one below keeps the toothed edges from leaving
  // gaps at top and bottom.
  for (double y = -band; y < H + band; y += band, ++i) {
    cairo_move_to(cr, 0, y);
    for (double x = 0; x <= W + tooth; x += tooth)
      cairo_line_to(cr, x, y + ((int(x / tooth) % 2) ? band * 0.35 : 0));
    cairo_line_to(cr, W + tooth, y + band);
    for (double x = W + tooth; x >= 0; x -= tooth)
      cairo_line_to(cr, x, y + band * 0.55 + ((int(x / tooth) % 2) ? band * 0.35 : 0));
    cairo_close_path(cr);
    setColor(cr, i % 3 == 0 ? p.accent1 : (i % 3 == 1 ? p.bg2 : p.accent2), 0.9);
    cairo_fill(cr);
  }
}

}  // namespace

// Numbers count from 1, as the style index is taken from n - 1. The number alone seeds the
// generator, so a wallpaper does not depend on which others are drawn or in what order.
void paintWallpaper(cairo_t* cr, int n) {
  Rng rng(uint64_t(n) * 7919 + 17);
  const auto& pals = palettes();
  // Adding n / 12 moves the palette on by one extra step after a round of styles: 1 gives 7 and 13
  // gives 92, before wrapping to the length of the list. The list must not be empty.
  const Palette& p = pals[size_t((n * 7 + n / 12) % int(pals.size()))];
  // The order of this table is part of the result: number 14 takes index 1, stripes, and moving an
  // entry changes the wallpapers that use it.
  static void (*const styles[])(cairo_t*, const Palette&, Rng&) = {
      bokeh, stripes, lowPoly, rings, sunburst, waves,
      confetti, memphis, halftone, bauhaus, mountains, zigzag};
  styles[(n - 1) % 12](cr, p, rng);
  // The same finish on every wallpaper: a little light at the top, a little shade at the
  // bottom where captions usually go. (A linear ramp: a radial one costs five times as much.)
  cairo_pattern_t* v = cairo_pattern_create_linear(0, 0, 0, H);
  cairo_pattern_add_color_stop_rgba(v, 0, 1, 1, 1, 0.06);
  // White and black meet where both are fully transparent, so the stretch from 0.45 to 0.7 is left
  // untouched.
  cairo_pattern_add_color_stop_rgba(v, 0.45, 1, 1, 1, 0);
  cairo_pattern_add_color_stop_rgba(v, 0.7, 0, 0, 0, 0);
  cairo_pattern_add_color_stop_rgba(v, 1, 0, 0, 0, 0.2);
  cairo_set_source(cr, v);
  cairo_paint(cr);
  cairo_pattern_destroy(v);
}

}  // namespace resgen
