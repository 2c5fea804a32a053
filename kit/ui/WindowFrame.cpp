#include "kit/ui/WindowFrame.h"

#include <cairo.h>

#include "kit/graphics/GraphicsContext.h"
#include "kit/ui/Renderer.h"
#include "kit/ui/Window.h"

namespace kit {

WindowFrame::~WindowFrame() {
  if (surface_) cairo_surface_destroy(surface_);
}

bool WindowFrame::reset(int pixelWidth, int pixelHeight, Size points) {
  if (surface_) cairo_surface_destroy(surface_);
  surface_ = nullptr;
  width_ = height_ = 0;
  if (pixelWidth <= 0 || pixelHeight <= 0 || !(points.width > 0) || !(points.height > 0)) return false;
  surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth, pixelHeight);
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    return false;
  }
  width_ = pixelWidth;
  height_ = pixelHeight;
  points_ = points;
  scale_ = double(pixelWidth) / points.width;
  return true;
}

const uint8_t* WindowFrame::data() const { return surface_ ? cairo_image_surface_get_data(surface_) : nullptr; }
int WindowFrame::stride() const { return surface_ ? cairo_image_surface_get_stride(surface_) : 0; }

void WindowFrame::draw(Window& window) {
  if (!surface_) return;
  Renderer::ScreenFrame screen;
  cairo_t* cr = cairo_create(surface_);
  window.layoutTree();
  {
    auto ctx = GraphicsContext::wrap(cr, points_, scale_);
    // Black where the window paints nothing; a window that paints every pixel needs none.
    if (!ctx || !Renderer::paintsEveryPixel(window, *ctx)) {
      cairo_save(cr);
      cairo_identity_matrix(cr);
      cairo_set_source_rgb(cr, 0, 0, 0);
      cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
      cairo_paint(cr);
      cairo_restore(cr);
    }
    if (ctx) Renderer::renderView(window, *ctx);
  }
  cairo_destroy(cr);
  cairo_surface_flush(surface_);
}

}  // namespace kit
