/*
 * Decodes real and generated clips and compares the pictures with what was put into them.
 * Generated clips carry their picture number in the image, so order and seeking can be checked by
 * reading that number back. The decoder is used directly, through an asset and through the
 * thumbnail generator, and the layers must agree on sizes, times and error texts. Truncated and
 * overwritten copies then check that decoding ends and that the pictures it does give still make
 * sense.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "ClipMaker.h"
#include "kit/foundation/Bundle.h"
#include "kit/media/VideoAsset.h"
#include "kit/media/VideoDecoder.h"
#include "kit/media/VideoImageGenerator.h"

using namespace kit;
using cliptest::ClipSpec;
using cliptest::frameIndex;
using cliptest::ScratchDir;
using cliptest::writeClip;

namespace {

// Gives an empty path when the resource is not there, so a test that depends on the clip has to
// check for that.
std::string backgroundClip() {
  auto p = Bundle::main().pathForResource("video", "mp4");
  return p ? *p : std::string();
}

std::vector<char> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const std::string& path, const std::vector<char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

struct Decoded {
  std::vector<VideoFrame> frames;
  VideoDecoder::Event last = VideoDecoder::Event::End;
};

// Everything the decoder gives until it stops; a bound catches a decoder that never ends.
Decoded decodeAll(VideoDecoder& d, size_t bound = 10000) {
  Decoded out;
  VideoFrame f;
  AudioChunk a;
  for (size_t i = 0; i < bound; ++i) {
    auto e = d.next(f, a);
    if (e == VideoDecoder::Event::Video) out.frames.push_back(f);
    if (e == VideoDecoder::Event::End || e == VideoDecoder::Event::Error) {
      out.last = e;
      return out;
    }
  }
  ADD_FAILURE() << "the decoder did not stop";
  return out;
}

}  // namespace

TEST(VideoDecoderTest, DecodesEveryPictureOfTheGalleryClipInOrder) {
  std::string path = backgroundClip();
  ASSERT_FALSE(path.empty()) << "the resource video.mp4 was not generated";
  auto opened = VideoDecoder::open(path);
  ASSERT_TRUE(opened) << opened.error();
  // The reference points into the decoder held by opened, which must stay alive for the rest of
  // the test.
  VideoDecoder& d = **opened;
  EXPECT_EQ(d.info().videoCodec, "h264");
  EXPECT_EQ(d.info().presentationSize, (Size{360, 640}));
  EXPECT_DOUBLE_EQ(d.info().frameRate, 24);
  EXPECT_FALSE(d.info().hasAudio);
  EXPECT_NEAR(d.info().duration, 3.0, 0.05);

  Decoded all = decodeAll(d);
  EXPECT_EQ(all.last, VideoDecoder::Event::End);
  ASSERT_EQ(all.frames.size(), 72u) << "3 s at 24 fps";
  for (size_t i = 0; i < all.frames.size(); ++i) {
    const VideoFrame& f = all.frames[i];
    EXPECT_NEAR(f.time, i / 24.0, 1e-6) << i;
    EXPECT_NEAR(f.duration, 1 / 24.0, 1e-9);
    ASSERT_TRUE(f.image);
    EXPECT_EQ(f.image->pixelWidth(), 360);
    EXPECT_EQ(f.image->pixelHeight(), 640);
    RGBA8 c = f.image->colorAt(180, 320);
    EXPECT_EQ(c.a, 255) << "video pictures are opaque";
    // The three channels sum to at most 765, so 30 rules out black while leaving dark pictures
    // alone.
    EXPECT_GT(c.r + c.g + c.b, 30) << "picture " << i << " is black";
  }
  // The clip loops: its last picture runs into its first, so they look alike, and both differ
  // from the middle one.
  auto distance = [](const Image& a, const Image& b) {
    double sum = 0;
    for (int y = 0; y < 640; y += 16)
      for (int x = 0; x < 360; x += 16) {
        RGBA8 p = a.colorAt(x, y), q = b.colorAt(x, y);
        sum += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
      }
    return sum;
  };
  // The threshold is relative: last and first may differ by less than a third of what separates
  // the middle from the first.
  EXPECT_LT(distance(*all.frames[71].image, *all.frames[0].image),
            distance(*all.frames[36].image, *all.frames[0].image) / 3);
  // After the end it stays at the end.
  VideoFrame f;
  AudioChunk a;
  EXPECT_EQ(d.next(f, a), VideoDecoder::Event::End);
}

TEST(VideoDecoderTest, FrameAtGivesThePictureShowingAtThatTimeInAnyOrder) {
  ScratchDir dir;
  std::string path = dir.file("bars.mp4");
  ASSERT_EQ(writeClip(path, ClipSpec{}), "");  // 48 pictures at 24 fps, key frames every 12, B-frames
  auto opened = VideoDecoder::open(path);
  ASSERT_TRUE(opened) << opened.error();
  // The index is the time multiplied by 24 and rounded down: 0.51 gives 12.24, so 12, and 0.499
  // gives 11.976, so 11. A time exactly on a boundary belongs to the new picture. Times before the
  // start give 0 and times past the end give 47. The order jumps about, so the decoder has to go
  // backwards too.
  struct Case {
    double time;
    int index;
  } cases[] = {
      {1.0, 24},  {0.0, 0},     {0.02, 0},    {1 / 24.0, 1},  {0.51, 12},  {0.499, 11},
      {1.99, 47}, {1.96, 47},   {5.0, 47},    {-3.0, 0},      {0.3, 7},    {1.5, 36},
  };
  for (const Case& c : cases) {
    auto frame = (*opened)->frameAt(c.time);
    ASSERT_TRUE(frame) << c.time << ": " << frame.error();
    EXPECT_EQ(frameIndex(*frame->image), c.index) << "at " << c.time;
    EXPECT_NEAR(frame->time, c.index / 24.0, 1e-6) << "at " << c.time;
  }
  // Decoding on after a frameAt continues from there.
  ASSERT_TRUE((*opened)->seek(1.0));
  Decoded rest = decodeAll(**opened);
  // Picture 24 is the one at 1.0 s, which leaves 48 - 24 = 24 pictures, numbered 24 to 47.
  ASSERT_EQ(rest.frames.size(), 24u);
  for (size_t i = 0; i < rest.frames.size(); ++i) EXPECT_EQ(frameIndex(*rest.frames[i].image), int(24 + i));
}

TEST(VideoDecoderTest, ThumbnailsAtATimeComeUprightAndWithinTheMaximumSize) {
  ScratchDir dir;
  std::string path = dir.file("portrait.mp4");
  ClipSpec spec;
  spec.clockwiseRotation = 90;
  ASSERT_EQ(writeClip(path, spec), "");

  auto asset = VideoAsset::assetWithURL("file://" + path);
  ASSERT_TRUE(asset->isPlayable()) << asset->error();
  EXPECT_EQ(asset->naturalSize(), (Size{96, 64}));
  EXPECT_EQ(asset->presentationSize(), (Size{64, 96}));
  EXPECT_NEAR(asset->duration().seconds(), 2.0, 0.05);

  auto generator = VideoImageGenerator::assetImageGeneratorWithAsset(asset);
  MediaTime actual;
  // 0.75 s at 24 fps is picture 18. The same time is asked for again without the rotation, so the
  // two results differ in orientation but not in number.
  auto upright = generator->copyImageAtTime(MediaTime::make(3, 4), &actual);  // 0.75 s
  ASSERT_TRUE(upright) << upright.error();
  EXPECT_EQ((*upright)->pixelWidth(), 64);
  EXPECT_EQ((*upright)->pixelHeight(), 96);
  EXPECT_EQ(frameIndex(**upright), 18);
  EXPECT_NEAR(actual.seconds(), 18 / 24.0, 1e-3);
  // Bit 0 of picture 18 is 0, bit 1 is 1: turned clockwise, the bars run top to bottom.
  EXPECT_LT((*upright)->colorAt(32, 6).r, 60);
  EXPECT_GT((*upright)->colorAt(32, 18).r, 200);

  generator->setAppliesPreferredTrackTransform(false);
  auto asStored = generator->copyImageAtTime(MediaTime::make(3, 4));
  ASSERT_TRUE(asStored);
  EXPECT_EQ((*asStored)->pixelWidth(), 96);
  EXPECT_EQ(frameIndex(**asStored), 18);

  generator->setAppliesPreferredTrackTransform(true);
  generator->setMaximumSize({32, 32});
  auto small = generator->copyImageAtTime(MediaTime::zero());
  ASSERT_TRUE(small);
  // The upright 64x96 picture is limited by its height: 32 / 96 is one third, so the width becomes
  // 21.33 and is cut to 21.
  EXPECT_EQ((*small)->pixelWidth(), 21);
  EXPECT_EQ((*small)->pixelHeight(), 32);

  // The gallery clip's poster.
  auto poster = VideoImageGenerator(VideoAsset::assetWithURL(backgroundClip())).copyImageAtTime(MediaTime::zero());
  ASSERT_TRUE(poster) << poster.error();
  EXPECT_EQ((*poster)->pixelWidth(), 360);
  EXPECT_EQ((*poster)->pixelHeight(), 640);
}

TEST(VideoDecoderTest, UnreadableFilesFailWithAReason) {
  ScratchDir dir;
  // Writes the bytes and returns the path, so a case in the table can create its own file.
  auto file = [&](const std::string& name, const std::string& bytes) {
    std::string p = dir.file(name);
    writeAll(p, std::vector<char>(bytes.begin(), bytes.end()));
    return p;
  };
  std::filesystem::create_directories(dir.file("folder.mp4"));
  std::string real = backgroundClip();
  struct Case {
    std::string path, expected;
  } cases[] = {
      {dir.file("missing.mp4"), "no such file"},
      {dir.file("folder.mp4"), "not a file"},
      {"", "no video file"},
      {file("empty.mp4", ""), "not a playable video"},
      {file("text.mp4", "hello, this is not a video at all\n"), "not a playable video"},
      // A playlist dressed as a video would make the demuxer open what it names.
      {file("playlist.mp4", "#EXTM3U\n#EXTINF:3,\n" + real + "\n#EXT-X-ENDLIST\n"), "not a playable video"},
      {file("concat.mp4", "ffconcat version 1.0\nfile '" + real + "'\n"), "not a playable video"},
  };
  for (const Case& c : cases) {
    auto opened = VideoDecoder::open(c.path);
    ASSERT_FALSE(opened) << c.path;
    EXPECT_NE(opened.error().find(c.expected), std::string::npos) << c.path << ": " << opened.error();
    // An asset is returned even for an unreadable path and carries the reason itself. The decoder,
    // the asset and the generator must all give the same text.
    auto asset = VideoAsset::assetWithURL(c.path);
    EXPECT_FALSE(asset->isPlayable());
    EXPECT_EQ(asset->error(), opened.error());
    EXPECT_FALSE(asset->duration().isValid());
    auto thumb = VideoImageGenerator(asset).copyImageAtTime(MediaTime::zero());
    EXPECT_FALSE(thumb);
    EXPECT_EQ(thumb.error(), opened.error());
  }
}

TEST(VideoDecoderTest, DamagedAndCutOffFilesEndWithoutHangingOrCrashing) {
  ScratchDir dir;
  std::string path = dir.file("bars.mp4");
  ClipSpec spec;
  spec.faststart = true;  // the index first: a cut-off copy still opens
  spec.audio = true;
  ASSERT_EQ(writeClip(path, spec), "");
  const std::vector<char> whole = readAll(path);
  ASSERT_GT(whole.size(), 2000u);

  // Cut at points through the file: what opens gives some of its pictures, in order, and ends.
  size_t opened = 0, withPictures = 0;
  for (int cut = 1; cut < 20; ++cut) {
    std::string p = dir.file("cut" + std::to_string(cut) + ".mp4");
    // Keeps cut twentieths of the file, from 5% to 95%. Multiplying before dividing avoids losing
    // the remainder early.
    writeAll(p, std::vector<char>(whole.begin(), whole.begin() + long(whole.size() * cut / 20)));
    VideoDecoder::Options o;
    // With sound decoded as well, the cuts also exercise the audio track.
    o.decodeAudio = true;
    auto d = VideoDecoder::open(p, o);
    if (!d) {
      EXPECT_FALSE(d.error().empty());
      continue;
    }
    ++opened;
    Decoded got = decodeAll(**d);
    EXPECT_LE(got.frames.size(), 48u);
    int previous = -1;
    for (auto& f : got.frames) {
      int index = frameIndex(*f.image);
      // A negative number means that no index could be read from the picture, so it is left out of
      // the order check. Gaps are allowed, but repeats and steps backwards are not.
      if (index >= 0) {
        EXPECT_GT(index, previous) << "cut " << cut;
        previous = index;
      }
    }
    if (!got.frames.empty()) ++withPictures;
    if (got.last == VideoDecoder::Event::Error) {
      EXPECT_FALSE((*d)->error().empty());
    }
  }
  // Of the 19 cuts, enough must open and give pictures; otherwise the loop could pass by refusing
  // each file.
  EXPECT_GT(opened, 10u);
  EXPECT_GT(withPictures, 5u);

  // Noise over the data: decoding goes on to the end and every picture still has its size.
  std::mt19937 rng(15);
  for (int round = 0; round < 8; ++round) {
    std::vector<char> bytes = whole;
    // The first quarter is left intact because the index was placed at the front. Damage there
    // would mostly stop the file from opening instead of reaching the picture data.
    std::uniform_int_distribution<size_t> at(bytes.size() / 4, bytes.size() - 1);
    for (int k = 0; k < 40; ++k) bytes[at(rng)] = char(rng());
    std::string p = dir.file("noise" + std::to_string(round) + ".mp4");
    writeAll(p, bytes);
    auto d = VideoDecoder::open(p);
    // Refusing a damaged file is an accepted result; the size checks apply to those that open.
    if (!d) continue;
    Decoded got = decodeAll(**d);
    for (auto& f : got.frames) {
      EXPECT_EQ(f.image->pixelWidth(), 96);
      EXPECT_EQ(f.image->pixelHeight(), 64);
    }
  }
}
