#include <gtest/gtest.h>
#include <zlib.h>

#include <jpeglib.h>
#include <png.h>

#include <cstring>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "TempDir.h"
#include "hostile/HostileFiles.h"
#include "kit/graphics/Image.h"

using namespace kit;

namespace {

Ref<Image> sample(int w, int h) {
  PixelBuffer px(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px.row(y)[x] = 0x80000000u | uint32_t((x * 7) & 0x7F) << 8 | uint32_t(y & 0x7F);
  return Image::fromPixels(std::move(px));
}

void put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(uint8_t(x >> s));
}

// A PNG whose IHDR claims the given size (with a valid CRC) and holds a tiny IDAT.
std::vector<uint8_t> pngClaiming(uint32_t w, uint32_t h) {
  std::vector<uint8_t> v = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
    put32(v, uint32_t(data.size()));
    size_t start = v.size();
    v.insert(v.end(), type, type + 4);
    v.insert(v.end(), data.begin(), data.end());
    put32(v, uint32_t(crc32(0, v.data() + start, uInt(v.size() - start))));
  };
  std::vector<uint8_t> ihdr;
  put32(ihdr, w);
  put32(ihdr, h);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  chunk("IHDR", ihdr);
  uint8_t raw[64] = {};
  uLongf n = 128;
  std::vector<uint8_t> z(n);
  compress(z.data(), &n, raw, sizeof raw);
  z.resize(n);
  chunk("IDAT", z);
  chunk("IEND", {});
  return v;
}

// Rewrites the frame size in a JPEG's SOF0 segment.
std::vector<uint8_t> jpegClaiming(std::vector<uint8_t> j, uint16_t w, uint16_t h) {
  for (size_t i = 2; i + 9 < j.size(); ++i) {
    if (j[i] == 0xFF && (j[i + 1] == 0xC0 || j[i + 1] == 0xC2)) {
      j[i + 5] = uint8_t(h >> 8);
      j[i + 6] = uint8_t(h);
      j[i + 7] = uint8_t(w >> 8);
      j[i + 8] = uint8_t(w);
      break;
    }
  }
  return j;
}

}  // namespace

TEST(ImageDecodeRobust, TruncatedFilesFailCleanly) {
  auto img = sample(40, 30);
  for (auto data : {img->pngData(PngLevel::Fast), img->pngData(PngLevel::Default), img->jpegData(0.9)}) {
    ASSERT_FALSE(data.empty());
    ASSERT_TRUE(Image::decode(data));
    for (size_t cut : {size_t(0), size_t(1), size_t(7), size_t(8), size_t(20), size_t(33), data.size() / 3,
                       data.size() / 2, data.size() - 13, data.size() - 1}) {
      std::vector<uint8_t> part(data.begin(), data.begin() + std::min(cut, data.size()));
      auto r = Image::decode(part);
      // A JPEG cut short of its end marker may still decode (libjpeg pads it); never crash.
      if (!r) {
        EXPECT_FALSE(r.error().empty());
      }
    }
  }
  EXPECT_FALSE(Image::decode(nullptr, 0));
}

TEST(ImageDecodeRobust, CorruptBytesNeverCrash) {
  std::mt19937 rng(42);
  auto img = sample(32, 32);
  for (auto clean : {img->pngData(PngLevel::Fast), img->jpegData(0.8)}) {
    for (int round = 0; round < 60; ++round) {
      auto data = clean;
      int flips = 1 + int(rng() % 8);
      for (int i = 0; i < flips; ++i) data[8 + rng() % (data.size() - 8)] = uint8_t(rng());
      auto r = Image::decode(data);
      if (r) {
        EXPECT_GT((*r)->pixelWidth(), 0);
      }
    }
  }
  std::vector<uint8_t> garbage(500);
  for (auto& b : garbage) b = uint8_t(rng());
  EXPECT_FALSE(Image::decode(garbage));
  garbage[0] = 0xFF;
  garbage[1] = 0xD8;
  EXPECT_FALSE(Image::decode(garbage));
}

