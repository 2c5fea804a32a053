#pragma once
#include <string>

#include "kit/foundation/Ref.h"
#include "kit/media/AudioRecorder.h"

namespace quillmark {

// Records the microphone into Documents/"sound.wav": 8 kHz, 16-bit, mono linear PCM. Where
// there is no sound server or microphone, the recorder does not prepare and nothing is
// recorded; the calls stay harmless.
class PellamAudioRecorder {
 public:
  static kit::Ref<PellamAudioRecorder> create() { return std::make_shared<PellamAudioRecorder>(); }

  void startRecord();
  void pauseRecord();
  void stopRecord();
  void deleteRecord();
  // The desktop has no shared audio session to switch into recording; kept as the seam.
  void configureAudioSession();
  // Recordings are addressed by path.
  std::string wavFileURL();
  static kit::AudioRecorderSettings fetchAudioRecorderSettingDict();

  // Made on first use; null while it cannot be made.
  const kit::Ref<kit::AudioRecorder>& recorder();
  void setRecorder(kit::Ref<kit::AudioRecorder> recorder) { recorder_ = std::move(recorder); }
  // Made on first use: Documents/"sound.wav".
  const std::string& audioPath();
  void setAudioPath(const std::string& path) { audioPath_ = path; }

 private:
  kit::Ref<kit::AudioRecorder> recorder_;
  std::string audioPath_;
  // Set from a start until the stop: true while paused too.
  bool fileOpen_ = false;
};

}  // namespace quillmark
