#pragma once
#include <mutex>
#include <optional>
#include <string>

#include "kit/foundation/Geometry.h"
#include "kit/foundation/Ref.h"
#include "kit/media/MediaTime.h"
#include "kit/media/VideoDecoder.h"

namespace kit {

// A video file named by a URL (a local path, or a "file://" URL). Its header is read on the
// first question, on the asking thread, and remembered; a file that cannot be read answers
// isPlayable() false with error() saying why.
class VideoAsset {
 public:
  static Ref<VideoAsset> assetWithURL(const std::string& url) { return std::make_shared<VideoAsset>(url); }
  explicit VideoAsset(std::string url);

  const std::string& url() const { return url_; }
  // The local path the URL names.
  const std::string& path() const { return path_; }

  bool isPlayable() const;
  const std::string& error() const;
  MediaTime duration() const;
  Size naturalSize() const;
  Size presentationSize() const;
  // Everything read from the header (empty values when it could not be read).
  const VideoInfo& info() const;

  // A path from a "file://" URL (percent escapes decoded) or the path itself.
  static std::string pathFromURL(const std::string& url);

 private:
  void load() const;
  std::string url_, path_;
  mutable std::once_flag loaded_;
  mutable VideoInfo info_;
  mutable std::string error_;
};

}  // namespace kit
