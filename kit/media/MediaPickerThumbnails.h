#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

#include "kit/media/MediaPickerLibrary.h"

namespace kit {

// Thumbnails for the picker's cells, decoded on the background queue a few at a time and kept
// in a cache shared by every picker, so a picker opened again shows them at once. A file that
// could not be decoded is remembered as such (its cell stays empty) until the file changes.
// Main thread only.
class MediaPickerThumbnails : public std::enable_shared_from_this<MediaPickerThumbnails> {
 public:
  // Decodes queued on the background queue at one time: few, so that a picked photo's decode
  // does not wait behind a screenful of thumbnails.
  static constexpr int kInFlight = 2;
  // What the shared cache may hold.
  static constexpr uint64_t kCacheBytes = 64ull << 20;

  struct Entry {
    Ref<Image> image;  // null when the file could not be decoded
    double duration = 0;
  };

  // `ready` runs on the main thread with the path of each thumbnail that arrives.
  using Ready = std::function<void(const std::string& path)>;
  static Ref<MediaPickerThumbnails> create(int side, Ready ready);
  MediaPickerThumbnails(int side, Ready ready) : side_(side), ready_(std::move(ready)) {}

  // The thumbnail side in pixels; a change drops the pending requests.
  int side() const { return side_; }
  void setSide(int side);

  // The cached thumbnail of the asset at the current side, if any.
  const Entry* cached(const MediaPickerAsset& asset) const;
  // Queues a decode unless it is cached, queued or running.
  void request(const MediaPickerAsset& asset);
  // Drops a queued request (its cell went off screen); a running one still fills the cache.
  void forget(const std::string& path);
  bool idle() const { return pending_.empty() && running_.empty(); }

  // The shared cache (tests empty it).
  static void clearCache();
  static uint64_t cacheBytes();

 private:
  std::string key(const MediaPickerAsset& asset) const;
  void pump();

  int side_;
  Ready ready_;
  std::deque<MediaPickerAsset> pending_;
  std::set<std::string> running_;  // keys
};

}  // namespace kit
