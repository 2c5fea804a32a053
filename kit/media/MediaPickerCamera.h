#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Ref.h"
#include "kit/foundation/Result.h"
#include "kit/graphics/Image.h"

namespace kit {

// A video capture device: its path ("/dev/video0") and what it calls itself.
struct MediaPickerCameraDevice {
  std::string url;
  std::string name;
  // The FFmpeg input format that reads it: "video4linux2" for a camera; empty for a movie
  // file standing in for one (tests).
  std::string format = "video4linux2";
};

// A camera's live pictures: FFmpeg's capture input read on a thread of its own, each picture
// converted upright to the screen's pixel format; the newest one is kept for the preview and
// the shutter. Anything FFmpeg reads with an input format can stand in for the camera.
class MediaPickerCamera {
 public:
  // Pictures larger than this many pixels are refused.
  static constexpr int64_t kMaxPixels = 8192LL * 8192;

  // The capture devices present: /dev/video* nodes that capture video. Tests replace the list.
  static std::vector<MediaPickerCameraDevice> devices();
  static void setDevicesForTesting(std::optional<std::vector<MediaPickerCameraDevice>> devices);

  // Opens the device and starts reading, or says why not. Blocks while the device opens: call
  // it off the main thread.
  static Result<std::shared_ptr<MediaPickerCamera>> open(const MediaPickerCameraDevice& device);
  ~MediaPickerCamera();
  MediaPickerCamera(const MediaPickerCamera&) = delete;
  MediaPickerCamera& operator=(const MediaPickerCamera&) = delete;

  // The newest picture (null before the first) and its number (1 for the first; it grows with
  // each new picture), from any thread.
  Ref<Image> latestFrame(uint64_t* number = nullptr) const;
  // The input ended (a file) or failed (error() says why); the last picture stays.
  bool hasEnded() const;
  std::string error() const;
  // Stops reading and waits for the thread; also done when the camera goes.
  void stop();

 private:
  MediaPickerCamera();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kit
