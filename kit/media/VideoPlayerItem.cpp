/*
 * Position and seeks go to the player while one holds the item; otherwise they use position_
 * alone, and no decoder is involved.
 */
#include "kit/media/VideoPlayerItem.h"

#include <algorithm>

#include "kit/foundation/RunLoop.h"
#include "kit/media/VideoPlayback.h"
#include "kit/media/VideoPlayer.h"

namespace kit {

Ref<VideoPlayerItem> VideoPlayerItem::playerItemWithURL(const std::string& url) {
  return std::make_shared<VideoPlayerItem>(VideoAsset::assetWithURL(url));
}

Ref<VideoPlayerItem> VideoPlayerItem::playerItemWithAsset(Ref<VideoAsset> asset) {
  return std::make_shared<VideoPlayerItem>(std::move(asset));
}

VideoPlayerItem::VideoPlayerItem(Ref<VideoAsset> asset) : asset_(std::move(asset)) {}
VideoPlayerItem::~VideoPlayerItem() = default;

MediaTime VideoPlayerItem::duration() const { return asset_->duration(); }
Size VideoPlayerItem::presentationSize() const { return asset_->presentationSize(); }

MediaTime VideoPlayerItem::currentTime() const {
  if (auto p = player_.lock()) return p->currentTime();
  return MediaTime::withSeconds(position_);
}

void VideoPlayerItem::seekToTime(MediaTime time, std::function<void(bool)> completion) {
  if (auto p = player_.lock()) return p->seekToTime(time, std::move(completion));
  // Clamped only from below: -3 becomes 0, while a time past the duration is stored as given. An
  // invalid time leaves the position alone, yet the completion still gets true.
  if (time.isValid()) position_ = std::max(0.0, time.seconds());
  if (completion) RunLoop::main().post([completion] { completion(true); });
}

}  // namespace kit
