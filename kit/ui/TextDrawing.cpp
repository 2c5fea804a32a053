/*
 * Measures and draws plain text through Pango and Cairo. Both entry points pass the text and style
 * through configure, so wrapping, truncation and font size are decided in one place. They also
 * turn off metrics hinting alike, which keeps a drawn layout consistent with its measured size.
 * measure uses a context kept per thread, while draw makes its layout from the target's own Cairo
 * context.
 */
#include "kit/ui/TextDrawing.h"

#include <pango/pangocairo.h>

#include <cmath>

#include "kit/graphics/ShapingBounds.h"

namespace kit::uitext {

namespace {

PangoContext* measuringContext() {
  // Built once on each thread's first call and kept for later measurements, so callers must not
  // unref it.
  thread_local PangoContext* ctx = [] {
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* c = pango_font_map_create_context(map);
    cairo_font_options_t* opts = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(c, opts);
    cairo_font_options_destroy(opts);
    return c;
  }();
  return ctx;
}

void configure(PangoLayout* layout, const std::string& text, const Style& style, double maxWidth) {
  PangoFontDescription* desc = nullptr;
  // A copy is taken so that setting the size below leaves the font's own description untouched.
  // The layout keeps its own copy too, which is why this one can be freed at once.
  if (style.font && style.font->description()) desc = pango_font_description_copy(style.font->description());
  else desc = pango_font_description_from_string("Sans");
  // The style's size wins, then the font's, then 17. An absolute size is not scaled by the
  // resolution.
  double size = style.pointSize > 0 ? style.pointSize : (style.font ? style.font->pointSize() : 17);
  pango_font_description_set_absolute_size(desc, size * PANGO_SCALE);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  const std::string shaped = ShapingBounds::bounded(text);
  pango_layout_set_text(layout, shaped.c_str(), int(shaped.size()));
  // Pango counts in units of 1/1024, so a width of 100 becomes 102400; -1 turns wrapping off.
  if (maxWidth > 0) pango_layout_set_width(layout, int(maxWidth * PANGO_SCALE));
  else pango_layout_set_width(layout, -1);
  pango_layout_set_wrap(layout, style.lineBreak == LineBreakMode::CharWrapping ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
  if (style.numberOfLines == 1 && maxWidth > 0) {
    PangoEllipsizeMode e = PANGO_ELLIPSIZE_END;
    if (style.lineBreak == LineBreakMode::TruncatingHead) e = PANGO_ELLIPSIZE_START;
    else if (style.lineBreak == LineBreakMode::TruncatingMiddle) e = PANGO_ELLIPSIZE_MIDDLE;
    else if (style.lineBreak == LineBreakMode::Clipping || style.lineBreak == LineBreakMode::WordWrapping ||
             style.lineBreak == LineBreakMode::CharWrapping)
      e = PANGO_ELLIPSIZE_NONE;
    pango_layout_set_ellipsize(layout, e);
    // Without an ellipsis a set width would wrap the text onto more lines, so it is dropped and
    // the single line may run past the edge. draw then has to align it itself.
    if (e == PANGO_ELLIPSIZE_NONE) pango_layout_set_width(layout, -1);
    pango_layout_set_height(layout, -1);
  } else if (style.numberOfLines > 1) {
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    // Pango reads a negative height as a line limit per paragraph: -3 allows three lines before
    // the ellipsis. With numberOfLines at 0 neither branch runs and the text wraps freely.
    pango_layout_set_height(layout, -style.numberOfLines);
  }
  PangoAlignment a = PANGO_ALIGN_LEFT;
  if (style.alignment == TextAlignment::Center) a = PANGO_ALIGN_CENTER;
  else if (style.alignment == TextAlignment::Right) a = PANGO_ALIGN_RIGHT;
  pango_layout_set_alignment(layout, a);
  pango_layout_set_justify(layout, style.alignment == TextAlignment::Justified);
}

}  // namespace

Size measure(const std::string& text, const Style& style, double maxWidth) {
  // Pango would give an empty layout the height of one line, so empty text is answered here.
  if (text.empty()) return {0, 0};
  PangoLayout* layout = pango_layout_new(measuringContext());
  configure(layout, text, style, maxWidth);
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  g_object_unref(layout);
  // Rounded up, so that 40.2 becomes 41 and a view sized from the result does not cut or wrap the
  // text.
  return {std::ceil(double(logical.width) / PANGO_SCALE), std::ceil(double(logical.height) / PANGO_SCALE)};
}

void draw(GraphicsContext& ctx, const std::string& text, const Style& style, const Rect& rect) {
  if (text.empty()) return;
  cairo_t* cr = ctx.cairo();
  PangoLayout* layout = pango_cairo_create_layout(cr);
  cairo_font_options_t* opts = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(pango_layout_get_context(layout), opts);
  cairo_font_options_destroy(opts);
  // The layout already exists when its context's font options change, so it must be told to drop
  // anything computed with the old ones.
  pango_layout_context_changed(layout);
  configure(layout, text, style, rect.width());
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  double h = double(logical.height) / PANGO_SCALE;
  double w = double(logical.width) / PANGO_SCALE;
  double x = rect.x();
  // Pango aligns only within a set width. For a rect at x 10, 100 wide, and centred text 60 wide,
  // x becomes 10 + 20 = 30.
  if (pango_layout_get_width(layout) < 0) {
    // Unwrapped text is aligned by hand within the rect.
    if (style.alignment == TextAlignment::Center) x = rect.x() + (rect.width() - w) / 2;
    else if (style.alignment == TextAlignment::Right) x = rect.maxX() - w;
  }
  // Text taller than the rect starts above its top edge and overflows equally at both ends.
  double y = rect.y() + (rect.height() - h) / 2;
  // Saving and restoring keeps the text colour from replacing the caller's current source.
  cairo_save(cr);
  cairo_set_source_rgba(cr, style.color.r, style.color.g, style.color.b, style.color.a);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  g_object_unref(layout);
}

}  // namespace kit::uitext
