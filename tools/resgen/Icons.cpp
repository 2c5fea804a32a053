// A line-icon set: 24-unit grid, 1.8-unit round strokes, one colour on transparency so that
// every icon works as a template image. Active variants are the accent blue, inactive ones grey.
#include <algorithm>
#include <cmath>
#include <utility>
#include <string>

#include "Canvas.h"
#include "Painters.h"

namespace resgen {

namespace {

const Rgb kWhite{1, 1, 1};
// Computed at startup through hex, which reads no other global, so initialisation order between
// source files does not matter.
const Rgb kGrey = hex(0x8E8E93);
const Rgb kAccent = hex(0x0C72BE);

bool endsWith(const std::string& s, const std::string& tail) {
  // The size test must come first, since the unsigned subtraction would wrap around for a string
  // shorter than the tail.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Bundles a borrowed context with one colour. Both stroke and fill set that colour again, so code
// in between may change the source freely, and both consume the current path, so each outline has
// to be built anew. Widths are in the units of the current transform, here the 24-unit grid.
struct Pen {
  cairo_t* cr;
  Rgb color;
  void stroke(double width = 1.8) {
    setColor(cr, color);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
  }
  void fill() {
    setColor(cr, color);
    cairo_fill(cr);
  }
  void line(double x1, double y1, double x2, double y2, double width = 1.8) {
    // Begins a new subpath but does not clear the old one: an outline still pending would be
    // stroked too, at this width.
    cairo_move_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
    stroke(width);
  }
};

// Only appends the outline, leaving paintIcon to fill or stroke it. An unknown name appends
// nothing.
void shapePath(cairo_t* cr, const std::string& base) {
  if (base == "ellipse") {
    cairo_save(cr);
    cairo_translate(cr, 12, 12);
    // Squeezes a circle of radius 8.5 into an ellipse 17 wide and 12.75 high. The transform is
    // restored before any stroke, so the line keeps an even width all round.
    cairo_scale(cr, 1, 0.75);
    cairo_arc(cr, 0, 0, 8.5, 0, 2 * M_PI);
    cairo_restore(cr);
  } else if (base == "rectangle") {
    roundedRect(cr, 4, 6, 16, 12, 1.5);
  } else if (base == "triangle") {
    // Turned as the shape tools draw them: a corner at the bottom (the triangle points down).
    polygon(cr, 12, 10.5, 9, 3, M_PI);
  } else if (base == "pentagon") {
    // The half turn puts a corner at the bottom, at y = 11.5 + 8.5 = 20.
    polygon(cr, 12, 11.5, 8.5, 5, M_PI);
  } else if (base == "hexagone") {
    // A hexagon looks the same after a half turn: corners at the top and bottom, at y = 3.5 and
    // 20.5.
    polygon(cr, 12, 12, 8.5, 6, M_PI);
  }
}

void arrowHead(Pen& p, double x, double y, double angle, double size) {
  cairo_move_to(p.cr, x + size * std::cos(angle + 2.5), y + size * std::sin(angle + 2.5));
  cairo_line_to(p.cr, x, y);
  cairo_line_to(p.cr, x + size * std::cos(angle - 2.5), y + size * std::sin(angle - 2.5));
  p.stroke();
}

void alignLines(Pen& p, int align) {
  const double widths[] = {16, 11, 16, 8};
  for (int i = 0; i < 4; ++i) {
    double w = widths[i], y = 6 + i * 4;
    // Lines keep to x = 4 on the left, 20 on the right, or centre on 12. The 11-wide line
    // therefore starts at 4, 6.5 or 9 for align 0, 1 and 2.
    double x = align == 0 ? 4 : (align == 1 ? 12 - w / 2 : 20 - w);
    p.line(x, y, x + w, y);
  }
}

void underline(Pen& p, int kind) {
  // A "U" over the underline style.
  cairo_move_to(p.cr, 7.5, 3.5);
  cairo_line_to(p.cr, 7.5, 11);
  cairo_curve_to(p.cr, 7.5, 17, 16.5, 17, 16.5, 11);
  cairo_line_to(p.cr, 16.5, 3.5);
  p.stroke();
  switch (kind) {
    case 0: {  // none: a struck-through short line
      // Round caps add 0.7 to both ends of each dash at width 1.4, so the visible gap is about 0.6
      // and not 2.
      double dash[] = {2, 2};
      cairo_set_dash(p.cr, dash, 2, 0);
      p.line(5, 20, 19, 20, 1.4);
      // The dash pattern belongs to the context and would carry over into later strokes of the
      // same icon.
      cairo_set_dash(p.cr, nullptr, 0, 0);
      break;
    }
    case 1: p.line(5, 20, 19, 20, 1.6); break;
    case 2: p.line(5, 20, 19, 20, 3.2); break;
    default:
      p.line(5, 19, 19, 19, 1.4);
      p.line(5, 22, 19, 22, 1.4);
  }
}

// Draws the outline from two mirrored curves that meet in the corners at y = 12. An open eye has a
// solid pupil; a closed one has a hollow pupil and a slash across it.
void eye(Pen& p, bool open) {
  cairo_move_to(p.cr, 2.5, 12);
  cairo_curve_to(p.cr, 7, 5, 17, 5, 21.5, 12);
  cairo_curve_to(p.cr, 17, 19, 7, 19, 2.5, 12);
  cairo_close_path(p.cr);
  p.stroke();
  cairo_arc(p.cr, 12, 12, 3, 0, 2 * M_PI);
  if (open) {
    p.fill();
  } else {
    p.stroke();
    p.line(4, 20, 20, 4);
  }
}

void layers(Pen& p) {
  cairo_move_to(p.cr, 12, 4);
  cairo_line_to(p.cr, 21, 9);
  cairo_line_to(p.cr, 12, 14);
  cairo_line_to(p.cr, 3, 9);
  cairo_close_path(p.cr);
  p.stroke();
  // The lower two sheets are open chevrons showing only their front edges, which makes them look
  // covered by the sheet above.
  cairo_move_to(p.cr, 3, 13);
  cairo_line_to(p.cr, 12, 18);
  cairo_line_to(p.cr, 21, 13);
  p.stroke();
  cairo_move_to(p.cr, 3, 16.5);
  cairo_line_to(p.cr, 12, 21.5);
  cairo_line_to(p.cr, 21, 16.5);
  p.stroke();
}

void share(Pen& p) {
  // The box is left open between x = 8 and 16 so that the arrow shaft at x = 12 passes through
  // without touching it.
  cairo_move_to(p.cr, 8, 9);
  cairo_line_to(p.cr, 5.5, 9);
  cairo_line_to(p.cr, 5.5, 21);
  cairo_line_to(p.cr, 18.5, 21);
  cairo_line_to(p.cr, 18.5, 9);
  cairo_line_to(p.cr, 16, 9);
  p.stroke();
  p.line(12, 3, 12, 15);
  arrowHead(p, 12, 3, -M_PI / 2, 4);
}

void trash(Pen& p) {
  p.line(4, 6.5, 20, 6.5);
  cairo_move_to(p.cr, 9, 6.5);
  cairo_line_to(p.cr, 9.5, 3.5);
  cairo_line_to(p.cr, 14.5, 3.5);
  cairo_line_to(p.cr, 15, 6.5);
  p.stroke();
  // The can tapers from 12 units wide at the lid to 10 at the bottom; the two lines below are its
  // ribs.
  cairo_move_to(p.cr, 6, 6.5);
  cairo_line_to(p.cr, 7, 20.5);
  cairo_line_to(p.cr, 17, 20.5);
  cairo_line_to(p.cr, 18, 6.5);
  p.stroke();
  p.line(10, 10, 10, 17);
  p.line(14, 10, 14, 17);
}

// A paper plane: the export menu sends the picture on.
void paperPlane(Pen& p) {
  cairo_move_to(p.cr, 3, 11);
  cairo_line_to(p.cr, 21, 3.5);
  cairo_line_to(p.cr, 14, 20.5);
  cairo_line_to(p.cr, 11, 13);
  cairo_close_path(p.cr);
  cairo_set_line_join(p.cr, CAIRO_LINE_JOIN_ROUND);
  p.stroke();
  // The fold, from the notch in the outline back to the nose.
  p.line(11, 13, 21, 3.5);
}

void gear(Pen& p) {
  for (int i = 0; i < 8; ++i) {
    double a = i * M_PI / 4;
    // Teeth start at radius 7, inside the ring's outer edge at 6.5 + 0.9 = 7.4, so no gap shows
    // between them. With their caps they reach 9.5 + 1.3 = 10.8, still within the grid.
    p.line(12 + 7 * std::cos(a), 12 + 7 * std::sin(a), 12 + 9.5 * std::cos(a),
           12 + 9.5 * std::sin(a), 2.6);
  }
  cairo_arc(p.cr, 12, 12, 6.5, 0, 2 * M_PI);
  p.stroke();
  cairo_arc(p.cr, 12, 12, 2.5, 0, 2 * M_PI);
  p.stroke();
}

// The inset is measured from the edges of the grid: 8 gives a small cross from 8 to 16, 6 a larger
// one from 6 to 18.
void cross(Pen& p, double inset) {
  p.line(inset, inset, 24 - inset, 24 - inset);
  p.line(24 - inset, inset, inset, 24 - inset);
}

void switchPill(cairo_t* cr, const std::string& label, bool active, double w, double h) {
  // In points (w x h), not the 24 grid.
  roundedRect(cr, 1, 1, w - 2, h - 2, (h - 2) / 2);
  // The active pill is solid with white text, the inactive one a grey outline with grey text. The
  // one-point margin around the pill leaves room for the outer half of the 1.5 line, and the label
  // shrinks to keep 6 points free at each side.
  if (active) {
    setColor(cr, kAccent);
    cairo_fill(cr);
    text(cr, label, "Inter Bold 13", w / 2, h / 2, kWhite, w - 12);
  } else {
    setColor(cr, hex(0x9D9D9D));
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    text(cr, label, "Inter Semi Bold 13", w / 2, h / 2, hex(0x9D9D9D), w - 12);
  }
}

}  // namespace

// Returns false for a name it does not know, having drawn nothing. The context's transform and
// line settings are restored on every path that changes them here.
bool paintIcon(cairo_t* cr, const std::string& name, double w, double h) {
  // A prefix test. These names are handled before the grid is set up, because switchPill lays
  // itself out in the full w x h.
  if (name.rfind("saveSwitch", 0) == 0) {
    bool active = endsWith(name, "_active");
    switchPill(cr, name.find("FullHD") != std::string::npos ? "FULL HD" : "HD", active, w, h);
    return true;
  }
  std::string base = name;
  Rgb color = kWhite;
  // The suffix selects the colour and is then removed, so all variants share one drawing:
  // "toolbarUndo_inactive" becomes "toolbarUndo" in grey. A name without a suffix stays white.
  for (const char* suffix : {"_inactive", "_active", "-highlighted"}) {
    if (endsWith(base, suffix)) {
      base.erase(base.size() - std::string(suffix).size());
      color = std::string(suffix) == "_inactive" ? kGrey : kAccent;
    }
  }
  cairo_save(cr);
  // Fits the square grid into the smaller side and centres it. For 48x72 the scale is 2, with 12
  // units free above and below.
  double s = std::min(w, h) / 24;
  cairo_translate(cr, (w - 24 * s) / 2, (h - 24 * s) / 2);
  cairo_scale(cr, s, s);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  Pen p{cr, color};
  bool known = true;

  for (const char* shape : {"ellipse", "rectangle", "triangle", "pentagon", "hexagone"}) {
    std::string sh = shape;
    if (base == sh + "Stroke" || base == sh + "StrokeFill") {
      shapePath(cr, sh);
      if (base == sh + "StrokeFill") {
        setColor(cr, color);
        // Keeps the path, which a plain fill would clear, so that the stroke below can follow the
        // same outline.
        cairo_fill_preserve(cr);
      }
      p.stroke();
      // This early return skips the restore at the end, so it needs its own to match the save
      // above.
      cairo_restore(cr);
      return true;
    }
  }

  if (base == "arrow") {
    p.line(5, 19, 19, 5);
    // With y pointing down, a negative angle aims upwards: -45 degrees is up and to the right,
    // along the shaft.
    arrowHead(p, 19, 5, -M_PI / 4, 6);
  } else if (base == "lineTool") {
    p.line(5, 19, 19, 5, 2.2);
    cairo_arc(cr, 5, 19, 1.8, 0, 2 * M_PI);
    p.fill();
    cairo_arc(cr, 19, 5, 1.8, 0, 2 * M_PI);
    p.fill();
  } else if (base == "colorSettings" || base == "toolbarColor") {
    // A palette with four paint wells.
    cairo_move_to(cr, 12, 3);
    cairo_curve_to(cr, 2, 3, 1, 15, 6, 19);
    cairo_curve_to(cr, 9, 21.5, 12, 21, 12.5, 18);
    cairo_curve_to(cr, 13, 15.5, 15.5, 15, 18, 15.5);
    cairo_curve_to(cr, 22, 16, 22.5, 3, 12, 3);
    cairo_close_path(cr);
    p.stroke();
    // Only the first entry names its type; the others are converted to that pair of doubles.
    for (auto [x, y] : {std::pair{8.0, 8.5}, {12.5, 7.0}, {16.5, 9.5}, {7.0, 13.5}}) {
      cairo_arc(cr, x, y, 1.6, 0, 2 * M_PI);
      p.fill();
    }
  } else if (base == "text_align_left") {
    alignLines(p, 0);
  } else if (base == "text_align_center") {
    alignLines(p, 1);
  } else if (base == "text_align_right") {
    alignLines(p, 2);
  } else if (base.rfind("text_underline_", 0) == 0) {
    // 15 is the length of "text_underline_". Any ending other than none, single or thick gets the
    // double line.
    std::string kind = base.substr(15);
    underline(p, kind == "none" ? 0 : kind == "single" ? 1 : kind == "thick" ? 2 : 3);
  } else if (base == "arrowLeft" || base == "toolbarBack") {
    cairo_move_to(cr, 15, 5);
    cairo_line_to(cr, 8, 12);
    cairo_line_to(cr, 15, 19);
    p.stroke(2.2);
  } else if (base == "arrowRight") {
    cairo_move_to(cr, 9, 5);
    cairo_line_to(cr, 16, 12);
    cairo_line_to(cr, 9, 19);
    p.stroke(2.2);
  } else if (base == "eyeVisable" || base == "layer_unHidden") {
    eye(p, true);
  } else if (base == "eyeHidden" || base == "layer_hidden") {
    eye(p, false);
  } else if (base == "sticker_resize") {
    // Draws a filled disc in a fixed colour, so a suffix has no effect on this icon. A second,
    // white pen on the same context adds the double arrow.
    cairo_arc(cr, 12, 12, 11, 0, 2 * M_PI);
    setColor(cr, kAccent);
    cairo_fill(cr);
    Pen w2{cr, kWhite};
    w2.line(8, 16, 16, 8, 1.8);
    arrowHead(w2, 16, 8, -M_PI / 4, 3.5);
    // 135 degrees points down and to the left, opposite to the head above.
    arrowHead(w2, 8, 16, 3 * M_PI / 4, 3.5);
  } else if (base == "sticker_close") {
    cairo_arc(cr, 12, 12, 11, 0, 2 * M_PI);
    // The red is fixed too, whatever suffix the name carries.
    setColor(cr, hex(0xE53935));
    cairo_fill(cr);
    Pen w2{cr, kWhite};
    cross(w2, 8);
  } else if (base == "exportIcon" || base == "carouselShare" || base == "toolbarSave") {
    share(p);
  } else if (base == "previewClose" || base == "menuClose") {
    cross(p, 6);
  } else if (base == "carouselDelete") {
    trash(p);
  } else if (base == "carouselExport") {
    paperPlane(p);
  } else if (base == "settingsrowicon5") {
    star(cr, 12, 12.5, 9.5, 4.2, 5, 0);
    p.stroke();
  } else if (base == "settingsrowicon3") {
    roundedRect(cr, 3, 5.5, 18, 13, 2);
    p.stroke();
    // The envelope's flap: two lines from the upper corners that meet at the middle.
    cairo_move_to(cr, 3.5, 6.5);
    cairo_line_to(cr, 12, 13);
    cairo_line_to(cr, 20.5, 6.5);
    p.stroke();
  } else if (base == "toolbarWallpaper") {
    roundedRect(cr, 3, 4, 18, 16, 2);
    p.stroke();
    // A ridge of two peaks inside the frame, with a filled sun above it.
    cairo_move_to(cr, 3.5, 17);
    cairo_line_to(cr, 9, 11);
    cairo_line_to(cr, 13, 15);
    cairo_line_to(cr, 16, 12.5);
    cairo_line_to(cr, 20.5, 17);
    p.stroke();
    cairo_arc(cr, 16, 8.5, 1.7, 0, 2 * M_PI);
    p.fill();
  } else if (base == "toolbarStickers") {
    cairo_move_to(cr, 20, 13);
    cairo_curve_to(cr, 20, 23, 4, 23, 4, 12);
    cairo_curve_to(cr, 4, 2, 20, 2, 20, 11);
    cairo_line_to(cr, 20, 13);
    // The peeled corner is a second subpath, stroked in one go with the round outline.
    cairo_move_to(cr, 20, 13);
    cairo_line_to(cr, 13, 20);
    p.stroke();
    cairo_arc(cr, 9, 10, 1.2, 0, 2 * M_PI);
    p.fill();
    cairo_arc(cr, 15, 10, 1.2, 0, 2 * M_PI);
    p.fill();
    // Angles grow clockwise on screen, so going from 0.3 to just short of pi passes through the
    // bottom and draws a smile.
    cairo_arc(cr, 12, 13, 3.5, 0.3, M_PI - 0.3);
    p.stroke();
  } else if (base == "toolbarText") {
    p.line(5, 5, 19, 5, 2.2);
    p.line(12, 5, 12, 20, 2.2);
    p.line(9, 20, 15, 20, 1.8);
  } else if (base == "toolbarImport") {
    roundedRect(cr, 3, 6, 18, 14, 2);
    p.stroke();
    cairo_arc(cr, 12, 13, 4, 0, 2 * M_PI);
    p.stroke();
    // The hump on the top edge turns the frame and the circle into a camera.
    cairo_move_to(cr, 8, 6);
    cairo_line_to(cr, 9.5, 3.5);
    cairo_line_to(cr, 14.5, 3.5);
    cairo_line_to(cr, 16, 6);
    p.stroke();
  } else if (base == "toolbarBrush") {
    cairo_move_to(cr, 20, 3.5);
    cairo_line_to(cr, 10.5, 13);
    p.stroke(2.4);
    cairo_move_to(cr, 9.5, 13.5);
    // The bristles form a closed outline of their own, separate from the handle, which has a
    // thicker stroke.
    cairo_curve_to(cr, 6, 13, 4.5, 16, 5, 18.5);
    cairo_curve_to(cr, 5.2, 19.8, 4, 20.5, 3, 20.5);
    cairo_curve_to(cr, 7, 22, 11, 20, 10.5, 14.5);
    cairo_close_path(cr);
    p.stroke();
  } else if (base == "toolbarLayers") {
    layers(p);
  } else if (base == "toolbarUndo" || base == "toolbarRedo") {
    cairo_save(cr);
    if (base == "toolbarRedo") {
      // Mirrors the undo drawing with x becoming 24 - x, so its tip moves from 5 to 19. The arrow
      // head is drawn inside the same save and is mirrored with it.
      cairo_translate(cr, 24, 0);
      cairo_scale(cr, -1, 1);
    }
    cairo_move_to(cr, 5, 9);
    cairo_line_to(cr, 14, 9);
    cairo_curve_to(cr, 22, 9, 22, 20, 14, 20);
    cairo_line_to(cr, 9, 20);
    p.stroke();
    arrowHead(p, 5, 9, M_PI, 4.5);
    cairo_restore(cr);
  } else if (base == "toolbarZoomIn" || base == "toolbarZoomOut") {
    cairo_arc(cr, 10.5, 10.5, 6.5, 0, 2 * M_PI);
    p.stroke();
    // The handle starts about 7.1 from the lens centre, where its round cap overlaps the ring of
    // radius 6.5.
    p.line(15.5, 15.5, 20.5, 20.5, 2.4);
    p.line(7.5, 10.5, 13.5, 10.5);
    // Both icons share the horizontal bar; only zooming in adds the vertical one that makes it a
    // plus.
    if (base == "toolbarZoomIn") p.line(10.5, 7.5, 10.5, 13.5);
  } else if (base == "toolbarAdd") {
    p.line(12, 4, 12, 20, 2.2);
    p.line(4, 12, 20, 12, 2.2);
  } else if (base == "toolbarDone") {
    cairo_move_to(cr, 4.5, 12.5);
    cairo_line_to(cr, 10, 18);
    cairo_line_to(cr, 19.5, 6.5);
    p.stroke(2.2);
  } else if (base == "toolbarTransform") {
    double dash[] = {2.5, 2.5};
    cairo_set_dash(cr, dash, 2, 0);
    cairo_rectangle(cr, 5, 5, 14, 14);
    p.stroke(1.4);
    cairo_set_dash(cr, nullptr, 0, 0);
    for (auto [x, y] : {std::pair{5.0, 5.0}, {19.0, 5.0}, {5.0, 19.0}, {19.0, 19.0}}) {
      // Each handle is a 4-unit square centred on a corner of the dashed frame, so together they
      // span 3 to 21.
      cairo_rectangle(cr, x - 2, y - 2, 4, 4);
      p.fill();
    }
  } else if (base == "gallerySettings") {
    gear(p);
  } else {
    // Falls through to the restore below, so the context stays balanced for an unknown name as
    // well.
    known = false;
  }
  cairo_restore(cr);
  return known;
}

// Uses the same grid and centring as paintIcon, but in white only and with no way to report
// failure: any group outside 0 to 3, negative ones included, gets the heart.
void paintGroupIcon(cairo_t* cr, int group, double w, double h) {
  cairo_save(cr);
  double s = std::min(w, h) / 24;
  cairo_translate(cr, (w - 24 * s) / 2, (h - 24 * s) / 2);
  cairo_scale(cr, s, s);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  Pen p{cr, kWhite};
  switch (group) {
    case 0:  // best of all: a star with sparkles
      star(cr, 11, 13, 8, 3.6, 5, 0);
      p.stroke();
      p.line(19, 3, 19, 7, 1.4);
      p.line(17, 5, 21, 5, 1.4);
      break;
    case 1:  // modern: stacked geometric blocks
      cairo_rectangle(cr, 3.5, 11, 8, 9);
      p.stroke();
      cairo_arc(cr, 16.5, 15.5, 4.5, 0, 2 * M_PI);
      p.stroke();
      // With rotation 0 the triangle points up. It spans y from 2.5 to 9.25 and so stays clear of
      // the square, which starts at 11.
      polygon(cr, 11, 7, 4.5, 3, 0);
      p.stroke();
      break;
    case 2:  // all day: a sun
      cairo_arc(cr, 12, 12, 4.5, 0, 2 * M_PI);
      p.stroke();
      for (int i = 0; i < 8; ++i) {
        double a = i * M_PI / 4;
        // Unlike the gear's teeth, the rays stand apart from the circle: its stroke ends at 5.4
        // and their caps begin at 6.1.
        p.line(12 + 7 * std::cos(a), 12 + 7 * std::sin(a), 12 + 9.5 * std::cos(a),
               12 + 9.5 * std::sin(a));
      }
      break;
    case 3:  // chilling: a glass with a straw
      cairo_move_to(cr, 5, 5);
      cairo_line_to(cr, 19, 5);
      cairo_line_to(cr, 12, 13);
      cairo_close_path(cr);
      p.stroke();
      p.line(12, 13, 12, 20);
      p.line(8, 20, 16, 20);
      // The straw starts inside the glass and crosses the rim at (16, 5).
      p.line(14, 8, 18, 2);
      break;
    default:  // enjoying life: a heart
      cairo_move_to(cr, 12, 20);
      // The two curves mirror each other about x = 12, from the tip at y = 20 to the dip at y = 8,
      // so a change to one must be matched in the other.
      cairo_curve_to(cr, 2, 13, 3, 4.5, 12, 8);
      cairo_curve_to(cr, 21, 4.5, 22, 13, 12, 20);
      cairo_close_path(cr);
      p.stroke();
  }
  cairo_restore(cr);
}

}  // namespace resgen
