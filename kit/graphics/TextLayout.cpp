/*
 * Turns attributed text into lines with Pango, measures them, maps between points and character
 * positions, and draws them with cairo. make() shapes a bounded copy of the text and build()
 * stacks Pango's lines itself, so the queries take x from Pango but y from the stacked lines.
 * Callers' indices, shaped UTF-16 indices and Pango's UTF-8 byte offsets are three different
 * spaces, and each query converts on the way in and out. draw() paints plain text directly;
 * shadowed text goes through a device pixel path, or through an intermediate image when that path
 * declines. Measurements, line pictures and shadow masks are kept in process-wide caches guarded
 * by mutexes.
 */
#include "kit/graphics/TextLayout.h"

#include <hb-ot.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <list>
#include <mutex>
#include <unordered_map>

#include "kit/graphics/BoxBlur.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/ShapingBounds.h"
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

// Written as !(extent > 0) so that NaN counts as unbounded along with zero and negative extents.
bool unbounded(double extent) { return !(extent > 0) || extent >= kUnboundedTextExtent; }

void setSource(cairo_t* cr, const Color& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

// The most recently used values by key, from any thread, within a count and a total weight.
template <class Value>
class RecentValues {
 public:
  // `weigh` is called once when a value goes in and again when it is evicted, so it must give the
  // same answer both times or weight_ drifts.
  RecentValues(size_t capacity, size_t maxWeight, size_t (*weigh)(const Value&))
      : capacity_(capacity), maxWeight_(maxWeight), weigh_(weigh) {}
  // Copies the value out under the lock, so the caller's copy does not depend on the entry staying
  // in the map.
  bool find(const std::string& key, Value& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = map_.find(key);
    if (it == map_.end()) return false;
    // splice moves the list node without invalidating iterators, so the iterator stored in the map
    // entry still points at its key.
    order_.splice(order_.begin(), order_, it->second.second);
    out = it->second.first;
    return true;
  }
  void insert(const std::string& key, const Value& v) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A key already present keeps its old value and its place in the order.
    if (map_.count(key)) return;
    order_.push_front(key);
    map_.emplace(key, std::make_pair(v, order_.begin()));
    weight_ += weigh_(v);
    // Evicts from the least recently used end. A value heavier than maxWeight_ by itself pushes
    // out everything, itself last, which is why the loop also tests for an empty list.
    while (!order_.empty() && (map_.size() > capacity_ || weight_ > maxWeight_)) {
      auto it = map_.find(order_.back());
      weight_ -= weigh_(it->second.first);
      map_.erase(it);
      // The key is popped last because the map lookup above still reads it.
      order_.pop_back();
    }
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    map_.clear();
    order_.clear();
    weight_ = 0;
  }

 private:
  const size_t capacity_, maxWeight_;
  size_t (*const weigh_)(const Value&);
  std::mutex mutex_;
  size_t weight_ = 0;
  // Keys with the most recently used at the front; each map entry holds the iterator of its own
  // key here, so the two containers must change together.
  std::list<std::string> order_;
  std::unordered_map<std::string, std::pair<Value, typename std::list<std::string>::iterator>> map_;
};

// Measurements by text, attributes, constraint and options; font fitting measures the same
// text again and again while a sticker is moved or resized.
using MeasureCache = RecentValues<Rect>;

// Each measurement weighs 1, so both limits mean 512 entries. The cache is allocated and not
// deleted, so it stays usable while other statics are destroyed at exit.
MeasureCache& measureCache() {
  static auto* cache = new MeasureCache(512, 512, [](const Rect&) -> size_t { return 1; });
  return *cache;
}

// 17 significant digits tell any two different doubles apart, and the comma keeps neighbours from
// running together: 1 then 23 must not give the same key as 12 then 3.
void appendLayoutKeyNumber(std::string& key, double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.17g,", v);
  key += buf;
}

// A text's picture larger than this is drawn the plain way.
constexpr int64_t kMaxTextPixels = 16LL * 1024 * 1024;

// A line drawn on device pixels: its picture and where the picture's top left lies from the
// pixel of the line's start.
struct LineRender {
  Ref<Image> image;
  int left = 0, top = 0;
};

// Lines drawn lately, by what they show and where within a pixel they start: a text whose
// other lines change (typing) draws only the changed line again.
using LineRenders = RecentValues<LineRender>;

// Weighed by pixel bytes: at most 64 pictures and 64 MiB in all.
LineRenders& lineRenders() {
  static auto* cache = new LineRenders(64, 64u << 20, [](const LineRender& r) -> size_t {
    return r.image ? r.image->pixels().bytes.size() : 0;
  });
  return *cache;
}

