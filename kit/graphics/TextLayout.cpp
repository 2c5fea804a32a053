#include "kit/graphics/TextLayout.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <list>
#include <mutex>
#include <unordered_map>

#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/TextPango.h"

namespace kit {

namespace {

const ParagraphStyle& defaultParagraphStyle() {
  static const ParagraphStyle style;
  return style;
}

Ref<Font> fallbackFont() {
  static Ref<Font> font = Font::systemFont(12);
  return font;
}

bool unbounded(double extent) { return !(extent > 0) || extent >= kUnboundedTextExtent; }

void setSource(cairo_t* cr, const Color& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

// Measurements by text, attributes, constraint and options; font fitting measures the same
// text again and again while a sticker is moved or resized.
class MeasureCache {
 public:
  bool find(const std::string& key, Rect& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = map_.find(key);
    if (it == map_.end()) return false;
    order_.splice(order_.begin(), order_, it->second.second);
    out = it->second.first;
    return true;
  }
  void insert(const std::string& key, const Rect& r) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (map_.count(key)) return;
    order_.push_front(key);
    map_.emplace(key, std::make_pair(r, order_.begin()));
    if (map_.size() > kCapacity) {
      map_.erase(order_.back());
      order_.pop_back();
    }
  }

 private:
  static constexpr size_t kCapacity = 512;
  std::mutex mutex_;
  std::list<std::string> order_;
  std::unordered_map<std::string, std::pair<Rect, std::list<std::string>::iterator>> map_;
};

MeasureCache& measureCache() {
  static auto* cache = new MeasureCache();
  return *cache;
}

}  // namespace

Ref<TextLayout> TextLayout::make(const AttributedString& text, double width, bool singleLine,
                                 Ref<Font> defaultFont) {
  Ref<TextLayout> layout(new TextLayout());
  layout->text_ = text;
  layout->width_ = unbounded(width) ? 0 : width;
  layout->build(singleLine, std::move(defaultFont));
  return layout;
}

TextLayout::~TextLayout() {
  if (layout_) g_object_unref(layout_);
}

void TextLayout::build(bool singleLine, Ref<Font> defaultFont) {
  layout_ = pango_layout_new(text::context());
  const std::string& s = text_.string();
  pango_layout_set_text(layout_, s.c_str(), int(s.size()));

  if (!defaultFont && !text_.runs().empty()) defaultFont = text_.runs().front().attributes.font;
  if (!defaultFont) defaultFont = fallbackFont();
  if (defaultFont) {
    pango_layout_set_font_description(layout_, defaultFont->description());
  } else {
    PangoFontDescription* d = pango_font_description_from_string("Sans");
    pango_font_description_set_absolute_size(d, 12 * PANGO_SCALE);
    pango_layout_set_font_description(layout_, d);
    pango_font_description_free(d);
  }

  const TextAttributes& first = text_.attributesAt(0);
  const ParagraphStyle& ps = first.paragraphStyle ? *first.paragraphStyle : defaultParagraphStyle();
  bool clip = ps.lineBreakMode == LineBreakMode::Clipping;
  if (width_ > 0 && !clip) pango_layout_set_width(layout_, text::toPango(width_));
  pango_layout_set_wrap(layout_, ps.lineBreakMode == LineBreakMode::CharWrapping
                                     ? PANGO_WRAP_CHAR
                                     : PANGO_WRAP_WORD_CHAR);
  if (width_ > 0) {
    switch (ps.lineBreakMode) {
      case LineBreakMode::TruncatingHead:
        pango_layout_set_ellipsize(layout_, PANGO_ELLIPSIZE_START);
        break;
      case LineBreakMode::TruncatingTail:
        pango_layout_set_ellipsize(layout_, PANGO_ELLIPSIZE_END);
        break;
      case LineBreakMode::TruncatingMiddle:
        pango_layout_set_ellipsize(layout_, PANGO_ELLIPSIZE_MIDDLE);
        break;
      default: break;
    }
  }
  switch (ps.alignment) {
    case TextAlignment::Left:
      pango_layout_set_auto_dir(layout_, FALSE);
      pango_layout_set_alignment(layout_, PANGO_ALIGN_LEFT);
      break;
    case TextAlignment::Center: pango_layout_set_alignment(layout_, PANGO_ALIGN_CENTER); break;
    case TextAlignment::Right:
      pango_layout_set_auto_dir(layout_, FALSE);
      pango_layout_set_alignment(layout_, PANGO_ALIGN_RIGHT);
      break;
    case TextAlignment::Justified:
      pango_layout_set_alignment(layout_, PANGO_ALIGN_LEFT);
      pango_layout_set_justify(layout_, TRUE);
      break;
    case TextAlignment::Natural: pango_layout_set_alignment(layout_, PANGO_ALIGN_LEFT); break;
  }
  if (singleLine) pango_layout_set_single_paragraph_mode(layout_, TRUE);

  PangoAttrList* list = pango_attr_list_new();
  const auto& runs = text_.runs();
  for (size_t i = 0; i < runs.size(); ++i) {
    const auto& run = runs[i];
    guint b0 = guint(text_.byteOffset(run.range.location));
    guint b1 = guint(text_.byteOffset(run.range.end()));
    auto add = [&](PangoAttribute* a) {
      a->start_index = b0;
      a->end_index = b1;
      pango_attr_list_insert(list, a);
    };
    if (run.attributes.font) add(pango_attr_font_desc_new(run.attributes.font->description()));
    if (run.attributes.kern && *run.attributes.kern != 0)
      add(pango_attr_letter_spacing_new(text::toPango(*run.attributes.kern)));
    // A distinct marker per run keeps pango's glyph runs inside our attribute runs, so each
    // glyph run is drawn with the colours and outline of exactly one attribute run.
    add(pango_attr_foreground_new(guint16(i & 0xFFFF), guint16((i >> 16) & 0xFFFF), 0));
  }
  pango_layout_set_attributes(layout_, list);
  pango_attr_list_unref(list);

  // Stack the lines ourselves: pango knows neither leading nor paragraph spacing.
  struct Raw {
    PangoRectangle logical;
    int baseline;
    bool paragraphStart;
    int start, length;
  };
  std::vector<Raw> raw;
  PangoLayoutIter* it = pango_layout_get_iter(layout_);
  do {
    Raw r{};
    PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
    pango_layout_iter_get_line_extents(it, nullptr, &r.logical);
    r.baseline = pango_layout_iter_get_baseline(it);
    r.paragraphStart = line->is_paragraph_start;
    r.start = line->start_index;
    r.length = line->length;
    raw.push_back(r);
  } while (pango_layout_iter_next_line(it));
  pango_layout_iter_free(it);

  double y = 0;
  double defaultLeading = defaultFont ? defaultFont->leading() : 0;
  for (size_t i = 0; i < raw.size(); ++i) {
    const Raw& r = raw[i];
    double leading = 0;
    bool any = false;
    size_t u0 = text_.utf16Index(size_t(r.start));
    size_t u1 = text_.utf16Index(size_t(r.start + r.length));
    for (const auto& run : runs) {
      if (run.range.end() <= u0 || run.range.location >= std::max(u1, u0 + 1)) continue;
      const Ref<Font>& f = run.attributes.font ? run.attributes.font : defaultFont;
      if (f) leading = std::max(leading, f->leading());
      any = true;
    }
    if (!any) leading = defaultLeading;
    // Spaces where a line wraps hang past its end, as the platform's line fragments do.
    double hanging = 0;
    if (r.length > 0) {
      int ws = r.start + r.length;
      while (ws > r.start && (s[size_t(ws - 1)] == ' ' || s[size_t(ws - 1)] == '\t')) --ws;
      if (ws < r.start + r.length) {
        int* ranges = nullptr;
        int n = 0;
        pango_layout_line_get_x_ranges(pango_layout_get_line_readonly(layout_, int(i)), ws,
                                       r.start + r.length, &ranges, &n);
        for (int k = 0; k < n; ++k) hanging += text::fromPango(ranges[2 * k + 1] - ranges[2 * k]);
        g_free(ranges);
      }
    }
    double ascent = text::fromPango(r.baseline - r.logical.y);
    double h = text::fromPango(r.logical.height);
    Line line;
    // Trailing spaces hang past the end of a line that wraps, and never push any line past
    // the wrapping width.
    double lineWidth = text::fromPango(r.logical.width);
    bool wrapped = i + 1 < raw.size() && !raw[i + 1].paragraphStart;
    if (wrapped)
      lineWidth -= hanging;
    else if (width_ > 0 && lineWidth > width_)
      lineWidth = std::max(width_, lineWidth - hanging);
    line.rect = Rect(text::fromPango(r.logical.x), y, std::max(0.0, lineWidth), h + leading);
    line.baseline = y + ascent;
    line.leading = leading;
    line.range = {u0, u1 - u0};
    lines_.push_back(line);
    lineX_.push_back(text::fromPango(r.logical.x));
    y += h + leading;
    if (i + 1 < raw.size()) {
      y += ps.lineSpacing;
      if (raw[i + 1].paragraphStart) y += ps.paragraphSpacing;
    }
  }
}

Size TextLayout::usedSize(bool includeLeading) const {
  if (text_.empty() || lines_.empty()) return {0, 0};
  double w = 0, leading = 0;
  for (const auto& l : lines_) {
    w = std::max(w, l.rect.width());
    leading += l.leading;
  }
  double h = lines_.back().rect.maxY();
  return {w, includeLeading ? h : h - leading};
}

int TextLayout::lineForByte(size_t byte) const {
  int line = 0, x = 0;
  pango_layout_index_to_line_x(layout_, int(byte), FALSE, &line, &x);
  return std::clamp(line, 0, int(lines_.size()) - 1);
}

Rect TextLayout::caretRect(size_t index) const {
  if (lines_.empty()) return Rect(0, 0, 2, 0);
  size_t byte = text_.byteOffset(text_.utf16Index(text_.byteOffset(index)));
  PangoRectangle pos;
  pango_layout_index_to_pos(layout_, int(byte), &pos);
  const Line& line = lines_[size_t(lineForByte(byte))];
  return Rect(text::fromPango(pos.x), line.rect.y(), 2, line.rect.height() - line.leading);
}

size_t TextLayout::characterIndexForPoint(Point p) const {
  if (lines_.empty() || text_.empty()) return 0;
  size_t li = lines_.size() - 1;
  for (size_t i = 0; i < lines_.size(); ++i) {
    double bottom = i + 1 < lines_.size() ? lines_[i + 1].rect.y() : lines_[i].rect.maxY();
    if (p.y < bottom) {
      li = i;
      break;
    }
  }
  PangoLayoutLine* line = pango_layout_get_line_readonly(layout_, int(li));
  int index = 0, trailing = 0;
  pango_layout_line_x_to_index(line, text::toPango(p.x - lineX_[li]), &index, &trailing);
  const std::string& s = text_.string();
  size_t byte = size_t(std::clamp(index, 0, int(s.size())));
  if (trailing > 0 && byte < s.size()) {
    // Move past the cluster the point fell in the second half of.
    int nAttrs = 0;
    const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(layout_, &nAttrs);
    long ch = g_utf8_pointer_to_offset(s.c_str(), s.c_str() + byte);
    for (int k = 0; k < trailing; ++k) {
      do {
        ++ch;
      } while (ch < nAttrs - 1 && !attrs[ch].is_cursor_position);
    }
    byte = size_t(g_utf8_offset_to_pointer(s.c_str(), std::min<long>(ch, nAttrs - 1)) - s.c_str());
  }
  // A point beyond the end of a wrapped line lands before the next line's first character.
  size_t lineEnd = text_.byteOffset(lines_[li].range.end());
  if (li + 1 < lines_.size() && byte > lineEnd) byte = lineEnd;
  return text_.utf16Index(std::min(byte, s.size()));
}

Rect TextLayout::boundingRectForRange(TextRange range) const {
  range = text_.clampRange(range);
  Rect out = Rect::null();
  for (size_t i = 0; i < lines_.size(); ++i) {
    const Line& l = lines_[i];
    size_t s = std::max(range.location, l.range.location);
    size_t e = std::min(range.end(), l.range.end());
    if (e <= s && !(range.length == 0 && range.location >= l.range.location &&
                    range.location <= l.range.end()))
      continue;
    PangoLayoutLine* pl = pango_layout_get_line_readonly(layout_, int(i));
    int x0 = 0, x1 = 0;
    pango_layout_line_index_to_x(pl, int(text_.byteOffset(s)), FALSE, &x0);
    pango_layout_line_index_to_x(pl, int(text_.byteOffset(e)), FALSE, &x1);
    double a = lineX_[i] + text::fromPango(std::min(x0, x1));
    double b = lineX_[i] + text::fromPango(std::max(x0, x1));
    Rect piece(a, l.rect.y(), b - a, l.rect.height());
    out = out.isNull() ? piece : out.unionWith(piece);
  }
  return out.isNull() ? Rect() : out;
}

void TextLayout::draw(GraphicsContext& gc, Point origin) const {
  if (text_.empty()) return;
  Ref<Shadow> shadow;
  double maxSize = 12, maxStroke = 0;
  for (const auto& run : text_.runs()) {
    const auto& a = run.attributes;
    double size = a.font ? a.font->pointSize() : 12;
    maxSize = std::max(maxSize, size);
    if (a.strokeWidth) maxStroke = std::max(maxStroke, std::abs(*a.strokeWidth) * size / 100);
    if (!shadow && a.shadow && a.shadow->isVisible()) shadow = a.shadow;
  }
  if (!shadow) {
    drawDirect(gc, origin);
    return;
  }
  // The shadow is cast by the finished text (fill, outline and underline together), so the
  // text is drawn once into its own image and that image is drawn with the shadow.
  double minX = 0, maxX = 0;
  for (const auto& l : lines_) {
    minX = std::min(minX, l.rect.minX());
    maxX = std::max(maxX, l.rect.maxX());
  }
  Size used = usedSize();
  double pad = std::ceil(maxSize * 0.5 + maxStroke + 2);
  Rect box(minX - pad, -pad, maxX - minX + 2 * pad, used.height + 2 * pad);
  AffineTransform ctm = gc.ctm();
  double scale = gc.scale() * std::max({ctm.xScale(), ctm.yScale(), 1e-3});
  scale = std::clamp(scale, 0.25, 8.0);
  auto image = GraphicsContext::createImage(box.size, false, scale);
  if (!image) return;
  drawDirect(*image, Point{-box.x(), -box.y()});
  Ref<Image> picture = image->makeImage();
  if (!picture) return;
  gc.saveGState();
  gc.setShadow(shadow->shadowOffset, shadow->shadowBlurRadius, *shadow->shadowColor);
  gc.drawImage(*picture, box.offsetBy(origin.x, origin.y));
  gc.restoreGState();
}

void TextLayout::drawDirect(GraphicsContext& gc, Point origin) const {
  cairo_t* cr = gc.cairo();
  if (!cr) return;
  cairo_save(cr);
  double alpha = gc.alpha();
  bool group = alpha < 1;
  if (group) cairo_push_group(cr);
  const std::string& s = text_.string();
  Ref<Font> def = text_.runs().empty() ? nullptr : text_.runs().front().attributes.font;
  if (!def) def = fallbackFont();

  for (size_t li = 0; li < lines_.size(); ++li) {
    const Line& line = lines_[li];
    PangoLayoutLine* pl = pango_layout_get_line_readonly(layout_, int(li));
    double x = origin.x + lineX_[li];
    double baseline = origin.y + line.baseline;
    for (GSList* r = pl->runs; r; r = r->next) {
      auto* gi = static_cast<PangoGlyphItem*>(r->data);
      double w = text::fromPango(pango_glyph_string_get_width(gi->glyphs));
      const TextAttributes& a = text_.attributesAt(text_.utf16Index(size_t(gi->item->offset)));
      const Ref<Font>& font = a.font ? a.font : def;
      double size = font ? font->pointSize() : 12;
      Color fill = a.foregroundColor.value_or(Color::black());
      double strokeWidth = a.strokeWidth.value_or(0);
      PangoFont* pf = gi->item->analysis.font;

      if (a.backgroundColor) {
        setSource(cr, *a.backgroundColor);
        cairo_rectangle(cr, x, origin.y + line.rect.y(), w, line.rect.height());
        cairo_fill(cr);
      }
      if (strokeWidth <= 0) {
        setSource(cr, fill);
        cairo_move_to(cr, x, baseline);
        pango_cairo_show_glyph_string(cr, pf, gi->glyphs);
      }
      if (strokeWidth != 0) {
        cairo_new_path(cr);
        cairo_move_to(cr, x, baseline);
        pango_cairo_glyph_string_path(cr, pf, gi->glyphs);
        cairo_set_line_width(cr, std::abs(strokeWidth) * size / 100);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        setSource(cr, a.strokeColor.value_or(fill));
        cairo_stroke(cr);
      }
      int style = a.underlineStyle.value_or(0) & 0xFF;
      if (style != UnderlineStyle::None && font) {
        double t = std::max(font->underlineThickness(), 0.5);
        double pos = std::max(font->underlinePosition(), t);
        setSource(cr, a.underlineColor.value_or(fill));
        if (style == UnderlineStyle::Double) {
          // Two lines of the single thickness with a gap of the same size.
          cairo_rectangle(cr, x, baseline + pos - t / 2, w, t);
          cairo_rectangle(cr, x, baseline + pos + 1.5 * t, w, t);
        } else {
          if (style == UnderlineStyle::Thick) t *= 2;
          cairo_rectangle(cr, x, baseline + pos - t / 2, w, t);
        }
        cairo_fill(cr);
      }
      x += w;
    }
  }
  (void)s;
  if (group) {
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, alpha);
  }
  cairo_restore(cr);
}

