// Brand designs and template pictures: transparent poster stickers (badges, bursts, ribbons,
// frames, bubbles, tags, stamps, wreaths, swashes, confetti), varied by index.
#include <algorithm>
#include <cmath>
#include <string>

#include "Canvas.h"
#include "Painters.h"

namespace resgen {

namespace {

// Paints ten kinds of transparent sticker on a 720-unit square whose centre is 360.
// paintBrandDesign seeds a random generator, picks a palette and calls one style function through
// a table; the preview and the template pictures go through it too. The styles share the word
// lists, the fonts and the colour choice of strong, and differ in the steps by which they walk the
// lists. They do not restore line widths, caps or joins, so a caller that draws more afterwards
// should save the context first.
constexpr double S = 720, C = 360;

// The styles index this list modulo 16, kLines modulo 12 and kScript modulo 9, all written as
// plain numbers. When an entry is added or removed, update those numbers as well.
const char* const kWords[] = {"SALE", "NEW", "HOT", "WOW!", "FREE", "VIP", "BEST", "LOVE",
                              "OPEN", "YES!", "PARTY", "SUMMER", "FRESH", "GIFT", "TOP", "DEAL"};
const char* const kLines[] = {"50% OFF", "SINCE 2024", "LIMITED", "TODAY ONLY", "PREMIUM",
                              "HANDMADE", "GRAND OPENING", "JUST FOR YOU", "NEW SEASON",
                              "ORIGINAL", "BEST CHOICE", "MUST HAVE"};
const char* const kScript[] = {"Hello!", "Thank you", "Enjoy", "Dream big", "Happy Day",
                               "Let's go", "Cheers", "Welcome", "Good vibes"};

const char* kBold = "League Spartan Heavy 120";
const char* kCond = "Roboto Condensed Bold 60";
const char* kScriptFont = "Kaushan Script 110";

// A colour of the palette that reads on white and on transparency: saturated and not light.
Rgb strong(const Palette& p, int skip = 0) {
  // The order is the order of preference: accents first, backgrounds last.
  const Rgb options[] = {p.accent1, p.accent2, p.ink, p.bg2, p.bg1};
  int found = 0;
  for (const Rgb& c : options) {
    double hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
    double lum = 0.3 * c.r + 0.59 * c.g + 0.11 * c.b;
    // The counter advances only for a colour that passes both tests, so skip counts usable colours
    // rather than list positions. A red of 0.9, 0.2, 0.1 has luminance 0.4 and spread 0.8 and
    // passes; a yellow of 1, 0.8, 0 has luminance 0.77 and fails.
    if (lum < 0.62 && hi - lo > 0.25 && found++ == skip) return c;
  }
  // Reached when the palette has too few usable colours. The two fallbacks start from different
  // accents, so callers asking for skip 0 and skip 1 do not share one.
  return skip ? darken(p.accent2, 0.45) : darken(p.accent1, 0.45);
}

// Works on the path the caller has just laid and uses it up. The stroke comes second, so its inner
// half covers the edge of the fill.
void fillStroke(cairo_t* cr, Rgb fill, Rgb line, double width) {
  setColor(cr, fill);
  cairo_fill_preserve(cr);
  setColor(cr, line);
  cairo_set_line_width(cr, width);
  cairo_stroke(cr);
}

// The callback only lays the path; the colour and the fill happen here. The fill uses that path
// up, so callers lay the shape again for the body. The offset follows the current rotation, and
// arg carries whatever data the shape needs.
void dropShadow(cairo_t* cr, void (*shape)(cairo_t*, void*), void* arg) {
  cairo_save(cr);
  cairo_translate(cr, 8, 10);
  shape(cr, arg);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.22);
  cairo_fill(cr);
  cairo_restore(cr);
}

void badge(cairo_t* cr, const Palette& p, Rng& rng, int n) {
  // Ribbon tails behind the disc.
  setColor(cr, darken(p.accent2, 0.15));
  // The factor of -1 or 1 mirrors one set of points about the vertical centre line. The tails come
  // first so that the disc hides their upper ends.
  for (int side = -1; side <= 1; side += 2) {
    cairo_move_to(cr, C + side * 60, C + 150);
    cairo_line_to(cr, C + side * 150, C + 330);
    cairo_line_to(cr, C + side * 95, C + 300);
    cairo_line_to(cr, C + side * 70, C + 345);
    cairo_line_to(cr, C + side * 5, C + 170);
    cairo_close_path(cr);
    cairo_fill(cr);
  }
  auto disc = [](cairo_t* c, void*) { star(c, C, C - 20, 250, 228, 36, 0); };
  dropShadow(cr, disc, nullptr);
  disc(cr, nullptr);
  setColor(cr, strong(p));
  cairo_fill(cr);
  setColor(cr, {1, 1, 1}, 0.8);
  cairo_set_line_width(cr, 6);
  double dash[] = {14, 10};
  cairo_set_dash(cr, dash, 2, 0);
  cairo_arc(cr, C, C - 20, 200, 0, 2 * M_PI);
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);
  // The two lists advance at different speeds, so word and line pair up differently: n = 11 gives
  // SUMMER with HANDMADE, and n = 21 gives VIP with BEST CHOICE.
  text(cr, kWords[n % 16], kBold, C, C - 45, {1, 1, 1}, 320);
  text(cr, kLines[(n / 2) % 12], kCond, C, C + 65, {1, 1, 1}, 300, 0.85);
  for (int i = -2; i <= 2; ++i) {
    star(cr, C + i * 40, C - 160, 14, 6, 5, 0);
    setColor(cr, {1, 1, 1});
    cairo_fill(cr);
  }
  (void)rng;
}

