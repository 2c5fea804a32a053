/*
 * Feeds the video decoder damaged copies of one generated clip, first cut short at many lengths,
 * then with random bytes overwritten. Each copy replaces the last at the same path and is opened,
 * decoded to its end or first error, then asked for single pictures. Refusing a file is as good a
 * result as decoding it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

#include "kit/media/ClipMaker.h"  // tests/kit/media
#include "kit/media/VideoDecoder.h"

using namespace kit;

namespace {

std::vector<char> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream closes at the end of the statement, so the file is complete before it is
// opened for decoding. size must not exceed bytes.size().
void writeAll(const std::string& path, const std::vector<char>& bytes, size_t size) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(size));
}

// Opens, decodes everything (pictures turned and sound resampled) and asks for pictures at
// a few times; nothing is checked but that it ends. The sanitizers check the rest.
void exercise(const std::string& path) {
  VideoDecoder::Options o;
  o.decodeAudio = true;
  o.maxSize = {40, 40};
  auto d = VideoDecoder::open(path, o);
  if (!d) return;
  VideoFrame f;
  AudioChunk a;
  int steps = 0;
  // The limit turns a decoder that never reports End or Error into a failure instead of a hang.
  for (; steps < 5000; ++steps) {
    auto e = (*d)->next(f, a);
    if (e == VideoDecoder::Event::End || e == VideoDecoder::Event::Error) break;
  }
  ASSERT_LT(steps, 5000) << path;
  for (double t : {0.0, 0.7, 1.9, 9.0}) (void)(*d)->frameAt(t);
}

}  // namespace

TEST(VideoDecodeRobustTest, CutOffAndScrambledVideosAreReadSafely) {
  cliptest::ScratchDir dir;
  cliptest::ClipSpec spec;
  spec.audio = true;
  spec.faststart = true;
  spec.clockwiseRotation = 90;
  std::string clip = dir.file("clip.mp4");
  ASSERT_EQ(cliptest::writeClip(clip, spec), "");
  const std::vector<char> whole = readAll(clip);
  std::string p = dir.file("damaged.mp4");
  for (int cut = 1; cut < 40; ++cut) {
    writeAll(p, whole, whole.size() * size_t(cut) / 40);
    exercise(p);
  }
  std::mt19937 rng(1515);
  for (int round = 0; round < 40; ++round) {
    std::vector<char> bytes = whole;
    std::uniform_int_distribution<size_t> at(0, bytes.size() - 1);
    // Grows from 1 overwritten byte to 118 in the last round; positions may repeat.
    int flips = 1 + round * 3;
    for (int k = 0; k < flips; ++k) bytes[at(rng)] = char(rng());
    writeAll(p, bytes, bytes.size());
    exercise(p);
  }
}
