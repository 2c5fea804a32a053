#pragma once
#include <string>

#include "kit/foundation/Ref.h"
#include "kit/graphics/Image.h"

namespace kit {

// A picture from the application's resources (kit::Bundle), decoded at the scale its file name
// gives ("x@2x.png" -> 2). The name may carry its extension; without one, PNG is tried before
// JPEG. Null when the resource is missing or does not decode. Each call reads the file again.
Ref<Image> imageNamed(const std::string& name);
// The same with an explicit type ("png", "jpg").
Ref<Image> imageNamed(const std::string& name, const std::string& type);

}  // namespace kit
