#include "kit/media/VideoPlayback.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace kit {

namespace {
// Pictures decoded ahead of the clock: enough to ride out a slow frame, few enough to keep
// memory small (a 1080p picture is 8 MB).
constexpr size_t kFramesAhead = 3;
// With sound, pictures may run further ahead while the sound buffer fills.
constexpr size_t kMaxFramesAhead = 12;
constexpr double kSoundAhead = 0.3;
constexpr double kMaxSoundBuffered = 10;
constexpr size_t kPrerollFrames = 3;
// Sound further than this from the clock is skipped or waits.
constexpr double kSoundTolerance = 0.06;
constexpr double kEpsilon = 1e-6;
// The longest a test's virtual clock waits for the decoder before giving up on a picture.
constexpr auto kVirtualWait = std::chrono::seconds(5);
}  // namespace

// ---- PlayerSound ----

PlayerSound::PlayerSound(std::shared_ptr<const PlaybackClock> clock, std::function<double()> hostNow)
    : clock_(std::move(clock)), hostNow_(std::move(hostNow)) {}

void PlayerSound::push(const AudioChunk& chunk) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (samples_.empty()) headTime_ = chunk.time;
  samples_.insert(samples_.end(), chunk.samples.begin(), chunk.samples.end());
  // A device that stopped pulling must not let the buffer grow without end.
  const size_t cap = size_t(kMaxSoundBuffered * AudioOutput::kSampleRate) * AudioOutput::kChannels;
  if (samples_.size() > cap) {
    size_t drop = (samples_.size() - cap) / AudioOutput::kChannels * AudioOutput::kChannels;
    samples_.erase(samples_.begin(), samples_.begin() + long(drop));
    headTime_ += double(drop / AudioOutput::kChannels) / AudioOutput::kSampleRate;
  }
}

void PlayerSound::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  samples_.clear();
}

double PlayerSound::secondsAhead() const {
  double now = clock_->mediaTime(hostNow_());
  std::lock_guard<std::mutex> lock(mutex_);
  if (samples_.empty()) return -1;
  return headTime_ + double(samples_.size()) / AudioOutput::kChannels / AudioOutput::kSampleRate - now;
}

void PlayerSound::setOnConsumed(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(mutex_);
  onConsumed_ = std::move(fn);
}

void PlayerSound::mixInto(float* out, size_t frames, int channels, int sampleRate) {
  // Sound plays at normal speed only; other rates are silent.
  if (!clock_->running() || std::abs(clock_->rate() - 1.0) > 1e-9) return;
  double now = clock_->mediaTime(hostNow_());
  std::function<void()> notify;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t ch = size_t(channels);
    size_t available = samples_.size() / ch;
    if (available == 0) return;
    double behind = now - headTime_;
    if (behind > kSoundTolerance) {
      size_t drop = std::min(available, size_t(behind * sampleRate));
      samples_.erase(samples_.begin(), samples_.begin() + long(drop * ch));
      headTime_ += double(drop) / sampleRate;
      available -= drop;
    }
    size_t start = 0;
    double ahead = headTime_ - now;
    if (ahead > kSoundTolerance) start = std::min(frames, size_t(ahead * sampleRate));
    size_t n = std::min(frames - start, available);
    float g = gain_.load();
    for (size_t i = 0; i < n; ++i)
      for (size_t c = 0; c < ch; ++c) out[(start + i) * ch + c] += samples_[i * ch + c] * g;
    samples_.erase(samples_.begin(), samples_.begin() + long(n * ch));
    headTime_ += double(n) / sampleRate;
    notify = onConsumed_;
  }
  if (notify) notify();
}

// ---- PlaybackEngine ----

PlaybackEngine::PlaybackEngine(Options options) : options_(std::move(options)) {
  if (options_.startTime > 0) seekTo_ = options_.startTime;
  // Only a pass from the start sees every picture.
  if (options_.keptLoopBytes > 0 && !seekTo_) keeping_ = Keeping::Collecting;
  lastEnd_ = std::max(0.0, options_.startTime);
  thread_ = std::thread([this] { run(); });
}

PlaybackEngine::~PlaybackEngine() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    onFrameReady_ = nullptr;
  }
  decoderWake_.notify_all();
  frameArrived_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void PlaybackEngine::setOnFrameReady(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(mutex_);
  onFrameReady_ = std::move(fn);
}

void PlaybackEngine::wake() { decoderWake_.notify_all(); }

uint64_t PlaybackEngine::picturesDecoded() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return decoded_;
}

void PlaybackEngine::keep(const VideoFrame& frame) {
  const size_t bytes = frame.decoded ? VideoDecoder::bytesOf(*frame.decoded) : 0;
  if (!frame.decoded || keptBytes_ + bytes > options_.keptLoopBytes) {
    // Too long (or not kept): decoded every time, as any clip.
    keeping_ = Keeping::Off;
    std::vector<KeptPicture>().swap(kept_);
    keptBytes_ = 0;
    return;
  }
  kept_.push_back(KeptPicture{frame.time, frame.duration, frame.decoded});
  keptBytes_ += bytes;
}

