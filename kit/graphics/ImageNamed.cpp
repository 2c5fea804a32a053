/*
 * Turns a resource name into an image: the bundle finds the path, and load() decodes the file at
 * the scale that path gives.
 */
#include "kit/graphics/ImageNamed.h"

#include "kit/foundation/Bundle.h"

namespace kit {

namespace {

Ref<Image> load(const std::optional<std::string>& path) {
  if (!path) return nullptr;
  auto result = Image::contentsOfFile(*path, Bundle::scaleOfPath(*path));
  if (!result.ok()) return nullptr;
  return result.value();
}

}  // namespace

Ref<Image> imageNamed(const std::string& name) {
  const Bundle& bundle = Bundle::main();
  auto dot = name.rfind('.');
  if (dot != std::string::npos) {
    std::string ext = name.substr(dot + 1);
    // Any other ending, such as "icon.v2", counts as part of the name.
    if (ext == "png" || ext == "jpg" || ext == "jpeg") return load(bundle.pathForResource(name));
  }
  // The first file found decides, even if it fails to decode.
  for (const char* type : {"png", "jpg", "jpeg"}) {
    if (auto path = bundle.pathForResource(name, type)) return load(path);
  }
  return nullptr;
}

Ref<Image> imageNamed(const std::string& name, const std::string& type) {
  return load(Bundle::main().pathForResource(name, type));
}

}  // namespace kit
