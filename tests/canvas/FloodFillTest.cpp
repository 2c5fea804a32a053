#include "Quillmark/canvas/FloodFill.h"

#include <gtest/gtest.h>

#include <vector>

#include "kit/graphics/Image.h"

namespace quillmark {
namespace {

using C = FloodFillColor;

constexpr uint32_t pack(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return uint32_t(r) << 24 | uint32_t(g) << 16 | uint32_t(b) << 8 | a;
}

// A straight RGBA canvas of w x h drawn from a character map: '.' white, '#' black.
struct Canvas {
  int w, h;
  std::vector<uint8_t> bytes;
  Canvas(int w_, int h_, C fill) : w(w_), h(h_), bytes(size_t(w_) * h_ * 4) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) set(x, y, fill);
  }
  explicit Canvas(std::vector<std::string> rows) : Canvas(int(rows[0].size()), int(rows.size()), {}) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        set(x, y, rows[y][x] == '#' ? C{0, 0, 0, 255} : C{255, 255, 255, 255});
  }
  void set(int x, int y, C c) {
    uint8_t* p = &bytes[size_t(x + y * w) * 4];
    p[0] = uint8_t(c.red), p[1] = uint8_t(c.green), p[2] = uint8_t(c.blue), p[3] = uint8_t(c.alpha);
  }
  C at(int x, int y) const { return FloodFill::getColorForXYFromImageImageWidth(x, y, bytes, w); }
  int fill(int x, int y, uint32_t target, uint32_t replacement) {
    return FloodFill::floodfillXYImageWidthHeightOrigIntColorReplacementIntColor(x, y, bytes, w, h, target,
                                                                                 replacement);
  }
};

TEST(FloodFillTest, ColourHelpers) {
  EXPECT_EQ(FloodFill::getIndexXYW(3, 2, 10), 92);
  EXPECT_EQ(FloodFill::getIndexXYW(70000, 70000, 70000), 4 * (70000LL + 70000LL * 70000LL));
  EXPECT_EQ(FloodFill::imkcolor(0x11223344), (C{0x11, 0x22, 0x33, 0x44}));
  EXPECT_EQ(FloodFill::imkcolor(0xFF0080FE), (C{255, 0, 128, 254}));
  EXPECT_EQ(FloodFill::mkcolorRGBA(1, 2, 3, 4), (C{1, 2, 3, 4}));

  struct Similar {
    C a, b;
    bool similar;
  };
  const Similar cases[] = {
      {{0, 0, 0, 0}, {100, 0, 0, 0}, true},   // mean exactly 25
      {{0, 0, 0, 0}, {101, 0, 0, 0}, false},  // mean 25.25, not rounded down
      {{255, 0, 0, 255}, {230, 0, 0, 255}, true},
      {{10, 20, 30, 40}, {35, 45, 55, 65}, true},
      {{10, 20, 30, 40}, {36, 45, 55, 65}, false},
      {{255, 255, 255, 255}, {0, 0, 0, 255}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FloodFill::isColorsSimilarWithColor(c.a, c.b), c.similar) << c.b.red;
    EXPECT_EQ(FloodFill::compareColorWithTargetColor(c.a, c.b), c.similar);
  }
  EXPECT_TRUE(FloodFill::compareColorWithTargetColor({1, 2, 3, 4}, {1, 2, 3, 4}));
}

TEST(FloodFillTest, BlendingAlphaAndBlend) {
  const C target{255, 255, 255, 255};
  EXPECT_EQ(FloodFill::getBlendingAlphaWithTargetColor({250, 250, 250, 255}, target), 255);  // similar
  EXPECT_EQ(FloodFill::getBlendingAlphaWithTargetColor({0, 0, 0, 100}, target), 100);        // low alpha
  EXPECT_EQ(FloodFill::getBlendingAlphaWithTargetColor({0, 0, 0, 101}, target), 0);

  const C q{200, 100, 10, 255};
  struct Blend {
    C p;
    int alpha;
    C expected;
  };
  const Blend cases[] = {
      {{1, 2, 3, 200}, 101, q},                     // opaque enough: the replacement as is
      {{1, 2, 3, 200}, 255, q},
      {{100, 50, 20, 50}, 50, {179, 89, 11, 0}},     // 19+160, 9+80, 3+8; alpha 0
      {{7, 7, 7, 0}, 0, {200, 100, 10, 255}},        // transparent pixel takes the replacement alpha
  };
  for (const auto& c : cases)
    EXPECT_EQ(FloodFill::blendColorWithColorAlpha(c.p, q, c.alpha), c.expected) << c.alpha;
}

TEST(FloodFillTest, FillsExactlyTheEnclosedRegion) {
  Canvas canvas({
      "..#....",
      "..#....",
      "###....",
      "...#...",
      "...#...",
  });
  canvas.fill(5, 1, pack(255, 255, 255, 255), pack(0, 0, 255, 255));
  const C blue{0, 0, 255, 255}, white{255, 255, 255, 255}, black{0, 0, 0, 255};
  const std::vector<std::string> expected = {
      "..#BBBB",
      "..#BBBB",
      "###BBBB",
      "...#BBB",
      "...#BBB",
  };
  // The bottom-left block meets the filled area only at the corner (2,3)/(3,2) and stays
  // white, as does the walled-off top-left block.
  for (int y = 0; y < canvas.h; ++y)
    for (int x = 0; x < canvas.w; ++x) {
      char e = expected[y][x];
      C want = e == 'B' ? blue : e == '#' ? black : white;
      EXPECT_EQ(canvas.at(x, y), want) << x << "," << y;
    }
}