// A blurred shadow mask kept between draws of texts of one size and blur: the coverage it
// was made from, the coverage blurred along the rows, and the finished blur; and the picture
// the text is drawn into.
struct ShadowMask {
  int width = 0, height = 0, stride = 0;
  double sigma = 0;
  // True until the first blur is done. The buffers start as zeros, so without it rows that are
  // clear in the first text would be taken as already handled.
  bool fresh = true;
  std::vector<uint8_t> coverage, across, blurred;
  Ref<Image> picture;  // what the text is drawn into, its pixels used again
  // Held for a whole draw, since threads drawing texts of the same size and blur get the same
  // buffers.
  std::mutex use;
};

// The most recently used masks, newest first. mutex_ guards only the list; a mask's buffers are
// guarded by its own `use` mutex. Masks are handed out as shared pointers, so one dropped from the
// list lives on until the draw using it ends.
class ShadowMasks {
 public:
  // The kept mask of this size and blur, or a fresh one in place of the least recently used.
  std::shared_ptr<ShadowMask> take(int width, int height, int stride, double sigma) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < masks_.size(); ++i) {
      const ShadowMask& m = *masks_[i];
      if (m.width == width && m.height == height && m.stride == stride && m.sigma == sigma) {
        // Moves entry i to the front and shifts those before it back by one, keeping the order of
        // use.
        std::rotate(masks_.begin(), masks_.begin() + std::ptrdiff_t(i), masks_.begin() + std::ptrdiff_t(i) + 1);
        return masks_.front();
      }
    }
    auto m = std::make_shared<ShadowMask>();
    m->width = width, m->height = height, m->stride = stride, m->sigma = sigma;
    const size_t n = size_t(stride) * size_t(height);
    m->coverage.assign(n, 0), m->across.assign(n, 0), m->blurred.assign(n, 0);
    masks_.insert(masks_.begin(), m);
    // A few sizes are kept (typing and deleting go back and forth between them), within a
    // memory budget; the mask just made always stays.
    size_t bytes = 0;
    for (size_t i = 0; i < masks_.size(); ++i) {
      // Three one-byte buffers plus four bytes a pixel for the picture. The picture is counted at
      // the mask's size, margins included, so it is not underestimated: a 1000 by 500 mask with
      // stride 1000 counts 1,500,000 + 2,000,000 bytes.
      bytes += 3 * masks_[i]->coverage.size() + 4 * size_t(masks_[i]->width) * size_t(masks_[i]->height);
      // Cuts the list at the first mask over either limit, so all older ones go too, even small
      // ones that would still fit.
      if (i > 0 && (i >= kCapacity || bytes > kMaxBytes)) {
        masks_.resize(i);
        break;
      }
    }
    return m;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    masks_.clear();
  }

 private:
  static constexpr size_t kCapacity = 4;
  static constexpr size_t kMaxBytes = 48u << 20;
  std::mutex mutex_;
  std::vector<std::shared_ptr<ShadowMask>> masks_;
};

ShadowMasks& shadowMasks() {
  static auto* masks = new ShadowMasks();
  return *masks;
}

}  // namespace

// The kept ranges are worked out on the caller's text, used to cut the shaped copy, and only then
// moved into positions_, which translates between the two. build() reads text_, positions_ and
// width_, so it comes last.
Ref<TextLayout> TextLayout::make(const AttributedString& text, double width, bool singleLine,
                                 Ref<Font> defaultFont) {
  Ref<TextLayout> layout(new TextLayout());
  std::vector<TextRange> kept = ShapingBounds::keptRanges(text);
  layout->text_ = ShapingBounds::bounded(text, kept);
  layout->positions_ = ShapedPositions(std::move(kept), text.length());
  // From here on a width_ of 0 means no wrapping.
  layout->width_ = unbounded(width) ? 0 : width;
  layout->build(singleLine, std::move(defaultFont));
  return layout;
}

TextLayout::~TextLayout() {
  if (layout_) g_object_unref(layout_);
}

