#include "Quillmark/canvas/FloodFill.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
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


// ---- the fill against a plain stack fill ----------------------------------------------------

// The fill as first written: a stack of pixels, each popped pixel written when it still
// matches and every matching neighbour pushed. Kept here as the reference the scanline fill
// must agree with.
void stackFill(std::vector<uint8_t>& img, int w, int h, int x0, int y0, uint32_t origin, uint32_t replacement) {
  const C T = FloodFill::imkcolor(origin), R = FloodFill::imkcolor(replacement);
  if (FloodFill::compareColorWithTargetColor(T, R)) return;
  auto at = [&](int x, int y) { return FloodFill::getColorForXYFromImageImageWidth(x, y, img, w); };
  auto similar = [&](int x, int y) { return x >= 0 && x < w && y >= 0 && y < h && FloodFill::compareColorWithTargetColor(at(x, y), T); };
  if (x0 < 0 || x0 >= w || y0 < 0 || y0 >= h || !similar(x0, y0)) return;
  std::vector<std::pair<int, int>> stack{{x0, y0}};
  int64_t budget = int64_t(w) * h * 20;
  while (!stack.empty() && budget-- > 0) {
    auto [x, y] = stack.back();
    stack.pop_back();
    if (similar(x, y)) {
      const C p = at(x, y);
      const C out = FloodFill::blendColorWithColorAlpha(p, R, FloodFill::getBlendingAlphaWithTargetColor(p, T));
      uint8_t* b = &img[size_t(x + y * w) * 4];
      b[0] = uint8_t(out.red), b[1] = uint8_t(out.green), b[2] = uint8_t(out.blue), b[3] = uint8_t(out.alpha);
    }
    for (auto [nx, ny] : {std::pair{x, y - 1}, {x, y + 1}, {x - 1, y}, {x + 1, y}})
      if (similar(nx, ny)) stack.emplace_back(nx, ny);
  }
}

struct FillScene {
  std::string name;
  Canvas canvas;
  std::vector<std::pair<int, int>> starts;
  uint32_t target, replacement;
};

std::vector<FillScene> scenes() {
  std::vector<FillScene> out;
  std::mt19937 rng(7);
  const C white{255, 255, 255, 255};
  {
    Canvas c(64, 48, white);
    out.push_back({"one colour", c, {{0, 0}, {63, 47}, {30, 20}}, pack(255, 255, 255, 255), pack(0, 0, 255, 255)});
  }
  {
    // Blobs of near-white, near-grey and black: the region's edge runs through noise.
    Canvas c(80, 60, white);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const int k = int(rng() % 10);
        const int j = int(rng() % 40);
        c.set(x, y, k < 6 ? C{255 - j, 250 - j / 2, 255, 255} : k < 8 ? C{128, 128, 128, 255} : C{0, 0, 0, 255});
      }
    out.push_back({"noisy blobs", c, {{1, 1}, {40, 30}, {79, 59}}, pack(240, 240, 250, 255), pack(200, 0, 0, 255)});
  }
  {
    // A one-pixel corridor wound into a spiral: the fill has to follow every turn.
    Canvas c(41, 41, C{0, 0, 0, 255});
    int x = 0, y = 0, dx = 1, dy = 0, len = 41, turns = 0;
    while (len > 0) {
      for (int i = 0; i < len; ++i) {
        c.set(x, y, white);
        if (i < len - 1) x += dx, y += dy;
      }
      std::swap(dx, dy), dx = -dx;
      x += dx, y += dy;
      if (++turns % 2 == 1) len -= 2;
      if (x < 0 || y < 0 || x >= 41 || y >= 41) break;
    }
    out.push_back({"spiral corridor", c, {{0, 0}, {20, 20}}, pack(255, 255, 255, 255), pack(0, 200, 0, 255)});
  }
  {
    // Columns of one-pixel gaps and walls: many short runs on every row.
    Canvas c(50, 30, white);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        if ((x % 3 == 1 && y % 7 != 3) || (y % 5 == 2 && x % 4 == 0)) c.set(x, y, C{10, 10, 10, 255});
    out.push_back({"comb", c, {{0, 0}, {2, 10}, {48, 29}}, pack(255, 255, 255, 255), pack(30, 60, 90, 255)});
  }
  {
    // Transparent and translucent pixels under a transparent target: replaced, or mixed with
    // alpha 0; an opaque frame stops the fill.
    Canvas c(40, 40, C{0, 0, 0, 0});
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        if (x == 0 || y == 0 || x == 39 || y == 39 || x == 25) c.set(x, y, C{20, 20, 20, 255});
        else if ((x * 7 + y * 3) % 5 == 0) c.set(x, y, C{int(rng() % 20), int(rng() % 20), int(rng() % 20), 1 + int(rng() % 60)});
      }
    out.push_back({"translucent", c, {{5, 5}, {30, 30}}, pack(0, 0, 0, 0), pack(250, 120, 10, 255)});
  }
  return out;
}

