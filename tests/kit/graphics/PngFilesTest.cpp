// The PNG files the program writes, read back by independent readers (zlib, libpng) and
// compared with the pixels encoded, on pictures users make: random bytes compress to stored
// blocks and leave the encoder's Huffman paths untried. And damaged files, which our decoder
// must refuse as those readers do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/PngFileCheck.h"
#include "support/UserPictures.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/PngEncoder.h"

using namespace kit;
using namespace pngcheck;

namespace {

const char* levelName(PngLevel level) {
  return level == PngLevel::Fast ? "fast" : level == PngLevel::Default ? "default" : "small";
}

}  // namespace

// Every picture at every level, on one thread, two and all the machine has: zlib takes the
// stream whole, libpng reads it without a complaint to its end, the pixels are those encoded,
// our own decoder agrees, and the threads change no byte.
TEST(PngFiles, PicturesUsersMakeReadBackWholeInOtherReadersAtEveryLevelAndThreadCount) {
  const auto pictures = realistic::userPictures();
  for (const auto& picture : pictures) {
    ASSERT_TRUE(picture.image) << picture.what;
    const PixelBuffer& px = picture.image->pixels();
    for (PngLevel level : {PngLevel::Fast, PngLevel::Default, PngLevel::Small}) {
      std::vector<uint8_t> first;
      for (int threads : {1, 2, 0}) {
        // The smallest files are one thread's work whatever the count (its strongest level takes
        // a second a canvas): on several counts, the smaller pictures show that.
        if (level == PngLevel::Small && threads != 1 && px.width * px.height > 1000000) continue;
        const std::string what = picture.what + ", " + levelName(level) + ", " +
                                 (threads ? std::to_string(threads) : std::string("all")) + " threads";
        const auto png = encodePNG(px, level, threads);
        ASSERT_FALSE(png.empty()) << what;
        // The same bytes read the same: only a file of its own is read again.
        if (first.empty()) {
          first = png;
        } else {
          EXPECT_TRUE(png == first) << what << ": other bytes than on one thread";
          if (png == first) continue;
        }
        EXPECT_EQ(independentVerdict(png, px), "") << what;
        auto ours = Image::decode(png);
        ASSERT_TRUE(ours) << what << ": " << ours.error();
        EXPECT_TRUE((*ours)->pixels().bytes == px.bytes) << what << ": our decoder reads other pixels";
      }
    }
  }
}

// A picture whose zlib check value or a critical chunk's CRC is wrong is damaged, as zlib and
// libpng take it: no decode shows it, whole or reduced. What both accept (data past the end of
// the stream, a longer stream than the rows need, an ancillary chunk with a wrong CRC, which is
// dropped, a file that ends after its image data) still reads as the picture.
TEST(PngFiles, DamagedPicturesAreNotShownWholeOrReduced) {
  for (const auto& picture : {realistic::photoLikePicture({300, 200}, 3),
                              realistic::cutOutPicture({300, 400}, 117, realistic::CutOutShape::RoundedRect,
                                                       kit::Rect(40, 60, 200, 250))}) {
    const PixelBuffer& px = picture->pixels();
    const auto good = encodePNG(px, PngLevel::Default);
    const auto z = imageData(good);
    const auto filtered = zlibInflated(z, filteredSize(px));
    ASSERT_EQ(filtered.size(), filteredSize(px));
    auto wrongCheck = [](std::vector<uint8_t> stream) {
      stream.back() ^= 0x5A;
      return stream;
    };
    auto longer = filtered;
    longer.push_back(0);
    auto withChunk = [&](const Chunk& extra, size_t at) {
      auto chunks = chunksOf(good);
      chunks.insert(chunks.begin() + long(at), extra);
      return fileOf(chunks);
    };
    auto withWrongCRC = [&](const std::string& type) {
      auto chunks = chunksOf(good);
      for (auto& c : chunks)
        if (c.type == type) c.wrongCRC = true;
      return fileOf(chunks);
    };
    std::vector<uint8_t> cut = good;
    cut.resize(good.size() - 12);  // no IEND
    auto trailing = z;
    trailing.insert(trailing.end(), {0, 0, 0});

    struct Case {
      const char* what;
      std::vector<uint8_t> file;
      bool damaged;
    };
    const Case cases[] = {
        {"as written", good, false},
        {"a wrong check value", withImageData(good, wrongCheck(z)), true},
        // The shape the broken encoder once wrote: the rows are whole before the stream's end.
        {"a byte more than the rows and a wrong check value", withWrongCheckValueAfterTheRows(good), true},
        {"an IHDR with a wrong CRC", withWrongCRC("IHDR"), true},
        {"an IDAT with a wrong CRC", withWrongCRC("IDAT"), true},
        {"an IEND with a wrong CRC", withWrongCRC("IEND"), true},
        {"a byte more than the rows", withImageData(good, zlibCompressed(longer)), false},
        {"bytes after the stream's end", withImageData(good, trailing), false},
        {"a text chunk with a wrong CRC", withChunk({"tEXt", {'a', 0, 'b'}, true}, 1), false},
        {"no IEND", cut, false},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      ImageDecodeOptions reduced;
      reduced.maxPixelWidth = reduced.maxPixelHeight = 64;
      for (const auto& decoded : {Image::decode(c.file), Image::decode(c.file.data(), c.file.size(), 1.0, reduced)}) {
        EXPECT_EQ(bool(decoded), !c.damaged) << (decoded ? "" : decoded.error());
      }
      if (!c.damaged) {
        auto whole = Image::decode(c.file);
        ASSERT_TRUE(whole) << whole.error();
        EXPECT_TRUE((*whole)->pixels().bytes == px.bytes);
      }
    }
  }
}
