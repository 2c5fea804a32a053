/*
 * Records a generated tone through `AudioRecorder` and examines the WAV file it leaves, then tries
 * the PulseAudio source against servers that cannot serve it. In the recorder tests the fixture
 * installs a source factory whose sources share one `ToneState` with the test, which sets the
 * tone's length or a failure there before recording and waits on it before looking at the result.
 * The PulseAudio tests steer the source through PULSE_SERVER and put the old value back
 * afterwards.
 */
#include "kit/media/AudioRecorder.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "kit/media/AudioRecorderPulseSource.h"
#include "kit/media/MediaTestSupport.h"

using namespace kit;
using namespace mediatest;

namespace {

AudioRecorderSettings eightKilohertzMono() {
  AudioRecorderSettings s;
  s.sampleRate = 8000;
  s.numberOfChannels = 1;
  return s;
}

// Each byte goes through `uint8_t` before it is widened, or a byte of 0x80 and above would be
// sign-extended where `char` is signed. The size 16036 is stored as A4 3E 00 00, and A4 would
// otherwise fill the upper bytes with ones.
uint32_t le32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}
uint16_t le16(const std::string& b, size_t at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }

class AudioRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tone = std::make_shared<ToneState>();
    // The lambda holds its own reference to the state, so a test can still change `tone` after
    // this and the sources made later see it.
    AudioRecorder::setSourceFactory([t = tone] { return std::make_unique<ToneSource>(t); });
  }
  void TearDown() override { AudioRecorder::setSourceFactory(nullptr); }
  ScopedHome home;
  std::shared_ptr<ToneState> tone;
};

TEST_F(AudioRecorderTest, RecordsAWavFileOfTheAskedFormatThatAppearsOnlyWhenStopped) {
  tone->seconds = 1;
  auto made = AudioRecorder::create(home.doc("sound.wav"), eightKilohertzMono());
  ASSERT_TRUE(made.ok()) << made.error();
  auto rec = *made;
  rec->setMeteringEnabled(true);
  ASSERT_TRUE(rec->prepareToRecord());
  ASSERT_TRUE(rec->record());
  EXPECT_TRUE(rec->isRecording());
  ASSERT_TRUE(tone->waitEnded(1));
  rec->updateMeters();
  // Half scale is 20 * log10(0.5) = -6.02 dB, and a sine's RMS lies a further 3.01 dB below its
  // peak, which gives -9.03.
  EXPECT_NEAR(rec->averagePowerForChannel(0), -9.03, 0.3) << "a half-scale sine is 9 dB below full scale";
  EXPECT_FALSE(exists(home.doc("sound.wav"))) << "a recording in progress is not a finished file";
  rec->stop();
  EXPECT_FALSE(rec->isRecording());
  EXPECT_DOUBLE_EQ(rec->currentTime(), 1.0);

  const std::string wav = readFile(home.doc("sound.wav"));
  // A 44-byte header, then one second of 8000 samples at 2 bytes each for one channel.
  ASSERT_EQ(wav.size(), 44u + 16000u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  // The RIFF size leaves out the tag and the size field itself: 16044 - 8 = 16036. The data size
  // at offset 40 counts the samples alone.
  EXPECT_EQ(le32(wav, 4), 36u + 16000u);
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(le16(wav, 20), 1);  // PCM
  EXPECT_EQ(le16(wav, 22), 1);  // mono
  EXPECT_EQ(le32(wav, 24), 8000u);
  EXPECT_EQ(le16(wav, 34), 16);
  EXPECT_EQ(wav.substr(36, 4), "data");
  EXPECT_EQ(le32(wav, 40), 16000u);
  auto samples = decodeSound(home.doc("sound.wav"));
  EXPECT_EQ(samples.size(), 8000u);
  EXPECT_GT(toneShare(samples, 8000, 440), 0.95);
  // The sound file is the sole entry, so nothing temporary is left behind after `stop`.
  EXPECT_EQ(home.entries(), std::vector<std::string>{"sound.wav"});
}

TEST_F(AudioRecorderTest, PauseKeepsTheFileOpenAndRecordGoesOnInIt) {
  tone->seconds = 0.5;
  auto rec = *AudioRecorder::create(home.doc("sound.wav"), eightKilohertzMono());
  ASSERT_TRUE(rec->record());  // prepares by itself
  // The first half second has to be over before the pause, because the sample count at the end
  // relies on it.
  ASSERT_TRUE(tone->waitEnded(1));
  rec->pause();
  EXPECT_FALSE(rec->isRecording());
  ASSERT_TRUE(rec->record());
  ASSERT_TRUE(tone->waitEnded(2));
  rec->stop();
  EXPECT_EQ(tone->opens, 2) << "the source is let go while paused";
  // Two takes of 0.5 s at 8000 Hz make 8000 samples, so the second continues the first and does
  // not replace it.
  EXPECT_EQ(decodeSound(home.doc("sound.wav")).size(), 8000u);
}

TEST_F(AudioRecorderTest, WithoutASourceNothingIsRecordedAndEveryCallStaysHarmless) {
  tone->failOpen = true;
  // Creating the recorder succeeds even though the source cannot open; the failure shows when
  // preparing or recording.
  auto rec = *AudioRecorder::create(home.doc("sound.wav"), eightKilohertzMono());
  EXPECT_FALSE(rec->prepareToRecord());
  EXPECT_FALSE(rec->record());
  EXPECT_FALSE(rec->isRecording());
  rec->pause();
  rec->stop();
  rec->stop();
  EXPECT_TRUE(home.entries().empty()) << "neither a file nor a temporary one";

  // Stop twice after a real recording, and delete.
  tone->failOpen = false;
  tone->seconds = 0.1;
  // The same recorder is used again: a failed open must not leave it unable to record later.
  ASSERT_TRUE(rec->record());
  ASSERT_TRUE(tone->waitEnded(1));
  rec->stop();
  rec->stop();
  EXPECT_TRUE(exists(home.doc("sound.wav")));
  EXPECT_TRUE(rec->deleteRecording());
  EXPECT_TRUE(home.entries().empty());
}

TEST_F(AudioRecorderTest, RefusesFormatsItCannotWrite) {
  struct Case {
    const char* what;
    AudioRecorderSettings settings;
  };
  // Applies one change to settings that are otherwise accepted, so each case is refused for that
  // change alone.
  auto with = [](auto change) {
    AudioRecorderSettings s = eightKilohertzMono();
    change(s);
    return s;
  };
  const Case cases[] = {
      {"24-bit", with([](auto& s) { s.linearPCMBitDepth = 24; })},
      {"three channels", with([](auto& s) { s.numberOfChannels = 3; })},
      {"no channels", with([](auto& s) { s.numberOfChannels = 0; })},
      {"4 kHz", with([](auto& s) { s.sampleRate = 4000; })},
      {"not PCM", with([](auto& s) { s.formatID = AudioFormatID(0x61616320); })},
  };
  for (const auto& c : cases) EXPECT_FALSE(AudioRecorder::create(home.doc("x.wav"), c.settings).ok()) << c.what;
  EXPECT_FALSE(AudioRecorder::create("", eightKilohertzMono()).ok());
}

// The sound server's input: no server, and a server that accepts the connection but never
// answers. Both must fail, the second within the connect time limit.
class PulseSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("PULSE_SERVER");
    if (old) saved_ = old;
    // Kept apart from `saved_`, because a variable set to an empty string and one not set at all
    // would look the same there.
    hadServer_ = old != nullptr;
  }
  void TearDown() override {
    if (hadServer_)
      setenv("PULSE_SERVER", saved_.c_str(), 1);
    else
      unsetenv("PULSE_SERVER");
  }
  ScopedHome home;
  std::string saved_;
  bool hadServer_ = false;
};