TEST(FloodFillTest, DiagonalNeighboursAreNotJoined) {
  Canvas canvas({
      "..#",
      "..#",
      "##.",
  });
  canvas.fill(2, 2, pack(255, 255, 255, 255), pack(255, 0, 0, 255));
  EXPECT_EQ(canvas.at(2, 2), (C{255, 0, 0, 255}));
  EXPECT_EQ(canvas.at(1, 1), (C{255, 255, 255, 255}));
  EXPECT_EQ(canvas.at(0, 0), (C{255, 255, 255, 255}));
}

TEST(FloodFillTest, NothingChangesWhenTheFillCannotStart) {
  struct Case {
    const char* what;
    int x, y;
    uint32_t target, replacement;
  };
  const Case cases[] = {
      {"start left of the buffer", -1, 0, pack(255, 255, 255, 255), pack(0, 0, 255, 255)},
      {"start below the buffer", 0, 3, pack(255, 255, 255, 255), pack(0, 0, 255, 255)},
      {"start not similar to the target", 2, 0, pack(255, 255, 255, 255), pack(0, 0, 255, 255)},
      {"replacement similar to the target", 0, 0, pack(255, 0, 0, 255), pack(230, 0, 0, 255)},
      {"replacement equal to the target", 0, 0, pack(255, 255, 255, 255), pack(255, 255, 255, 255)},
  };
  for (const auto& c : cases) {
    Canvas canvas({"..#", "..#", "###"});
    if (c.target == pack(255, 0, 0, 255)) canvas.set(0, 0, {255, 0, 0, 255});
    const auto before = canvas.bytes;
    EXPECT_EQ(canvas.fill(c.x, c.y, c.target, c.replacement), 0) << c.what;
    EXPECT_EQ(canvas.bytes, before) << c.what;
  }
}

TEST(FloodFillTest, TransparentAndTranslucentPixels) {
  {
    Canvas canvas(4, 3, C{0, 0, 0, 0});
    canvas.fill(1, 1, pack(0, 0, 0, 0), pack(10, 200, 30, 255));
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(canvas.at(x, y), (C{10, 200, 30, 255}));
  }
  {
    // A translucent pixel takes the mixed colour and alpha 0.
    Canvas canvas(1, 1, C{0, 0, 0, 50});
    canvas.fill(0, 0, pack(0, 0, 0, 40), pack(200, 100, 10, 255));
    const C p{0, 0, 0, 50};
    const C expected = FloodFill::blendColorWithColorAlpha(p, {200, 100, 10, 255}, 50);
    EXPECT_EQ(canvas.at(0, 0), expected);
    EXPECT_EQ(canvas.at(0, 0), (C{160, 80, 8, 0}));
  }
}

// Width and height that claim more pixels than the buffer holds must not be trusted.
TEST(FloodFillTest, RefusesDimensionsThatDoNotFitTheBuffer) {
  std::vector<uint8_t> small(4 * 4 * 4, 255);
  const auto before = small;
  const int dims[][2] = {{5, 4}, {4, 5}, {100000, 100000}, {0, 4}, {-4, -4}, {4, -1}};
  for (auto [w, h] : dims) {
    FloodFill::floodfillXYImageWidthHeightOrigIntColorReplacementIntColor(0, 0, small, w, h,
                                                                         pack(255, 255, 255, 255), pack(0, 0, 0, 255));
    EXPECT_EQ(small, before) << w << "x" << h;
  }
  EXPECT_EQ(FloodFill::getColorForINDEXFromImage(4 * 16, small), (C{}));
  EXPECT_EQ(FloodFill::getColorForINDEXFromImage(-4, small), (C{}));
  EXPECT_FALSE(FloodFill::compareColorForPointXYImageWidthHeightTargetColor(0, 0, small, 5, 5, {255, 255, 255, 255}));
  EXPECT_FALSE(FloodFill::compareColorForPointXYImageWidthHeightTargetColor(4, 0, small, 4, 4, {255, 255, 255, 255}));
  EXPECT_TRUE(FloodFill::compareColorForPointXYImageWidthHeightTargetColor(3, 3, small, 4, 4, {255, 255, 255, 255}));
}

// A region far larger than any call stack could recurse through.
TEST(FloodFillTest, LargeRegionFillsWithoutRecursion) {
  Canvas canvas(1200, 1200, C{255, 255, 255, 255});
  canvas.fill(600, 600, pack(255, 255, 255, 255), pack(0, 128, 0, 255));
  EXPECT_EQ(canvas.at(0, 0), (C{0, 128, 0, 255}));
  EXPECT_EQ(canvas.at(1199, 1199), (C{0, 128, 0, 255}));
  EXPECT_EQ(canvas.at(17, 1100), (C{0, 128, 0, 255}));
}

TEST(FloodFillTest, FillsPremultipliedPixelBuffer) {
  kit::PixelBuffer buf;
  buf.width = 3, buf.height = 2, buf.stride = 3 * 4 + 4;  // padded rows
  buf.bytes.assign(size_t(buf.stride) * 2, 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) buf.row(y)[x] = 0xFFFFFFFF;
  buf.row(0)[2] = 0xFF000000;                 // opaque black wall
  buf.row(1)[2] = 0x80800000;                 // half-transparent pure red (premultiplied)
  FloodFill::floodfill(0, 0, buf, pack(255, 255, 255, 255), pack(0, 0, 255, 255));
  EXPECT_EQ(buf.pixel(0, 0), 0xFF0000FFu);
  EXPECT_EQ(buf.pixel(1, 1), 0xFF0000FFu);
  EXPECT_EQ(buf.pixel(2, 0), 0xFF000000u);
  EXPECT_EQ(buf.pixel(2, 1), 0x80800000u);    // untouched pixels keep their exact bytes
}

}  // namespace
}  // namespace quillmark
