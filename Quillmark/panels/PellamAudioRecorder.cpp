#include "Quillmark/panels/PellamAudioRecorder.h"

#include "kit/foundation/FileManager.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/OwnedFiles.h"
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
  // Only a sound this program recorded is replaced: a file of that name that it did not write
  // is the user's, and nothing is recorded over it.
  if (kit::FileManager::defaultManager().fileExistsAtPath(audioPath()) && !kit::OwnedFiles::isOwned(audioPath())) {
    kit::log("Not recorded: " + audioPath() + " is a file this program did not write");
    return;
  }
  const auto& r = recorder();
  if (r && r->prepareToRecord() && r->record()) fileOpen_ = true;
}

void PellamAudioRecorder::pauseRecord() {
  if (const auto& r = recorder()) r->pause();
}

void PellamAudioRecorder::stopRecord() {
  const auto& r = recorder();
  if (!r) return;
  // A paused recording is not capturing but its file is still ours and is completed here.
  const bool written = fileOpen_ || r->isRecording();
  fileOpen_ = false;
  r->stop();
  if (written) kit::OwnedFiles::noteWritten(audioPath());
}

void PellamAudioRecorder::deleteRecord() {
  if (!kit::OwnedFiles::isOwned(audioPath())) return;
  if (const auto& r = recorder()) r->deleteRecording();
  fileOpen_ = false;
  kit::OwnedFiles::forget(audioPath());
}

}  // namespace quillmark
