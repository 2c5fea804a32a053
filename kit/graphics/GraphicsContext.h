#pragma once
#include <memory>
#include <optional>
#include <vector>

#include "kit/foundation/Geometry.h"
#include "kit/foundation/Ref.h"
#include "kit/graphics/Color.h"
#include "kit/graphics/Image.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace kit {

enum class BlendMode {
  Normal, Multiply, Screen, Overlay, Darken, Lighten, ColorDodge, ColorBurn, SoftLight,
  HardLight, Difference, Exclusion, Hue, Saturation, Color, Luminosity,
  Clear, Copy, SourceIn, SourceOut, SourceAtop, DestinationOver, DestinationIn,
  DestinationOut, DestinationAtop, XOR, PlusLighter
};
enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };
enum class PathDrawingMode { Fill, EOFill, Stroke, FillStroke, EOFillStroke };
// None = nearest neighbour (moving content), Low = fast bilinear, Default/Medium = bilinear,
// High = good (still content, export). Never the slowest filter.
enum class InterpolationQuality { Default, None, Low, Medium, High };

// A vector path in user space, kept as elements so it can be replayed, transformed and measured.
class Path {
 public:
  enum class Op { Move, Line, Quad, Cubic, Close };
  struct Element {
    Op op;
    Point p[3];
  };
  void moveTo(Point p);
  void lineTo(Point p);
  void quadCurveTo(Point control, Point end);
  void curveTo(Point c1, Point c2, Point end);
  void addRect(const Rect& r);
  void addEllipseInRect(const Rect& r);
  void addRoundedRect(const Rect& r, double radius);
  void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise);
  void addLines(const std::vector<Point>& points);
  void closeSubpath();
  void append(const Path& other);

  bool isEmpty() const { return elements_.empty(); }
  std::optional<Point> currentPoint() const;
  // Bounding box of every point the path passes through (curves included), as the
  // platform's path bounding box; null rectangle for an empty path.
  Rect boundingBox() const;
  bool contains(Point p, bool evenOdd = false) const;
  Path transformed(const AffineTransform& t) const;
  const std::vector<Element>& elements() const { return elements_; }

 private:
  std::vector<Element> elements_;
};

// A drawing context on cairo, in points with a y-down origin at the top left, as the
// platform's UIKit contexts. Image contexts draw into their own buffer; window and render
// contexts wrap a surface owned elsewhere.
class GraphicsContext {
 public:
  // An image context of `size` points at `scale` pixels per point (0 = the main screen's
  // scale). Opaque contexts start black, others transparent.
  static std::unique_ptr<GraphicsContext> createImage(Size size, bool opaque, double scale);
  // Wraps an existing cairo target (kit internals only). The context does not own it. The
  // cairo context's current matrix is taken as device pixels: `scale` is applied on top of it
  // (so pass an unscaled cairo_t), and the cairo state is restored when the context goes.
  static std::unique_ptr<GraphicsContext> wrap(cairo_t* cr, Size size, double scale);
  // Draws straight into the pixels of `image` (of its size and scale), for its owner's
  // in-place edits; see Image::editablePixels. The image must outlive the context, and
  // noteEdited() is the caller's after each change.
  static std::unique_ptr<GraphicsContext> createOverImage(Image& image);
  // A transparent image context like createImage(size, false, scale) whose pixels are
  // `image` (set here), so the drawing needs no makeImage() copy. Whoever keeps drawing after
  // handing the image on changes it in place.
  static std::unique_ptr<GraphicsContext> createWithImage(Size size, double scale, Ref<Image>& image);
  ~GraphicsContext();
  GraphicsContext(const GraphicsContext&) = delete;
  GraphicsContext& operator=(const GraphicsContext&) = delete;

  // The main screen's scale, used for scale 0. Set by the window or the tests.
  // Whether the shadow beneath an opaque rectangle, which the rectangle covers, is left out
  // (on by default; tests turn it off to compare).
  static void setLeavesCoveredShadowOut(bool leaves);
  static void setMainScreenScale(double scale);
  static double mainScreenScale();

