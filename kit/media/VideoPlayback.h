#pragma once
// Internals of the video player: the clock shared with the audio thread, the player's sound
// buffer, and the decode thread of one item. Used by VideoPlayer and VideoPlayerItem only.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kit/media/AudioOutput.h"
#include "kit/media/VideoDecoder.h"

namespace kit {

// Media time as a function of the run loop's time: media = anchorMedia + (now - anchorHost)
// * rate while running. Read by the audio thread, written by the main thread.
class PlaybackClock {
 public:
  double mediaTime(double hostNow) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_ ? anchorMedia_ + (hostNow - anchorHost_) * rate_ : anchorMedia_;
  }
  void set(double media, double hostNow, double rate, bool running) {
    std::lock_guard<std::mutex> lock(mutex_);
    anchorMedia_ = media;
    anchorHost_ = hostNow;
    rate_ = rate;
    running_ = running;
  }
  bool running() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
  }
  double rate() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return rate_;
  }
  // Host time at which media time `media` is reached (running clocks only).
  double hostTimeFor(double media) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return rate_ > 0 ? anchorHost_ + (media - anchorMedia_) / rate_ : anchorHost_;
  }

 private:
  mutable std::mutex mutex_;
  double anchorMedia_ = 0, anchorHost_ = 0, rate_ = 0;
  bool running_ = false;
};

// The decoded sound of one player, played against its clock: samples that are late are
// skipped and early ones wait, so picture and sound stay together after stalls and seeks.
class PlayerSound : public AudioSource {
 public:
  PlayerSound(std::shared_ptr<const PlaybackClock> clock, std::function<double()> hostNow);
  void push(const AudioChunk& chunk);
  void clear();
  // How far the buffered sound reaches past the clock's time (negative: behind, or empty).
  double secondsAhead() const;
  void setGain(float g) { gain_.store(g); }
  float gain() const { return gain_.load(); }
  // Called (from the audio thread) after samples were taken, so the decoder can refill.
  void setOnConsumed(std::function<void()> fn);
  void mixInto(float* out, size_t frames, int channels, int sampleRate) override;

 private:
  std::shared_ptr<const PlaybackClock> clock_;
  std::function<double()> hostNow_;
  mutable std::mutex mutex_;
  std::deque<float> samples_;  // interleaved, AudioOutput's format
  double headTime_ = 0;        // media time of the first buffered sample
  std::atomic<float> gain_{1};
  std::function<void()> onConsumed_;
};

// Decodes one item on its own thread a few pictures ahead of the clock (and its sound ahead
// of the audio device), and hands pictures over in time order. After the last picture it
// makes the first ones again in the background, so a jump back to the start (a loop) is
// served at once.
//
// A short silent clip played from its start keeps its pictures as decoded (their planes, a
// fraction of the pixels' size) through its first pass: a player that loops it (a background
// video) then only converts them again on every later pass instead of decoding the file.
class PlaybackEngine {
 public:
  struct Options {
    std::string path;
    double startTime = 0;
    std::shared_ptr<PlayerSound> sound;  // null: the sound is not decoded
    bool prerollAtEnd = true;            // make the first pictures again after the last
    // At most this much memory for the pictures kept for loops (0: none kept).
    size_t keptLoopBytes = size_t(32) << 20;
  };
  explicit PlaybackEngine(Options options);
  ~PlaybackEngine();  // stops and joins the thread

  // What the main thread learns at media time t.
  struct Take {
    std::optional<VideoFrame> frame;  // the newest picture due at t, if a new one is due
    std::optional<double> nextTime;   // when the next decoded picture is due
    bool ended = false;               // every picture is taken and the decoder is at the end
    double endTime = 0;               // end of the last picture (valid when ended)
    bool starved = false;             // nothing decoded yet; onFrameReady will be called
    bool failed = false;
    std::string error;
  };
  // Takes the pictures due at `t`. With `wait` it first blocks (up to a few seconds) until
  // the decoder has got past t: the virtual clock of tests never outruns decoding.
  Take take(double t, bool wait);

  // Drops what is decoded and continues from `t`. Returns true when the pictures from the
  // start were ready (a loop) and are now queued.
  bool seek(double t);
  // Called on the decode thread when a picture arrives after take() reported starvation.
  void setOnFrameReady(std::function<void()> fn);
  // Wakes the decoder (sound was consumed).
  void wake();
  // Whether the first pictures are decoded again after the last one (a player that loops);
  // otherwise a jump back to the start after the end is a plain seek.
  void setPrerollAtEnd(bool p);
  // Pictures the decoder decoded so far (a loop served from kept pictures adds none).
  uint64_t picturesDecoded() const;

 private:
  void run();
  bool needMore() const;
  bool buildPreroll(VideoDecoder& decoder, std::unique_lock<std::mutex>& lock);
  void keep(const VideoFrame& frame);
  bool replayNext(VideoDecoder& decoder, std::unique_lock<std::mutex>& lock);
  void deliver(std::unique_lock<std::mutex>& lock);

  Options options_;
  mutable std::mutex mutex_;
  std::condition_variable decoderWake_, frameArrived_;
  std::deque<VideoFrame> frames_;
  bool atEnd_ = false;        // the decoder has delivered the last picture of this run
  double endTime_ = 0;
  bool failed_ = false;
  std::string error_;
  std::optional<double> seekTo_;
  uint64_t epoch_ = 0;        // bumped by every seek; results of an older epoch are dropped
  bool mainWaiting_ = false;
  bool stop_ = false;
  struct Preroll {
    bool ready = false;
    bool tried = false;
    bool building = false;
    bool fromKept = false;  // made from the kept pictures: after it, the replay goes on
    std::deque<VideoFrame> frames;
    std::vector<AudioChunk> audio;
    double resumeEnd = 0;  // the end time once more pictures follow
  } preroll_;
  // The clip's pictures as decoded, kept through a first pass from its start.
  struct KeptPicture {
    double time = 0, duration = 0;
    std::shared_ptr<const DecodedPicture> decoded;
  };
  enum class Keeping { Collecting, Complete, Off } keeping_ = Keeping::Off;
  std::vector<KeptPicture> kept_;
  size_t keptBytes_ = 0;
  bool replaying_ = false;  // pictures come from kept_ (a loop), not from the decoder
  size_t replayNext_ = 0;
  uint64_t decoded_ = 0;
  double lastEnd_ = 0;     // end of the newest picture delivered
  std::function<void()> onFrameReady_;
  std::thread thread_;
};

}  // namespace kit
