#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>

#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/JpegEncoder.h"
#include "kit/graphics/PngEncoder.h"

using namespace kit;

namespace {

uint32_t premul(RGBA8 c) {
  auto m = [&](uint32_t v) { return (v * c.a + 127) / 255; };
  return (uint32_t(c.a) << 24) | (m(c.r) << 16) | (m(c.g) << 8) | m(c.b);
}

// Left half red, right half blue, top-left pixel block green: every flip and turn differs.
Ref<Image> markerImage(int w, int h) {
  PixelBuffer px(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px.row(y)[x] = x < w / 2 ? 0xFFFF0000 : 0xFF0000FF;
  for (int y = 0; y < h / 4; ++y)
    for (int x = 0; x < w / 4; ++x) px.row(y)[x] = 0xFF00FF00;
  return Image::fromPixels(std::move(px));
}

// Inserts an APP1 Exif segment with the given orientation after the JPEG's SOI marker.
std::vector<uint8_t> withOrientation(const std::vector<uint8_t>& jpeg, int orientation, bool bigEndian) {
  std::vector<uint8_t> tiff;
  auto p16 = [&](uint16_t v) {
    if (bigEndian) { tiff.push_back(uint8_t(v >> 8)); tiff.push_back(uint8_t(v)); }
    else { tiff.push_back(uint8_t(v)); tiff.push_back(uint8_t(v >> 8)); }
  };
  auto p32 = [&](uint32_t v) {
    if (bigEndian) { p16(uint16_t(v >> 16)); p16(uint16_t(v)); }
    else { p16(uint16_t(v)); p16(uint16_t(v >> 16)); }
  };
  tiff.push_back(bigEndian ? 'M' : 'I');
  tiff.push_back(bigEndian ? 'M' : 'I');
  p16(42);
  p32(8);
  p16(2);  // two entries: an unrelated tag first
  p16(0x010F); p16(2); p32(1); p32(0);
  p16(0x0112); p16(3); p32(1); p16(uint16_t(orientation)); p16(0);
  p32(0);
  std::vector<uint8_t> seg = {'E', 'x', 'i', 'f', 0, 0};
  seg.insert(seg.end(), tiff.begin(), tiff.end());
  size_t len = seg.size() + 2;
  std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), {0xFF, 0xE1, uint8_t(len >> 8), uint8_t(len)});
  out.insert(out.end(), seg.begin(), seg.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

bool near(RGBA8 a, RGBA8 b, int tol) {
  return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol &&
         std::abs(a.a - b.a) <= tol;
}

}  // namespace

TEST(Image, PngRoundTripKeepsStraightAlphaAtEveryLevel) {
  const RGBA8 colours[] = {{255, 0, 0, 128}, {10, 200, 30, 255}, {0, 0, 0, 0},
                           {255, 255, 255, 1}, {40, 80, 120, 200}, {255, 0, 0, 255}};
  PixelBuffer px(6, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x) px.row(y)[x] = premul(colours[x]);
  auto img = Image::fromPixels(std::move(px), 2);
  for (PngLevel level : {PngLevel::Fast, PngLevel::Default, PngLevel::Small}) {
    auto data = img->pngData(level);
    ASSERT_FALSE(data.empty());
    auto back = Image::decode(data, 2);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ((*back)->pixelWidth(), 6);
    EXPECT_EQ((*back)->size(), (Size{3, 1.5}));
    // 50% red stays 50% red, not darkened.
    EXPECT_TRUE(near((*back)->colorAt(0, 1), RGBA8{255, 0, 0, 128}, 1));
    for (int x = 0; x < 6; ++x) EXPECT_EQ((*back)->pixels().pixel(x, 2), img->pixels().pixel(x, 2)) << x;
  }
}

TEST(Image, PngRoundTripOfLargerOpaqueAndNoisyImagesIsExact) {
  std::mt19937 rng(7);
  for (bool opaque : {true, false}) {
    PixelBuffer px(300, 257);
    for (int y = 0; y < px.height; ++y)
      for (int x = 0; x < px.width; ++x) {
        uint32_t v = rng();
        RGBA8 c{uint8_t(v), uint8_t(x), uint8_t(y), uint8_t(opaque ? 255 : (v >> 24))};
        px.row(y)[x] = premul(c);
      }
    auto img = Image::fromPixels(std::move(px));
    for (PngLevel level : {PngLevel::Fast, PngLevel::Default}) {
      auto back = Image::decode(img->pngData(level));
      ASSERT_TRUE(back) << back.error();
      EXPECT_EQ((*back)->pixels().bytes, img->pixels().bytes) << opaque;
    }
  }
}

// The encoder deflates large images in bands on several threads and joins them into one
// zlib stream; its checksum must be the one of the whole filtered data, whatever the number of
// bands. zlib itself checks it here (a reader that skipped the check would hide a wrong one).
// Bands make the bytes, threads only the speed: the same bands on any number of threads make
// the same file. A stream of several IDAT chunks (over a megabyte) reads back whole too.
TEST(Image, BandedPngIsOneValidZlibStreamForAnyBandCount) {
  std::mt19937 rng(11);
  PixelBuffer small(420, 390);  // over half a megabyte of filtered rows: the banded path
  PixelBuffer large(900, 820);  // over a megabyte compressed: chunks across the bands
  for (PixelBuffer* px : {&small, &large})
    for (int y = 0; y < px->height; ++y)
      for (int x = 0; x < px->width; ++x) {
        const uint32_t v = rng();
        px->row(y)[x] = premul(RGBA8{uint8_t(x), uint8_t(v), uint8_t(y), uint8_t((x + y) % 7 ? 255 : v >> 24)});
      }
  for (const PixelBuffer* p : {&small, &large}) {
    const PixelBuffer& px = *p;
    EXPECT_EQ(encodePNG(px, PngLevel::Fast, 1, 3), encodePNG(px, PngLevel::Fast, 3, 3));
    EXPECT_EQ(encodePNG(px, PngLevel::Fast, 1), encodePNG(px, PngLevel::Fast, 8)) << "the machine's CPUs change nothing";
    for (auto [level, threads] : {std::pair{PngLevel::Fast, 1}, {PngLevel::Fast, 2}, {PngLevel::Fast, 3},
                                  {PngLevel::Fast, 8}, {PngLevel::Default, 2}, {PngLevel::Default, 3}}) {
      const auto png = encodePNG(px, level, threads);
      ASSERT_GT(png.size(), 8u) << threads;
      std::vector<uint8_t> idat;
      for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t n =
            uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 | uint32_t(png[at + 2]) << 8 | png[at + 3];
        if (std::memcmp(&png[at + 4], "IDAT", 4) == 0) idat.insert(idat.end(), &png[at + 8], &png[at + 8] + n);
        at += 12 + n;
      }
      std::vector<uint8_t> raw(size_t(px.width * 4 + 1) * px.height + 16);
      uLongf rawSize = raw.size();
      ASSERT_EQ(uncompress(raw.data(), &rawSize, idat.data(), uLong(idat.size())), Z_OK) << threads << " threads";
      EXPECT_EQ(rawSize, uLongf(px.width * 4 + 1) * px.height);
      auto back = Image::decode(png);
      ASSERT_TRUE(back) << back.error();
      EXPECT_TRUE((*back)->pixels().bytes == px.bytes) << threads << " threads";
    }
  }
}

