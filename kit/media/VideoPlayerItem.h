#pragma once
#include <functional>
#include <memory>
#include <string>

#include "kit/foundation/Geometry.h"
#include "kit/foundation/Ref.h"
#include "kit/media/MediaTime.h"
#include "kit/media/VideoAsset.h"

namespace kit {

class PlaybackEngine;
class VideoPlayer;

// Posted (object: the item) when the current item of a player reaches its end.
inline constexpr const char* VideoPlayerItemDidPlayToEndTimeNotification = "AVPlayerItemDidPlayToEndTimeNotification";
// Posted (object: the item) when decoding fails while an item plays; userInfo "error" holds
// the reason as a std::string.
inline constexpr const char* VideoPlayerItemFailedToPlayToEndTimeNotification =
    "AVPlayerItemFailedToPlayToEndTimeNotification";

enum class PlayerItemStatus { Unknown, ReadyToPlay, Failed };

// One video as a player plays it: its asset, whether it can be played, and the position it
// was left at. An item is current in at most one player at a time; while it is, its pictures
// are decoded on a thread of its own.
class VideoPlayerItem : public std::enable_shared_from_this<VideoPlayerItem> {
 public:
  static Ref<VideoPlayerItem> playerItemWithURL(const std::string& url);
  static Ref<VideoPlayerItem> playerItemWithAsset(Ref<VideoAsset> asset);
  explicit VideoPlayerItem(Ref<VideoAsset> asset);
  ~VideoPlayerItem();

  const Ref<VideoAsset>& asset() const { return asset_; }
  // Unknown until a player takes the item; then ReadyToPlay, or Failed with error() saying why.
  PlayerItemStatus status() const { return status_; }
  const std::string& error() const { return error_; }
  MediaTime duration() const;
  Size presentationSize() const;
  // The position: the player's time while it is current, else where it was left.
  MediaTime currentTime() const;
  // Moves the position; while the item is current this is the player's seek.
  void seekToTime(MediaTime time, std::function<void(bool)> completion = nullptr);

 private:
  friend class VideoPlayer;
  Ref<VideoAsset> asset_;
  PlayerItemStatus status_ = PlayerItemStatus::Unknown;
  std::string error_;
  double position_ = 0;        // seconds, while not current
  Weak<VideoPlayer> player_;   // the player it is current in
  std::unique_ptr<PlaybackEngine> engine_;
};

}  // namespace kit
