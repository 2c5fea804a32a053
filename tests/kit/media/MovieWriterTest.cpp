/*
 * Records small movies through the writer and checks both the finished file and the folder around
 * it. A recording is set up in a fixed order: input, adaptor, adding the input, starting, opening
 * the session at zero; then frames are appended and the writer is finished. While recording, the
 * data sits in a temporary file beside the target, and the tests follow that file through success,
 * failure, abandonment and a killed process. Frames that are turned away are checked against the
 * writer's own counts.
 */
#include "kit/media/MovieWriter.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <future>

#include "kit/media/MediaTestSupport.h"
#include "kit/media/MovieWriterPixelBufferAdaptor.h"

using namespace kit;
using namespace mediatest;

namespace {

std::shared_ptr<const PixelBuffer> solidFrame(int w, int h, uint32_t argb) {
  auto px = std::make_shared<PixelBuffer>(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px->row(y)[x] = argb;
  return px;
}

struct Recording {
  Ref<MovieWriter> writer;
  Ref<MovieWriterInput> input;
  Ref<MovieWriterPixelBufferAdaptor> adaptor;
};

// Returns with the session open at zero, so frames may be appended at once. Problems are reported
// with EXPECT because the fatal ASSERT macros need a function that returns void.
Recording startMovie(const std::string& path, int w, int h) {
  auto made = MovieWriter::create(path);
  EXPECT_TRUE(made.ok()) << made.error();
  Recording r;
  r.writer = *made;
  VideoOutputSettings settings;
  settings.width = w;
  settings.height = h;
  // One bit per pixel per second, so 200x120 asks for 24000. The width is widened first so that
  // the product is computed in 64 bits.
  settings.averageBitRate = int64_t(w) * h;
  r.input = MovieWriterInput::videoInput(settings);
  r.input->setExpectsMediaDataInRealTime(true);
  r.adaptor = MovieWriterPixelBufferAdaptor::create(r.input);
  r.writer->addInput(r.input);
  EXPECT_TRUE(r.writer->startWriting()) << r.writer->error();
  r.writer->startSessionAtSourceTime(MediaTime::zero());
  return r;
}

// Finishes and waits for the writer's completion (which runs on the writer's thread).
MovieWriterStatus finish(MovieWriter& writer) {
  std::promise<void> done;
  EXPECT_TRUE(writer.finishWritingWithCompletionHandler([&] { done.set_value(); }));
  EXPECT_EQ(done.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
  return writer.status();
}

std::vector<std::string> temporaries(const ScopedHome& home) {
  std::vector<std::string> out;
  for (auto& n : home.entries())
    if (n.find(".tmp-") != std::string::npos) out.push_back(n);
  return out;
}

TEST(MovieWriterTest, WritesH264AtEvenSizeWithEveryFrameAndTheColoursGiven) {
  ScopedHome home;
  // Odd sizes go down to the even number below, but not under 2: 375x667 becomes 374x666 and 1x3
  // becomes 2x2.
  struct Case {
    int width, height, wantWidth, wantHeight;
  };
  // Frames are 200x120 in every case; the movie scales them to its own size.
  const Case cases[] = {{200, 120, 200, 120}, {375, 667, 374, 666}, {1, 3, 2, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const std::string path = home.doc("movie-" + std::to_string(c.width) + ".mp4");
    auto rec = startMovie(path, c.width, c.height);
    auto red = solidFrame(200, 120, 0xFFE02010);  // opaque (224, 32, 16)
    for (int i = 1; i <= 12; ++i) {
      ASSERT_TRUE(rec.input->isReadyForMoreMediaData());
      ASSERT_TRUE(rec.adaptor->appendPixelBufferWithPresentationTime(red, MediaTime::make(i, 24)));
      // Draining the queue here is what lets the next turn assert that the input is ready.
      rec.writer->waitForQueuedFrames();
    }
    EXPECT_FALSE(exists(path)) << "an unfinished movie never sits under its own name";
    EXPECT_EQ(temporaries(home).size(), 1u);
    ASSERT_EQ(finish(*rec.writer), MovieWriterStatus::Completed) << rec.writer->error();
    EXPECT_TRUE(temporaries(home).empty());

    auto video = streamsOfType(probe(path), "video");
    ASSERT_EQ(video.size(), 1u);
    EXPECT_EQ(video[0].get("codec_name"), "h264");
    EXPECT_EQ(video[0].number("width"), c.wantWidth);
    EXPECT_EQ(video[0].number("height"), c.wantHeight);
    EXPECT_EQ(video[0].number("nb_read_frames"), 12);
    EXPECT_EQ(rec.writer->writtenFrameCount(), 12u);
    EXPECT_EQ(rec.writer->droppedFrameCount(), 0u);

    auto rgb = decodeFrame(path, 5);
    ASSERT_EQ(rgb.size(), size_t(c.wantWidth) * c.wantHeight * 3);
    // Byte offset of the centre pixel at three bytes per pixel. For the 2x2 movie it is (1 * 2 +
    // 1) * 3 = 9, the last pixel.
    size_t mid = (size_t(c.wantHeight / 2) * c.wantWidth + c.wantWidth / 2) * 3;
    // Colour conversion and lossy coding shift the values, hence the tolerance of 24 levels.
    EXPECT_NEAR(rgb[mid], 224, 24);
    EXPECT_NEAR(rgb[mid + 1], 32, 24);
    EXPECT_NEAR(rgb[mid + 2], 16, 24);
  }
}

TEST(MovieWriterTest, AFullQueueRefusesFramesAndCountsThemInsteadOfGrowing) {
  ScopedHome home;
  const std::string path = home.doc("flood.mp4");
  auto rec = startMovie(path, 1080, 1920);
  // One such frame holds 1080 * 1920 * 4 = 8,294,400 bytes, so 200 of them come to about 1.66 GB.
  auto frame = solidFrame(1080, 1920, 0xFF3060A0);
  int accepted = 0, refused = 0, notReady = 0;
  // Nothing waits for the encoder here, so the queue fills up. Each frame is then either accepted
  // or refused, and the two tallies must match the writer's written and dropped counts.
  for (int i = 1; i <= 200; ++i) {
    if (!rec.input->isReadyForMoreMediaData()) ++notReady;
    if (rec.adaptor->appendPixelBufferWithPresentationTime(frame, MediaTime::make(i, 24)))
      ++accepted;
    else
      ++refused;
  }
  EXPECT_GT(refused, 0) << "200 story-sized frames at once cannot all wait in the queue";
  EXPECT_GT(notReady, 0);
  EXPECT_EQ(rec.writer->droppedFrameCount(), uint64_t(refused));
  ASSERT_EQ(finish(*rec.writer), MovieWriterStatus::Completed) << rec.writer->error();
  EXPECT_EQ(rec.writer->writtenFrameCount(), uint64_t(accepted));
  auto video = streamsOfType(probe(path), "video");
  ASSERT_EQ(video.size(), 1u);
  EXPECT_EQ(video[0].number("nb_read_frames"), accepted);
}

TEST(MovieWriterTest, FailuresLeaveNothingBehindUnderTheMoviesName) {
  ScopedHome home;
  // No folder, and a file already in the way.
  EXPECT_FALSE(MovieWriter::create(home.doc("missing/folder.mp4")).ok());
  { std::ofstream(home.doc("taken.mp4")) << "keep"; }
  EXPECT_FALSE(MovieWriter::create(home.doc("taken.mp4")).ok());
  EXPECT_EQ(readFile(home.doc("taken.mp4")), "keep");

  // Finishing without a single frame fails; no movie, no temporary file.
  {
    auto rec = startMovie(home.doc("empty.mp4"), 64, 64);
    EXPECT_EQ(finish(*rec.writer), MovieWriterStatus::Failed);
    EXPECT_FALSE(rec.writer->error().empty());
    EXPECT_FALSE(exists(home.doc("empty.mp4")));
    EXPECT_FALSE(rec.input->isReadyForMoreMediaData());
    // A second finish returns false and must leave its handler uncalled; the handler fails the
    // test if it runs.
    EXPECT_FALSE(rec.writer->finishWritingWithCompletionHandler([] { ADD_FAILURE() << "finished twice"; }));
  }

  // A writer dropped mid-recording (its owner gone) removes its temporary file.
  {
    auto rec = startMovie(home.doc("dropped.mp4"), 64, 64);
    ASSERT_TRUE(rec.adaptor->appendPixelBufferWithPresentationTime(solidFrame(64, 64, 0xFF000000), MediaTime::make(1, 24)));
    rec.writer->waitForQueuedFrames();
    rec.writer.reset();
  }
  // The temporary file may go a little after the writer is released, so its removal is polled for.
  EXPECT_TRUE(pumpUntil([&] { return temporaries(home).empty(); }, 10));
  EXPECT_FALSE(exists(home.doc("dropped.mp4")));

  // Frames before the session or out of order are dropped, not written.
  {
    auto rec = startMovie(home.doc("order.mp4"), 64, 64);
    auto f = solidFrame(64, 64, 0xFF808080);
    // Times must rise strictly. 3 is taken, 2 is earlier and the second 3 is equal, so both are
    // dropped, and 4 is taken: two written, two dropped.
    for (int t : {3, 2, 3, 4}) rec.adaptor->appendPixelBufferWithPresentationTime(f, MediaTime::make(t, 24));
    rec.writer->waitForQueuedFrames();
    ASSERT_EQ(finish(*rec.writer), MovieWriterStatus::Completed);
    EXPECT_EQ(rec.writer->writtenFrameCount(), 2u);
    EXPECT_EQ(rec.writer->droppedFrameCount(), 2u);
  }
}

TEST(MovieWriterTest, ARecordingCutOffByACrashIsNeverAMovieAndIsClearedAtTheNextStart) {
  ScopedHome home;
  const std::string path = home.doc("clip.mp4");
  pid_t child = fork();
  if (child == 0) {
    // The recording process dies mid-movie, with frames written.
    auto rec = startMovie(path, 64, 64);
    for (int i = 1; i <= 5; ++i)
      rec.adaptor->appendPixelBufferWithPresentationTime(solidFrame(64, 64, 0xFF2040FF), MediaTime::make(i, 24));
    rec.writer->waitForQueuedFrames();
    // SIGKILL cannot be caught, so no destructor runs in the child. Its temporary file stays, and
    // so does the home folder that the parent goes on using.
    raise(SIGKILL);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_FALSE(exists(path));
  auto left = temporaries(home);
  ASSERT_EQ(left.size(), 1u);
  // The temporary name is the movie's name, then ".tmp-", then the id of the process that wrote
  // it. Searching backwards from position 0 makes this a test for the prefix.
  EXPECT_EQ(left[0].rfind("clip.mp4.tmp-" + std::to_string(child) + "-", 0), 0u) << left[0];

  // Files of other movies, and of processes still running, are not touched.
  const std::string alive = "clip.mp4.tmp-1-0-1";  // init never exits
  // This one carries the dead child's id, so it is the different movie name that must keep it from
  // being cleared.
  const std::string other = "other.mp4.tmp-" + std::to_string(child) + "-0-1";
  for (auto* n : {&alive, &other}) std::ofstream(home.doc(*n)) << "partial";
  // Starting the same movie again is what clears the dead child's leftover. Both planted files
  // must survive it, one for its living process and one for its name.
  auto rec = startMovie(path, 64, 64);
  EXPECT_FALSE(exists(home.doc(left[0])));
  EXPECT_TRUE(exists(home.doc(alive)));
  EXPECT_TRUE(exists(home.doc(other)));
  rec.writer->cancelWriting();
}

}  // namespace
