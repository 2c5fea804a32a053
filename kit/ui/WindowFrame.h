#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "kit/foundation/Geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace kit {

class View;
class Window;

// The pixels a window is shown from, kept from one frame to the next as the window backend
// keeps them: native-endian ARGB32, what the display's texture takes. Black where the window
// paints nothing.
//
// Each frame draws only what changed since the one before: the places, before and after, of
// the views that moved, changed their look, appeared or went, and the parts of views' drawings
// asked to be drawn again (setNeedsDisplayInRect). A frame in which nothing changed draws
// nothing. The frame takes each view's request to be drawn again (its window damage).
class WindowFrame {
 public:
  WindowFrame() = default;
  ~WindowFrame();
  WindowFrame(const WindowFrame&) = delete;
  WindowFrame& operator=(const WindowFrame&) = delete;

  // New pixels, `pixelWidth` by `pixelHeight`, for a window of `points`; false when they
  // cannot be had. The next frame draws everything.
  bool reset(int pixelWidth, int pixelHeight, Size points);
  // The same over pixels owned elsewhere (a window's own surface), `stride` bytes a row, native
  // 32-bit pixels; they must outlive the frame or the next reset.
  bool resetOver(uint8_t* pixels, int stride, int pixelWidth, int pixelHeight, Size points);
  // The next frame draws everything (the pixels were lost or the window is shown anew).
  void invalidate() { whole_ = true; }
  // Draws what changed in the window since the last frame; false when nothing did (the pixels
  // are those of the last frame: nothing to show anew).
  bool draw(Window& window);
  // The pixels the last draw changed, as one rectangle of whole pixels (empty when none).
  Rect lastDrawn() const { return lastDrawn_; }

  cairo_surface_t* surface() const { return surface_; }
  const uint8_t* data() const;
  int stride() const;
  int pixelWidth() const { return width_; }
  int pixelHeight() const { return height_; }
  double scale() const { return scale_; }
  Size points() const { return points_; }

 private:
  struct Seen {
    Rect device;       // the pixels the view may paint
    size_t place = 0;  // where and how it lands on the output
    size_t look = 0;   // what it draws
    uint64_t frame = 0;
  };
  void walk(View& view, const struct WalkState& parent, std::vector<Rect>& damage);

  cairo_surface_t* surface_ = nullptr;
  int width_ = 0, height_ = 0;
  double scale_ = 1;
  Size points_;
  bool whole_ = true;
  uint64_t frame_ = 0;
  size_t changes_ = 0;
  // By identity: a view made where one that went was is another view.
  std::unordered_map<uint64_t, Seen> seen_;
  Rect lastDrawn_;
};

}  // namespace kit
