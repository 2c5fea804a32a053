/*
 * Runs a layer recording and a microphone recording together and joins them into one movie on
 * stop. Start and pause go to both recorders; stop completes the sound, then the video, then hands
 * both paths to the merge, whose result reaches the caller's handler. The recorders are made on
 * first use, so a layer set after that does not reach the screen recorder.
 */
#include "Quillmark/panels/PellamScreenAudioRecorder.h"

#include "Quillmark/panels/PellamRecorderUtils.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"

namespace quillmark {

kit::Ref<PellamScreenAudioRecorder> PellamScreenAudioRecorder::initWithRecordLayer(kit::Ref<kit::Layer> layer) {
  auto r = std::make_shared<PellamScreenAudioRecorder>();
  r->recordingLayer_ = std::move(layer);
  return r;
}

const kit::Ref<PellamScreenRecorder>& PellamScreenAudioRecorder::screenRecorder() {
  if (!screenRecorder_) {
    screenRecorder_ = PellamScreenRecorder::create();
    screenRecorder_->setCaptureLayer(recordingLayer_);
  }
  return screenRecorder_;
}

const kit::Ref<PellamAudioRecorder>& PellamScreenAudioRecorder::audioRecorder() {
  if (!audioRecorder_) audioRecorder_ = PellamAudioRecorder::create();
  return audioRecorder_;
}

void PellamScreenAudioRecorder::startRecording() {
  screenRecorder()->startRecording();
  std::weak_ptr<PellamScreenAudioRecorder> weak = weak_from_this();
  // The block is looked up on each tick, so one set after the start still runs.
  screenRecorder()->screenRecording([weak](double duration) {
    if (auto self = weak.lock(); self && self->screenRecording_) self->screenRecording_(duration);
  });
  audioRecorder()->startRecord();
  const auto& sound = audioRecorder()->recorder();
  // Stays true across pause and restart: when the first start captured sound and a later one did
  // not, the sound is still merged.
  soundRecorded_ = soundRecorded_ || (sound && sound->isRecording());
}

void PellamScreenAudioRecorder::pauseRecording() {
  screenRecorder()->pauseRecording();
  audioRecorder()->pauseRecord();
}

void PellamScreenAudioRecorder::stopRecordingWithHandler(StopHandler handler) {
  audioRecorder()->stopRecord();
  // A sound file from an earlier recording must not be joined to this one's video.
  const std::string audioPath = soundRecorded_ ? audioRecorder()->audioPath() : std::string();
  soundRecorded_ = false;
  screenRecorder()->stopRecordingWithHandler([handler, audioPath](const std::string& videoPath) {
    if (videoPath.empty()) {
      kit::log("Screen recording not saved");
      // The screen recorder answers on the main queue, so the empty result is moved to a
      // background queue, as StopHandler promises.
      if (handler) kit::DispatchQueue::global().async([handler] { handler(std::string()); });
      return;
    }
    PellamRecorderUtils::mergeVideoAndAudioWithCompletion(videoPath, audioPath, [handler](const std::string& out) {
      if (!out.empty()) kit::log("视频合成成功！");
      if (handler) handler(out);
    });
  });
}

}  // namespace quillmark
