#include "Quillmark/panels/PellamScreenAudioRecorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Quillmark/panels/PellamAudioRecorder.h"
#include "kit/media/AudioRecorder.h"
#include "panels/PellamRecorderTestFixture.h"

namespace quillmark {
namespace {

using namespace mediatest;

class PellamScreenAudioRecorderTest : public PellamRecorderTest {
 protected:
  void SetUp() override {
    PellamRecorderTest::SetUp();
    tone = std::make_shared<ToneState>();
    kit::AudioRecorder::setSourceFactory([t = tone] { return std::make_unique<ToneSource>(t); });
  }
  void TearDown() override {
    kit::AudioRecorder::setSourceFactory(nullptr);
    PellamRecorderTest::TearDown();
  }

  // Records `frames` frames at 24 per second with the layer and the tone.
  kit::Ref<PellamScreenAudioRecorder> record(const kit::Ref<kit::View>& view, int frames) {
    auto recorder = PellamScreenAudioRecorder::initWithRecordLayer(view->layerRef());
    recorder->startRecording();
    runFrames(frames, [recorder] { return recorder->screenRecorder()->videoWriter(); });
    return recorder;
  }

  struct Outcome {
    std::string path;
    bool onMainThread = true;
  };
  Outcome stop(PellamScreenAudioRecorder& recorder) {
    std::atomic<bool> done{false};
    Outcome outcome;
    const auto main = std::this_thread::get_id();
    recorder.stopRecordingWithHandler([&](const std::string& path) {
      outcome.path = path;
      outcome.onMainThread = std::this_thread::get_id() == main;
      done = true;
    });
    EXPECT_TRUE(pumpUntil([&] { return done.load(); }));
    return outcome;
  }

  std::shared_ptr<ToneState> tone;
};

TEST_F(PellamScreenAudioRecorderTest, DeliversOneMovieWithTheLayerAndTheSound) {
  tone->seconds = 2;
  auto view = movingView();
  auto recorder = PellamScreenAudioRecorder::initWithRecordLayer(view->layerRef());
  std::vector<double> progress;
  recorder->screenRecording([&](double d) { progress.push_back(d); });
  recorder->startRecording();
  runFrames(48, [recorder] { return recorder->screenRecorder()->videoWriter(); });
  ASSERT_TRUE(tone->waitEnded(1));
  auto outcome = stop(*recorder);
  ASSERT_EQ(outcome.path, home.doc("ScreenRecord.mp4"));
  EXPECT_FALSE(outcome.onMainThread) << "the handler runs on the merge's queue";
  EXPECT_EQ(progress.size(), size_t(recorder->screenRecorder()->frameCount()));

  expectVideoWithTone(outcome.path, 374, 666, 2.0, 2.0, 440);

  // Only the merged movie remains.
  EXPECT_EQ(home.entries(), std::vector<std::string>{"ScreenRecord.mp4"});
  EXPECT_TRUE(logged("视频合成成功！"));
}

// A stop after a pause completes the sound file as the program's own: the merge removes it and
// the next recording opens the microphone again instead of taking it for a user's file.
TEST_F(PellamScreenAudioRecorderTest, RecordingPausedThenStoppedLeavesTheNextRecordingItsSound) {
  tone->seconds = 0.5;
  auto view = movingView();
  auto recorder = record(view, 12);
  ASSERT_TRUE(tone->waitEnded(1));
  recorder->pauseRecording();
  runFrames(6, [recorder] { return recorder->screenRecorder()->videoWriter(); });
  ASSERT_EQ(stop(*recorder).path, home.doc("ScreenRecord.mp4"));
  kit::DispatchQueue::global().waitIdle();
  EXPECT_EQ(home.entries(), std::vector<std::string>{"ScreenRecord.mp4"});
  EXPECT_FALSE(logged("remove audio.wav failed."));

  tone->frequency = 660;
  recorder->startRecording();
  runFrames(12, [recorder] { return recorder->screenRecorder()->videoWriter(); });
  ASSERT_TRUE(tone->waitEnded(2));
  EXPECT_EQ(tone->opens, 2) << "the second recording opens the microphone";
  ASSERT_EQ(stop(*recorder).path, home.doc("ScreenRecord.mp4"));
  expectVideoWithTone(home.doc("ScreenRecord.mp4"), 374, 666, 0.5, 0.5, 660);
  kit::DispatchQueue::global().waitIdle();
  EXPECT_EQ(home.entries(), std::vector<std::string>{"ScreenRecord.mp4"});
}

TEST_F(PellamScreenAudioRecorderTest, WithoutASoundServerTheMovieHasNoSoundAndAnOldSoundFileIsNotUsed) {
  writeToneWav(home.doc("sound.wav"), 1, 880);  // left by an earlier session
  const std::string stale = readFile(home.doc("sound.wav"));
  tone->failOpen = true;
  auto recorder = record(movingView(), 24);
  recorder->stopRecordingWithHandler(nullptr);  // no handler: the merge still runs
  ASSERT_TRUE(pumpUntil([&] {
    kit::DispatchQueue::global().waitIdle();
    return exists(home.doc("ScreenRecord.mp4")) && !exists(home.doc("video.mp4"));
  }));
  auto all = probe(home.doc("ScreenRecord.mp4"));
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].get("codec_type"), "video");
  EXPECT_EQ(readFile(home.doc("sound.wav")), stale);
}

