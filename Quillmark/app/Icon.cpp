/*
 * Resolves a row's icon to images, preferring stored ones and otherwise asking one loader shared
 * by all icons, anew on each request.
 */
#include "Quillmark/app/Icon.h"

namespace quillmark {

namespace {

Icon::ImageLoader& loader() {
  // Built on first use, so a loader can be set even during static initialisation.
  static Icon::ImageLoader l;
  return l;
}

kit::Ref<kit::Image> load(const std::string& name) {
  const auto& l = loader();
  return l ? l(name) : nullptr;
}

}  // namespace

void Icon::setImageLoader(ImageLoader l) { loader() = std::move(l); }

kit::Ref<kit::Image> Icon::image() const {
  if (image_) return image_;
  if (imageName_) return load(*imageName_);
  return nullptr;
}

std::string Icon::highlightedImageName() const { return imageName_ ? *imageName_ + "-highlighted" : std::string(); }

kit::Ref<kit::Image> Icon::highlightedImage() const {
  if (highlightedImage_) return highlightedImage_;
  const std::string name = highlightedImageName();
  return name.empty() ? nullptr : load(name);
}

bool operator==(const Icon& a, const Icon& b) {
  // Names decide first, because two named icons hold no stored images to tell them apart.
  if (a.imageName_ && b.imageName_) return *a.imageName_ == *b.imageName_;
  return a.image_ == b.image_ && a.highlightedImage_ == b.highlightedImage_;
}

}  // namespace quillmark
