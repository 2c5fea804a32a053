// Template previews, the gallery backdrops and new-project tiles, brush stamps and small pieces.
#include <algorithm>
#include <cmath>
#include <string>

#include "Canvas.h"
#include "Painters.h"

namespace resgen {

namespace {

// Draws the poster previews of the templates, the gallery's grid and new-project tile, the brush
// stamps and a few small named pieces with cairo. A template preview is built from back to front:
// a wallpaper, a tilted photo card for some indexes, then either a title band from the text table
// or a sticker from paintBrandDesign. Seeds, palettes and shapes come from the index by modular
// arithmetic, so an index keeps its choices from run to run. Later drawing covers earlier drawing,
// and colour, dash and line settings stay on the context until they are changed or restored, so
// the order of calls matters.
struct TemplateText {
  const char* title;
  const char* subtitle;
  const char* font;
};

// Titles as the template tables give them; empty ones show their picture instead.
const TemplateText kTemplates[5][12] = {
    {{"Beach Fun", "It's crazy how fast time flies", "League Spartan Heavy 150"},
     {"HELLO, SUMMER!", "", "Leckerli One 130"},
     {"LOOK UP!", "Strive for the best experience", "League Spartan Heavy 150"},
     {"CHILL OUT!", "Take time to sit back and enjoy", "League Spartan Heavy 150"},
     {"", "", ""},
     {"", "", ""},
     {"Explore", "THE BEST STORIES ARE FOUND BETWEEN THE PAGES OF A PASSPORT", "Lobster Two Bold 170"},
     {"HOLIDAY", "All happiness depends on a leisurely breakfast", "League Spartan Heavy 150"},
     {"THE ART OF DESIGN", "Tap to add a short description", "Roboto Condensed Bold 130"},
     {"", "", ""},
     {"", "", ""},
     {"A SHORT TITLE", "Add a short description", "Dancing Script Bold 140"}},
    {{"SNAP!", "Even the simplest things bring comfort", "League Spartan Heavy 170"},
     {"New Look", "Don't forget about small details", "Kaushan Script 150"},
     {"WORK HARD", "The best view comes after the hardest climb", "Linux Libertine O Bold 140"},
     {"MY LIFE", "Life is made of ever so many partings", "Lato Light 150"},
     {"LOVE", "I love you if you love me", "League Spartan Heavy 190"},
     {"ROAM ON!", "Remember what brings you comfort", "Dancing Script Bold 150"},
     {"A SHORT TITLE", "Add a short description", "Inter Black 120"},
     {"A SHORT TITLE", "Add a short description", "Inter Black 120"}},
    {{"DREAM!", "", "League Spartan Heavy 180"},
     {"TRUE LOVE", "All you need is love", "Lobster Two Bold 150"},
     {"", "", ""},
     {"", "", ""},
     {"", "", ""},
     {"", "", ""},
     {"", "The World is a book", "Linux Libertine O Bold 110"},
     {"A SHORT TITLE", "", "Inter Black 120"}},
    {{"", "", ""},
     {"", "", ""},
     {"WORK", "Hard work beats talent", "League Spartan Heavy 190"},
     {"SUMMER", "Sun, sea and good company", "Leckerli One 160"},
     {"A SHORT TITLE", "", "Inter Black 120"},
     {"A SHORT TITLE", "", "Inter Black 120"},
     {"A SHORT TITLE", "", "Inter Black 120"},
     {"A SHORT TITLE", "", "Inter Black 120"}},
    {{"A SHORT TITLE", "", "Lobster Two Bold 140"},
     {"PARTY TIME", "Saturday 9 pm", "League Spartan Heavy 140"},
     {"GOOD VIBES", "Only", "Kaushan Script 140"},
     {"WEEKEND", "Enjoy every moment", "Inter Black 140"},
     {"A SHORT TITLE", "", "Lobster Two Bold 140"},
     {"A SHORT TITLE", "", "Lobster Two Bold 140"},
     {"A SHORT TITLE", "", "Lobster Two Bold 140"},
     {"A SHORT TITLE", "", "Lobster Two Bold 140"}},
};

double luminance(Rgb c) { return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b; }

// Stands in for a whole poster, so it paints the full 1080 x 1920 canvas itself: a dashed outline,
// a disc with a plus and two captions. It does not save the context, so its round line cap remains
// set afterwards.
void blankTile(cairo_t* cr) {
  setColor(cr, hex(0xF4F4F6));
  cairo_paint(cr);
  setColor(cr, hex(0x9E9EA6));
  cairo_set_line_width(cr, 10);
  double dash[] = {36, 24};
  cairo_set_dash(cr, dash, 2, 0);
  roundedRect(cr, 80, 80, 920, 1760, 60);
  cairo_stroke(cr);
  // The dash pattern belongs to the context, not to the path. Without this reset the plus below
  // would be stroked in dashes too.
  cairo_set_dash(cr, nullptr, 0, 0);
  setColor(cr, hex(0x0C72BE));
  cairo_arc(cr, 540, 880, 150, 0, 2 * M_PI);
  cairo_fill(cr);
  setColor(cr, {1, 1, 1});
  cairo_set_line_width(cr, 26);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr, 470, 880);
  cairo_line_to(cr, 610, 880);
  cairo_move_to(cr, 540, 810);
  cairo_line_to(cr, 540, 950);
  cairo_stroke(cr);
  text(cr, "Blank", "Inter Black 120", 540, 1130, hex(0x3A3A40), 800);
  text(cr, "1080 x 1920", "Inter Medium 60", 540, 1260, hex(0x8A8A92), 800);
}

}  // namespace

