#pragma once
#include "kit/foundation/Ref.h"
#include "kit/graphics/Color.h"
#include "kit/graphics/Image.h"

namespace kit {

// How image views and buttons draw an image: Template images are drawn as a silhouette in
// the tint colour. The mode travels with the image object.
enum class ImageRenderingMode { Automatic, AlwaysOriginal, AlwaysTemplate };

// A copy of the image (sharing nothing mutable) marked with the rendering mode.
Ref<Image> imageWithRenderingMode(const Ref<Image>& image, ImageRenderingMode mode);
ImageRenderingMode renderingModeOf(const Ref<Image>& image);
ImageRenderingMode renderingModeOf(const Image* image);
// The image's alpha filled with the colour (the platform's template drawing).
Ref<Image> tintedImage(const Image& image, const Color& color);

}  // namespace kit