  Size size() const { return size_; }
  double scale() const { return scale_; }

  void saveGState();
  void restoreGState();

  void translateCTM(double tx, double ty);
  void scaleCTM(double sx, double sy);
  void rotateCTM(double radians);
  void concatCTM(const AffineTransform& t);
  AffineTransform ctm() const;  // in points, without the scale

  void setFillColor(const Color& c);
  void setStrokeColor(const Color& c);
  void setLineWidth(double w);
  void setLineCap(LineCap cap);
  void setLineJoin(LineJoin join);
  void setMiterLimit(double limit);
  void setLineDash(double phase, const std::vector<double>& lengths);
  void setAlpha(double alpha);
  void setBlendMode(BlendMode mode);
  void setInterpolationQuality(InterpolationQuality q);
  // Blur is the platform's blur radius; a clear colour or zero offset+blur turns shadows off.
  void setShadow(Size offset, double blur, const Color& color);
  void clearShadow();
  void setShouldAntialias(bool on);

  Color fillColor() const;
  Color strokeColor() const;
  double lineWidth() const;
  LineCap lineCap() const;
  LineJoin lineJoin() const;
  double alpha() const;
  BlendMode blendMode() const;

  // Current path.
  void beginPath();
  void moveTo(Point p);
  void addLineTo(Point p);
  void addQuadCurveTo(Point control, Point end);
  void addCurveTo(Point c1, Point c2, Point end);
  void addRect(const Rect& r);
  void addEllipseInRect(const Rect& r);
  void addPath(const Path& p);
  void closePath();
  bool isPathEmpty() const;
  Rect pathBoundingBox() const;

  // Painting consumes the current path.
  void drawPath(PathDrawingMode mode);
  void strokePath() { drawPath(PathDrawingMode::Stroke); }
  void fillPath() { drawPath(PathDrawingMode::Fill); }
  void fillRect(const Rect& r);
  void strokeRect(const Rect& r);
  void clearRect(const Rect& r);
  void fillEllipseInRect(const Rect& r);
  void strokeEllipseInRect(const Rect& r);
  void strokeLineSegments(const std::vector<Point>& pairs);

  // Clipping intersects with the current clip.
  void clipToRect(const Rect& r);
  void clipToPath(const Path& p, bool evenOdd = false);
  // Clips to the image's alpha drawn into rect (the platform's clip-to-mask).
  void clipToMask(const Rect& r, const Image& mask);
  Rect clipBoundingBox() const;

  // The image is drawn to fill `rect` (scaled), with the context's blend mode and alpha unless
  // given here.
  void drawImage(const Image& image, const Rect& rect);
  void drawImage(const Image& image, const Rect& rect, BlendMode mode, double alpha);
  void drawImageAt(const Image& image, Point p);
  // Tiles the image from the origin over rect.
  void drawTiledImage(const Image& image, const Rect& rect);

  // The pixels drawn so far, as an image of the context's size and scale.
  Ref<Image> makeImage() const;

  // For kit internals (text drawing, the renderer, the backends).
  cairo_t* cairo() const { return cr_; }
  // The device mapping at creation, the scale included: where shadows take their offset and
  // blur, whatever the CTM.
  AffineTransform baseTransform() const { return base_; }
  // Whether a clip-to-mask is in force.
  bool hasMaskClip() const;
  // Whether drawing casts a shadow.
  bool hasShadow() const;

  struct State;

 private:
  GraphicsContext();
  cairo_t* cr_ = nullptr;
  cairo_surface_t* surface_ = nullptr;
  bool ownsSurface_ = false;
  Size size_;
  double scale_ = 1;
  std::unique_ptr<std::vector<State>> states_;
  AffineTransform base_;  // the device matrix at creation (scale included)
};

}  // namespace kit
