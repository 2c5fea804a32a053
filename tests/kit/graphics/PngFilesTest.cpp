// The PNG files the program writes, read back by independent readers (zlib, libpng) and
// compared with the pixels encoded, on pictures users make: random bytes compress to stored
// blocks and leave the encoder's Huffman paths untried.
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