Rect TextLayout::boundingRect(const AttributedString& text, Size size, int options) {
  if (text.empty()) return Rect();
  bool fragment = options & StringDrawing::UsesLineFragmentOrigin;
  bool leading = options & StringDrawing::UsesFontLeading;
  double width = fragment && !unbounded(size.width) ? size.width : 0;
  double height = fragment && !unbounded(size.height) ? size.height : 0;
  std::string key = text.layoutKey();
  char buf[96];
  std::snprintf(buf, sizeof buf, "#%.17g,%.17g,%d", width, height, options & 0xFF);
  key += buf;
  Rect cached;
  if (measureCache().find(key, cached)) return cached;

  auto layout = make(text, width, !fragment);
  Rect result;
  const auto& lines = layout->lines();
  if (!fragment) {
    const Line& l = lines.front();
    double h = l.rect.height() - (leading ? 0 : l.leading);
    result = Rect(0, -(l.baseline - l.rect.y()), l.rect.width(), h);
  } else {
    // Only lines that fit a bounded height count (the first always does).
    double w = 0, bottom = 0, leadings = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      const Line& l = lines[i];
      double lineBottom = l.rect.maxY() - (leading ? 0 : leadings + l.leading);
      if (i > 0 && height > 0 && lineBottom > height + 1e-9) break;
      w = std::max(w, l.rect.width());
      bottom = lineBottom;
      leadings += l.leading;
    }
    result = Rect(0, 0, w, bottom);
  }
  measureCache().insert(key, result);
  return result;
}

void TextLayout::drawAtPoint(GraphicsContext& gc, const AttributedString& text, Point p) {
  make(text, 0)->draw(gc, p);
}

void TextLayout::drawInRect(GraphicsContext& gc, const AttributedString& text, const Rect& r) {
  auto layout = make(text, r.width());
  gc.saveGState();
  gc.clipToRect(r);
  layout->draw(gc, r.origin);
  gc.restoreGState();
}

}  // namespace kit
