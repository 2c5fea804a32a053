#pragma once
#include <cstdint>

#include "kit/foundation/Geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace kit {

class Window;

// The pixels a window is shown from, kept from one frame to the next as the window backend
// keeps them: native-endian ARGB32, what the display's texture takes. Black where the window
// paints nothing.
class WindowFrame {
 public:
  WindowFrame() = default;
  ~WindowFrame();
  WindowFrame(const WindowFrame&) = delete;
  WindowFrame& operator=(const WindowFrame&) = delete;

  // New pixels, `pixelWidth` by `pixelHeight`, for a window of `points`; false when they
  // cannot be had.
  bool reset(int pixelWidth, int pixelHeight, Size points);
  // Draws the window as it is now over the previous frame.
  void draw(Window& window);

  cairo_surface_t* surface() const { return surface_; }
  const uint8_t* data() const;
  int stride() const;
  int pixelWidth() const { return width_; }
  int pixelHeight() const { return height_; }
  double scale() const { return scale_; }
  Size points() const { return points_; }

 private:
  cairo_surface_t* surface_ = nullptr;
  int width_ = 0, height_ = 0;
  double scale_ = 1;
  Size points_;
};

}  // namespace kit
