#pragma once
#include <functional>
#include <optional>
#include <string>

#include "kit/foundation/Ref.h"

namespace kit {
class Image;
}

namespace quillmark {

// A row's icon: either the name of an application image (looked up when asked for, so a
// later change of the image set shows) or two stored images.
class Icon {
 public:
  // Finds an application image by name; null when there is none. The resources bind the real
  // asset look-up; until then (or when set to an empty function) no image is found.
  using ImageLoader = std::function<kit::Ref<kit::Image>(const std::string& name)>;
  static void setImageLoader(ImageLoader loader);

  explicit Icon(std::string imageName) : imageName_(std::move(imageName)) {}
  Icon(kit::Ref<kit::Image> image, kit::Ref<kit::Image> highlightedImage = nullptr)
      : image_(std::move(image)), highlightedImage_(std::move(highlightedImage)) {}

  // The stored image, else the named application image, else null.
  kit::Ref<kit::Image> image() const;
  // The stored highlighted image, else the application image named highlightedImageName().
  kit::Ref<kit::Image> highlightedImage() const;
  // The name followed by "-highlighted"; empty without a name.
  std::string highlightedImageName() const;
  const std::optional<std::string>& imageName() const { return imageName_; }

  // Named icons compare by name only; otherwise the stored images are compared (by identity).
  friend bool operator==(const Icon& a, const Icon& b);

 private:
  kit::Ref<kit::Image> image_;
  kit::Ref<kit::Image> highlightedImage_;
  std::optional<std::string> imageName_;
};

}  // namespace quillmark