void burst(cairo_t* cr, const Palette& p, Rng& rng, int n) {
  int points = 14 + 2 * rng.below(6);
  // A lambda without captures is needed to convert to dropShadow's plain function pointer, so the
  // number of points goes in through the void pointer.
  auto shape = [](cairo_t* c, void* a) {
    int pts = *static_cast<int*>(a);
    star(c, C, C, 330, 270, pts, 0.1);
  };
  dropShadow(cr, shape, &points);
  shape(cr, &points);
  Rgb body = strong(p, 1);
  fillStroke(cr, body, lighten(body, 0.5), 8);
  // Turned by half the step between two spikes, so that these spikes fall between the outer ones.
  // With 18 points the step is 20 degrees and the turn 10.
  star(cr, C, C, 285, 240, points, 0.1 + M_PI / points);
  setColor(cr, darken(body, 0.1));
  cairo_fill(cr);
  text(cr, kWords[(n * 3) % 16], kBold, C, C - 40, {1, 1, 1}, 400);
  text(cr, kLines[n % 12], kCond, C, C + 80, lighten(body, 0.8), 380);
}

void ribbon(cairo_t* cr, const Palette& p, Rng& rng, int n) {
  double y = C, h = 150;
  Rgb body = strong(p), fold = darken(body, 0.35), tail = darken(body, 0.15);
  for (int side = -1; side <= 1; side += 2) {
    // Tail and fold are drawn before the band, which covers their inner ends. On the right the
    // tail runs from 610 to 720, the very edge of the canvas, while the band reaches 650.
    double x0 = C + side * 250;
    cairo_move_to(cr, x0, y - h / 2 + 40);
    cairo_line_to(cr, x0 + side * 110, y - h / 2 + 40);
    cairo_line_to(cr, x0 + side * 70, y + 40 + h / 4);
    cairo_line_to(cr, x0 + side * 110, y + h / 2 + 40);
    cairo_line_to(cr, x0, y + h / 2 + 40);
    cairo_close_path(cr);
    setColor(cr, tail);
    cairo_fill(cr);
    cairo_move_to(cr, x0, y + h / 2);
    cairo_line_to(cr, x0, y + h / 2 + 40);
    cairo_line_to(cr, x0 - side * 40, y + h / 2);
    cairo_close_path(cr);
    setColor(cr, fold);
    cairo_fill(cr);
  }
  cairo_move_to(cr, C - 290, y - h / 2);
  cairo_curve_to(cr, C - 100, y - h / 2 - 40, C + 100, y - h / 2 - 40, C + 290, y - h / 2);
  cairo_line_to(cr, C + 290, y + h / 2);
  // The lower edge bends by the same 40 units as the upper one, so the band keeps its height of
  // 150 along the whole curve.
  cairo_curve_to(cr, C + 100, y + h / 2 - 40, C - 100, y + h / 2 - 40, C - 290, y + h / 2);
  cairo_close_path(cr);
  setColor(cr, body);
  cairo_fill(cr);
  text(cr, kLines[(n * 5) % 12], "League Spartan Heavy 70", C, y - 15, {1, 1, 1}, 520);
  for (int i = 0; i < 3; ++i) {
    star(cr, C + (i - 1) * 70, y - 150 - (i == 1 ? 20 : 0), 28, 12, 5, 0);
    setColor(cr, p.accent2);
    cairo_fill(cr);
  }
  (void)rng;
}

