#pragma once
#include <memory>
#include <string>

#include "kit/media/AudioRecorderSource.h"

namespace kit {

// The default source of sound: the sound server's default input, through its simple
// blocking API. A machine without a server or microphone fails to open, and a server that
// does not answer makes open give up after `connectTimeout` seconds.
class AudioRecorderPulseSource : public AudioRecorderSource {
 public:
  explicit AudioRecorderPulseSource(double connectTimeout = 2.0, std::string clientName = "Quillmark");
  ~AudioRecorderPulseSource() override;

  Result<std::monostate> open(const AudioStreamFormat& format) override;
  Result<size_t> read(int16_t* samples, size_t frames) override;
  void close() override;

  struct Connection;

 private:
  double connectTimeout_;
  std::string clientName_;
  AudioStreamFormat format_;
  std::shared_ptr<Connection> connection_;
};

}  // namespace kit
