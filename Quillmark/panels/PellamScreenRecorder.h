#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "kit/foundation/Ref.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Image.h"
#include "kit/media/MediaTime.h"
#include "kit/media/MovieWriter.h"
#include "kit/media/MovieWriterInput.h"
#include "kit/media/MovieWriterPixelBufferAdaptor.h"
#include "kit/ui/Layer.h"

namespace quillmark {

// Records one layer of the interface into Documents/"video.mp4": a timer renders the layer at
// `frameRate` frames per second and each picture becomes a frame of an H.264 MPEG-4 movie.
// The movie appears under its name only once it is complete.
class PellamScreenRecorder : public std::enable_shared_from_this<PellamScreenRecorder> {
 public:
  // Takes the movie's path; empty when the movie could not be saved.
  using StopHandler = std::function<void(const std::string& videoPath)>;
  using ProgressBlock = std::function<void(double duration)>;

  static kit::Ref<PellamScreenRecorder> create();
  PellamScreenRecorder() = default;
  // Stops the frame timer; a movie not yet asked to finish is dropped.
  ~PellamScreenRecorder();

  // Starts the frame timer; unless paused, a new movie replaces the old one.
  void startRecording();
  // Stops the frame timer; the movie stays open for startRecording.
  void pauseRecording();
  // Completes the movie, then calls `handler` on the main queue with its path, or with an
  // empty path when there is nothing to complete (never started, stopped already) or writing
  // failed.
  void stopRecordingWithHandler(StopHandler handler);
  void screenRecording(ProgressBlock block) { screenRecording_ = std::move(block); }

  void drawFrame();
  void makeFrame();
  void appendVideoFrameAtTime(kit::MediaTime time);
  // Prepares a new movie; false when it could not be created (frames are then dropped).
  bool setupVideoWriter();
  std::shared_ptr<const kit::PixelBuffer> pixelBufferFromCGImage(const kit::Ref<kit::Image>& image) const;
  // The capture layer drawn at the screen's scale, but with no more pixels than the movie
  // holds; none without a layer.
  kit::Ref<kit::Image> fetchScreenshot() const;

  double duration() const { return duration_; }
  void setDuration(double d) { duration_ = d; }
  const std::string& videoPath() const { return videoPath_; }
  void setVideoPath(const std::string& path) { videoPath_ = path; }
  const ProgressBlock& screenRecordingBlock() const { return screenRecording_; }
  const std::function<void()>& screenRecordStop() const { return screenRecordStop_; }
  void setScreenRecordStop(std::function<void()> block) { screenRecordStop_ = std::move(block); }
  const kit::Ref<kit::Timer>& timer() const { return timer_; }
  int64_t frameCount() const { return frameCount_; }
  void setFrameCount(int64_t n) { frameCount_ = n; }
  const kit::Ref<kit::MovieWriter>& videoWriter() const { return videoWriter_; }
  const kit::Ref<kit::MovieWriterInput>& videoWriterInput() const { return videoWriterInput_; }
  const kit::Ref<kit::MovieWriterPixelBufferAdaptor>& adaptor() const { return adaptor_; }
  bool isPausing() const { return isPausing_; }
  void setIsPausing(bool p) { isPausing_ = p; }
  const kit::Ref<kit::Layer>& captureLayer() const { return captureLayer_; }
  void setCaptureLayer(kit::Ref<kit::Layer> layer) { captureLayer_ = std::move(layer); }
  int64_t frameRate() const { return frameRate_; }
  void setFrameRate(int64_t rate) { frameRate_ = rate > 0 ? rate : 1; }
  // Frames that were due but not appended (no layer, or the writer had no room).
  uint64_t droppedFrameCount() const { return droppedFrames_; }

 private:
  double duration_ = 0;
  std::string videoPath_;
  ProgressBlock screenRecording_;
  std::function<void()> screenRecordStop_;
  kit::Ref<kit::Timer> timer_;
  int64_t frameCount_ = 0;
  kit::Ref<kit::MovieWriter> videoWriter_;
  kit::Ref<kit::MovieWriterInput> videoWriterInput_;
  kit::Ref<kit::MovieWriterPixelBufferAdaptor> adaptor_;
  bool isPausing_ = false;
  kit::Ref<kit::Layer> captureLayer_;
  int64_t frameRate_ = 24;
  bool stopping_ = false;  // the current movie was asked to finish
  uint64_t droppedFrames_ = 0;
};

}  // namespace quillmark
