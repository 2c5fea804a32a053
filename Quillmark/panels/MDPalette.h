#pragma once
#include <vector>

#include "kit/graphics/Color.h"

namespace quillmark {

// Ordered lists of palette colours. Every call builds its colours afresh; nothing is cached.
struct MDPalette {
  // Every colour of allPalettes(), list after list: 256 colours.
  static std::vector<kit::Color> allColors();
  // A fixed list of 19 colours (yellow A700 twice); kept for callers that want a short strip.
  static std::vector<kit::Color> SwatchPickerColors();
  // Each hue: shades 50 ... 900, then A100, A200, A400, A700 where the hue has accents.
  static std::vector<kit::Color> red();
  static std::vector<kit::Color> pink();
  static std::vector<kit::Color> purple();
  static std::vector<kit::Color> deepPurple();
  static std::vector<kit::Color> indigo();
  static std::vector<kit::Color> blue();
  static std::vector<kit::Color> lightBlue();
  static std::vector<kit::Color> cyan();
  static std::vector<kit::Color> teal();
  static std::vector<kit::Color> green();
  static std::vector<kit::Color> lightGreen();
  static std::vector<kit::Color> lime();
  static std::vector<kit::Color> yellow();
  static std::vector<kit::Color> amber();
  static std::vector<kit::Color> orange();
  static std::vector<kit::Color> deepOrange();
  static std::vector<kit::Color> brown();
  static std::vector<kit::Color> grey();
  static std::vector<kit::Color> blueGrey();
  // Black, then white.
  static std::vector<kit::Color> blackAndWhite();
  // grey, blue grey, black and white, red ... deep orange, brown.
  static std::vector<std::vector<kit::Color>> allPalettes();
};

}  // namespace quillmark