TEST(Image, JpegRoundTripAtFullQualityAndQualityMapping) {
  auto img = markerImage(64, 48);
  auto best = img->jpegData(1.0);
  ASSERT_FALSE(best.empty());
  auto back = Image::decode(best);
  ASSERT_TRUE(back) << back.error();
  ASSERT_EQ((*back)->pixelWidth(), 64);
  int worst = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      RGBA8 a = img->colorAt(x, y), b = (*back)->colorAt(x, y);
      worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
    }
  EXPECT_LE(worst, 12);
  EXPECT_EQ((*back)->colorAt(40, 40).a, 255);
  // Lower quality gives smaller files; out-of-range quality is clamped, not refused.
  EXPECT_LT(img->jpegData(0.1).size(), best.size());
  EXPECT_EQ(img->jpegData(7).size(), best.size());
  EXPECT_FALSE(img->jpegData(-1).empty());
}

// Large pictures are encoded in bands on several threads, joined by restart markers: they must
// decode to exactly the pixels of one pass, at 4:4:4 and at subsampled chroma, for sizes that
// end within an MCU, whatever the number of bands.
TEST(Image, BandedJpegDecodesToThePixelsOfOnePass) {
  std::mt19937 rng(5);
  for (auto [w, h] : {std::pair{1001, 713}, {640, 1200}, {2000, 300}}) {
    PixelBuffer px(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t v = rng();
        // Smooth gradients, grain, and transparent and half-transparent spots.
        const uint8_t a = (x / 37 + y / 29) % 5 == 0 ? uint8_t(v >> 24) : 255;
        px.row(y)[x] = premul(RGBA8{uint8_t(x * 255 / w), uint8_t((v & 31) + y % 200), uint8_t((x ^ y) & 0xFF), a});
      }
    for (int quality : {100, 50}) {
      const auto one = encodeJPEG(px, quality, 1, 1);
      auto reference = Image::decode(one);
      ASSERT_TRUE(reference) << reference.error();
      for (int threads : {2, 3, 8}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h << " q" << quality << " " << threads << " threads");
        const auto banded = encodeJPEG(px, quality, threads);
        EXPECT_EQ(banded, encodeJPEG(px, quality, 1)) << "the machine's CPUs change nothing";
        bool restarts = false;
        for (size_t i = 0; i + 1 < banded.size(); ++i) restarts |= banded[i] == 0xFF && banded[i + 1] == 0xD0;
        EXPECT_TRUE(restarts) << "encoded in bands";
        auto back = Image::decode(banded);
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ((*back)->pixelWidth(), w);
        EXPECT_EQ((*back)->pixelHeight(), h);
        EXPECT_TRUE((*back)->pixels().bytes == (*reference)->pixels().bytes);
      }
    }
  }
}

