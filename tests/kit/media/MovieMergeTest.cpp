/*
 * Checks the joining of a video file and a sound file by running it on real media. A helper
 * records a short movie through the writer, the merge combines it with a generated tone, and the
 * output is probed for its streams, frame count and durations. The fixture holds the folder and
 * the paths that the steps of a test share. Failures are judged by what is left on disk as well as
 * by the returned status, and the asynchronous form is joined through a promise.
 */
#include "kit/media/MovieMerge.h"

#include <gtest/gtest.h>

#include <future>

#include "kit/media/MediaTestSupport.h"
#include "kit/media/MovieWriter.h"
#include "kit/media/MovieWriterPixelBufferAdaptor.h"

using namespace kit;
using namespace mediatest;

namespace {

// A movie of `frames` frames at 24 per second, written by the movie writer.
void writeMovie(const std::string& path, int frames, int w = 96, int h = 64) {
  auto writer = *MovieWriter::create(path);
  VideoOutputSettings settings;
  settings.width = w;
  settings.height = h;
  auto input = MovieWriterInput::videoInput(settings);
  auto adaptor = MovieWriterPixelBufferAdaptor::create(input);
  writer->addInput(input);
  ASSERT_TRUE(writer->startWriting());
  writer->startSessionAtSourceTime(MediaTime::zero());
  for (int i = 1; i <= frames; ++i) {
    auto px = std::make_shared<PixelBuffer>(w, h);
    // The shift binds before the or, so the ramp lands in the green byte under an opaque alpha. It
    // moves 4 levels a frame and wraps at 256: x = 95 in frame 24 gives 95 + 96 = 191.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) px->row(y)[x] = 0xFF000000u | uint32_t((x + i * 4) & 255) << 8;
    ASSERT_TRUE(adaptor->appendPixelBufferWithPresentationTime(px, MediaTime::make(i, 24)));
    // A full queue refuses frames, so it is drained before the next append is asserted.
    writer->waitForQueuedFrames();
  }
  std::promise<void> done;
  writer->finishWritingWithCompletionHandler([&] { done.set_value(); });
  done.get_future().wait();
  ASSERT_EQ(writer->status(), MovieWriterStatus::Completed) << writer->error();
}

class MovieMergeTest : public ::testing::Test {
 protected:
  ScopedHome home;
  // The paths are built from home, which must therefore stay declared before them.
  std::string video = home.doc("video.mp4"), sound = home.doc("sound.wav"), out = home.doc("ScreenRecord.mp4");
};

TEST_F(MovieMergeTest, CopiesTheVideoAndEncodesTheSoundEachOverItsOwnDuration) {
  writeMovie(video, 24);  // 1 s
  writeToneWav(sound, 2.0, 440);
  const std::string videoBytes = readFile(video), soundBytes = readFile(sound);
  auto status = MovieMerge::merge(video, sound, out);
  ASSERT_TRUE(status.ok()) << status.error();

  auto all = expectVideoWithTone(out, 96, 64, 1.0, 2.0, 440);
  EXPECT_EQ(streamsOfType(all, "video").at(0).number("nb_read_frames"), 24) << "every frame copied";

  // The merge itself never touches its sources.
  EXPECT_EQ(readFile(video), videoBytes);
  EXPECT_EQ(readFile(sound), soundBytes);
}

TEST_F(MovieMergeTest, WithoutASoundFileTheMovieHasNoSound) {
  writeMovie(video, 12);
  // An empty path and a path with no file behind it both count as no sound. The second pass also
  // merges over the output of the first.
  for (const std::string& soundPath : {std::string(), home.doc("absent.wav")}) {
    ASSERT_TRUE(MovieMerge::merge(video, soundPath, out).ok());
    auto all = probe(out);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].get("codec_type"), "video");
    EXPECT_EQ(all[0].number("nb_read_frames"), 12);
  }
}

TEST_F(MovieMergeTest, AFailedMergeKeepsTheSourcesAndTheEarlierOutput) {
  writeMovie(video, 6);
  writeToneWav(sound, 0.5, 440);
  { std::ofstream(home.doc("garbage.bin")) << "this is not a movie at all"; }
  { std::ofstream(out) << "earlier result"; }
  struct Case {
    const char* what;
    std::string video, sound;
  };
  const Case cases[] = {
      {"no video file", home.doc("absent.mp4"), sound},
      {"no video path", "", sound},
      {"video unreadable", home.doc("garbage.bin"), sound},
      {"a sound file that holds no video", sound, ""},
      {"sound unreadable", video, home.doc("garbage.bin")},
  };
  for (const auto& c : cases) {
    auto status = MovieMerge::merge(c.video, c.sound, out);
    EXPECT_FALSE(status.ok()) << c.what;
    EXPECT_FALSE(status.error().empty()) << c.what;
    EXPECT_EQ(readFile(out), "earlier result") << c.what;
  }
  // The expected names stand in byte order, capitals before small letters.
  EXPECT_EQ(home.entries(), (std::vector<std::string>{"ScreenRecord.mp4", "garbage.bin", "sound.wav", "video.mp4"}))
      << "no temporary file is left";

  // And a success replaces the earlier output.
  ASSERT_TRUE(MovieMerge::merge(video, sound, out).ok());
  EXPECT_EQ(probe(out).size(), 2u);
}

TEST_F(MovieMergeTest, AsynchronousMergeReportsOnTheBackgroundQueue) {
  writeMovie(video, 6);
  std::promise<std::pair<bool, bool>> result;  // ok, on the caller's thread
  const auto caller = std::this_thread::get_id();
  MovieMerge::mergeAsynchronously(video, "", out, {}, [&](FileStatus s) {
    result.set_value({s.ok(), std::this_thread::get_id() == caller});
  });
  // The wait is bounded, so a completion that does not come fails the test instead of hanging it.
  auto f = result.get_future();
  ASSERT_EQ(f.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  auto [ok, onCaller] = f.get();
  EXPECT_TRUE(ok);
  EXPECT_FALSE(onCaller);
}

}  // namespace
