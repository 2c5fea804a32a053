/*
 * Records a view with a sliding red square on a virtual clock, then probes and decodes the movie
 * file to see what was really written. The fixture moves the clock on by single frames and waits
 * for the encoder after each, so the frame counts can be predicted. Stopping is asynchronous: the
 * path arrives through a handler, and the fixture's stop() pumps until it does. Together the tests
 * cover a plain recording, pausing and restarting, calls out of order, and a recorder with no
 * layer.
 */
#include "Quillmark/panels/PellamScreenRecorder.h"

#include <gtest/gtest.h>

#include "panels/PellamRecorderTestFixture.h"

namespace quillmark {
namespace {

using namespace mediatest;

TEST_F(PellamRecorderTest, RecordsAMovingViewForTwoSecondsIntoAnEvenSizedH264Movie) {
  auto view = movingView();
  auto recorder = PellamScreenRecorder::create();
  recorder->setCaptureLayer(view->layerRef());
  std::vector<double> progress;
  // Registered before the start so that the frame taken at once is reported too; the number of
  // reports is later compared with the frame count.
  recorder->screenRecording([&](double d) { progress.push_back(d); });

  recorder->startRecording();
  runFrames(24, *recorder);
  EXPECT_FALSE(exists(home.doc("video.mp4"))) << "half a recording never passes for a movie";
  runFrames(24, *recorder);
  const std::string path = stop(*recorder);
  EXPECT_EQ(path, home.doc("video.mp4"));
  EXPECT_EQ(recorder->videoWriter(), nullptr);

  // A frame at once and one every 1/24 s: 49 frames in 2 s, times 1/24 ... 49/24.
  const int64_t frames = recorder->frameCount();
  // Allows 47 to 49 frames, so one frame more or less at either end does not matter.
  EXPECT_NEAR(double(frames), 48, 1);
  EXPECT_NEAR(recorder->duration(), double(frames) / 24, 1e-9);
  ASSERT_EQ(progress.size(), size_t(frames));
  // Progress counts the frame just taken, so the first report is 1/24 and not 0.
  EXPECT_NEAR(progress.front(), 1.0 / 24, 1e-9);
  EXPECT_NEAR(progress.back(), recorder->duration(), 1e-9);
  EXPECT_EQ(recorder->droppedFrameCount(), 0u);

  auto video = streamsOfType(probe(path), "video");
  ASSERT_EQ(video.size(), 1u);
  EXPECT_EQ(video[0].get("codec_name"), "h264");
  EXPECT_EQ(video[0].number("width"), 374) << "375 points rounded down to even";
  EXPECT_EQ(video[0].number("height"), 666);
  EXPECT_NEAR(video[0].number("nb_read_frames"), 48, 1);

  // The square moves across the movie as it moved on the screen.
  const double early = redCentreX(decodeFrame(path, 2), 374), late = redCentreX(decodeFrame(path, 44), 374);
  // The centre slides from x = 40 to 335 in 48 frames, which puts it near 52 at frame 2 and near
  // 310 at frame 44. The lower bound also catches the -1 returned when no red is found.
  EXPECT_GT(early, 0);
  EXPECT_LT(early, 100);
  EXPECT_GT(late, 280);
  EXPECT_TRUE(logged("录制开始"));
  EXPECT_TRUE(logged("Processing video frame (1)"));
}

TEST_F(PellamRecorderTest, PauseContinuesTheMovieAndAStartAfterAStopMakesANewOne) {
  auto view = movingView();
  auto recorder = PellamScreenRecorder::create();
  recorder->setCaptureLayer(view->layerRef());
  recorder->startRecording();
  runFrames(12, *recorder);  // 13 frames
  recorder->pauseRecording();
  EXPECT_TRUE(recorder->isPausing());
  const int64_t atPause = recorder->frameCount();
  // One second would bring 24 more frames if the timer were still running.
  backend->advance(1);
  EXPECT_EQ(recorder->frameCount(), atPause) << "no frames while paused";
  recorder->startRecording();
  runFrames(12, *recorder);
  const std::string first = stop(*recorder);
  ASSERT_EQ(first, home.doc("video.mp4"));
  EXPECT_EQ(streamsOfType(probe(first), "video").at(0).number("nb_read_frames"), recorder->frameCount());

  // A pause before the stop does not keep the next start from making a new movie.
  recorder->startRecording();
  runFrames(6, *recorder);
  recorder->pauseRecording();
  // Read after the pause, so the stop that follows adds nothing to it.
  const int64_t before = recorder->frameCount();
  EXPECT_EQ(stop(*recorder), home.doc("video.mp4"));
  recorder->startRecording();
  runFrames(6, *recorder);
  EXPECT_EQ(stop(*recorder), home.doc("video.mp4"));
  EXPECT_EQ(recorder->frameCount(), before + 7) << "frame times go on counting";
  // The counter runs on across movies, but the new file holds only its own frames: one at the
  // start and six from the clock.
  EXPECT_EQ(streamsOfType(probe(home.doc("video.mp4")), "video").at(0).number("nb_read_frames"), 7);
}

TEST_F(PellamRecorderTest, StopAndStartAreHarmlessOutOfOrder) {
  auto view = movingView();
  auto recorder = PellamScreenRecorder::create();
  recorder->setCaptureLayer(view->layerRef());
  // The helper waits for an answer, so this also shows that the handler is called when there was
  // no recording.
  EXPECT_EQ(stop(*recorder), "") << "never started: nothing to hand over";
  recorder->stopRecordingWithHandler(nullptr);

  // Two starts in a row keep one timer: 25 frames in a second, not 50.
  recorder->startRecording();
  recorder->startRecording();
  runFrames(24, *recorder);
  EXPECT_EQ(recorder->frameCount(), 25);

  std::optional<std::string> firstPath, secondPath;
  recorder->stopRecordingWithHandler([&](const std::string& p) { firstPath = p; });
  recorder->stopRecordingWithHandler([&](const std::string& p) { secondPath = p; });
  // Waits for both answers, because the handlers write to these locals. The first stop gets the
  // movie and the second, with nothing left to finish, gets an empty path.
  ASSERT_TRUE(pumpUntil([&] { return firstPath && secondPath; }));
  EXPECT_EQ(*firstPath, home.doc("video.mp4"));
  EXPECT_EQ(*secondPath, "");
  EXPECT_EQ(streamsOfType(probe(*firstPath), "video").at(0).number("nb_read_frames"), 25);
}

TEST_F(PellamRecorderTest, WithoutACaptureLayerNoFrameIsAppendedAndNoMovieIsLeft) {
  auto recorder = PellamScreenRecorder::create();
  recorder->startRecording();
  runFrames(12, *recorder);
  // A frame without a picture still counts: one at once and 12 from the clock make 13, and the
  // same 13 are reported as dropped.
  EXPECT_EQ(recorder->frameCount(), 13);
  EXPECT_EQ(recorder->droppedFrameCount(), 13u);
  EXPECT_EQ(stop(*recorder), "");
  // Polled rather than checked once, as the temporary file may disappear only after the handler
  // has answered.
  EXPECT_TRUE(pumpUntil([&] { return home.entries().empty(); }, 10)) << "no movie, no temporary file";
}

}  // namespace
}  // namespace quillmark