bool PlaybackEngine::replayNext(VideoDecoder& decoder, std::unique_lock<std::mutex>& lock) {
  if (replayNext_ >= kept_.size()) {
    replaying_ = false;
    atEnd_ = true;
    endTime_ = lastEnd_;
    deliver(lock);
    return false;
  }
  const KeptPicture picture = kept_[replayNext_++];
  const uint64_t epoch = epoch_;
  lock.unlock();
  Ref<Image> image = decoder.imageOf(*picture.decoded);
  lock.lock();
  if (epoch != epoch_) return false;  // made for a position that was left
  if (!image) {
    // Not to be made again: the decoder takes over from there.
    replaying_ = false;
    seekTo_ = picture.time;
    return false;
  }
  lastEnd_ = std::max(lastEnd_, picture.time + picture.duration);
  frames_.push_back(VideoFrame{picture.time, picture.duration, std::move(image), nullptr});
  deliver(lock);
  return true;
}

void PlaybackEngine::setPrerollAtEnd(bool p) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    options_.prerollAtEnd = p;
  }
  decoderWake_.notify_all();
}

bool PlaybackEngine::needMore() const {
  if (frames_.size() < kFramesAhead) return true;
  return options_.sound && frames_.size() < kMaxFramesAhead && options_.sound->secondsAhead() < kSoundAhead;
}

void PlaybackEngine::deliver(std::unique_lock<std::mutex>& lock) {
  frameArrived_.notify_all();
  if (!mainWaiting_) return;
  mainWaiting_ = false;
  auto fn = onFrameReady_;
  lock.unlock();
  if (fn) fn();
  lock.lock();
}

bool PlaybackEngine::buildPreroll(VideoDecoder& decoder, std::unique_lock<std::mutex>& lock) {
  const uint64_t epoch = epoch_;
  preroll_.building = true;
  // The first pictures made again from the kept ones: the decoder stays where it is.
  std::vector<KeptPicture> first;
  if (keeping_ == Keeping::Complete)
    first.assign(kept_.begin(), kept_.begin() + long(std::min(kPrerollFrames, kept_.size())));
  const bool fromKept = !first.empty();
  lock.unlock();
  std::deque<VideoFrame> frames;
  std::vector<AudioChunk> audio;
  double end = 0;
  bool ok = fromKept || decoder.seek(0);
  for (const KeptPicture& p : first) {
    Ref<Image> image = decoder.imageOf(*p.decoded);
    if (!image) {
      ok = false;
      break;
    }
    end = std::max(end, p.time + p.duration);
    frames.push_back(VideoFrame{p.time, p.duration, std::move(image), nullptr});
  }
  uint64_t decoded = 0;
  if (ok && !fromKept) {
    VideoFrame f;
    AudioChunk c;
    while (frames.size() < kPrerollFrames) {
      auto e = decoder.next(f, c);
      if (e == VideoDecoder::Event::Video) {
        ++decoded;
        end = std::max(end, f.time + f.duration);
        frames.push_back(std::move(f));
      } else if (e == VideoDecoder::Event::Audio) {
        audio.push_back(std::move(c));
      } else {
        break;
      }
    }
  }
  lock.lock();
  decoded_ += decoded;
  frameArrived_.notify_all();
  if (epoch != epoch_) return false;  // a seek came in meanwhile and repositions the decoder
  preroll_.building = false;
  // A clip shorter than the preroll has nothing to decode after it; its loop is a plain seek.
  if (stop_ || !ok || frames.size() < kPrerollFrames) return false;
  preroll_.ready = true;
  preroll_.fromKept = fromKept;
  preroll_.frames = std::move(frames);
  preroll_.audio = std::move(audio);
  preroll_.resumeEnd = end;
  return true;
}