void frame(cairo_t* cr, const Palette& p, Rng& rng, int n) {
  bool round = rng.chance(0.5);
  Rgb c = strong(p);
  cairo_set_line_width(cr, 14);
  setColor(cr, c);
  if (round) {
    cairo_arc(cr, C, C, 310, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 4);
    cairo_arc(cr, C, C, 280, 0, 2 * M_PI);
    cairo_stroke(cr);
  } else {
    roundedRect(cr, 50, 50, S - 100, S - 100, 40);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 4);
    roundedRect(cr, 80, 80, S - 160, S - 160, 24);
    cairo_stroke(cr);
  }
  // Corner ornaments: small diamonds and dots.
  for (int k = 0; k < 4; ++k) {
    double a = M_PI / 4 + k * M_PI / 2;
    double r = round ? 310 : 435;
    // On the round frame the ornaments sit on the outer ring. On the square one the offset is 435
    // * 0.707 * 0.73, about 225, which puts them near 585, inside the inner line at 640.
    double x = C + r * std::cos(a) * (round ? 1 : 0.73), y = C + r * std::sin(a) * (round ? 1 : 0.73);
    setColor(cr, p.accent2);
    polygon(cr, x, y, 30, 4, 0);
    cairo_fill(cr);
    setColor(cr, {1, 1, 1});
    cairo_arc(cr, x, y, 8, 0, 2 * M_PI);
    cairo_fill(cr);
  }
  text(cr, kScript[n % 9], "Dancing Script Bold 80", C, round ? C + 250 : 110, c, 360);
}

void confettiBurst(cairo_t* cr, const Palette& p, Rng& rng, int n) {
  for (int i = 0; i < 90; ++i) {
    // Each piece takes its random values in a fixed order, so an added or moved draw changes every
    // later piece. Distances start at 90 to leave the middle to the word.
    double a = rng.range(0, 2 * M_PI), d = rng.range(90, 330);
    cairo_save(cr);
    cairo_translate(cr, C + d * std::cos(a), C + d * std::sin(a));
    // Turning by the piece's own angle makes the strips point away from the centre, give or take
    // half a radian.
    cairo_rotate(cr, a + rng.range(-0.5, 0.5));
    setColor(cr, p.pick(i));
    double s = rng.range(10, 24);
    if (i % 3 == 0) {
      cairo_arc(cr, 0, 0, s * 0.5, 0, 2 * M_PI);
    } else {
      cairo_rectangle(cr, -s, -s * 0.3, s * 2, s * 0.6);
    }
    cairo_fill(cr);
    cairo_restore(cr);
  }
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, 10);
  for (int i = 0; i < 12; ++i) {
    double a = 2 * M_PI * i / 12;
    setColor(cr, p.accent1);
    cairo_move_to(cr, C + 130 * std::cos(a), C + 130 * std::sin(a));
    cairo_line_to(cr, C + 180 * std::cos(a), C + 180 * std::sin(a));
    cairo_stroke(cr);
  }
  text(cr, kWords[(n + 4) % 16], kBold, C, C, strong(p, 1), 230);
}

