// The PNG encoder and its deflate coder on pictures made from the input: every file reads back
// whole in zlib and libpng as the pixels encoded, and in our own decoder; every deflate stream,
// whole or joined from parts, inflates in zlib to the bytes given.
//
// Input: a byte of choices (level, threads, opaque, grain or plain bytes, a picture large enough
// for the encoder's banded path), two of width and two of height, then the bytes the pixels
// are made of, used again from the start while the picture needs more. Grain adds each byte to
// the pixel before it, as photos change little from pixel to pixel.
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/PngEncoder.h"
#include "kit/graphics/RunDeflate.h"
#include "tests/support/PngFileCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  const uint8_t choices = data[0];
  const kit::PngLevel level = choices % 3 == 0 ? kit::PngLevel::Fast : choices % 3 == 1 ? kit::PngLevel::Default : kit::PngLevel::Small;
  const int threads = choices & 4 ? 2 : 1;
  const bool opaque = choices & 8, grain = choices & 16, banded = (choices & 0xE0) == 0xE0;
  const uint32_t a = uint32_t(data[1]) << 8 | data[2], b = uint32_t(data[3]) << 8 | data[4];
  // The banded path takes half a megabyte of filtered rows and more.
  const int width = banded ? 370 + int(a % 100) : 1 + int(a % 160);
  const int height = banded ? 370 + int(b % 100) : 1 + int(b % 160);
  const uint8_t* source = data + 5;
  const size_t sourceSize = size - 5;

  kit::PixelBuffer px(width, height);
  size_t at = 0;
  uint8_t channel[4] = {0, 0, 0, 255};
  for (int y = 0; y < height; ++y) {
    uint32_t* row = px.row(y);
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 4; ++c) {
        const uint8_t v = source[at++ % sourceSize];
        channel[c] = grain ? uint8_t(channel[c] + (v & 0x0F) - 8) : v;
      }
      const uint32_t alpha = opaque ? 255 : channel[3];
      auto premultiplied = [alpha](uint32_t v) { return (v * alpha + 127) / 255; };
      row[x] = alpha << 24 | premultiplied(channel[0]) << 16 | premultiplied(channel[1]) << 8 | premultiplied(channel[2]);
    }
  }

  const auto png = kit::encodePNG(px, level, threads);
  qmfuzz::require(!png.empty(), "the encoder wrote nothing");
  const std::string verdict = pngcheck::independentVerdict(png, px);
  if (!verdict.empty()) {
    std::fprintf(stderr, "%s\n", verdict.c_str());
    qmfuzz::broken("a PNG file does not read back whole in zlib and libpng");
  }
  auto ours = kit::Image::decode(png);
  qmfuzz::require(bool(ours) && (*ours)->pixels().bytes == px.bytes, "our decoder reads other pixels");

  // The deflate coder alone, whole and in two parts joined, on the input's bytes as they are
  // and spread over a longer stretch as filtered photos are: mostly small values and runs of
  // zeros, and large ones now and then, which get the longest codes.
  std::vector<uint8_t> spread(std::min<size_t>(sourceSize * 64, 1 << 18));
  for (size_t i = 0; i < spread.size(); ++i) {
    const int v = int8_t(source[i % sourceSize] + uint8_t(i / sourceSize));
    spread[i] = uint8_t(v * v * v / 16384);
  }
  for (const std::vector<uint8_t>& given : {std::vector<uint8_t>(source, source + sourceSize), spread}) {
    for (size_t cut : {given.size(), given.size() / 3}) {
      std::vector<uint8_t> z;
      kit::deflateRuns(given.data(), cut, cut == given.size(), z);
      if (cut != given.size()) kit::deflateRuns(given.data() + cut, given.size() - cut, true, z);
      bool whole = false;
      qmfuzz::require(pngcheck::rawInflated(z, given.size(), whole) == given && whole, "a deflate stream does not inflate to its bytes");
    }
  }
  return 0;
}