// Works in two passes: Pango breaks the text into lines, then those lines are stacked with leading
// and spacing into lines_, lineX_ and shapedLineRanges_, three vectors that share one index per
// line.
void TextLayout::build(bool singleLine, Ref<Font> defaultFont) {
  layout_ = pango_layout_new(text::context());
  const std::string& s = text_.string();
  pango_layout_set_text(layout_, s.c_str(), int(s.size()));

  // The caller's font wins, then the first run's, then the system font. It applies to text whose
  // run names no font, and its leading is used for lines that no run touches.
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

  // The paragraph style at the start of the text governs wrapping, alignment and spacing for the
  // whole layout.
  const TextAttributes& first = text_.attributesAt(0);
  const ParagraphStyle& ps = first.paragraphStyle ? *first.paragraphStyle : defaultParagraphStyle();
  bool clip = ps.lineBreakMode == LineBreakMode::Clipping;
  // A clipped line gets no Pango width, so it runs on past width_ instead of wrapping.
  if (width_ > 0 && !clip) pango_layout_set_width(layout_, text::toPango(width_));
  // PANGO_WRAP_WORD_CHAR breaks between words and falls back to breaking inside a word that is
  // wider than the line.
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
      // With automatic direction on, Pango swaps left and right for right-to-left paragraphs.
      // Turning it off makes Left mean the left side; Natural leaves it on so that such paragraphs
      // align right.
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
    // Runs are counted in UTF-16 units while Pango attributes cover UTF-8 bytes, end excluded.
    guint b0 = guint(text_.byteOffset(run.range.location));
    guint b1 = guint(text_.byteOffset(run.range.end()));
    auto add = [&](PangoAttribute* a) {
      a->start_index = b0;
      a->end_index = b1;
      // The list takes ownership of the attribute, so it is not freed here.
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
  // The layout holds its own reference to the list.
  pango_attr_list_unref(list);

  // Stack the lines ourselves: pango knows neither leading nor paragraph spacing.
  struct Raw {
    PangoRectangle logical;
    int baseline;
    bool paragraphStart;
    int start, length;
  };
  // Collected before stacking, because placing a line needs to know whether the next one starts a
  // paragraph.
  std::vector<Raw> raw;
  PangoLayoutIter* it = pango_layout_get_iter(layout_);
  // Pango gives at least one line even for empty text, so lines_ is not empty after build().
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
      // An empty line has u1 equal to u0 and would overlap no run. Treating it as one unit long
      // lets the run that holds its line break supply the leading.
      if (run.range.end() <= u0 || run.range.location >= std::max(u1, u0 + 1)) continue;
      const Ref<Font>& f = run.attributes.font ? run.attributes.font : defaultFont;
      if (f) leading = std::max(leading, f->leading());
      any = true;
    }
    if (!any) leading = defaultLeading;
    // Spaces where a line wraps hang past its end, as the platform's line fragments do.
    double hanging = 0;
    if (r.length > 0) {
      // Walks back over trailing blanks byte by byte, which is sound in UTF-8 because the space
      // and tab bytes do not occur inside longer sequences.
      int ws = r.start + r.length;
      while (ws > r.start && (s[size_t(ws - 1)] == ' ' || s[size_t(ws - 1)] == '\t')) --ws;
      if (ws < r.start + r.length) {
        int* ranges = nullptr;
        int n = 0;
        pango_layout_line_get_x_ranges(pango_layout_get_line_readonly(layout_, int(i)), ws,
                                       r.start + r.length, &ranges, &n);
        // The ranges come as pairs of left and right x. Text of mixed direction can yield several,
        // so their widths are summed.
        for (int k = 0; k < n; ++k) hanging += text::fromPango(ranges[2 * k + 1] - ranges[2 * k]);
        g_free(ranges);
      }
    }
    // Both values are measured from the top of Pango's own layout, so their difference is the
    // ascent wherever Pango had put the line.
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
    // The height includes the leading, which lies below the glyphs; callers that want the bare
    // line subtract line.leading.
    line.rect = Rect(text::fromPango(r.logical.x), y, std::max(0.0, lineWidth), h + leading);
    line.baseline = y + ascent;
    line.leading = leading;
    // The public range is in the caller's indices; shapedLineRanges_ keeps the shaped one for
    // talking to Pango.
    line.range = positions_.fromShaped(TextRange{u0, u1 - u0});
    lines_.push_back(line);
    lineX_.push_back(text::fromPango(r.logical.x));
    shapedLineRanges_.push_back({u0, u1 - u0});
    y += h + leading;
    if (i + 1 < raw.size()) {
      y += ps.lineSpacing;
      if (raw[i + 1].paragraphStart) y += ps.paragraphSpacing;
    }
  }
}

// Without leading, that of every line is taken off, not just the last one's: two lines of 14 with
// leading 2 and no spacing are 32 high with it and 28 without.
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

// Needs a non-empty lines_: otherwise the clamp's upper bound would be -1, below its lower one.
int TextLayout::lineForByte(size_t byte) const {
  int line = 0, x = 0;
  pango_layout_index_to_line_x(layout_, int(byte), FALSE, &line, &x);
  return std::clamp(line, 0, int(lines_.size()) - 1);
}

// Takes x from Pango but y and height from the stacked line, since Pango's own y knows nothing of
// leading and spacing. The caret leaves the leading out.
Rect TextLayout::caretRect(size_t index) const {
  if (lines_.empty()) return Rect(0, 0, 2, 0);
  size_t byte = text_.byteOffset(text_.utf16Index(text_.byteOffset(positions_.toShaped(index))));
  PangoRectangle pos;
  pango_layout_index_to_pos(layout_, int(byte), &pos);
  const Line& line = lines_[size_t(lineForByte(byte))];
  return Rect(text::fromPango(pos.x), line.rect.y(), 2, line.rect.height() - line.leading);
}