void bubble(cairo_t* cr, const Palette& p, Rng& rng, int n) {
  auto shape = [](cairo_t* c, void*) {
    roundedRect(c, 70, 130, 580, 360, 120);
    cairo_move_to(c, 200, 470);
    cairo_line_to(c, 150, 620);
    cairo_line_to(c, 320, 480);
    cairo_close_path(c);
  };
  dropShadow(cr, shape, nullptr);
  shape(cr, nullptr);
  setColor(cr, {1, 1, 1});
  cairo_fill_preserve(cr);
  setColor(cr, darken(strong(p, 1), 0.2));
  cairo_set_line_width(cr, 12);
  // The tail ends in a sharp angle, which a mitred join would stretch well past its tip.
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
  text(cr, kWords[(n * 7) % 16], kBold, C, 310, strong(p), 440);
  (void)rng;
}

void wreath(cairo_t* cr, const Palette& p, Rng& rng, int n) {
  Rgb leaf = mix(p.accent1, hex(0x2E7D32), 0.5);
  for (int side = -1; side <= 1; side += 2) {
    for (int i = 0; i < 9; ++i) {
      // Leaves climb both sides from the bottom, since y grows downwards and a quarter turn points
      // down. The offsets run from 0.35 to 0.35 + 8 * 0.27 = 2.51 radians, short of a half turn,
      // which leaves a gap at the top for the star.
      double a = M_PI / 2 + side * (0.35 + i * 0.27);
      double r = 250;
      double x = C + r * std::cos(a), y = C + 40 + r * std::sin(a);
      cairo_save(cr);
      cairo_translate(cr, x, y);
      cairo_rotate(cr, a + side * 0.9);
      cairo_scale(cr, 1, 0.45);
      cairo_arc(cr, 0, 0, 46, 0, 2 * M_PI);
      // Restoring before the fill drops the squeeze and the rotation but not the path, so the
      // flattened leaf stays as laid.
      cairo_restore(cr);
      setColor(cr, i % 2 ? leaf : darken(leaf, 0.2));
      cairo_fill(cr);
    }
  }
  star(cr, C, 170, 70, 30, 5, 0);
  setColor(cr, p.accent2);
  cairo_fill(cr);
  text(cr, kWords[(n + 6) % 16], kBold, C, C + 30, strong(p), 300);
  text(cr, "AWARD " + std::to_string(2020 + n % 6), kCond, C, C + 140, darken(leaf, 0.2), 280);
  (void)rng;
}

void priceTag(cairo_t* cr, const Palette& p, Rng& rng, int n) {
  cairo_save(cr);
  cairo_translate(cr, C, C);
  cairo_rotate(cr, -0.35);
  auto shape = [](cairo_t* c, void*) {
    cairo_move_to(c, -260, -150);
    cairo_line_to(c, 170, -150);
    cairo_line_to(c, 300, 0);
    cairo_line_to(c, 170, 150);
    cairo_line_to(c, -260, 150);
    cairo_close_path(c);
    // Starts the hole as its own piece; otherwise cairo would join it to the tag's corner with a
    // line.
    cairo_new_sub_path(c);
    cairo_arc_negative(c, 180, 0, 28, 2 * M_PI, 0);
  };
  // With the even-odd rule the circle inside the outline becomes a transparent hole. It is set
  // before dropShadow so that the shadow gets one too, and the final restore removes it.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  dropShadow(cr, shape, nullptr);
  shape(cr, nullptr);
  Rgb tag = strong(p, 1);
  setColor(cr, tag);
  cairo_fill(cr);
  setColor(cr, {1, 1, 1}, 0.7);
  cairo_set_line_width(cr, 5);
  double dash[] = {12, 8};
  cairo_set_dash(cr, dash, 2, 0);
  roundedRect(cr, -235, -125, 390, 250, 16);
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);
  // The remainder is a multiple of ten, so prices end in 9 and run from $9 to $89: n = 8 gives 80
  // and $89, n = 18 gives 0 and $9.
  std::string price = "$" + std::to_string(9 + (n * 10) % 90);
  text(cr, price, kBold, -40, -20, {1, 1, 1}, 360);
  text(cr, kLines[(n + 3) % 12], kCond, -40, 85, lighten(tag, 0.75), 360);
  cairo_restore(cr);
  (void)rng;
}

