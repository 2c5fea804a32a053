#pragma once
#include <cstddef>
#include <vector>

#include "kit/foundation/Geometry.h"
#include "kit/foundation/Ref.h"
#include "kit/graphics/AttributedString.h"
#include "kit/graphics/ShapingBounds.h"

typedef struct _PangoLayout PangoLayout;
typedef struct _cairo cairo_t;

namespace kit {

class GraphicsContext;

// The platform's string drawing option bits.
namespace StringDrawing {
constexpr int UsesLineFragmentOrigin = 1 << 0;
constexpr int UsesFontLeading = 1 << 1;
constexpr int UsesDeviceMetrics = 1 << 3;
constexpr int TruncatesLastVisibleLine = 1 << 5;
}  // namespace StringDrawing

// Widths and heights at or above this are unbounded (the platform passes its largest float).
constexpr double kUnboundedTextExtent = 1e7;

// Attributed text laid out in lines, in points with the origin at the top left of the first
// line fragment. Lines are stacked as the platform's text system stacks them: each line is as
// tall as its fonts' ascender plus descender plus the largest leading, then the paragraph's
// line spacing; paragraph spacing goes between paragraphs.
//
// What is laid out is the text within ShapingBounds, which may be shorter than the text given;
// every position taken or given here (carets, hit-testing, ranges, lines) is one of the text
// given, so an editor's positions work unchanged.
class TextLayout {
 public:
  struct Line {
    Rect rect;          // line fragment: x of the first glyph, top, used width, height
    double baseline;    // y of the baseline
    double leading;     // part of rect.height that is the fonts' leading
    TextRange range;    // UTF-16 range of the characters on the line, in the text given
  };

  // `width`: the wrapping width (0 or >= kUnboundedTextExtent: no wrapping, lines end only at
  // line breaks). `singleLine`: line breaks do not start new lines. `defaultFont`: the font of
  // text without one and of the caret in an empty text (system font of 12 points when none).
  static Ref<TextLayout> make(const AttributedString& text, double width = 0,
                              bool singleLine = false, Ref<Font> defaultFont = nullptr);
  ~TextLayout();
  TextLayout(const TextLayout&) = delete;
  TextLayout& operator=(const TextLayout&) = delete;

  // The text as laid out (within ShapingBounds).
  const AttributedString& text() const { return text_; }
  double width() const { return width_; }
  const std::vector<Line>& lines() const { return lines_; }
  size_t lineCount() const { return text_.empty() ? 0 : lines_.size(); }
  // Widest line and the total height; zero for an empty text.
  Size usedSize(bool includeLeading = true) const;

  // Draws with the top left of the first line fragment at `origin`.
  void draw(GraphicsContext& gc, Point origin) const;

  // The caret before the character at a UTF-16 index (clamped), 2 points wide, as tall as the
  // line without its leading.
  Rect caretRect(size_t index) const;
  // The insertion index (UTF-16) nearest to a point; never inside a character or a cluster.
  size_t characterIndexForPoint(Point p) const;
  // Union of the line pieces that show a range.
  Rect boundingRectForRange(TextRange range) const;

  // The platform's boundingRectWithSize:options: for attributed text. With the line-fragment
  // option the rectangle starts at (0, 0) and wraps to size.width; without it the text is one
  // line measured from its baseline (y is minus the ascender). Results are cached.
  static Rect boundingRect(const AttributedString& text, Size size, int options);
  static void drawAtPoint(GraphicsContext& gc, const AttributedString& text, Point p);
  // Drops the line pictures and shadow masks kept for drawing texts with shadows again
  // (memory to give back; tests).
  static void clearDrawingCaches();
  static void drawInRect(GraphicsContext& gc, const AttributedString& text, const Rect& r);

  // kit internals.
  PangoLayout* pangoLayout() const { return layout_; }
  struct Private;

 private:
  TextLayout() = default;
  void build(bool singleLine, Ref<Font> defaultFont);
  void drawDirect(GraphicsContext& gc, Point origin) const;
  // One line's glyphs, outline, underline and background, the line starting at (x, baseline).
  void drawLine(cairo_t* cr, size_t li, double x, double baseline) const;
  // A text with a shadow drawn on whole device pixels from kept line pictures and a kept
  // shadow mask; false when the context does not allow it (rotated, clip-to-mask, blends).
  bool drawShadowedOnPixels(GraphicsContext& gc, Point origin, const Shadow& shadow, const Rect& box,
                            double pad) const;
  // What a line's drawing depends on besides its place: its characters and their attributes.
  std::string lineDrawKey(size_t li) const;
  int lineForByte(size_t byte) const;

  AttributedString text_;  // as laid out
  ShapedPositions positions_;  // between the text given and text_
  double width_ = 0;
  PangoLayout* layout_ = nullptr;
  std::vector<Line> lines_;
  std::vector<double> lineX_;  // x of each line in pango's coordinates, for hit-testing
  std::vector<TextRange> shapedLineRanges_;  // each line's range in text_
};

}  // namespace kit
