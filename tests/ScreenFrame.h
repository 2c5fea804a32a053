// A picture of a view drawn as the window's frames are (with what the renderer keeps for the
// screen), not as a file.
#pragma once
#include "kit/ui/Renderer.h"

inline kit::Ref<kit::Image> drawScreenFrame(kit::View& view, double scale, bool opaque = true) {
  kit::Renderer::ScreenFrame frame;
  return kit::renderViewToImage(view, scale, opaque);
}