TEST(ImageDecodeRobust, OversizedAndAbsurdDimensionsAreRefusedBeforeAllocating) {
  struct Case {
    uint32_t w, h;
  };
  for (Case c : {Case{100000, 100000}, Case{9000, 9000}, Case{1, 60000000}, Case{0x7FFFFFFF, 2},
                 Case{0, 10}}) {
    auto r = Image::decode(pngClaiming(c.w, c.h));
    EXPECT_FALSE(r) << c.w << "x" << c.h;
  }
  auto jpeg = sample(16, 16)->jpegData(0.5);
  for (Case c : {Case{65000, 65000}, Case{60000, 2000}, Case{0, 16}}) {
    auto r = Image::decode(jpegClaiming(jpeg, uint16_t(c.w), uint16_t(c.h)));
    EXPECT_FALSE(r) << c.w << "x" << c.h;
  }
}

TEST(ImageDecodeRobust, MalformedExifIsIgnored) {
  auto jpeg = sample(16, 8)->jpegData(0.8);
  // Exif segments whose offsets point past their end, or are cut mid-entry.
  std::vector<std::vector<uint8_t>> bodies = {
      {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F},
      {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0xFF, 0xFF, 0x01, 0x12},
      {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0},
      {'E', 'x', 'i', 'f', 0, 0, 'X', 'X'},
      {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 99, 0, 0, 0}};
  for (const auto& body : bodies) {
    std::vector<uint8_t> data(jpeg.begin(), jpeg.begin() + 2);
    size_t len = body.size() + 2;
    data.insert(data.end(), {0xFF, 0xE1, uint8_t(len >> 8), uint8_t(len)});
    data.insert(data.end(), body.begin(), body.end());
    data.insert(data.end(), jpeg.begin() + 2, jpeg.end());
    auto r = Image::decode(data);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)->pixelWidth(), 16);
  }
}

// ---- decoding within limits ----------------------------------------------------------------