TEST_F(PellamScreenAudioRecorderTest, AFailedMergeReportsAnEmptyPathAndKeepsBothRecordings) {
  tone->seconds = 0.5;
  std::filesystem::create_directory(home.doc("ScreenRecord.mp4"));  // nothing can be renamed over it
  auto recorder = record(movingView(), 12);
  ASSERT_TRUE(tone->waitEnded(1));
  auto outcome = stop(*recorder);
  EXPECT_EQ(outcome.path, "");
  EXPECT_TRUE(exists(home.doc("video.mp4")));
  EXPECT_TRUE(exists(home.doc("sound.wav")));
  EXPECT_FALSE(logged("视频合成成功！"));
  EXPECT_EQ(home.entries(), (std::vector<std::string>{"ScreenRecord.mp4", "sound.wav", "video.mp4"}));
}

// Files of the recorders' names in Documents that the program did not write are the user's:
// nothing is recorded over them, the merge does not replace them and nothing removes them
// (the recorders deleted "video.mp4" when starting and replaced "ScreenRecord.mp4").
TEST_F(PellamScreenAudioRecorderTest, AUsersFilesOfTheRecordersNamesAreNeverReplacedOrRemoved) {
  struct Case {
    std::vector<std::string> users;
    std::string expected;  // the path delivered
  };
  const std::vector<Case> cases = {
      {{"video.mp4"}, ""},
      {{"ScreenRecord.mp4"}, ""},
      {{"sound.wav"}, "ScreenRecord.mp4"},  // recorded without sound, next to the user's
  };
  for (const auto& c : cases) {
    for (const auto& name : home.entries()) std::filesystem::remove_all(home.doc(name));
    for (const auto& name : c.users) std::ofstream(home.doc(name)) << "the user's " << name;
    tone->seconds = 0.5;
    auto recorder = record(movingView(), 12);
    auto outcome = stop(*recorder);
    kit::DispatchQueue::global().waitIdle();
    EXPECT_EQ(outcome.path, c.expected.empty() ? "" : home.doc(c.expected)) << c.users[0];
    for (const auto& name : c.users) EXPECT_EQ(readFile(home.doc(name)), "the user's " + name) << name;
  }
}

TEST_F(PellamScreenAudioRecorderTest, StoppingARecorderThatNeverStartedReportsNothingSaved) {
  auto recorder = PellamScreenAudioRecorder::initWithRecordLayer(movingView()->layerRef());
  EXPECT_EQ(stop(*recorder).path, "");
  EXPECT_EQ(stop(*recorder).path, "");
  EXPECT_TRUE(home.entries().empty());
}

}  // namespace
}  // namespace quillmark
