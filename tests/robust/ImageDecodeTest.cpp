#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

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
