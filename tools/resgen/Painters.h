#pragma once
// The generator's painters. Each draws into a context already scaled to its design space.
#include <cairo.h>

#include <string>

namespace resgen {

// Full-canvas wallpaper n (1-based), design space 1080 x 1920.
void paintWallpaper(cairo_t* cr, int n);
// Transparent sticker n, design space 720 x 720. `variant` shifts the seed for other sets.
void paintBrandDesign(cairo_t* cr, int n, int variant = 0);
// A preview of a brand design on a soft backdrop, design space 720 x 720.
void paintBrandPreview(cairo_t* cr, int n);
// Template t of group g as a small poster, design space 1080 x 1920.
void paintTemplatePreview(cairo_t* cr, int group, int t);
// Decorative template picture n, design space 720 x 720, transparent.
void paintTemplateArt(cairo_t* cr, int n);
// The gallery's background overlay, or its new-project tile, in points (w x h).
// The gallery's background grid, or (tile) the new-project tile. `buttonCentre` is where the
// gallery lays its transparent start button over the tile, from the top.
void paintBlueprint(cairo_t* cr, double w, double h, bool tile, double buttonCentre = 0);
// Brush stamp n: white with the shape in alpha, design space 128 x 128.
void paintBrush(cairo_t* cr, int n);
// Line icons by name in a 24-unit grid scaled to (w x h) points; false for an unknown name.
bool paintIcon(cairo_t* cr, const std::string& name, double w, double h);
// Small named pieces ("blankLayer", "row", ...) in points; false for an unknown name.
bool paintMisc(cairo_t* cr, const std::string& name, double w, double h);
// The template group strip icons (template images), in points.
void paintGroupIcon(cairo_t* cr, int group, double w, double h);

}  // namespace resgen
