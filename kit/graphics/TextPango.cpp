/*
 * Supplies the pango state that text measuring and drawing share: a context built once for each
 * thread that asks, and font descriptions filled in from a face and a size in points.
 */
#include "kit/graphics/TextPango.h"

#include <cairo.h>

namespace kit::text {

namespace {
struct ThreadContext {
  PangoContext* ctx = nullptr;
  ThreadContext() {
    PangoFontMap* map = pango_cairo_font_map_get_default();
    ctx = pango_font_map_create_context(map);
    cairo_font_options_t* opts = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
    // Pango copies the options, so they can be destroyed straight away. The font map is pango's
    // own and is not unreferenced here.
    pango_cairo_context_set_font_options(ctx, opts);
    cairo_font_options_destroy(opts);
    pango_context_set_round_glyph_positions(ctx, FALSE);
    // Sizes are absolute (points), so the resolution only has to be fixed.
    pango_cairo_context_set_resolution(ctx, 72.0);
  }
  ~ThreadContext() {
    if (ctx) g_object_unref(ctx);
  }
};
}  // namespace

PangoContext* context() {
  // Built on a thread's first call and released when that thread ends, so callers must neither
  // unref the pointer nor keep it beyond the thread.
  thread_local ThreadContext tc;
  return tc.ctx;
}

PangoFontDescription* newDescription(const FaceSpec& face, double pointSize) {
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, face.family.c_str());
  pango_font_description_set_weight(d, PangoWeight(face.weight));
  switch (face.slant) {
    case FontSlant::Normal: pango_font_description_set_style(d, PANGO_STYLE_NORMAL); break;
    case FontSlant::Italic: pango_font_description_set_style(d, PANGO_STYLE_ITALIC); break;
    case FontSlant::Oblique: pango_font_description_set_style(d, PANGO_STYLE_OBLIQUE); break;
  }
  pango_font_description_set_stretch(d, PangoStretch(int(face.stretch)));
  pango_font_description_set_variant(d, face.smallCaps ? PANGO_VARIANT_SMALL_CAPS
                                                       : PANGO_VARIANT_NORMAL);
  // Pango counts in units of 1/1024, so 12 points is passed as 12288.
  pango_font_description_set_absolute_size(d, pointSize * PANGO_SCALE);
  return d;
}

}  // namespace kit::text
