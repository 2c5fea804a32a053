/*
 * Reads sound through PulseAudio's blocking simple API and puts a time limit on connecting. open()
 * leaves the connect to a detached thread and waits on a shared PendingConnect; either it takes
 * over the stream or, after a timeout, the thread frees it. read() then blocks for short chunks
 * until close() drops the connection.
 */
#include "kit/media/AudioRecorderPulseSource.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kit {

// Owns the stream and frees it when the last reference goes.
struct AudioRecorderPulseSource::Connection {
  pa_simple* simple = nullptr;
  ~Connection() {
    if (simple) pa_simple_free(simple);
  }
};

namespace {

// The simple API's connect blocks without a time limit; it runs on a thread of its own, and
// whoever gives up on it leaves the thread to free what it gets.
struct PendingConnect {
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  bool abandoned = false;
  pa_simple* simple = nullptr;
  int error = 0;
};

}  // namespace

AudioRecorderPulseSource::AudioRecorderPulseSource(double connectTimeout, std::string clientName)
    : connectTimeout_(connectTimeout), clientName_(std::move(clientName)) {}

AudioRecorderPulseSource::~AudioRecorderPulseSource() { close(); }

Result<std::monostate> AudioRecorderPulseSource::open(const AudioStreamFormat& format) {
  using R = Result<std::monostate>;
  close();
  pa_sample_spec spec{};
  spec.format = PA_SAMPLE_S16NE;
  // Clamping keeps bad values bad: a negative rate becomes 0 and 300 channels become 255 instead
  // of wrapping to 44, so the check below refuses them.
  spec.rate = uint32_t(std::max(format.sampleRate, 0));
  spec.channels = uint8_t(std::clamp(format.channels, 0, 255));
  if (!pa_sample_spec_valid(&spec)) return R::failure("Unsupported sound format");
  pa_buffer_attr attr{};
  attr.maxlength = uint32_t(-1);
  attr.tlength = uint32_t(-1);
  attr.prebuf = uint32_t(-1);
  attr.minreq = uint32_t(-1);
  // At 44100 Hz mono this is 4410 frames, or 8820 bytes.
  attr.fragsize = uint32_t(pa_usec_to_bytes(100000, &spec));  // 0.1 s per read

  auto pending = std::make_shared<PendingConnect>();
  // Everything is captured by value, since the thread may outlive both this call and the source
  // object.
  std::thread([pending, spec, attr, name = clientName_] {
    int err = 0;
    pa_simple* s = pa_simple_new(nullptr, name.c_str(), PA_STREAM_RECORD, nullptr, "Recording", &spec, nullptr,
                                 &attr, &err);
    std::unique_lock<std::mutex> lock(pending->mutex);
    // Both sides decide under the mutex, so a late stream is freed here and one delivered in time
    // belongs to open().
    if (pending->abandoned) {
      lock.unlock();
      if (s) pa_simple_free(s);
      return;
    }
    pending->simple = s;
    pending->error = err;
    pending->done = true;
    pending->cv.notify_all();
  }).detach();

  std::unique_lock<std::mutex> lock(pending->mutex);
  // The predicate covers a connect that finished before the wait began, as well as spurious
  // wakeups.
  if (!pending->cv.wait_for(lock, std::chrono::duration<double>(connectTimeout_), [&] { return pending->done; })) {
    pending->abandoned = true;
    return R::failure("The sound server did not answer");
  }
  if (!pending->simple) return R::failure(std::string("Cannot record sound: ") + pa_strerror(pending->error));
  connection_ = std::make_shared<Connection>();
  connection_->simple = pending->simple;
  format_ = format;
  return std::monostate{};
}

Result<size_t> AudioRecorderPulseSource::read(int16_t* samples, size_t frames) {
  if (!connection_) return Result<size_t>::failure("The sound input is not open");
  // pa_simple_read blocks until the whole request is filled, so a chunk is at most 0.1 s, 800
  // frames at 8000 Hz. Callers must expect fewer frames than they asked for.
  size_t chunk = std::min(frames, size_t(std::max(format_.sampleRate / 10, 1)));
  int err = 0;
  if (pa_simple_read(connection_->simple, samples, chunk * size_t(format_.channels) * sizeof(int16_t), &err) < 0)
    return Result<size_t>::failure(std::string("Sound input failed: ") + pa_strerror(err));
  return chunk;
}

void AudioRecorderPulseSource::close() { connection_.reset(); }

}  // namespace kit
