#pragma once
#include <vector>

#include "kit/graphics/FontMap.h"

namespace quillmark {

// One font name the application uses and the free face drawn for it.
struct ApplicationFont {
  const char* fontName;
  const char* familyName;  // how the font strip groups it
  kit::FaceSpec face;
};

// Every font name the application's screens, stickers and templates ask for.
const std::vector<ApplicationFont>& applicationFonts();

// Binds the names above in kit's font map. Safe to call more than once.
void registerApplicationFonts();

}  // namespace quillmark
