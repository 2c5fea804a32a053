#pragma once
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "kit/foundation/Ref.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"

namespace kit {

class View;
class Layer;
class PictureRuns;
struct ViewPresentation;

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
  // Whether renderView(view, ctx) paints every pixel that ctx's clip lets through opaquely,
  // so that whatever is in the target beforehand does not show.
  static bool paintsEveryPixel(View& view, GraphicsContext& ctx);

  // While a gesture moves a few subviews of `container`, each run of its other subviews is
  // drawn from one cached image at the output's resolution, so a frame costs a few blits
  // however many subviews there are. A run is drawn again only when one of its views changes
  // (geometry, alpha, visibility, content, subviews, running animations) or the output's scale
  // or position does. `live` subviews are drawn as usual each frame. Calling it again replaces
  // the live set.
  static void beginFlattening(const Ref<View>& container, const std::vector<Ref<View>>& live);
  static void endFlattening(const View& container);
  // Whether a gesture's flattening is on.
  static bool isFlattening(const View& container);
  // The same beyond gestures: the container's runs of still subviews are kept as images until
  // dropRuns, `live` subviews drawn as usual (a gesture's own live set takes over while it
  // runs). A view added in front of a run is drawn over its image; a subview whose drawing
  // changes frame after frame is drawn as usual until it holds still, and nothing is kept
  // while the output moves (a scroll, a zoom). Calling it again replaces the live set.
  static void keepRuns(const Ref<View>& container, const std::vector<Ref<View>>& live);
  // The same with the live set asked for at each frame.
  static void keepRuns(const Ref<View>& container, std::function<std::vector<Ref<View>>()> live);
  static void dropRuns(const View& container);
  // How many run images were drawn since the start (for tests and benchmarks).
  static uint64_t flattenedRunBuilds();

  // Pictures for files drawn again and again of `container` itself (a save's flattened image
  // after each change): the picture's pixels as they stand before the lowest subview that
  // changed since the last such picture are kept, and the next one whose subviews up to there
  // are as they were starts from them, with the very pixels drawing them all would make.
  // Until dropFilePrefix or the container goes.
  static void keepFilePrefix(const Ref<View>& container);
  static void dropFilePrefix(const View& container);
  // How many pictures for files started from kept pixels (for tests and benchmarks).
  static uint64_t filePrefixesUsed();
  // How many pictures of a view's body with its shadow were drawn for screen frames.
  static uint64_t keptShadowPictureBuilds();
  // Bytes of the pictures kept for views (shadows, drawings for files, pixels drawn around a
  // picture in front); those of views that have gone are let go when the next screen frame
  // begins (for tests and benchmarks).
  static size_t keptPictureBytes();
  // How many times a picture was drawn where it shows around a picture in front of it while a
  // run's image was made (its pixels there being kept, a run made again copies them).
  static uint64_t picturesDrawnAround();
  // How many times a run's image was drawn by the layer beneath it (see PictureAbove).
  static uint64_t runPicturesDrawnBeneath();
  // For tests comparing with cairo's own compositing: off, a run's image that no layer beneath
  // draws is put over the output by cairo rather than by our own loop.
  static void setOwnRunCompositing(bool on);

  // A kept picture (a run's image) that the renderer draws over a layer's drawing as soon as
  // that is done: its premultiplied pixels land one to one on the pixels of `surface` (a cairo
  // image surface, in its device space) from (x, y), within `area` only, copied over as they
  // are. A layer that writes its own pixels straight into that surface may draw this picture
  // over each row right after writing it, while the row is still in the processor's cache,
  // and then set `drawn`: the renderer leaves it.
  struct PictureAbove {
    const void* surface = nullptr;
    const Image* image = nullptr;
    // The image's pixels kept as runs, made on the first call: a layer drawing the picture
    // every frame reads far less memory from them.
    std::function<const PictureRuns*()> runs;
    int x = 0, y = 0;
    std::vector<std::array<int, 4>> area;  // x0, y0, x1, y1 (device pixels, x1 and y1 excluded)
    bool drawn = false;
  };
  // The picture to be drawn over `layer`'s drawing now, if any.
  static PictureAbove* pictureAbove(const Layer& layer);

  // Whether `view` casts the shadow of what it and its subviews draw (no background).
  static bool castsShadowFromContent(const View& view, const ViewPresentation& p);
  // Whether the shadow `view` casts (if any) is drawn from a picture made apart from the output
  // (so a frame that draws only part of the view draws that part as a whole frame would).
  // `toDevice` maps its bounds to output pixels.
  static bool drawsShadowFromKeptPicture(const View& view, const ViewPresentation& p,
                                         const AffineTransform& toDevice);

  // While one lives on this thread, frames are drawn for the screen: a picture the renderer
  // keeps for a view (its body with the shadow it casts) is drawn on whole device pixels, as
  // kept drawings are. Pictures drawn for files and exports have none.
  struct ScreenFrame {
    ScreenFrame();
    ~ScreenFrame();
    ScreenFrame(const ScreenFrame&) = delete;
    ScreenFrame& operator=(const ScreenFrame&) = delete;
  };
  // Whether the frame being drawn on this thread is for the screen (not a file or an export).
  static bool drawsForScreen();
};

// The view's bounds drawn into a new image at `scale` pixels per point (0 = the main screen's
// scale). Works for views in no window. Empty views give an empty Ref.
Ref<Image> renderViewToImage(View& view, double scale = 0, bool opaque = false);
// The same into `frame`, whose pixels are drawn over in place when nothing else holds the
// image and its size fits (a window's frames, one after the other); otherwise `frame`
// becomes a new image. Empty views leave it empty.
void renderViewIntoFrame(View& view, double scale, bool opaque, Ref<Image>& frame);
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
