/*
 * Checks that colours survive the trip through hue, saturation and brightness, and how components
 * become 24-bit and hex values. Hue is a fraction of a full turn: 1/3 is green, and 1 is red
 * again.
 */
#include <gtest/gtest.h>

#include "kit/graphics/Color.h"

using namespace kit;

TEST(Color, HSBRoundTripsAndPrimaries) {
  struct Case {
    double h, s, v;
    uint32_t rgb;
  };
  for (Case c : {Case{0, 1, 1, 0xFF0000}, Case{1.0 / 3, 1, 1, 0x00FF00}, Case{2.0 / 3, 1, 1, 0x0000FF},
                 Case{1.0 / 6, 1, 1, 0xFFFF00}, Case{0.5, 1, 1, 0x00FFFF}, Case{5.0 / 6, 1, 1, 0xFF00FF},
                 Case{0.25, 0, 0.5, 0x808080}, Case{1, 1, 1, 0xFF0000}}) {
    Color col = Color::hsb(c.h, c.s, c.v, 0.5);
    EXPECT_EQ(col.rgb24(), c.rgb) << c.h;
    EXPECT_EQ(col.a, 0.5);
    double h, s, v, a;
    ASSERT_TRUE(col.getHSB(h, s, v, a));
    EXPECT_NEAR(s, c.s, 1e-9);
    EXPECT_NEAR(v, c.v, 1e-9);
    // Hue is compared only where it is unique: a grey has none, and hue 1 is the same red as hue
    // 0.
    if (c.s > 0 && c.h < 1) {
      EXPECT_NEAR(h, c.h, 1e-9);
    }
  }
  Color odd = Color::rgba(0.2, 0.7, 0.4);
  double h, s, v, a;
  odd.getHSB(h, s, v, a);
  Color back = Color::hsb(h, s, v, a);
  EXPECT_NEAR(back.r, 0.2, 1e-9);
  EXPECT_NEAR(back.g, 0.7, 1e-9);
  EXPECT_NEAR(back.b, 0.4, 1e-9);
}

TEST(Color, HexAndRGB24ClampAndRound) {
  EXPECT_EQ(Color::rgba(1, 0.5, 0).hexString(), "#FF8000");
  // 2 and -1 clamp to FF and 00, and 0.1 * 255 = 25.5 rounds up to 26, which is 1A.
  EXPECT_EQ(Color::rgba(2, -1, 0.1).hexString(), "#FF001A");
  EXPECT_EQ(Color::fromRGB24(0x12ABEF).hexString(), "#12ABEF");
  EXPECT_EQ(Color::fromRGB24(0x12ABEF, 0.25).a, 0.25);
  EXPECT_EQ(Color::darkGray().rgb24(), 0x555555u);
  EXPECT_EQ(Color::lightGray().rgb24(), 0xAAAAAAu);
  EXPECT_EQ(Color::gray().numberOfComponents(), 2);
  EXPECT_EQ(Color::red().numberOfComponents(), 4);
  EXPECT_EQ(Color::clear().a, 0);
}
