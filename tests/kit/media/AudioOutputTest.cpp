/*
 * Checks the sound path from a video player to the sound card without needing a card. The fixture
 * gives the shared `AudioOutput` a factory whose device passes its render callback to `FakeCard`;
 * the test then pulls samples through that callback and measures their loudness, while the
 * headless backend's clock is moved on by hand. The factory has to be in place before a player is
 * made, because making one starts the device. The last test starts the real SDL device instead,
 * with the driver chosen through the environment.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "ClipMaker.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/Log.h"
#include "kit/media/AudioOutput.h"
#include "kit/media/AudioSession.h"
#include "kit/media/VideoPlayer.h"

using namespace kit;
using cliptest::ClipSpec;
using cliptest::frameIndex;
using cliptest::ScratchDir;
using cliptest::writeClip;

namespace {

// A sound card the test pulls by hand.
struct FakeCard {
  // Set while a device is started and cleared by its `stop`; `pull` returns -1 when it is empty,
  // which no real loudness can equal.
  AudioDevice::Render render;
  bool refuse = false;
  int starts = 0, stops = 0;

  AudioOutput::DeviceFactory factory() {
    struct Device : AudioDevice {
      // Not owned: the card must outlive the factory and the devices made from it, as both keep
      // its address.
      FakeCard* card;
      explicit Device(FakeCard* c) : card(c) {}
      bool start(int rate, int channels, Render r, std::string& error) override {
        EXPECT_EQ(rate, AudioOutput::kSampleRate);
        EXPECT_EQ(channels, AudioOutput::kChannels);
        if (card->refuse) {
          error = "no card";
          return false;
        }
        ++card->starts;
        card->render = std::move(r);
        return true;
      }
      void stop() override {
        ++card->stops;
        card->render = nullptr;
      }
    };
    return [this] { return std::make_unique<Device>(this); };
  }
  // Root mean square of the next `seconds` of sound.
  double pull(double seconds) {
    size_t frames = size_t(seconds * AudioOutput::kSampleRate);
    // The buffer starts at 7, far outside the range of sound, so a callback that leaves samples
    // unwritten shows up as loud and cannot pass for silence.
    std::vector<float> buf(frames * AudioOutput::kChannels, 7.0f);
    if (!render) return -1;
    render(buf.data(), frames);
    double sum = 0;
    for (float s : buf) sum += double(s) * s;
    return std::sqrt(sum / double(buf.size()));
  }
};

class AudioOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AudioOutput::shared().setDeviceFactory(card.factory());
    clip = dir.file("tone.mp4");
    ClipSpec spec;
    spec.audio = true;  // a 440 Hz tone at half scale: 0.354 RMS
    ASSERT_EQ(writeClip(clip, spec), "");
  }
  // The factory holds the address of `card`, so it is taken out of the shared output before the
  // fixture's members are destroyed.
  void TearDown() override { AudioOutput::shared().setDeviceFactory(nullptr); }

  HeadlessBackend backend;
  ScratchDir dir;
  FakeCard card;
  std::string clip;
};

}  // namespace

TEST_F(AudioOutputTest, SoundPlaysWithThePictureAndFollowsVolumeMutingAndPause) {
  auto player = VideoPlayer::playerWithURL(clip);
  EXPECT_TRUE(AudioOutput::shared().isPlaying());
  EXPECT_EQ(AudioOutput::shared().sourceCount(), 1u);
  backend.runDue();
  EXPECT_NEAR(card.pull(0.05), 0, 1e-9) << "nothing before play";

  player->play();
  // Half a second at the clip's 24 pictures a second lands on picture 12, so sound and picture are
  // checked at the same moment.
  backend.advance(0.5);
  EXPECT_EQ(frameIndex(*player->currentImage()), 12);
  double full = card.pull(0.1);
  EXPECT_NEAR(full, 0.354, 0.05);

  player->setVolume(0.5f);
  backend.advance(0.1);
  // Compared as a ratio to the full loudness, so the small level change from AAC coding cancels
  // out: half the volume gives half the RMS.
  EXPECT_NEAR(card.pull(0.1) / full, 0.5, 0.05);

  player->setMuted(true);
  backend.advance(0.1);
  EXPECT_NEAR(card.pull(0.1), 0, 1e-9) << "muted";
  player->setMuted(false);
  player->setVolume(1);
  backend.advance(0.1);
  EXPECT_NEAR(card.pull(0.1), full, 0.05) << "muting kept the sound in step; it comes back at once";

  player->pause();
  backend.advance(0.1);
  EXPECT_NEAR(card.pull(0.1), 0, 1e-9) << "paused";

  // Gone with the player; the card is released with the last source.
  player.reset();
  EXPECT_EQ(AudioOutput::shared().sourceCount(), 0u);
  EXPECT_FALSE(AudioOutput::shared().isPlaying());
  EXPECT_EQ(card.stops, 1);
}

TEST_F(AudioOutputTest, WithoutASoundCardTheVideoPlaysSilently) {
  // Must come before the player is made, since that is when the device is started and refused.
  card.refuse = true;
  std::vector<std::string> lines;
  auto previous = setLogSink([&](const std::string& l) { lines.push_back(l); });
  auto player = VideoPlayer::playerWithURL(clip);
  setLogSink(previous);
  EXPECT_FALSE(AudioOutput::shared().isPlaying());
  EXPECT_EQ(AudioOutput::shared().deviceError(), "no card");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "No sound: no card");
  backend.runDue();
  player->play();
  backend.advance(1.0);
  // The picture clock does not depend on a card pulling sound: one second still brings picture 24.
  EXPECT_EQ(frameIndex(*player->currentImage()), 24);

  // A second video on a machine without sound does not try (and log) again.
  auto other = VideoPlayer::playerWithURL(clip);
  EXPECT_EQ(card.starts, 0);
  EXPECT_EQ(lines.size(), 1u);
}

TEST(SDLAudioDeviceTest, OpensTheDummyDriverAndFailsCleanlyWithoutOne) {
  // Puts the variable back when the test ends, also when it was not set before. The old value is
  // copied into a string, because the pointer from `getenv` may not survive the `setenv` calls
  // below.
  struct Env {
    std::string old;
    bool had;
    Env() : had(std::getenv("SDL_AUDIODRIVER") != nullptr) {
      if (had) old = std::getenv("SDL_AUDIODRIVER");
    }
    ~Env() {
      if (had) setenv("SDL_AUDIODRIVER", old.c_str(), 1);
      else unsetenv("SDL_AUDIODRIVER");
    }
  } restore;
  AudioSession::sharedInstance().setCategory(AudioSession::Category::Ambient);
  EXPECT_STREQ(AudioSession::streamRole(AudioSession::sharedInstance().category()), "video");
  AudioSession::sharedInstance().reset();

  setenv("SDL_AUDIODRIVER", "dummy", 1);
  auto device = AudioOutput::makeSDLDevice();
  std::string error;
  // `n` counts frames, not samples, so a stereo callback fills `n * 2` floats.
  EXPECT_TRUE(device->start(48000, 2, [](float* out, size_t n) { std::fill(out, out + n * 2, 0.0f); }, error))
      << error;
  device->stop();
  device->stop();  // twice is harmless

  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  device = AudioOutput::makeSDLDevice();
  error.clear();
  EXPECT_FALSE(device->start(48000, 2, [](float*, size_t) {}, error));
  EXPECT_FALSE(error.empty());
}