void paintTemplatePreview(cairo_t* cr, int group, int t) {
  // Handled before anything else is painted, because blankTile covers the whole canvas and needs
  // neither the wallpaper nor the text table.
  if (group == 0 && t == 10) {
    blankTile(cr);
    return;
  }
  // Spreads the templates over wallpapers 1 to 103; the added 1 keeps the number 1-based. Group 4,
  // template 2 gives 92 + 18 = 110, which wraps to 7 and so picks wallpaper 8.
  int seed = 1 + (group * 23 + t * 9) % 103;
  paintWallpaper(cr, seed);
  // A template index past 11 reads the last column. The group is used as it comes, so it must be 0
  // to 4.
  const TemplateText& tt = kTemplates[group][std::min(t, 11)];
  const auto& pals = palettes();
  const Palette& p = pals[size_t((group * 5 + t * 3 + 1) % int(pals.size()))];
  // A photo slot, as the templates place the user's picture.
  if (t % 3 != 2) {
    // The centre of this rectangle, 150 + 780 / 2 = 540 and 520 + 900 / 2 = 970, is the pivot of
    // the rotation below. Change the two together, or the card will swing off its place as well as
    // tilt.
    double x = 150, y = 520, w = 780, h = 900;
    cairo_save(cr);
    cairo_translate(cr, 540, 970);
    // 0.04 radians is about 2.3 degrees. Odd templates tilt clockwise and even ones the other way,
    // so neighbours do not look alike.
    cairo_rotate(cr, (t % 2 ? 1 : -1) * 0.04);
    cairo_translate(cr, -540, -970);
    setColor(cr, {1, 1, 1});
    // The white border is 24 units at the left, top and right, but 130 - 24 = 106 units below the
    // picture, like an instant photo.
    cairo_rectangle(cr, x - 24, y - 24, w + 48, h + 130);
    cairo_fill(cr);
    cairo_pattern_t* g = cairo_pattern_create_linear(x, y, x + w, y + h);
    cairo_pattern_add_color_stop_rgb(g, 0, p.bg1.r, p.bg1.g, p.bg1.b);
    cairo_pattern_add_color_stop_rgb(g, 1, p.accent1.r, p.accent1.g, p.accent1.b);
    cairo_set_source(cr, g);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    // Hills and a sun: a picture, not a box.
    setColor(cr, lighten(p.accent2, 0.3));
    cairo_arc(cr, x + w * 0.7, y + h * 0.32, 90, 0, 2 * M_PI);
    cairo_fill(cr);
    // The ridge starts and ends at the bottom corners of the picture, so the hills stay inside it
    // and need no clip.
    setColor(cr, darken(p.bg2, 0.35));
    cairo_move_to(cr, x, y + h);
    cairo_line_to(cr, x, y + h * 0.7);
    cairo_line_to(cr, x + w * 0.35, y + h * 0.45);
    cairo_line_to(cr, x + w * 0.6, y + h * 0.68);
    cairo_line_to(cr, x + w * 0.78, y + h * 0.55);
    cairo_line_to(cr, x + w, y + h * 0.75);
    cairo_line_to(cr, x + w, y + h);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_restore(cr);
  }
  // Only the first character of the title is tested, and it alone decides between the text band
  // and the sticker. A subtitle is drawn only along with a title.
  if (*tt.title) {
    // The dark band lies under white text, which would be lost on a light wallpaper. It spans y
    // 130 to 430 and so holds both the title at 250 and the subtitle at 370.
    setColor(cr, {0, 0, 0}, 0.28);
    roundedRect(cr, 60, 130, 960, 300, 40);
    cairo_fill(cr);
    text(cr, tt.title, tt.font, 540, 250, {1, 1, 1}, 900);
    if (*tt.subtitle) text(cr, tt.subtitle, "Inter Semi Bold 46", 540, 370, {1, 1, 1}, 900, 0.9);
  } else {
    cairo_save(cr);
    // At 0.8 the 720-unit sticker is 576 high. Centred at 1560 it covers 1272 to 1848, over the
    // lower part of the photo card and still on the canvas; without a photo it takes the middle
    // instead.
    cairo_translate(cr, 540, t % 3 == 2 ? 960 : 1560);
    cairo_scale(cr, 0.8, 0.8);
    cairo_translate(cr, -360, -360);
    // Maps the template to stickers 1 to 78. Group 4, template 3 gives 68 + 15 = 83, which wraps
    // to 5 and so picks sticker 6.
    paintBrandDesign(cr, 1 + (group * 17 + t * 5) % 78);
    cairo_restore(cr);
  }
  (void)luminance;
}