// The straight RGBA buffer as the canvas holds it: premultiplied words, rows padded.
kit::PixelBuffer premultiplied(const Canvas& c) {
  kit::PixelBuffer buf;
  buf.width = c.w, buf.height = c.h, buf.stride = c.w * 4 + 8;
  buf.bytes.assign(size_t(buf.stride) * c.h, 0xAB);
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) {
      const C p = c.at(x, y);
      auto pre = [&](int v) { return uint32_t((v * p.alpha + 127) / 255); };
      buf.row(y)[x] = uint32_t(p.alpha) << 24 | pre(p.red) << 16 | pre(p.green) << 8 | pre(p.blue);
    }
  return buf;
}

// The premultiplied fill as first written: every pixel un-premultiplied into a copy, the
// stack fill run on it, and the pixels it changed converted back.
void stackFillPremultiplied(kit::PixelBuffer& buf, int x, int y, uint32_t origin, uint32_t replacement) {
  const int w = buf.width, h = buf.height;
  std::vector<uint8_t> rgba(size_t(w) * h * 4);
  for (int py = 0; py < h; ++py)
    for (int px = 0; px < w; ++px) {
      const uint32_t p = buf.row(py)[px], a = p >> 24;
      auto un = [a](uint32_t c) { return a == 0 ? 0u : std::min(255u, (c * 255 + a / 2) / a); };
      uint8_t* o = &rgba[(size_t(py) * w + px) * 4];
      o[0] = uint8_t(un((p >> 16) & 0xFF)), o[1] = uint8_t(un((p >> 8) & 0xFF)), o[2] = uint8_t(un(p & 0xFF)), o[3] = uint8_t(a);
    }
  const auto before = rgba;
  stackFill(rgba, w, h, x, y, origin, replacement);
  for (int py = 0; py < h; ++py)
    for (int px = 0; px < w; ++px) {
      const size_t i = (size_t(py) * w + px) * 4;
      if (std::equal(&rgba[i], &rgba[i] + 4, &before[i])) continue;
      const uint32_t a = rgba[i + 3];
      auto pre = [a](uint32_t c) { return (c * a + 127) / 255; };
      buf.row(py)[px] = a << 24 | pre(rgba[i]) << 16 | pre(rgba[i + 1]) << 8 | pre(rgba[i + 2]);
    }
}

TEST(FloodFillTest, ScanlineFillAgreesWithTheStackFill) {
  for (const auto& scene : scenes()) {
    for (auto [x, y] : scene.starts) {
      const std::string what = scene.name + " from " + std::to_string(x) + "," + std::to_string(y);
      Canvas expected = scene.canvas, actual = scene.canvas;
      stackFill(expected.bytes, expected.w, expected.h, x, y, scene.target, scene.replacement);
      actual.fill(x, y, scene.target, scene.replacement);
      EXPECT_TRUE(expected.bytes != scene.canvas.bytes) << what << ": the scene fills nothing";
      EXPECT_TRUE(actual.bytes == expected.bytes) << what;

      kit::PixelBuffer want = premultiplied(scene.canvas), got = premultiplied(scene.canvas);
      stackFillPremultiplied(want, x, y, scene.target, scene.replacement);
      FloodFill::floodfill(x, y, got, scene.target, scene.replacement);
      EXPECT_TRUE(got.bytes == want.bytes) << what << " (premultiplied)";
    }
  }
}

// Where the written colour is still close to the target, the stack fill wrote a pixel again
// each time it was reached, so its colour depended on the walk. Every pixel of the region is
// now written once: alpha 1..100 gives the mixed colour with alpha 0.
TEST(FloodFillTest, EachPixelOfTheRegionIsWrittenOnce) {
  Canvas canvas(6, 5, C{0, 0, 0, 50});
  canvas.fill(2, 2, pack(0, 0, 0, 40), pack(0, 0, 0, 255));
  const C once = FloodFill::blendColorWithColorAlpha({0, 0, 0, 50}, {0, 0, 0, 255}, 50);
  EXPECT_EQ(once, (C{0, 0, 0, 0}));
  for (int y = 0; y < canvas.h; ++y)
    for (int x = 0; x < canvas.w; ++x) EXPECT_EQ(canvas.at(x, y), once) << x << "," << y;
}

}  // namespace
}  // namespace quillmark