TEST(Image, JpegExifOrientationIsApplied) {
  auto img = markerImage(32, 16);
  auto plain = img->jpegData(0.95);
  struct Case {
    int orientation;
    int w, h;
    Point green;  // where the green corner block ends up (pixel centre of that quadrant)
  };
  // Green starts at the top-left of a 32x16 image.
  for (Case c : {Case{1, 32, 16, {3, 1}}, Case{2, 32, 16, {28, 1}}, Case{3, 32, 16, {28, 14}},
                 Case{4, 32, 16, {3, 14}}, Case{5, 16, 32, {1, 3}}, Case{6, 16, 32, {14, 3}},
                 Case{7, 16, 32, {14, 28}}, Case{8, 16, 32, {1, 28}}}) {
    for (bool be : {false, true}) {
      auto back = Image::decode(withOrientation(plain, c.orientation, be));
      ASSERT_TRUE(back) << back.error();
      EXPECT_EQ((*back)->pixelWidth(), c.w) << c.orientation;
      EXPECT_EQ((*back)->pixelHeight(), c.h) << c.orientation;
      RGBA8 g = (*back)->colorAt(int(c.green.x), int(c.green.y));
      EXPECT_TRUE(g.g > 200 && g.r < 60 && g.b < 60) << "orientation " << c.orientation;
    }
  }
}

TEST(Image, CropResizeScaleAndColorAt) {
  auto img = markerImage(40, 20);
  auto crop = img->croppedToPixelRect(Rect(30, -5, 50, 10));
  ASSERT_TRUE(crop);
  EXPECT_EQ(crop->pixelWidth(), 10);
  EXPECT_EQ(crop->pixelHeight(), 5);
  EXPECT_EQ(crop->colorAt(0, 0), (RGBA8{0, 0, 255, 255}));
  EXPECT_FALSE(img->croppedToPixelRect(Rect(50, 0, 10, 10)));
  EXPECT_FALSE(img->croppedToPixelRect(Rect(5, 5, 0, 10)));

  auto small = img->resized({10, 5}, 2);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->pixelWidth(), 20);
  EXPECT_EQ(small->pixelHeight(), 10);
  EXPECT_EQ(small->size(), (Size{10, 5}));
  EXPECT_TRUE(near(small->colorAt(2, 8), RGBA8{255, 0, 0, 255}, 2));
  EXPECT_TRUE(near(small->colorAt(18, 8), RGBA8{0, 0, 255, 255}, 2));

  auto scaled = img->withScale(4);
  EXPECT_EQ(scaled->size(), (Size{10, 5}));
  EXPECT_EQ(scaled->pixels().bytes, img->pixels().bytes);
  EXPECT_EQ(img->colorAt(-1, 0), RGBA8{});
  EXPECT_EQ(img->colorAt(40, 0), RGBA8{});
}