size_t TextLayout::characterIndexForPoint(Point p) const {
  if (lines_.empty() || text_.empty()) return 0;
  // A point below all the lines falls to the last one.
  size_t li = lines_.size() - 1;
  for (size_t i = 0; i < lines_.size(); ++i) {
    // A line reaches down to the top of the next, so the spacing between two lines belongs to the
    // upper one. A point above the text falls in the first line.
    double bottom = i + 1 < lines_.size() ? lines_[i + 1].rect.y() : lines_[i].rect.maxY();
    if (p.y < bottom) {
      li = i;
      break;
    }
  }
  PangoLayoutLine* line = pango_layout_get_line_readonly(layout_, int(li));
  int index = 0, trailing = 0;
  // Pango wants x relative to the line's own start, hence the subtraction of lineX_.
  pango_layout_line_x_to_index(line, text::toPango(p.x - lineX_[li]), &index, &trailing);
  const std::string& s = text_.string();
  size_t byte = size_t(std::clamp(index, 0, int(s.size())));
  if (trailing > 0 && byte < s.size()) {
    // Move past the cluster the point fell in the second half of.
    int nAttrs = 0;
    // There is one entry per character plus one for the end of the text, so the byte offset has to
    // become a character offset first, and nAttrs - 1 stands for the end.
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
  size_t lineEnd = text_.byteOffset(shapedLineRanges_[li].end());
  if (li + 1 < lines_.size() && byte > lineEnd) byte = lineEnd;
  return positions_.fromShaped(text_.utf16Index(std::min(byte, s.size())));
}

// Cuts the range against each line, turns both ends into x positions and joins the pieces. A range
// matching no line gives an empty rect.
Rect TextLayout::boundingRectForRange(TextRange range) const {
  range = text_.clampRange(positions_.toShaped(range));
  Rect out = Rect::null();
  for (size_t i = 0; i < lines_.size(); ++i) {
    const Line& l = lines_[i];
    const TextRange& lr = shapedLineRanges_[i];
    size_t s = std::max(range.location, lr.location);
    size_t e = std::min(range.end(), lr.end());
    // An empty range is still let through for a line it touches, ends included, which gives a
    // piece of no width at that position.
    if (e <= s && !(range.length == 0 && range.location >= lr.location && range.location <= lr.end()))
      continue;
    PangoLayoutLine* pl = pango_layout_get_line_readonly(layout_, int(i));
    int x0 = 0, x1 = 0;
    pango_layout_line_index_to_x(pl, int(text_.byteOffset(s)), FALSE, &x0);
    pango_layout_line_index_to_x(pl, int(text_.byteOffset(e)), FALSE, &x1);
    // In right-to-left text the end of the range lies left of its start, so the two are put in
    // order.
    double a = lineX_[i] + text::fromPango(std::min(x0, x1));
    double b = lineX_[i] + text::fromPango(std::max(x0, x1));
    Rect piece(a, l.rect.y(), b - a, l.rect.height());
    out = out.isNull() ? piece : out.unionWith(piece);
  }
  return out.isNull() ? Rect() : out;
}

// The first visible shadow found among the runs is used for the whole text; text without one is
// drawn straight to the context.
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
  // Room for glyphs that reach outside their line box, and for the outline. Size 40 with a 1.2
  // stroke gives 20 + 1.2 + 2, rounded up to 24.
  double pad = std::ceil(maxSize * 0.5 + maxStroke + 2);
  // With a wrapping width the box spans it, so typing that lengthens a line keeps its size.
  if (width_ > 0) minX = std::min(minX, 0.0), maxX = std::max(maxX, width_);
  Rect box(minX - pad, -pad, maxX - minX + 2 * pad, used.height + 2 * pad);
  // When this returns false it has not yet painted anything on gc, so the way below does not draw
  // the text twice.
  if (drawShadowedOnPixels(gc, origin, *shadow, box, pad)) return;
  AffineTransform ctm = gc.ctm();
  // The image is made at about the resolution it will be shown at. The limits keep a tiny or huge
  // transform from giving a useless or enormous bitmap.
  double scale = gc.scale() * std::max({ctm.xScale(), ctm.yScale(), 1e-3});
  scale = std::clamp(scale, 0.25, 8.0);
  auto image = GraphicsContext::createImage(box.size, false, scale);
  if (!image) return;
  // Shifts the text so that the box's top left, padding included, lands on the image's origin.
  drawDirect(*image, Point{-box.x(), -box.y()});
  Ref<Image> picture = image->makeImage();
  if (!picture) return;
  gc.saveGState();
  gc.setShadow(shadow->shadowOffset, shadow->shadowBlurRadius, *shadow->shadowColor);
  gc.drawImage(*picture, box.offsetBy(origin.x, origin.y));
  gc.restoreGState();
}

