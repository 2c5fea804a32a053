#pragma once
#include <cstdint>
#include <memory>

#include "kit/foundation/Ref.h"

namespace kit {

class MovieWriterEncoder;

enum class VideoCodec { H264 };

// What the video track of a movie holds. Frames of another size are scaled to it.
struct VideoOutputSettings {
  VideoCodec codec = VideoCodec::H264;
  // Odd sizes are rounded down to even (the encoder's 4:2:0 colour needs it), at least 2.
  int width = 0;
  int height = 0;
  // Average bits per second (at least 16 kbit/s); 0 lets the encoder aim at a constant quality.
  int64_t averageBitRate = 0;
};

// The video input of a MovieWriter (the platform's asset writer input).
class MovieWriterInput {
 public:
  static Ref<MovieWriterInput> videoInput(const VideoOutputSettings& settings);
  explicit MovieWriterInput(const VideoOutputSettings& settings) : settings_(settings) {}

  const VideoOutputSettings& outputSettings() const { return settings_; }
  // Kept for the platform's shape: frames beyond the writer's queue are refused either way.
  bool expectsMediaDataInRealTime() const { return realTime_; }
  void setExpectsMediaDataInRealTime(bool realTime) { realTime_ = realTime; }

  // True while its writer is writing and has room in its queue of frames for the encoder.
  bool isReadyForMoreMediaData() const;
  // No more frames will come; later appends are refused.
  void markAsFinished();
  bool isFinished() const { return finished_; }

  // Internal: set by the writer when it starts.
  void attach(std::shared_ptr<MovieWriterEncoder> encoder) { encoder_ = std::move(encoder); }
  const std::shared_ptr<MovieWriterEncoder>& encoder() const { return encoder_; }

 private:
  VideoOutputSettings settings_;
  bool realTime_ = false;
  bool finished_ = false;
  std::shared_ptr<MovieWriterEncoder> encoder_;
};

}  // namespace kit
