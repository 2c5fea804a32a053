#pragma once
#include <memory>
#include <mutex>

#include "kit/foundation/Geometry.h"
#include "kit/foundation/Ref.h"
#include "kit/foundation/Result.h"
#include "kit/graphics/Image.h"
#include "kit/media/MediaTime.h"
#include "kit/media/VideoAsset.h"

namespace kit {

class VideoDecoder;

// Pictures of a video at chosen times (thumbnails of picked videos, posters), decoded on the
// calling thread. The file stays open between requests.
class VideoImageGenerator {
 public:
  explicit VideoImageGenerator(Ref<VideoAsset> asset);
  static Ref<VideoImageGenerator> assetImageGeneratorWithAsset(Ref<VideoAsset> asset) {
    return std::make_shared<VideoImageGenerator>(std::move(asset));
  }
  ~VideoImageGenerator();

  const Ref<VideoAsset>& asset() const { return asset_; }
  // Whether pictures come upright as the file asks (on by default: a portrait phone video
  // otherwise gives a sideways thumbnail).
  bool appliesPreferredTrackTransform() const { return appliesTransform_; }
  void setAppliesPreferredTrackTransform(bool a);
  // Pictures larger than this are scaled down to fit, keeping their aspect; zero is no limit.
  Size maximumSize() const { return maximumSize_; }
  void setMaximumSize(Size s);

  // The picture showing at `time` (the first one before the start, the last one past the
  // end); `actualTime` receives the picture's own time. Fails with the reason when the file
  // cannot be read or decoded.
  Result<Ref<Image>> copyImageAtTime(MediaTime time, MediaTime* actualTime = nullptr);

 private:
  Ref<VideoAsset> asset_;
  bool appliesTransform_ = true;
  Size maximumSize_;
  std::mutex mutex_;
  std::unique_ptr<VideoDecoder> decoder_;
};

}  // namespace kit