void PlaybackEngine::run() {
  VideoDecoder::Options o;
  o.decodeAudio = options_.sound != nullptr;
  o.audioSampleRate = AudioOutput::kSampleRate;
  o.audioChannels = AudioOutput::kChannels;
  auto opened = VideoDecoder::open(options_.path, o);
  std::unique_lock<std::mutex> lock(mutex_);
  if (!opened) {
    failed_ = true;
    error_ = opened.error();
    deliver(lock);
    return;
  }
  std::unique_ptr<VideoDecoder> decoder = std::move(*opened);
  // A loop with sound would need the sound kept too: such clips are decoded every time.
  if (decoder->decodesAudio()) keeping_ = Keeping::Off;
  bool keepDecoded = keeping_ == Keeping::Collecting;
  decoder->setKeepDecoded(keepDecoded);
  VideoFrame frame;
  AudioChunk chunk;
  while (!stop_) {
    if (keepDecoded && keeping_ != Keeping::Collecting) decoder->setKeepDecoded(keepDecoded = false);
    if (seekTo_) {
      double t = *seekTo_;
      seekTo_.reset();
      const uint64_t epoch = epoch_;
      lock.unlock();
      bool ok = decoder->seek(t);
      lock.lock();
      if (epoch != epoch_) continue;  // yet another seek
      atEnd_ = false;
      lastEnd_ = t;
      if (!ok) {
        atEnd_ = true;
        endTime_ = t;
        deliver(lock);
      }
      continue;
    }
    if (atEnd_ || failed_) {
      auto prerollDue = [&] { return !failed_ && !preroll_.tried && options_.prerollAtEnd; };
      if (prerollDue()) {
        preroll_.tried = true;
        buildPreroll(*decoder, lock);
        continue;
      }
      decoderWake_.wait(lock, [&] { return stop_ || seekTo_ || !(atEnd_ || failed_) || prerollDue(); });
      continue;
    }
    if (!needMore()) {
      // Sound drains on the audio thread, which only nudges: look again now and then.
      if (options_.sound)
        decoderWake_.wait_for(lock, std::chrono::milliseconds(20));
      else
        decoderWake_.wait(lock, [&] { return stop_ || seekTo_ || needMore(); });
      continue;
    }
    if (replaying_) {
      replayNext(*decoder, lock);
      continue;
    }
    const uint64_t epoch = epoch_;
    lock.unlock();
    auto event = decoder->next(frame, chunk);
    lock.lock();
    if (epoch != epoch_) continue;  // decoded for a position that was left
    switch (event) {
      case VideoDecoder::Event::Video:
        ++decoded_;
        if (keeping_ == Keeping::Collecting) keep(frame);
        frame.decoded.reset();
        lastEnd_ = std::max(lastEnd_, frame.time + frame.duration);
        frames_.push_back(std::move(frame));
        deliver(lock);
        break;
      case VideoDecoder::Event::Audio:
        if (options_.sound) options_.sound->push(chunk);
        frameArrived_.notify_all();
        break;
      case VideoDecoder::Event::End:
        if (keeping_ == Keeping::Collecting) {
          // Every picture is kept; worth its memory only for a player that loops.
          keeping_ = !kept_.empty() && options_.prerollAtEnd ? Keeping::Complete : Keeping::Off;
          if (keeping_ == Keeping::Off) std::vector<KeptPicture>().swap(kept_);
        }
        atEnd_ = true;
        endTime_ = lastEnd_;
        deliver(lock);
        break;
      case VideoDecoder::Event::Error:
        failed_ = true;
        error_ = decoder->error();
        deliver(lock);
        break;
    }
  }
}

PlaybackEngine::Take PlaybackEngine::take(double t, bool wait) {
  Take r;
  std::unique_lock<std::mutex> lock(mutex_);
  auto popDue = [&] {
    while (!frames_.empty() && frames_.front().time <= t + kEpsilon) {
      r.frame = std::move(frames_.front());
      frames_.pop_front();
    }
  };
  popDue();
  if (wait) {
    auto deadline = std::chrono::steady_clock::now() + kVirtualWait;
    // At the end, also for the pictures of the next loop, so a test sees the same seamless
    // jump back as a real clock does.
    auto pending = [&] {
      if (stop_ || failed_) return false;
      if (frames_.empty()) return !atEnd_ || (options_.prerollAtEnd && !preroll_.tried) || preroll_.building;
      // Sound for the coming moment too, as a device would have had it in time.
      return options_.sound && !atEnd_ && frames_.size() < kMaxFramesAhead &&
             options_.sound->secondsAhead() < kFramesAhead / 24.0;
    };
    while (pending()) {
      decoderWake_.notify_all();
      if (frameArrived_.wait_until(lock, deadline) == std::cv_status::timeout) break;
      popDue();
    }
  }
  if (!frames_.empty()) {
    r.nextTime = frames_.front().time;
  } else if (failed_) {
    r.failed = true;
    r.error = error_;
  } else if (atEnd_) {
    r.ended = true;
    r.endTime = endTime_;
  } else {
    mainWaiting_ = true;
    r.starved = true;
  }
  lock.unlock();
  decoderWake_.notify_all();
  return r;
}

bool PlaybackEngine::seek(double t) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++epoch_;
  frames_.clear();
  if (options_.sound) options_.sound->clear();
  if (keeping_ == Keeping::Collecting) {
    // The pass is broken off: not every picture will be seen.
    keeping_ = Keeping::Off;
    std::vector<KeptPicture>().swap(kept_);
    keptBytes_ = 0;
  }
  bool loop = preroll_.ready && !preroll_.frames.empty() && t <= preroll_.frames.front().time + kEpsilon;
  if (loop) {
    // After pictures made from the kept ones, the rest of them follow.
    replaying_ = preroll_.fromKept;
    replayNext_ = preroll_.frames.size();
    frames_ = std::move(preroll_.frames);
    if (options_.sound)
      for (auto& c : preroll_.audio) options_.sound->push(c);
    lastEnd_ = preroll_.resumeEnd;
    seekTo_.reset();
  } else {
    replaying_ = false;
    seekTo_ = std::max(0.0, t);
    lastEnd_ = *seekTo_;
  }
  preroll_ = Preroll();
  atEnd_ = false;
  mainWaiting_ = false;
  decoderWake_.notify_all();
  return loop;
}

}  // namespace kit
