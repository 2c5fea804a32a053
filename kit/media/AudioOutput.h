#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kit {

// Something that plays into the output: called on the audio thread to add its sound.
class AudioSource {
 public:
  virtual ~AudioSource() = default;
  // Adds (mixes into, does not overwrite) `frames` frames of interleaved float samples with
  // `channels` channels at `sampleRate` to `out`.
  virtual void mixInto(float* out, size_t frames, int channels, int sampleRate) = 0;
};

// The sound card's side: pulls mixed sound from its own thread once started.
class AudioDevice {
 public:
  using Render = std::function<void(float* out, size_t frames)>;
  virtual ~AudioDevice() = default;
  // Starts pulling `render` with interleaved float samples in the output's format. False
  // (and `error` set) when there is no device to play on.
  virtual bool start(int sampleRate, int channels, Render render, std::string& error) = 0;
  // Stops pulling; when it returns, `render` is no longer running and is not called again.
  virtual void stop() = 0;
};

// The application's one sound output: mixes every playing source into one stream of the
// sound server (opened through SDL on the first source, closed after the last one). With no
// sound device (none installed, SDL_AUDIODRIVER=dummy or a driver that fails) sources are
// accepted and simply not heard; nothing else changes.
class AudioOutput {
 public:
  static constexpr int kSampleRate = 48000;
  static constexpr int kChannels = 2;

  static AudioOutput& shared();

  // Adds a source; true when a device plays it.
  bool addSource(const std::shared_ptr<AudioSource>& source);
  // When this returns, the source is no longer being called.
  void removeSource(const AudioSource* source);
  size_t sourceCount() const;
  bool isPlaying() const;
  // Why the last attempt to open the device failed ("" when it did not).
  std::string deviceError() const;

  // Makes the device used from the next opening on (tests inject one; null restores SDL).
  // An open device is closed first.
  using DeviceFactory = std::function<std::unique_ptr<AudioDevice>()>;
  void setDeviceFactory(DeviceFactory factory);

  // Mixes the sources into `out` (what a device's render call does). Public for devices.
  void render(float* out, size_t frames);

  // The SDL device (exposed so that it can be tested with SDL's own drivers).
  static std::unique_ptr<AudioDevice> makeSDLDevice();

 private:
  AudioOutput() = default;
  void closeDeviceLocked(std::unique_lock<std::mutex>& lock);
  mutable std::mutex mutex_;     // guards the device and the list below
  std::mutex mixMutex_;          // held while mixing; removal waits for it
  std::vector<std::shared_ptr<AudioSource>> sources_;
  std::unique_ptr<AudioDevice> device_;
  bool deviceTried_ = false;
  std::string deviceError_;
  DeviceFactory factory_;
};

}  // namespace kit