TEST_F(PulseSourceTest, NoServerFailsAtOnce) {
  setenv("PULSE_SERVER", ("unix:" + home.doc("no-such-socket")).c_str(), 1);
  AudioRecorderPulseSource source(5.0);
  auto start = std::chrono::steady_clock::now();
  auto r = source.open({8000, 1});
  EXPECT_FALSE(r.ok());
  // The bound lies below the 5-second limit given to the source, so passing shows that the missing
  // socket was noticed and the limit was not simply waited out.
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 4.0);
  EXPECT_FALSE(source.read(nullptr, 0).ok()) << "reading a source that did not open fails";
}

TEST_F(PulseSourceTest, AServerThatNeverAnswersIsGivenUpOnInTime) {
  const std::string path = home.doc("silent.sock");
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // `sun_path` is a small fixed array. The strict comparison leaves room for the terminating zero
  // that `strcpy` writes.
  ASSERT_LT(path.size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // The kernel completes a connection to a listening socket without any `accept`, so the client
  // connects and then waits for an answer that does not come.
  ASSERT_EQ(listen(fd, 4), 0);  // connections queue up; nobody ever replies
  setenv("PULSE_SERVER", ("unix:" + path).c_str(), 1);
  AudioRecorderPulseSource source(0.3);
  auto start = std::chrono::steady_clock::now();
  auto r = source.open({8000, 1});
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_FALSE(r.ok());
  // Well above the 0.3-second limit, to leave room for a slow machine, yet short enough to fail if
  // the limit were ignored.
  EXPECT_LT(took, 2.0);
  close(fd);  // the abandoned connect now fails and cleans up after itself
}

}  // namespace
