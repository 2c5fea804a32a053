#pragma once
#include <functional>
#include <string>

#include "Quillmark/panels/PellamAudioRecorder.h"
#include "Quillmark/panels/PellamScreenRecorder.h"
#include "kit/foundation/Ref.h"
#include "kit/ui/Layer.h"

namespace quillmark {

// Records a layer of the interface and the microphone side by side and, when stopped,
// delivers one movie with both: Documents/"ScreenRecord.mp4".
class PellamScreenAudioRecorder : public std::enable_shared_from_this<PellamScreenAudioRecorder> {
 public:
  // Takes the merged movie's path; empty when nothing could be saved (the recordings are
  // then kept). Runs on a background queue.
  using StopHandler = std::function<void(const std::string& outputPath)>;

  static kit::Ref<PellamScreenAudioRecorder> initWithRecordLayer(kit::Ref<kit::Layer> layer);

  void startRecording();
  void pauseRecording();
  void stopRecordingWithHandler(StopHandler handler);
  void screenRecording(PellamScreenRecorder::ProgressBlock block) { screenRecording_ = std::move(block); }

  // Made on first use; the screen recorder takes the recording layer of that moment.
  const kit::Ref<PellamScreenRecorder>& screenRecorder();
  void setScreenRecorder(kit::Ref<PellamScreenRecorder> r) { screenRecorder_ = std::move(r); }
  const kit::Ref<PellamAudioRecorder>& audioRecorder();
  void setAudioRecorder(kit::Ref<PellamAudioRecorder> r) { audioRecorder_ = std::move(r); }
  const PellamScreenRecorder::ProgressBlock& screenRecordingBlock() const { return screenRecording_; }
  const kit::Ref<kit::Layer>& recordingLayer() const { return recordingLayer_; }
  void setRecordingLayer(kit::Ref<kit::Layer> layer) { recordingLayer_ = std::move(layer); }

 private:
  kit::Ref<PellamScreenRecorder> screenRecorder_;
  kit::Ref<PellamAudioRecorder> audioRecorder_;
  PellamScreenRecorder::ProgressBlock screenRecording_;
  kit::Ref<kit::Layer> recordingLayer_;
  bool soundRecorded_ = false;  // the sound recorder ran since the last stop
};

}  // namespace quillmark
