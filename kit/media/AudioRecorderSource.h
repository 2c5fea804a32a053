#pragma once
#include <cstddef>
#include <cstdint>
#include <variant>

#include "kit/foundation/Result.h"

namespace kit {

// Signed 16-bit samples, interleaved by channel, in the machine's byte order.
struct AudioStreamFormat {
  int sampleRate = 8000;
  int channels = 1;
};

// Where an AudioRecorder gets its sound: the microphone through the sound server, or in tests
// a generated signal. open, read and close are called from one thread at a time.
class AudioRecorderSource {
 public:
  virtual ~AudioRecorderSource() = default;
  // Connects to the device. Gives up within a bounded time when nothing answers.
  virtual Result<std::monostate> open(const AudioStreamFormat& format) = 0;
  // Waits for sound and fills at most `frames` frames (frames x channels samples). Returns the
  // frames read; 0 means the source has ended. A call returns within a fraction of a second,
  // so a recording can be stopped between calls.
  virtual Result<size_t> read(int16_t* samples, size_t frames) = 0;
  virtual void close() = 0;
};

}  // namespace kit
