#pragma once
#include <functional>
#include <optional>
#include <string>

#include "kit/foundation/Error.h"
#include "kit/foundation/Ref.h"

namespace kit {

class Image;

// A still picture to hand to the photo-messaging app.
class SnapPhoto {
 public:
  // Nothing for a missing or empty image.
  static Ref<SnapPhoto> withImage(const Ref<Image>& image);
  const Ref<Image>& image() const { return image_; }
  explicit SnapPhoto(Ref<Image> image) : image_(std::move(image)) {}

 private:
  Ref<Image> image_;
};

// A video file to hand to the photo-messaging app.
class SnapVideo {
 public:
  // Nothing when no regular file is at `path`.
  static Ref<SnapVideo> withVideoURL(const std::string& path);
  const std::string& videoURL() const { return path_; }
  explicit SnapVideo(std::string path) : path_(std::move(path)) {}

 private:
  std::string path_;
};

// What one send carries: a photo or a video.
class SnapContent {
 public:
  virtual ~SnapContent() = default;
};
class SnapPhotoContent : public SnapContent {
 public:
  explicit SnapPhotoContent(Ref<SnapPhoto> photo) : photo_(std::move(photo)) {}
  const Ref<SnapPhoto>& photo() const { return photo_; }

 private:
  Ref<SnapPhoto> photo_;
};
class SnapVideoContent : public SnapContent {
 public:
  explicit SnapVideoContent(Ref<SnapVideo> video) : video_(std::move(video)) {}
  const Ref<SnapVideo>& video() const { return video_; }

 private:
  Ref<SnapVideo> video_;
};

// The photo-messaging app's sharing kit. That app has no desktop version, so this stand-in
// hands nothing over: every send ends in an error of its own domain, through the same
// completion a real hand-off would use, and never in a success. The completion runs on the
// main run loop with the error (nothing means the app took the content).
class SnapAPI {
 public:
  static constexpr const char* kErrorDomain = "SnapAPIErrorDomain";
  enum ErrorCode : int64_t {
    NotInstalled = 1,    // no program handles the app's address scheme
    Unsupported = 2,     // a handler exists, but no content can be passed to it here
    InvalidContent = 3,  // no photo or video in the content
  };
  // The address scheme the app registers.
  static constexpr const char* kScheme = "snapchat://";

  using Completion = std::function<void(const std::optional<Error>& error)>;
  void startSendingContent(const Ref<SnapContent>& content, Completion completion);
};

}  // namespace kit