// Measurements are kept. A draw in progress keeps its mask, as it holds its own reference.
void TextLayout::clearDrawingCaches() {
  lineRenders().clear();
  shadowMasks().clear();
}

void TextLayout::drawDirect(GraphicsContext& gc, Point origin) const {
  cairo_t* cr = gc.cairo();
  if (!cr) return;
  cairo_save(cr);
  double alpha = gc.alpha();
  bool group = alpha < 1;
  // Below full opacity the lines are drawn into a group and faded as one; fading each operation by
  // itself would let the fill show through the outline and underline that overlap it.
  if (group) cairo_push_group(cr);
  for (size_t li = 0; li < lines_.size(); ++li) drawLine(cr, li, origin.x + lineX_[li], origin.y + lines_[li].baseline);
  if (group) {
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, alpha);
  }
  cairo_restore(cr);
}

namespace {

// Whether a font draws its glyphs in colours of its own (emoji): bitmaps, colour layers or SVG.
bool hasColourGlyphs(PangoFont* font) {
  // The HarfBuzz font and face belong to the Pango font and are not released here.
  hb_font_t* hb = font ? pango_font_get_hb_font(font) : nullptr;
  hb_face_t* face = hb ? hb_font_get_face(hb) : nullptr;
  return face && (hb_ot_color_has_png(face) || hb_ot_color_has_layers(face) || hb_ot_color_has_svg(face));
}

}  // namespace