TEST(Image, FilesRoundTripAndFailuresAreValues) {
  auto dir = std::filesystem::temp_directory_path() / ("qm-image-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string path = (dir / "a.png").string();
  auto img = markerImage(8, 8);
  ASSERT_TRUE(img->writePNG(path));
  auto back = Image::contentsOfFile(path, 2);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ((*back)->scale(), 2);
  EXPECT_EQ((*back)->pixels().bytes, img->pixels().bytes);
  EXPECT_FALSE(Image::contentsOfFile((dir / "missing.png").string()));
  EXPECT_FALSE(img->writePNG((dir / "no" / "such" / "dir.png").string()));
  EXPECT_TRUE(Image::fromPixels(PixelBuffer()).get()->pngData().empty());
  EXPECT_TRUE(Image::fromPixels(PixelBuffer()).get()->jpegData(1).empty());
  std::filesystem::remove_all(dir);
}

// An edit noted by its rectangle leaves the image saying what a full look at its pixels says:
// its content grows with what was drawn (its bounds and cells), and it turns opaque only when
// its last see-through pixels are covered.
TEST(Image, ContentNotedFromAnEditedRectangleMatchesAFullLook) {
  struct Fill {
    Rect rect;  // points = pixels (scale 1)
    uint32_t argb;
  };
  auto transparent = [] { return Image::fromPixels(PixelBuffer(40, 30)); };
  auto opaqueWithHoles = [](std::vector<std::pair<int, int>> holes) {
    PixelBuffer px(40, 30);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) px.row(y)[x] = 0xFF336699;
    for (auto [x, y] : holes) px.row(y)[x] = 0;
    return Image::fromPixels(std::move(px));
  };
  auto decoded = [](const Ref<Image>& image) {
    auto back = Image::decode(image->pngData(PngLevel::Fast));
    EXPECT_TRUE(back);
    return back ? *back : image;
  };
  struct Case {
    const char* name;
    std::function<Ref<Image>()> make;
    bool lookedAtFirst;
    std::vector<Fill> fills;
  } cases[] = {
      {"a stamp on a clear image", transparent, true, {{{10, 5, 6, 4}, 0xFF00FF00}}},
      {"stamps far apart", transparent, true, {{{1, 1, 3, 3}, 0xFFFF0000}, {{30, 20, 8, 9}, 0x80800000}}},
      {"a faint stamp", transparent, true, {{{0, 0, 40, 30}, 0x40400000}}},
      {"a stamp past the edges", transparent, true, {{{-5, 25, 60, 20}, 0xFF0000FF}}},
      {"not looked at before", transparent, false, {{{12, 12, 2, 2}, 0xFF0000FF}}},
      {"the only hole covered", [&] { return opaqueWithHoles({{0, 0}}); }, true, {{{0, 0, 2, 2}, 0xFFFFFFFF}}},
      {"one of two holes covered", [&] { return opaqueWithHoles({{0, 0}, {39, 29}}); }, true,
       {{{0, 0, 2, 2}, 0xFFFFFFFF}}},
      {"both holes covered in turn", [&] { return opaqueWithHoles({{0, 0}, {39, 29}}); }, true,
       {{{0, 0, 2, 2}, 0xFFFFFFFF}, {{38, 28, 2, 2}, 0xFF000000}}},
      {"a hole half covered", [&] { return opaqueWithHoles({{5, 5}}); }, true, {{{5, 5, 1, 1}, 0x80000000}}},
      // What the decoder found while decoding, not a look at the pixels.
      {"decoded, its holes covered in turn", [&] { return decoded(opaqueWithHoles({{3, 4}, {39, 29}})); }, true,
       {{{38, 28, 2, 2}, 0xFF000000}, {{2, 3, 3, 3}, 0xFFFFFFFF}}},
      {"decoded clear, stamps in cells of their own", [&] { return decoded(transparent()); }, true,
       {{{33, 2, 3, 3}, 0xFF00FF00}, {{15, 15, 2, 2}, 0x20202000}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = c.make();
    auto ctx = GraphicsContext::createOverImage(*image);
    ASSERT_TRUE(ctx);
    if (c.lookedAtFirst) (void)image->isOpaque();
    for (const auto& f : c.fills) {
      ctx->setFillColor(Color::rgba(((f.argb >> 16) & 0xFF) / 255.0, ((f.argb >> 8) & 0xFF) / 255.0,
                                    (f.argb & 0xFF) / 255.0, (f.argb >> 24) / 255.0));
      ctx->fillRect(f.rect);
      image->noteEditedOver(f.rect);
      const auto fresh = Image::fromPixels(PixelBuffer(image->pixels()));
      EXPECT_EQ(image->isOpaque(), fresh->isOpaque());
      EXPECT_EQ(image->contentPixelBounds(), fresh->contentPixelBounds());
      EXPECT_EQ(image->isKnownOpaque(), fresh->isOpaque());
      // Which cells hold pixels, by which reduced drawings skip the rest.
      const auto cells = image->contentCells(), freshCells = fresh->contentCells();
      ASSERT_EQ(bool(cells), bool(freshCells));
      if (cells) {
        EXPECT_TRUE(*cells == *freshCells);
      }
    }
  }
}
