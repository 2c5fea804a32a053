/*
 * Checks a fixed table of colours from several sides: the flat list, the named accessors, the
 * lists per hue and a short list of swatches. The flat list is the palettes laid end to end, which
 * lets one index stand for both a hue and a shade. Sample colours are compared as hex text, and
 * accessors are compared directly with their places in the list.
 */
#include "Quillmark/panels/MDPalette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <type_traits>

#include "Quillmark/panels/CalculateFunctions.h"
#include "Quillmark/panels/MDColor.h"

namespace quillmark {
namespace {

// The palette module's other class holds nothing.
static_assert(std::is_empty_v<CalculateFunctions>);

// Rounds each component to its 8-bit value, since plain truncation could turn a product just under
// 67 into 66. The buffer fits "#RRGGBB" and the terminator exactly. Alpha is left out, so the
// tests check it separately.
std::string hex(const kit::Color& c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", int(std::lround(c.r * 255)), int(std::lround(c.g * 255)),
                int(std::lround(c.b * 255)));
  return buf;
}

TEST(MDPaletteTest, AllColorsHoldsThePublishedValuesInOrder) {
  const auto all = MDPalette::allColors();
  // The total is 10 grey, 10 blue grey, black and white, 16 hues of 14 shades and 10 brown: 22 +
  // 224 + 10 = 256. An assertion, because the indexing below needs the full list.
  ASSERT_EQ(all.size(), 256u);
  struct Spot {
    size_t index;
    const char* hex;
  };
  const Spot spots[] = {
      {0, "#FAFAFA"},    // grey 50
      {9, "#212121"},    // grey 900
      {10, "#ECEFF1"},   // blue grey 50
      {19, "#263238"},   // blue grey 900
      {20, "#000000"},   // black
      {21, "#FFFFFF"},   // white
      {22, "#FFEBEE"},   // red 50
      {27, "#F44336"},   // red 500
      {32, "#FF8A80"},   // red A100
      {35, "#D50000"},   // red A700
      {36, "#FCE4EC"},   // pink 50
      {78, "#E8EAF6"},   // indigo 50
      {111, "#03A9F4"},  // light blue 500
      {147, "#00BFA5"},  // teal A700
      {204, "#FFF8E1"},  // amber 50
      {245, "#DD2C00"},  // deep orange A700
      {246, "#EFEBE9"},  // brown 50
      {255, "#3E2723"},  // brown 900
  };
  // Between 22 and 245 an index is 22 + 14 * hue + shade, counting red as hue 0. Indigo is hue 4,
  // so its first shade is at 22 + 56 = 78.
  for (const auto& s : spots) EXPECT_EQ(hex(all[s.index]), s.hex) << s.index;
  for (const auto& c : all) EXPECT_EQ(c.a, 1.0);
  EXPECT_EQ(all[20], kit::Color::rgba(0, 0, 0, 1));
  EXPECT_EQ(all[21], kit::Color::rgba(1, 1, 1, 1));
  EXPECT_EQ(all, MDPalette::allColors());
}

TEST(MDPaletteTest, NamedColoursMatchTheirPlaces) {
  const auto all = MDPalette::allColors();
  EXPECT_EQ(hex(MDColor::red500Color()), "#F44336");
  EXPECT_EQ(hex(MDColor::blueGrey900Color()), "#263238");
  EXPECT_EQ(hex(MDColor::deepPurpleA400Color()), "#651FFF");
  EXPECT_EQ(MDColor::lightBlue500Color(), all[111]);
  EXPECT_EQ(MDColor::grey50Color(), all[0]);
  EXPECT_EQ(MDColor::orangeA700Color(), all[231]);
  EXPECT_EQ(MDColor::lime50Color(), all[176]);
  // The components are the 8-bit values over 255, not rounded approximations.
  EXPECT_DOUBLE_EQ(MDColor::red500Color().g, 67 / 255.0);
}

TEST(MDPaletteTest, HueListsAndPaletteOrder) {
  const auto red = MDPalette::red();
  // Ten shades from 50 to 900 come first and the four accents follow, so index 10 is A100. Grey,
  // brown and blue grey have no accents and stop at ten.
  ASSERT_EQ(red.size(), 14u);
  EXPECT_EQ(hex(red[10]), "#FF8A80");
  const auto grey = MDPalette::grey();
  ASSERT_EQ(grey.size(), 10u);
  EXPECT_EQ(hex(grey.back()), "#212121");
  EXPECT_EQ(MDPalette::brown().size(), 10u);
  EXPECT_EQ(MDPalette::blueGrey().size(), 10u);

  const auto palettes = MDPalette::allPalettes();
  ASSERT_EQ(palettes.size(), 20u);
  EXPECT_EQ(palettes[0], MDPalette::grey());
  EXPECT_EQ(palettes[1], MDPalette::blueGrey());
  EXPECT_EQ(palettes[2], MDPalette::blackAndWhite());
  EXPECT_EQ(palettes[3], MDPalette::red());
  EXPECT_EQ(palettes[10], MDPalette::cyan());
  EXPECT_EQ(palettes[18], MDPalette::deepOrange());
  EXPECT_EQ(palettes[19], MDPalette::brown());

  // No two shades of the published palette share a value, except where it does itself.
  const auto all = MDPalette::allColors();
  int duplicates = 0;
  // Compares each pair once by starting the inner index after the outer one.
  for (size_t i = 0; i < all.size(); ++i)
    for (size_t j = i + 1; j < all.size(); ++j) duplicates += all[i] == all[j];
  EXPECT_EQ(duplicates, 0);
}

TEST(MDPaletteTest, SwatchPickerColors) {
  const auto s = MDPalette::SwatchPickerColors();
  ASSERT_EQ(s.size(), 19u);
  EXPECT_EQ(s[0], MDColor::redA700Color());
  EXPECT_EQ(s[2], MDColor::pink50Color());
  // Places 13 and 14 hold the same yellow, so a colour alone does not identify its place in this
  // list.
  EXPECT_EQ(s[13], MDColor::yellowA700Color());
  EXPECT_EQ(s[14], MDColor::yellowA700Color());
  EXPECT_EQ(s[17], MDColor::grey500Color());
  EXPECT_EQ(s[18], MDColor::blueGrey300Color());
}

}  // namespace
}  // namespace quillmark
