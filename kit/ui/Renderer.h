#pragma once
#include <optional>

#include "kit/foundation/Ref.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"

namespace kit {

class View;
class Layer;

// Draws a view tree: transforms, alpha as group opacity, clipping, hidden views, layer
// properties (background, corners, border, shadow, mask, sublayers) and the presented
// values of running animations. One walk serves the window, export and screenshots.
struct Renderer {
  // Draws `view` and its subviews into ctx in the view's bounds coordinates (its centre and
  // transform are not applied; its alpha is). Only the part within `dirty` (view
  // coordinates) is drawn when given.
  static void renderView(View& view, GraphicsContext& ctx, std::optional<Rect> dirty = std::nullopt);
  // Draws `view` as its superview would: at its centre with its transform and alpha.
  static void renderSubtree(View& view, GraphicsContext& ctx, std::optional<Rect> dirty = std::nullopt);
  static void renderLayer(Layer& layer, GraphicsContext& ctx);
};

// The view's bounds drawn into a new image at `scale` pixels per point (0 = the main screen's
// scale). Works for views in no window. Empty views give an empty Ref.
Ref<Image> renderViewToImage(View& view, double scale = 0, bool opaque = false);
inline Ref<Image> renderViewToImage(const Ref<View>& view, double scale = 0, bool opaque = false);
// The platform's drawViewHierarchyInRect: draws the view's bounds scaled into `rect` of ctx.
void drawViewHierarchyInRect(View& view, GraphicsContext& ctx, const Rect& rect);

}  // namespace kit

#include "kit/ui/View.h"
namespace kit {
inline Ref<Image> renderViewToImage(const Ref<View>& view, double scale, bool opaque) {
  return view ? renderViewToImage(*view, scale, opaque) : nullptr;
}
}  // namespace kit