// Holds two separate pictures: the overlay returns early, and what follows draws the tile. Neither
// paints an opaque background, so whatever lies behind shows through. buttonCentre matters to the
// tile alone.
void paintBlueprint(cairo_t* cr, double w, double h, bool tile, double buttonCentre) {
  if (!tile) {
    // Faint drafting grid over the moving background, darker at the top and bottom so that the
    // header and the page dots stay readable.
    cairo_set_line_width(cr, 0.5);
    setColor(cr, {1, 1, 1}, 0.07);
    // The lines are gathered into one path and stroked once, so the translucent white does not add
    // up where they cross.
    for (double x = 0; x <= w; x += 24) {
      cairo_move_to(cr, x, 0);
      cairo_line_to(cr, x, h);
    }
    for (double y = 0; y <= h; y += 24) {
      cairo_move_to(cr, 0, y);
      cairo_line_to(cr, w, y);
    }
    cairo_stroke(cr);
    cairo_set_line_width(cr, 1);
    setColor(cr, {1, 1, 1}, 0.12);
    // 96 is four times 24, so these heavier lines fall exactly on every fourth line of the fine
    // grid. Keep that ratio if either step changes.
    for (double x = 0; x <= w; x += 96) {
      cairo_move_to(cr, x, 0);
      cairo_line_to(cr, x, h);
    }
    for (double y = 0; y <= h; y += 96) {
      cairo_move_to(cr, 0, y);
      cairo_line_to(cr, w, y);
    }
    cairo_stroke(cr);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgba(g, 0, 0.05, 0.06, 0.1, 0.75);
    // The shade is gone at 18% of the height and returns from 80%. With h = 800 the band from 144
    // to 640 stays clear.
    cairo_pattern_add_color_stop_rgba(g, 0.18, 0.05, 0.06, 0.1, 0.0);
    cairo_pattern_add_color_stop_rgba(g, 0.8, 0.05, 0.06, 0.1, 0.0);
    cairo_pattern_add_color_stop_rgba(g, 1, 0.05, 0.06, 0.1, 0.7);
    cairo_set_source(cr, g);
    cairo_paint(cr);
    cairo_pattern_destroy(g);
    // The title sits 7% down, but no lower than 70 points, a limit reached at h = 1000. The tile
    // repeats this formula to keep clear of the header, so change both together.
    double top = std::min(h * 0.07, 70.0);
    text(cr, "Quillmark", "Lobster Two Bold 40", w / 2, top, {1, 1, 1}, w * 0.6);
    text(cr, "DESIGN  •  SHARE  •  INSPIRE", "Inter Semi Bold 11", w / 2, top + 34,
         {1, 1, 1}, w * 0.8, 0.7);
    return;
  }
  // The new-project tile: an empty poster card with a plus, below the header, and the start
  // button across its lower edge where the gallery's transparent button lies.
  const double headerBottom = std::min(h * 0.07, 70.0) + 50;
  const double bh = h > 900 ? 60 : 48;
  // Zero, the default, means that no button position was given, and the button then goes 45 points
  // below the middle.
  const double bc = buttonCentre > 0 ? buttonCentre : h / 2 + 45;
  // The card runs from below the header to 14 points under the button's lower edge. With h = 800
  // and no button position the header ends at 106, the card at 445 + 24 + 14 = 483, and its top is
  // at 130, so it is 353 high.
  const double ct = headerBottom + h * 0.03, cb = bc + bh / 2 + 14;
  // The floor of 20% of h keeps the height positive when the button lies close to the header or
  // above it. The width follows the 9:16 poster shape, 353 giving about 199, until 80% of w caps
  // it; the height is not reduced to match.
  double ch = std::max(cb - ct, h * 0.2), cw = std::min(ch * 9 / 16, w * 0.8);
  const double cx = w / 2;
  cairo_save(cr);
  roundedRect(cr, cx - cw / 2 + 4, ct + 6, cw, ch, 14);
  setColor(cr, {0, 0, 0}, 0.25);
  cairo_fill(cr);
  roundedRect(cr, cx - cw / 2, ct, cw, ch, 14);
  setColor(cr, {1, 1, 1}, 0.14);
  // Preserving the path lets the dashed outline below trace the same card without building it
  // again.
  cairo_fill_preserve(cr);
  setColor(cr, {1, 1, 1}, 0.85);
  cairo_set_line_width(cr, 2.5);
  double dash[] = {10, 7};
  cairo_set_dash(cr, dash, 2, 0);
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);
  double r = cw * 0.2;
  const double plusY = ct + ch * 0.36;
  setColor(cr, hex(0x0C72BE));
  cairo_arc(cr, cx, plusY, r, 0, 2 * M_PI);
  cairo_fill(cr);
  setColor(cr, {1, 1, 1});
  cairo_set_line_width(cr, r * 0.18);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr, cx - r * 0.45, plusY);
  cairo_line_to(cr, cx + r * 0.45, plusY);
  cairo_move_to(cr, cx, plusY - r * 0.45);
  cairo_line_to(cr, cx, plusY + r * 0.45);
  cairo_stroke(cr);
  const double big = h > 900 ? 28 : 20;
  // The font and its size travel in one string, so the size is turned into whole digits. The
  // smaller line truncates: 28 * 0.6 = 16.8 becomes 16.
  text(cr, "New Project", "Inter Bold " + std::to_string(int(big)), cx, ct + ch * 0.62, {1, 1, 1}, cw * 0.9);
  text(cr, "1080 x 1920 story", "Inter Medium " + std::to_string(int(big * 0.6)), cx, ct + ch * 0.62 + big * 1.3,
       {1, 1, 1}, cw * 0.9, 0.7);
  cairo_restore(cr);
  double bw = std::min(w * 0.62, 360.0);
  // A radius of half the height gives fully round ends. The button comes after the card so that it
  // lies over its lower edge.
  roundedRect(cr, cx - bw / 2, bc - bh / 2, bw, bh, bh / 2);
  cairo_pattern_t* g = cairo_pattern_create_linear(cx - bw / 2, 0, cx + bw / 2, 0);
  cairo_pattern_add_color_stop_rgb(g, 0, 0.047, 0.447, 0.745);
  cairo_pattern_add_color_stop_rgb(g, 1, 0.31, 0.27, 0.9);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  text(cr, "Start creating", "Inter Bold " + std::to_string(int(h > 900 ? 22 : 18)), cx, bc, {1, 1, 1}, bw * 0.85);
}

