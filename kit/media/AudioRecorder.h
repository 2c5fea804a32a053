#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "kit/foundation/Ref.h"
#include "kit/foundation/Result.h"
#include "kit/media/AudioRecorderSource.h"

namespace kit {

enum class AudioFormatID : uint32_t { LinearPCM = 0x6C70636D };  // 'lpcm'

// What the recorder writes (the platform's recorder settings dictionary).
struct AudioRecorderSettings {
  float sampleRate = 44100;
  AudioFormatID formatID = AudioFormatID::LinearPCM;
  int linearPCMBitDepth = 16;
  int numberOfChannels = 1;
};

// Records sound from a source into a WAV file (the platform's audio recorder). Capture runs
// on a thread of the recorder's own. The file is written under a temporary name beside the
// path and renamed into place, complete, when recording stops, so a recording cut off by a
// crash never passes for a finished one.
class AudioRecorder {
 public:
  using SourceFactory = std::function<std::unique_ptr<AudioRecorderSource>()>;
  // The source that recorders made from now on use; empty restores the sound server's input.
  static void setSourceFactory(SourceFactory factory);

  // Fails unless the settings ask for 16-bit linear PCM, 1 or 2 channels, 8 to 192 kHz.
  static Result<Ref<AudioRecorder>> create(const std::string& path, const AudioRecorderSettings& settings);
  AudioRecorder(std::string path, const AudioRecorderSettings& settings);
  // Stops and completes a recording in progress.
  ~AudioRecorder();
  AudioRecorder(const AudioRecorder&) = delete;
  AudioRecorder& operator=(const AudioRecorder&) = delete;

  const std::string& url() const { return path_; }
  const AudioRecorderSettings& settings() const { return settings_; }

  // Opens the source and creates the file. False when either fails (no sound server, no
  // microphone, a folder that cannot be written); nothing is left behind then.
  bool prepareToRecord();
  // Prepares when needed (and reopens the source after a pause), then captures.
  bool record();
  // Stops capturing and lets go of the source; the file stays open for record().
  void pause();
  // Completes the file and renames it into place. Harmless when not recording.
  void stop();
  // Stops without keeping anything and removes the file at the path.
  bool deleteRecording();

  bool isRecording() const { return thread_.joinable(); }
  // Seconds of sound in the file.
  double currentTime() const;

  bool isMeteringEnabled() const { return metering_; }
  void setMeteringEnabled(bool enabled) { metering_ = enabled; }
  // The level of the latest captured block in decibels (0 = full scale, -160 = silence).
  void updateMeters();
  float averagePowerForChannel(int channel) const;

 private:
  void capture();
  void stopCapture();
  void closeFile(bool keep);

  std::string path_;
  AudioRecorderSettings settings_;
  AudioStreamFormat format_;
  std::unique_ptr<AudioRecorderSource> source_;
  bool sourceOpen_ = false;
  std::FILE* file_ = nullptr;
  std::string tempPath_;
  std::thread thread_;
  std::atomic<bool> stopRequested_{false};
  std::atomic<uint64_t> frames_{0};
  std::atomic<bool> writeFailed_{false};
  std::atomic<bool> metering_{false};
  std::atomic<float> latestPower_{-160};
  float averagePower_ = -160;
};

}  // namespace kit