namespace {

// Four solid quadrants; with alpha, the lower right one is half transparent white.
uint32_t quadrantColour(int q, bool alpha) {
  const uint32_t colours[4] = {0xFFE02020, 0xFF20C040, 0xFF2040E0, alpha ? 0x80808080 : 0xFFF0F0F0};
  return colours[q];
}

Ref<Image> quadrants(int w, int h, bool alpha) {
  PixelBuffer px(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px.row(y)[x] = quadrantColour((y >= h / 2) * 2 + (x >= w / 2), alpha);
  return Image::fromPixels(std::move(px));
}

RGBA8 straight(uint32_t p) {
  const uint32_t a = p >> 24;
  auto un = [a](uint32_t c) { return uint8_t(a ? std::min<uint32_t>(255, (c * 255 + a / 2) / a) : 0); };
  return {un((p >> 16) & 0xFF), un((p >> 8) & 0xFF), un(p & 0xFF), uint8_t(a)};
}

// Inserts an APP1 Exif segment with the given orientation after the SOI marker.
std::vector<uint8_t> withOrientation(const std::vector<uint8_t>& jpeg, int o) {
  const std::vector<uint8_t> exif = {0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8,
                                     0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, uint8_t(o), 0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> out = jpeg;
  out.insert(out.begin() + 2, exif.begin(), exif.end());
  return out;
}

// Written with libpng directly: our encoder never interlaces.
std::vector<uint8_t> interlacedPng(const Ref<Image>& img) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, [](png_structp p, png_bytep d, size_t n) {
    auto* o = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
    o->insert(o->end(), d, d + n);
  }, nullptr);
  const int w = img->pixelWidth(), h = img->pixelHeight();
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> rows(size_t(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      RGBA8 c = img->colorAt(x, y);
      uint8_t* p = &rows[(size_t(y) * w + x) * 4];
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
    }
  std::vector<png_bytep> pointers(static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) pointers[size_t(y)] = &rows[size_t(y) * w * 4];
  png_write_image(png, pointers.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// A progressive JPEG, written with libjpeg directly (opaque: alpha is dropped).
std::vector<uint8_t> progressiveJpeg(const Ref<Image>& img) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = JDIMENSION(img->pixelWidth());
  c.image_height = JDIMENSION(img->pixelHeight());
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(size_t(img->pixelWidth()) * 3);
  while (c.next_scanline < c.image_height) {
    for (int x = 0; x < img->pixelWidth(); ++x) {
      RGBA8 px = img->colorAt(x, int(c.next_scanline));
      row[size_t(x) * 3] = px.r, row[size_t(x) * 3 + 1] = px.g, row[size_t(x) * 3 + 2] = px.b;
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<uint8_t> out(mem, mem + size);
  free(mem);
  return out;
}

// The stored pixel shown at (x, y) for an EXIF orientation; W x H is the stored size.
void storedFromShown(int o, double x, double y, double W, double H, double& sx, double& sy) {
  switch (o) {
    case 2: sx = W - x; sy = y; break;
    case 3: sx = W - x; sy = H - y; break;
    case 4: sx = x; sy = H - y; break;
    case 5: sx = y; sy = x; break;
    case 6: sx = y; sy = H - x; break;
    case 7: sx = W - y; sy = H - x; break;
    case 8: sx = W - y; sy = x; break;
    default: sx = x; sy = y; break;
  }
}

}  // namespace

// Every decoder path, reduced or not, gives the picture as shown: its quadrants where the
// orientation puts them, in their colours (averaging happens premultiplied, so the half
// transparent quadrant keeps its colour), within every limit, at the full picture's point size.
TEST(ImageDecodeRobust, ReducedDecodesFitTheirLimitsAndShowTheSamePicture) {
  const int W = 200, H = 120;
  auto clear = quadrants(W, H, true), opaque = quadrants(W, H, false);
  struct Source {
    const char* what;
    std::vector<uint8_t> bytes;
    int orientation;
    bool alpha;
    int tolerance;
  };
  std::vector<Source> sources = {{"png", clear->pngData(), 1, true, 1},
                                 {"interlaced png", interlacedPng(clear), 1, true, 1}};
  for (int o = 1; o <= 8; ++o) {
    sources.push_back({"jpeg", withOrientation(opaque->jpegData(0.95), o), o, false, 14});
    sources.push_back({"progressive jpeg", withOrientation(progressiveJpeg(opaque), o), o, false, 14});
  }
  struct Limit {
    int w, h;
    int64_t pixels;
  };
  for (const auto& s : sources) {
    const bool turned = s.orientation >= 5;
    const double shownW = turned ? H : W, shownH = turned ? W : H;
    for (Limit l : {Limit{0, 0, 0}, Limit{50, 0, 0}, Limit{0, 0, 2000}, Limit{0, int(shownH) - 20, 0}, Limit{7, 7, 0}}) {
      ImageDecodeOptions opt;
      opt.maxPixelWidth = l.w;
      opt.maxPixelHeight = l.h;
      opt.maxPixels = l.pixels;
      auto r = Image::decode(s.bytes, 2.0, opt);
      ASSERT_TRUE(r) << s.what << ": " << r.error();
      const Image& img = **r;
      const std::string where = std::string(s.what) + " o" + std::to_string(s.orientation) + " limit " +
                                std::to_string(l.w) + "/" + std::to_string(l.h) + "/" + std::to_string(l.pixels);
      if (l.w) {
        EXPECT_LE(img.pixelWidth(), l.w) << where;
      }
      if (l.h) {
        EXPECT_LE(img.pixelHeight(), l.h) << where;
      }
      if (l.pixels) {
        EXPECT_LE(int64_t(img.pixelWidth()) * img.pixelHeight(), l.pixels) << where;
      }
      EXPECT_NEAR(img.size().width, shownW / 2, 1e-9) << where;
      EXPECT_NEAR(img.size().height, shownH / 2, shownH / img.pixelHeight()) << where;
      if (img.pixelWidth() < 8) continue;  // too few pixels to find the quadrants' centres
      for (double fx : {0.25, 0.75})
        for (double fy : {0.25, 0.75}) {
          double sx, sy;
          storedFromShown(s.orientation, fx * shownW, fy * shownH, W, H, sx, sy);
          const RGBA8 expected = straight(quadrantColour((sy >= H / 2) * 2 + (sx >= W / 2), s.alpha));
          const RGBA8 got = img.colorAt(int(fx * img.pixelWidth()), int(fy * img.pixelHeight()));
          EXPECT_NEAR(got.r, expected.r, s.tolerance) << where << " at " << fx << "," << fy;
          EXPECT_NEAR(got.g, expected.g, s.tolerance) << where << " at " << fx << "," << fy;
          EXPECT_NEAR(got.b, expected.b, s.tolerance) << where << " at " << fx << "," << fy;
          EXPECT_NEAR(got.a, expected.a, 1) << where << " at " << fx << "," << fy;
        }
    }
  }
}

// Strips one or two rows high, reduced: every box still gets rows (an interlaced picture's
// last pass alone holds no row of a one-row strip).
TEST(ImageDecodeRobust, ReducedStripsKeepTheirPixels) {
  for (int h : {1, 2, 3}) {
    auto strip = quadrants(64, h, false);
    for (const auto& bytes : {strip->pngData(), interlacedPng(strip), strip->jpegData(0.95)}) {
      ImageDecodeOptions o;
      o.maxPixelWidth = 8;
      auto r = Image::decode(bytes, 1.0, o);
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ((*r)->pixelWidth(), 8);
      EXPECT_EQ((*r)->pixelHeight(), 1) << h;
      // The left end is red over blue (or blue alone for one row); never left empty.
      const RGBA8 c = (*r)->colorAt(1, 0);
      EXPECT_EQ(c.a, 255) << "height " << h;
      EXPECT_GT(c.b, 100) << "height " << h;
    }
  }
}

// A JPEG of under 700 bytes that says 32768 x 2048 and "turn a quarter": decoded as a layer
// would be, it costs only its planned pixels, and decoding stops where its data ends.
TEST(ImageDecodeRobust, HugeClaimsCostOnlyWhatTheyAreShownAt) {
  const auto jpeg = hostile::jpegClaimingHugeRotated();
  ASSERT_LT(jpeg.size(), 700u);
  auto info = Image::infoOfData(jpeg.data(), jpeg.size());
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->width, 2048);
  EXPECT_EQ(info->height, 32768);
  ImageDecodeBudget budget(64 << 20);
  ImageDecodeOptions layer;
  layer.maxPixels = 4 << 20;
  layer.budget = &budget;
  auto r = Image::decode(jpeg, 1.0, layer);
  ASSERT_TRUE(r) << r.error();
  EXPECT_LE(int64_t((*r)->pixelWidth()) * (*r)->pixelHeight(), 4 << 20);
  EXPECT_LT((*r)->pixelWidth(), (*r)->pixelHeight());
  EXPECT_NEAR((*r)->size().width, 2048, 1);
  EXPECT_EQ(budget.inUse(), 0u);
  EXPECT_LE(budget.peak(), 40u << 20);
  // The few blocks the file holds are there (on the right, where the first rows turn to);
  // everything past the end of the data is left transparent.
  const Image& img = **r;
  EXPECT_GT(img.colorAt(img.pixelWidth() - 1, 0).a, 0);
  EXPECT_EQ(img.colorAt(0, img.pixelHeight() - 1).a, 0);

  // A PNG of zeros (an 8192 x 8192 one is 260 KB), as a thumbnail.
  const auto png = hostile::pngOfZeros(2048);
  ImageDecodeOptions tile;
  tile.maxPixelWidth = tile.maxPixelHeight = 300;
  tile.budget = &budget;
  auto thumb = Image::decode(png, 1.0, tile);
  ASSERT_TRUE(thumb) << thumb.error();
  EXPECT_EQ((*thumb)->pixelWidth(), 300);
  EXPECT_EQ((*thumb)->pixels().pixel(150, 150), 0u);
  EXPECT_LE(budget.peak(), 40u << 20);
}

// Decodes on several threads share one budget: none holds more than it at once, and one that
// needs more than the whole budget fails at once, holding nothing.
TEST(ImageDecodeRobust, ParallelDecodesShareOneBudget) {
  const auto png = quadrants(400, 400, true)->pngData();
  ImageDecodeBudget budget(3u << 20);  // room for about four of them at a time
  std::vector<std::thread> threads;
  std::atomic<int> decoded{0};
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      ImageDecodeOptions o;
      o.budget = &budget;
      for (int i = 0; i < 5; ++i) decoded += bool(Image::decode(png, 1.0, o));
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(decoded.load(), 40);
  EXPECT_LE(budget.peak(), budget.capacity());
  EXPECT_EQ(budget.inUse(), 0u);

  ImageDecodeOptions o;
  o.budget = &budget;
  auto big = Image::decode(quadrants(1200, 1200, true)->pngData(), 1.0, o);
  EXPECT_FALSE(big);
  EXPECT_EQ(budget.inUse(), 0u);
}

// The size as shown comes from the header alone, also from a file whose EXIF lies behind a
// large segment.
TEST(ImageDecodeRobust, HeadersGiveTheShownSize) {
  auto jpeg = withOrientation(quadrants(40, 20, false)->jpegData(0.8), 6);
  std::vector<uint8_t> padded(jpeg.begin(), jpeg.begin() + 2);
  std::vector<uint8_t> app2 = {0xFF, 0xE2, 0xFF, 0xFF};
  app2.resize(2 + 0xFFFF, 0x55);
  padded.insert(padded.end(), app2.begin(), app2.end());
  padded.insert(padded.end(), jpeg.begin() + 2, jpeg.end());
  const std::string dir = std::string(QM_BINARY_DIR) + "/test-tmp";
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/robust-header.jpg";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(padded.data()), std::streamsize(padded.size()));
  auto info = Image::infoOfFile(path);
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->format, ImageInfo::Format::JPEG);
  EXPECT_EQ(info->width, 20);
  EXPECT_EQ(info->height, 40);
  auto decoded = Image::contentsOfFile(path);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ((*decoded)->pixelWidth(), 20);
  std::filesystem::remove(path);

  auto png = Image::infoOfData(pngClaiming(300, 200).data(), pngClaiming(300, 200).size());
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width, 300);
  EXPECT_FALSE(Image::infoOfData(pngClaiming(40000, 2).data(), pngClaiming(40000, 2).size()));
  EXPECT_FALSE(Image::infoOfFile(dir + "/no-such-file.png"));
}

namespace {

// The bytes this thread has had read() give it so far.
uint64_t bytesReadByThisThread() {
  std::ifstream io("/proc/thread-self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

// A 40x20 JPEG with `before` put between its start marker and its first segment.
std::vector<uint8_t> jpegWithBytesBefore(const std::vector<uint8_t>& before) {
  auto jpeg = quadrants(40, 20, false)->jpegData(0.8);
  std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), before.begin(), before.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

}  // namespace

// A JPEG's header is looked for up to a few hundred kilobytes past its last marker, not through
// the whole file: a file of FF D8 and zeros (sparse, so it costs no disk) is given up after a
// megabyte or two by the header search and by a decode alike; a real frame header behind stray
// bytes or many segments is still found.
TEST(ImageDecodeRobust, AJpegHeaderIsLookedForNearTheLastMarkerOnly) {
  const std::string dir = qmtest::makeTempDir("qm-header-search");
  ASSERT_FALSE(dir.empty());
  std::vector<uint8_t> segments;
  for (int i = 0; i < 48; ++i) {
    segments.insert(segments.end(), {0xFF, 0xE2, 0xFF, 0xFF});
    segments.resize(segments.size() + 0xFFFD, 0x55);
  }
  const uint64_t kMB = 1 << 20;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint64_t size;      // the file's size: past the bytes, a hole
    bool found;         // whether the header is found
    uint64_t mostRead;  // by each of the search and the decode
  } cases[] = {
      {"FF D8 and 64 MB of zeros", {0xFF, 0xD8}, 64 * kMB, false, 2 * kMB},
      {"FF D8 and 16 MB of fill bytes", [] {
         std::vector<uint8_t> v(16 << 20, 0xFF);
         v[1] = 0xD8;
         return v;
       }(), 16 * kMB, false, 2 * kMB},
      {"a segment, then 64 MB of zeros", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00}, 64 * kMB, false, 2 * kMB},
      {"a frame header behind 200 KB of stray bytes", jpegWithBytesBefore(std::vector<uint8_t>(200 << 10, 0x11)), 0,
       true, 1 * kMB},
      {"a frame header behind 3 MB of segments", jpegWithBytesBefore(segments), 0, true, 16 * kMB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir + "/picture.jpg";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
    if (c.size > c.bytes.size()) std::filesystem::resize_file(path, c.size);

    const uint64_t before = bytesReadByThisThread();
    auto info = Image::infoOfFile(path);
    const uint64_t searched = bytesReadByThisThread() - before;
    EXPECT_EQ(bool(info), c.found);
    EXPECT_LE(searched, c.mostRead);
    if (info) {
      EXPECT_EQ(info->width, 40);
      EXPECT_EQ(info->height, 20);
    }
    auto decoded = Image::contentsOfFile(path);
    const uint64_t decodeRead = bytesReadByThisThread() - before - searched;
    EXPECT_EQ(bool(decoded), c.found);
    if (!c.found) {
      EXPECT_LE(decodeRead, c.mostRead);
    }
  }
  std::filesystem::remove_all(dir);
}