// Shapes repeat every 12 stamps, so n = 13 has the shape of n = 1. The random seed depends on n
// alone, which gives a stamp the same grain each time it is generated.
void paintBrush(cairo_t* cr, int n) {
  const double c = 64;
  Rng rng(uint64_t(n) * 31337);
  // The parameter is the share of the 60-unit radius that stays opaque before the fade to nothing:
  // 0.5 is solid out to 30, while 0 starts fading at the centre. The gradient remains the
  // context's source after the call.
  auto radial = [&](double hard) {
    cairo_pattern_t* g = cairo_pattern_create_radial(c, c, 0, c, c, 60);
    cairo_pattern_add_color_stop_rgba(g, 0, 1, 1, 1, 1);
    cairo_pattern_add_color_stop_rgba(g, hard, 1, 1, 1, 1);
    cairo_pattern_add_color_stop_rgba(g, 1, 1, 1, 1, 0);
    cairo_set_source(cr, g);
    cairo_arc(cr, c, c, 60, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
  };
  setColor(cr, {1, 1, 1});
  switch ((n - 1) % 12) {
    case 0: cairo_arc(cr, c, c, 58, 0, 2 * M_PI); cairo_fill(cr); break;  // hard round
    case 1: radial(0.0); break;                                          // airbrush
    case 2: radial(0.5); break;                                          // soft round
    case 3:                                                               // chalk
      for (int i = 0; i < 900; ++i) {
        // The square root spreads the grains evenly over the disc. A plain random distance would
        // crowd them at the centre, since the inner half of the radius holds only a quarter of the
        // area.
        double a = rng.range(0, 6.28), d = 58 * std::sqrt(rng.unit());
        setColor(cr, {1, 1, 1}, rng.range(0.3, 1));
        cairo_rectangle(cr, c + d * std::cos(a), c + d * std::sin(a), 2.5, 2.5);
        cairo_fill(cr);
      }
      break;
    case 4: star(cr, c, c, 60, 26, 5, 0); cairo_fill(cr); break;
    case 5:  // heart
      cairo_move_to(cr, c, 112);
      cairo_curve_to(cr, 0, 70, 10, 8, c, 38);
      cairo_curve_to(cr, 118, 8, 128, 70, c, 112);
      cairo_fill(cr);
      break;
    case 6: roundedRect(cr, 10, 10, 108, 108, 10); cairo_fill(cr); break;
    case 7:  // splatter
      cairo_arc(cr, c, c, 34, 0, 2 * M_PI);
      cairo_fill(cr);
      for (int i = 0; i < 24; ++i) {
        // Drop centres start at 36, just outside the blob of radius 34, so near drops merge with
        // it and far ones stand alone.
        double a = rng.range(0, 6.28), d = rng.range(36, 60);
        cairo_arc(cr, c + d * std::cos(a), c + d * std::sin(a), rng.range(2, 7), 0, 2 * M_PI);
        cairo_fill(cr);
      }
      break;
    case 8:  // the default brush: soft round with a slightly grainy rim
      radial(0.55);
      for (int i = 0; i < 160; ++i) {
        double a = rng.range(0, 6.28), d = rng.range(40, 58);
        // Replaces the gradient that radial left as the source; otherwise the grains would take
        // its fading alpha and hardly show at the rim.
        setColor(cr, {1, 1, 1}, rng.range(0.2, 0.6));
        cairo_arc(cr, c + d * std::cos(a), c + d * std::sin(a), rng.range(1, 3), 0, 2 * M_PI);
        cairo_fill(cr);
      }
      break;
    case 9:  // hatch
      cairo_set_line_width(cr, 6);
      cairo_arc(cr, c, c, 58, 0, 2 * M_PI);
      cairo_clip(cr);
      // Each line leans 128 units to the right as it rises, so the starts begin at -128 to reach
      // the upper left corner. The clip set above trims the lines to a disc.
      for (double x = -128; x < 256; x += 16) {
        cairo_move_to(cr, x, 128);
        cairo_line_to(cr, x + 128, 0);
      }
      cairo_stroke(cr);
      // This lifts every clip on the context, including one set by the caller.
      cairo_reset_clip(cr);
      break;
    case 10:  // ring
      cairo_set_line_width(cr, 14);
      cairo_arc(cr, c, c, 48, 0, 2 * M_PI);
      cairo_stroke(cr);
      break;
    default:  // leaf
      cairo_move_to(cr, 14, 114);
      cairo_curve_to(cr, 10, 40, 60, 10, 118, 10);
      cairo_curve_to(cr, 118, 70, 80, 118, 14, 114);
      cairo_fill(cr);
  }
}

bool paintMisc(cairo_t* cr, const std::string& name, double w, double h) {
  if (name == "blankLayer") {
    // A transparent layer's thumbnail: a checkerboard with a thin frame.
    double s = w / 8;
    // The cell size comes from w alone, so the board fills the piece exactly only when w and h are
    // equal.
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        setColor(cr, (x + y) % 2 ? hex(0xD6D6D6) : hex(0xF5F5F5));
        cairo_rectangle(cr, x * s, y * s, s, s);
        cairo_fill(cr);
      }
    setColor(cr, hex(0x9E9E9E));
    cairo_set_line_width(cr, 2);
    // The line is 2 wide and centred on its path, so an inset of 1 keeps its full width inside the
    // image.
    cairo_rectangle(cr, 1, 1, w - 2, h - 2);
    cairo_stroke(cr);
    return true;
  }
  if (name == "bottomShadow") {
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgba(g, 0, 0, 0, 0, 0);
    cairo_pattern_add_color_stop_rgba(g, 1, 0, 0, 0, 0.6);
    cairo_set_source(cr, g);
    cairo_paint(cr);
    cairo_pattern_destroy(g);
    return true;
  }
  if (name == "row") {
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.19, 0.19, 0.2);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.15, 0.15, 0.16);
    cairo_set_source(cr, g);
    cairo_paint(cr);
    cairo_pattern_destroy(g);
    // A light hairline on top and a dark one at the bottom give stacked rows a visible edge
    // between them.
    setColor(cr, {1, 1, 1}, 0.08);
    cairo_rectangle(cr, 0, 0, w, 0.5);
    cairo_fill(cr);
    setColor(cr, {0, 0, 0}, 0.5);
    cairo_rectangle(cr, 0, h - 0.5, w, 0.5);
    cairo_fill(cr);
    return true;
  }
  if (name == "fontPickerLine") {
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, w, 0);
    cairo_pattern_add_color_stop_rgba(g, 0, 1, 1, 1, 0);
    cairo_pattern_add_color_stop_rgba(g, 0.5, 1, 1, 1, 0.45);
    cairo_pattern_add_color_stop_rgba(g, 1, 1, 1, 1, 0);
    cairo_set_source(cr, g);
    cairo_paint(cr);
    cairo_pattern_destroy(g);
    return true;
  }
  if (name == "AppIcon") {
    roundedRect(cr, 0, 0, w, h, w * 0.22);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, w, h);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.047, 0.447, 0.745);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.52, 0.23, 0.76);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    // A quill: a feather body with a spine, over a short ink stroke.
    cairo_save(cr);
    cairo_translate(cr, w / 2, h / 2);
    // The quill is drawn in a 512-unit space around the centre, so it grows with the icon: at w =
    // 1024 each unit becomes 2. The restore afterwards returns to points for the ink stroke.
    cairo_scale(cr, w / 512, h / 512);
    cairo_rotate(cr, 0.6);
    cairo_move_to(cr, 0, -200);
    cairo_curve_to(cr, 110, -120, 90, 60, 0, 170);
    cairo_curve_to(cr, -90, 60, -110, -120, 0, -200);
    setColor(cr, {1, 1, 1});
    cairo_fill(cr);
    setColor(cr, hex(0x0C72BE));
    cairo_set_line_width(cr, 10);
    cairo_move_to(cr, 0, -170);
    // The spine ends at 210, 40 units beyond the feather's end at 170, and that bare piece forms
    // the nib.
    cairo_line_to(cr, 0, 210);
    cairo_stroke(cr);
    cairo_restore(cr);
    setColor(cr, {1, 1, 1}, 0.9);
    cairo_set_line_width(cr, w * 0.03);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, w * 0.2, h * 0.82);
    cairo_curve_to(cr, w * 0.3, h * 0.76, w * 0.38, h * 0.86, w * 0.5, h * 0.8);
    cairo_stroke(cr);
    return true;
  }
  return false;
}

}  // namespace resgen
