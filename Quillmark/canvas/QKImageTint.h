#pragma once
#include <functional>
#include <string>

#include "kit/foundation/Ref.h"
#include "kit/graphics/Color.h"
#include "kit/graphics/Image.h"

namespace quillmark {

// Image helpers the brush uses. Named images come through one loader so that tests (and the
// resource catalogue, once it exists) can supply them.
struct QKImageTint {
  using Loader = std::function<kit::Ref<kit::Image>(const std::string& name)>;

  // The named resource image, or empty when there is none.
  static kit::Ref<kit::Image> loadNamedImage(const std::string& name);
  // Replaces the loader; an empty function restores the default (the resource bundle).
  // Returns the previous loader.
  static Loader setNamedImageLoader(Loader loader);

  // The colour in the shape of the named image's opaque pixels, at scale 1, upright.
  // Empty when the image does not exist.
  static kit::Ref<kit::Image> imageNamedWithTint(const std::string& name, const kit::Color& color);
  static kit::Ref<kit::Image> imageWithTint(const kit::Image& image, const kit::Color& color);
  // The named image redrawn at scale 1.
  static kit::Ref<kit::Image> imageNamede(const std::string& name);
};

}  // namespace quillmark