// Draws one line glyph run by glyph run from left to right, each with its background, fill,
// outline and underline. Everything is placed from `x` and `baseline`, so the same code serves a
// draw in place and one at 0, 0 into a line's cached picture.
void TextLayout::drawLine(cairo_t* cr, size_t li, double x, double baseline) const {
  Ref<Font> def = text_.runs().empty() ? nullptr : text_.runs().front().attributes.font;
  if (!def) def = fallbackFont();
  const Line& line = lines_[li];
  // The baseline's distance below the line's top is line.baseline - line.rect.y(), so this is the
  // line's top wherever the baseline was put.
  const double top = baseline - line.baseline + line.rect.y();
  PangoLayoutLine* pl = pango_layout_get_line_readonly(layout_, int(li));
  for (GSList* r = pl->runs; r; r = r->next) {
    auto* gi = static_cast<PangoGlyphItem*>(r->data);
    double w = text::fromPango(pango_glyph_string_get_width(gi->glyphs));
    // Looking at the run's first character is enough, because the markers set in build() stop a
    // glyph run from crossing attribute runs.
    const TextAttributes& a = text_.attributesAt(text_.utf16Index(size_t(gi->item->offset)));
    const Ref<Font>& font = a.font ? a.font : def;
    double size = font ? font->pointSize() : 12;
    Color fill = a.foregroundColor.value_or(Color::black());
    double strokeWidth = a.strokeWidth.value_or(0);
    PangoFont* pf = gi->item->analysis.font;

    if (a.backgroundColor) {
      setSource(cr, *a.backgroundColor);
      cairo_rectangle(cr, x, top, w, line.rect.height());
      cairo_fill(cr);
    }
    // Colour glyphs show their own colours, also in outlined text: a glyph path has no
    // colour, and the outline of a picture is only its box.
    const bool colour = hasColourGlyphs(pf);
    // Zero fills only, a negative width fills and outlines, and a positive one outlines only.
    if (strokeWidth <= 0 || colour) {
      setSource(cr, fill);
      cairo_move_to(cr, x, baseline);
      pango_cairo_show_glyph_string(cr, pf, gi->glyphs);
    }
    if (strokeWidth != 0 && !colour) {
      cairo_new_path(cr);
      cairo_move_to(cr, x, baseline);
      pango_cairo_glyph_string_path(cr, pf, gi->glyphs);
      cairo_set_line_width(cr, std::abs(strokeWidth) * size / 100);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      setSource(cr, a.strokeColor.value_or(fill));
      cairo_stroke(cr);
    }
    // Only the low byte selects the line style; higher bits are dropped.
    int style = a.underlineStyle.value_or(0) & 0xFF;
    if (style != UnderlineStyle::None && font) {
      double t = std::max(font->underlineThickness(), 0.5);
      // Keeps the line's centre at least one thickness below the baseline, so it does not touch
      // it.
      double pos = std::max(font->underlinePosition(), t);
      setSource(cr, a.underlineColor.value_or(fill));
      if (style == UnderlineStyle::Double) {
        // Two lines of the single thickness with a gap of the same size.
        cairo_rectangle(cr, x, baseline + pos - t / 2, w, t);
        // With t = 2 and pos = 4 the first line covers 3 to 5 below the baseline and this one 7 to
        // 9, leaving a gap of 2.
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

// Names a line's picture by its text and the attributes drawLine() uses, so a new attribute that
// changes the drawing must be added here too, or an outdated picture is shown. Positions are
// relative to the line's start, so a line keeps its key when text before it changes.
std::string TextLayout::lineDrawKey(size_t li) const {
  const TextRange& range = shapedLineRanges_[li];
  const std::string& s = text_.string();
  const size_t b0 = text_.byteOffset(range.location), b1 = text_.byteOffset(range.end());
  std::string key = s.substr(b0, b1 - b0);
  key += '\x1f';
  auto color = [&key](const std::optional<Color>& c) {
    if (!c) {
      // A missing colour is not the same as a given one: a missing stroke colour follows the fill.
      key += '-';
      return;
    }
    appendLayoutKeyNumber(key, c->r), appendLayoutKeyNumber(key, c->g), appendLayoutKeyNumber(key, c->b), appendLayoutKeyNumber(key, c->a);
  };
  for (const auto& run : text_.runs()) {
    if (run.range.end() <= range.location || run.range.location >= range.end()) continue;
    const auto& a = run.attributes;
    // The part of the run inside the line: for a line over 10 to 20, a run over 5 to 14 gives 0
    // and 4.
    appendLayoutKeyNumber(key, double(std::max(run.range.location, range.location)) - double(range.location));
    appendLayoutKeyNumber(key, double(std::min(run.range.end(), range.end())) - double(range.location));
    if (a.font) key += a.font->fontName(), appendLayoutKeyNumber(key, a.font->pointSize());
    key += '|';
    color(a.foregroundColor), color(a.strokeColor), color(a.underlineColor), color(a.backgroundColor);
    appendLayoutKeyNumber(key, a.strokeWidth.value_or(0));
    appendLayoutKeyNumber(key, double(a.underlineStyle.value_or(0)));
    appendLayoutKeyNumber(key, a.kern.value_or(0));
    const ParagraphStyle& ps = a.paragraphStyle ? *a.paragraphStyle : defaultParagraphStyle();
    if (ps.alignment == TextAlignment::Justified) {
      // Justified lines spread over the width, except a paragraph's last.
      appendLayoutKeyNumber(key, width_);
      key += range.end() >= text_.length() || (b1 > b0 && s[b1 - 1] == '\n') ? 'E' : 'J';
    }
    key += ';';
  }
  return key;
}

// Builds the text's picture from cached line pictures, blurs its coverage into a kept mask, then
// paints shadow and text at whole device pixels. Returns false, before touching gc, for cases it
// does not handle: rotation or skew, extreme scales, other blend modes, mask clips and oversized
// pictures.
bool TextLayout::drawShadowedOnPixels(GraphicsContext& gc, Point origin, const Shadow& shadow, const Rect& box,
                                      double pad) const {
  cairo_t* cr = gc.cairo();
  if (!cr || gc.blendMode() != BlendMode::Normal || gc.hasMaskClip() || !shadow.shadowColor) return false;
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  // The comparisons are negated so that a NaN scale is turned away as well.
  if (m.xy != 0 || m.yx != 0 || !(m.xx >= 0.25 && m.xx <= 8) || !(m.yy >= 0.25 && m.yy <= 8)) return false;
  const double sx = m.xx, sy = m.yy;
  // The text's picture covers whole device pixels, so it is painted without resampling.
  const double bx0 = sx * (origin.x + box.minX()) + m.x0, by0 = sy * (origin.y + box.minY()) + m.y0;
  const double bx1 = sx * (origin.x + box.maxX()) + m.x0, by1 = sy * (origin.y + box.maxY()) + m.y0;
  // Must come before the conversions to int below, which are undefined for infinities and NaN.
  if (!std::isfinite(bx0) || !std::isfinite(by0) || !std::isfinite(bx1) || !std::isfinite(by1)) return false;
  const int X0 = int(std::floor(bx0)), Y0 = int(std::floor(by0));
  const int W = int(std::ceil(bx1)) - X0, H = int(std::ceil(by1)) - Y0;
  // Widened to 64 bits, since W * H can overflow an int.
  if (W <= 0 || H <= 0 || int64_t(W) * H > kMaxTextPixels) return false;

  // The shadow's mask for this size and blur, kept from the last text drawn with them, with
  // the picture the text was drawn into.
  const AffineTransform base = gc.baseTransform();
  // The square root of the determinant is the base transform's mean scale, which turns the blur
  // radius into pixels: radius 6 at scale 2 gives a sigma of 6 before bounding.
  const double pixelScale = std::sqrt(std::abs(base.a * base.d - base.b * base.c));
  // Offsets that are not numbers, or off any surface, go the general way (which drops them).
  const Size shadowShift = base.apply(shadow.shadowOffset);
  if (!(std::abs(shadowShift.width) <= 1 << 20) || !(std::abs(shadowShift.height) <= 1 << 20)) return false;
  const double sigma = boundedBlurSigma(shadow.shadowBlurRadius / 2 * pixelScale);
  // Empty pixels added on each side so that the blur has room to spread beyond the text.
  const int margin = boxBlurMargin(sigma);
  const int64_t mw64 = int64_t(W) + 2 * int64_t(margin), mh64 = int64_t(H) + 2 * int64_t(margin);
  if (mw64 * mh64 > 2 * kMaxTextPixels) return false;
  const int mw = int(mw64), mh = int(mh64);
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, mw);
  // Held in a variable declared before the lock, so the mutex is released before the mask can be
  // destroyed.
  const std::shared_ptr<ShadowMask> kept = shadowMasks().take(mw, mh, stride, sigma);
  ShadowMask& mask = *kept;
  std::lock_guard<std::mutex> lock(mask.use);
  // The lines are drawn over what the picture holds, so a reused one is cleared first.
  if (!mask.picture || mask.picture->pixelWidth() != W || mask.picture->pixelHeight() != H)
    mask.picture = Image::fromPixels(PixelBuffer(W, H), 1);
  else
    std::memset(mask.picture->editablePixels().bytes.data(), 0, mask.picture->pixels().bytes.size());
  Image& picture = *mask.picture;
  auto pc = GraphicsContext::createOverImage(picture);
  if (!pc) return false;
  for (size_t li = 0; li < lines_.size(); ++li) {
    const Line& l = lines_[li];
    const double ax = sx * (origin.x + lineX_[li]) + m.x0, ay = sy * (origin.y + l.baseline) + m.y0;
    // Splits the line's start into whole pixels and a fraction: 12.75 gives 12 and 0.75. Only the
    // fraction goes into the key, so moving the text by whole pixels finds the same picture.
    const double ix = std::floor(ax), iy = std::floor(ay), fx = ax - ix, fy = ay - iy;
    std::string key = lineDrawKey(li);
    // The scale changes the glyphs and the padding changes the picture's bounds, so both belong in
    // the key.
    appendLayoutKeyNumber(key, sx), appendLayoutKeyNumber(key, sy), appendLayoutKeyNumber(key, fx), appendLayoutKeyNumber(key, fy), appendLayoutKeyNumber(key, pad);
    LineRender render;
    if (!lineRenders().find(key, render)) {
      const double left = l.rect.minX() - lineX_[li] - pad, right = l.rect.maxX() - lineX_[li] + pad;
      const double top = l.rect.minY() - l.baseline - pad, bottom = l.rect.maxY() - l.baseline + pad;
      // Rounded outwards to whole pixels: fx 0.75, scale 2 and left -24 give -47.25, hence -48.
      render.left = int(std::floor(fx + sx * left));
      render.top = int(std::floor(fy + sy * top));
      const int w = int(std::ceil(fx + sx * right)) - render.left, h = int(std::ceil(fy + sy * bottom)) - render.top;
      if (w <= 0 || h <= 0) continue;
      auto lc = GraphicsContext::createWithImage({double(w), double(h)}, 1, render.image);
      if (!lc || !render.image) return false;
      cairo_t* c = lc->cairo();
      // Puts the line's start at its fraction of a pixel inside the picture, so that drawing the
      // line at 0, 0 lands where it would on the surface.
      cairo_translate(c, fx - render.left, fy - render.top);
      cairo_scale(c, sx, sy);
      drawLine(c, li, 0, 0);
      lc.reset();
      lineRenders().insert(key, render);
    }
    const Image& img = *render.image;
    // Whole pixel position and the picture's own size, so its pixels are copied without
    // resampling.
    pc->drawImage(img, Rect(ix + render.left - X0, iy + render.top - Y0, img.pixelWidth(), img.pixelHeight()),
                  BlendMode::Normal, 1);
  }
  // The context is let go before the picture's pixels are read below.
  pc.reset();

  // The shadow: the picture's coverage blurred, in the shadow colour, at the shadow offset;
  // offset and blur live in the context's base space, whatever the CTM. Rows whose coverage
  // differs from the mask's last text are blurred again, with the rows their blur reaches;
  // the rest is kept.
  int first = mh, last = -1;
  std::vector<uint8_t> row(size_t(mw), 0);
  const PixelBuffer& px = picture.pixels();
  for (int y = 0; y < mh; ++y) {
    const int py = y - margin;
    if (py >= 0 && py < H) {
      const uint32_t* s = px.row(py);
      // Only the alpha byte counts for the shadow. The columns in the margins are not written here
      // and stay 0.
      for (int x = 0; x < W; ++x) row[size_t(x + margin)] = uint8_t(s[x] >> 24);
    } else {
      std::fill(row.begin(), row.end(), 0);
    }
    uint8_t* kept = &mask.coverage[size_t(y) * size_t(stride)];
    // Compares mw bytes and not the whole stride, as the padding after them carries no coverage.
    if (!mask.fresh && std::memcmp(kept, row.data(), size_t(mw)) == 0) continue;
    std::memcpy(kept, row.data(), size_t(mw));
    first = std::min(first, y);
    last = y;
  }
  if (last >= first) {
    // Blurs everything from the first changed row to the last, unchanged rows between them
    // included: changes in rows 10 and 40 redo 10 to 40.
    boxBlurRowsA8(mask.coverage.data(), mask.across.data(), mw, stride, first, last + 1, sigma);
    const int reach = boxBlurReach(sigma);
    // The vertical pass covers more rows, because a changed row also alters the blur of those
    // within its reach above and below.
    boxBlurColumnsA8(mask.across.data(), mask.blurred.data(), mw, mh, stride, first - reach, last + 1 + reach, sigma);
  }
  // Set only once the blur is complete; the early returns above leave the flag as it was.
  mask.fresh = false;

  // Both surfaces use the buffers in place without copying them, so they must be done with while
  // the mask's lock is held. The text surface is only read, as a source.
  cairo_surface_t* a8 = cairo_image_surface_create_for_data(mask.blurred.data(), CAIRO_FORMAT_A8, mw, mh, stride);
  cairo_surface_t* text = cairo_image_surface_create_for_data(const_cast<uint8_t*>(px.bytes.data()),
                                                              CAIRO_FORMAT_ARGB32, px.width, px.height, px.stride);
  const Size off = shadowShift;
  Color c = *shadow.shadowColor;
  cairo_save(cr);
  // Positions are now device pixels, and the offset was already converted, so the current
  // transform must not apply again.
  cairo_identity_matrix(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * gc.alpha());
  // The mask starts a margin up and left of the text, since its coverage was stored inset by that
  // much. The shadow goes first so that the text lies over it.
  cairo_mask_surface(cr, a8, X0 - margin + off.width, Y0 - margin + off.height);
  cairo_set_source_surface(cr, text, X0, Y0);
  cairo_paint_with_alpha(cr, gc.alpha());
  cairo_restore(cr);
  // Destroyed after cairo_restore, which drops the context's use of the text as its source.
  cairo_surface_destroy(text);
  cairo_surface_destroy(a8);
  return true;
}

// Without UsesLineFragmentOrigin the text is measured as a single line placed on its baseline and
// the given size is ignored; with it, as wrapped lines from the top left. Results are cached under
// the text's layout key, the constraint and the options.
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
    // The origin is on the baseline, so y is minus the ascent: an ascent of 11 in a height of 14
    // covers -11 to 3.
    result = Rect(0, -(l.baseline - l.rect.y()), l.rect.width(), h);
  } else {
    // Only lines that fit a bounded height count (the first always does).
    double w = 0, bottom = 0, leadings = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      const Line& l = lines[i];
      // Leaves out the leading of this line and of those above: for two lines of 14 with leading 2
      // and no spacing, the second ends at 32 - 4 = 28.
      double lineBottom = l.rect.maxY() - (leading ? 0 : leadings + l.leading);
      // The small tolerance keeps a line that fits exactly from being dropped through rounding.
      if (i > 0 && height > 0 && lineBottom > height + 1e-9) break;
      w = std::max(w, l.rect.width());
      bottom = lineBottom;
      leadings += l.leading;
    }
    result = Rect(0, 0, w, bottom);
  }
  // Two threads may measure the same text at once; the first result stored stays, and both are
  // equal.
  measureCache().insert(key, result);
  return result;
}

// A width of 0 turns wrapping off, and `p` is the top left of the text, not its baseline.
void TextLayout::drawAtPoint(GraphicsContext& gc, const AttributedString& text, Point p) {
  make(text, 0)->draw(gc, p);
}

// Wraps at the rect's width and cuts off what lies outside it, shadow and lower lines included. A
// rect without a positive width gives unwrapped layout.
void TextLayout::drawInRect(GraphicsContext& gc, const AttributedString& text, const Rect& r) {
  auto layout = make(text, r.width());
  gc.saveGState();
  gc.clipToRect(r);
  layout->draw(gc, r.origin);
  gc.restoreGState();
}

}  // namespace kit
