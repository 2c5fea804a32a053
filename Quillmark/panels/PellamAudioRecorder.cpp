#include "Quillmark/panels/PellamAudioRecorder.h"

#include "kit/foundation/FileManager.h"
#include "kit/foundation/Paths.h"

namespace quillmark {

kit::AudioRecorderSettings PellamAudioRecorder::fetchAudioRecorderSettingDict() {
  kit::AudioRecorderSettings settings;
  settings.sampleRate = 8000.0f;
  settings.formatID = kit::AudioFormatID::LinearPCM;
  settings.linearPCMBitDepth = 16;
  settings.numberOfChannels = 1;
  return settings;
}

const std::string& PellamAudioRecorder::audioPath() {
  if (audioPath_.empty()) audioPath_ = kit::pathByAppendingComponent(kit::Paths::documents(), "sound.wav");
  return audioPath_;
}

std::string PellamAudioRecorder::wavFileURL() { return audioPath(); }

void PellamAudioRecorder::configureAudioSession() {}

const kit::Ref<kit::AudioRecorder>& PellamAudioRecorder::recorder() {
  if (!recorder_) {
    configureAudioSession();
    auto made = kit::AudioRecorder::create(wavFileURL(), fetchAudioRecorderSettingDict());
    if (made) {
      recorder_ = *made;
      recorder_->setMeteringEnabled(true);
    }
  }
  return recorder_;
}

void PellamAudioRecorder::startRecord() {
  const auto& r = recorder();
  if (r && r->prepareToRecord()) r->record();
}

void PellamAudioRecorder::pauseRecord() {
  if (const auto& r = recorder()) r->pause();
}

void PellamAudioRecorder::stopRecord() {
  if (const auto& r = recorder()) r->stop();
}

void PellamAudioRecorder::deleteRecord() {
  if (const auto& r = recorder()) r->deleteRecording();
}

}  // namespace quillmark