void stamp(cairo_t* cr, const Palette& p, Rng& rng, int n) {
  Rgb c = strong(p);
  setColor(cr, c);
  cairo_set_line_width(cr, 16);
  cairo_arc(cr, C, C, 300, 0, 2 * M_PI);
  cairo_stroke(cr);
  cairo_set_line_width(cr, 5);
  cairo_arc(cr, C, C, 265, 0, 2 * M_PI);
  cairo_stroke(cr);
  cairo_arc(cr, C, C, 170, 0, 2 * M_PI);
  cairo_stroke(cr);
  // Letters around the ring.
  std::string ring = std::string(kLines[(n * 7) % 12]) + " * " + kLines[(n * 7 + 1) % 12] + " * ";
  // The text closes with a separator so that its end meets its start with the usual gap. For n = 9
  // it has 23 characters, about 15.7 degrees apiece.
  double step = 2 * M_PI / ring.size();
  for (size_t i = 0; i < ring.size(); ++i) {
    double a = -M_PI / 2 + i * step;
    cairo_save(cr);
    cairo_translate(cr, C + 218 * std::cos(a), C + 218 * std::sin(a));
    // The extra quarter turn stands each letter upright on the ring: the first, at the top, gets
    // no rotation at all.
    cairo_rotate(cr, a + M_PI / 2);
    // Letters are cut out byte by byte, so the entries of kLines must stay plain ASCII.
    text(cr, std::string(1, ring[i]), "Roboto Condensed Bold 34", 0, 0, c, 0);
    cairo_restore(cr);
  }
  text(cr, kWords[(n * 5 + 2) % 16], kBold, C, C - 10, c, 300);
  for (int i = 0; i < 3; ++i) {
    star(cr, C + (i - 1) * 50, C + 100, 16, 7, 5, 0);
    setColor(cr, c);
    cairo_fill(cr);
  }
  (void)rng;
}

void swash(cairo_t* cr, const Palette& p, Rng& rng, int n) {
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  for (int i = 0; i < 3; ++i) {
    // The strokes get fainter and thinner on the way down, from 0.85 and 46 to 0.45 and 22.
    setColor(cr, p.accent2, 0.85 - 0.2 * i);
    cairo_set_line_width(cr, 46 - 12 * i);
    double y = 470 + i * 38;
    cairo_move_to(cr, 90 + i * 30, y);
    cairo_curve_to(cr, 250, y - 70 + rng.range(-10, 10), 470, y + 50, 640 - i * 40, y - 30);
    cairo_stroke(cr);
  }
  text(cr, kScript[(n * 2) % 9], kScriptFont, C, 330, strong(p), 600);
}

}  // namespace

// n counts from 1, since a lower value with no variant would give a negative table index.
void paintBrandDesign(cairo_t* cr, int n, int variant) {
  Rng rng(uint64_t(n) * 104729 + 31 + uint64_t(variant) * 7777);
  const auto& pals = palettes();
  const Palette& p = pals[size_t((n * 5 + variant * 3) % int(pals.size()))];
  static void (*const styles[])(cairo_t*, const Palette&, Rng&, int) = {
      badge, burst, ribbon, frame, confettiBurst, bubble, wreath, priceTag, stamp, swash};
  // The variant shifts the style and also the n that picks the words: n = 8 with variant 3 becomes
  // a badge drawn as number 11.
  styles[(n - 1 + variant) % 10](cr, p, rng, n + variant);
}

void paintBrandPreview(cairo_t* cr, int n) {
  cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, S);
  cairo_pattern_add_color_stop_rgb(g, 0, 0.23, 0.23, 0.25);
  cairo_pattern_add_color_stop_rgb(g, 1, 0.15, 0.15, 0.17);
  cairo_set_source(cr, g);
  cairo_paint(cr);
  cairo_pattern_destroy(g);
  cairo_save(cr);
  cairo_translate(cr, C, C);
  // Scales about the centre because of the translations on either side. The sticker shrinks to
  // about 619 units, leaving a margin of about 50 all round.
  cairo_scale(cr, 0.86, 0.86);
  cairo_translate(cr, -C, -C);
  paintBrandDesign(cr, n);
  cairo_restore(cr);
}

// With variant 3, picture n gets another style, seed and words than brand design n: picture 1 is a
// frame, design 1 a badge.
void paintTemplateArt(cairo_t* cr, int n) { paintBrandDesign(cr, n, 3); }

}  // namespace resgen
