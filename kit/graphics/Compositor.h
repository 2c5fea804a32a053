#pragma once
#include <optional>
#include <vector>

#include "kit/foundation/Geometry.h"
#include "kit/foundation/Ref.h"
#include "kit/graphics/Color.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"

namespace kit {

// One picture to composite: its image (drawn at the image's size in points) placed on the
// canvas by `transform` (image points -> canvas points), with its own alpha, blend mode and
// filter. Use None/Low filters while things move, High when still and for export.
struct CompositeLayer {
  Ref<Image> image;
  AffineTransform transform;
  double alpha = 1;
  BlendMode blendMode = BlendMode::Normal;
  InterpolationQuality quality = InterpolationQuality::Default;
};

struct CompositeOptions {
  // Pixels per canvas point in the target (display resolution, or the project's for export).
  double scale = 1;
  // Redraw only this canvas rectangle (in points); pixels outside it are left untouched.
  std::optional<Rect> dirtyRect;
  // Filled first (inside the dirty rectangle); clear by default.
  Color background = Color::clear();
  // Threads for horizontal bands; 1 draws on the calling thread, 0 uses every hardware thread.
  int threads = 1;
};

// Whole-canvas compositing on cairo, for the renderer and exports: a stack of transformed
// images into a premultiplied target, optionally restricted to a dirty rectangle and split
// into horizontal bands across threads. A picture drawn normally is composited only over the
// region its pixels cover (worked out once per picture), and opaque pictures are copied
// rather than blended. The layers' images must not change meanwhile.
class Compositor {
 public:
  // Composites into `target`, whose pixels cover the canvas at options.scale from its origin.
  static void composite(PixelBuffer& target, const std::vector<CompositeLayer>& layers,
                        const CompositeOptions& options);
  // A new image of the canvas size in points at options.scale; null for an unusable size.
  static Ref<Image> render(Size canvasSize, const std::vector<CompositeLayer>& layers,
                           const CompositeOptions& options);
  // The dirty rectangle in target pixels, rounded out and clipped to the target.
  static std::optional<Rect> pixelRect(const PixelBuffer& target, const CompositeOptions& options);
};

}  // namespace kit
