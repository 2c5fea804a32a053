/*
 * Serves square thumbnails to picker cells from one process-wide least-recently-used cache and
 * decodes the misses on the background queue. A request waits in its own object's queue until
 * pump() starts it; the worker decodes, then hops to the main queue, where the result enters the
 * cache, the ready callback runs and pump() starts the next one. The cache has no lock, so
 * everything but the decode itself has to stay on the main thread.
 */
#include "kit/media/MediaPickerThumbnails.h"

#include <algorithm>

#include "kit/foundation/RunLoop.h"

namespace kit {
namespace {

// Least recently used thumbnails go first once the cache is over its size.
struct Cache {
  struct Slot {
    MediaPickerThumbnails::Entry entry;
    uint64_t bytes = 0;
    std::list<std::string>::iterator use;
  };
  std::unordered_map<std::string, Slot> slots;
  std::list<std::string> uses;  // most recent first
  uint64_t bytes = 0;

  const MediaPickerThumbnails::Entry* find(const std::string& key) {
    auto it = slots.find(key);
    if (it == slots.end()) return nullptr;
    // Splicing relinks the node without invalidating iterators, so the slot's `use` stays good.
    uses.splice(uses.begin(), uses, it->second.use);
    return &it->second.entry;
  }

  // Erasing first keeps the byte count right when a key is stored again. The flat 256 bytes make
  // failed decodes, which have no pixels, count toward the limit too. Eviction stops at one entry,
  // so the newest stays even if it alone is over the limit.
  void put(const std::string& key, MediaPickerThumbnails::Entry entry) {
    erase(key);
    uint64_t size = 256 + (entry.image ? entry.image->pixels().bytes.size() : 0);
    uses.push_front(key);
    slots[key] = Slot{std::move(entry), size, uses.begin()};
    bytes += size;
    while (bytes > MediaPickerThumbnails::kCacheBytes && uses.size() > 1) erase(uses.back());
  }

  void erase(const std::string& key) {
    auto it = slots.find(key);
    if (it == slots.end()) return;
    bytes -= it->second.bytes;
    // `key` may be the string inside this very node, as when put() evicts uses.back(), so it must
    // not be read after this line.
    uses.erase(it->second.use);
    slots.erase(it);
  }

  void clear() {
    slots.clear();
    uses.clear();
    bytes = 0;
  }
};

Cache& cache() {
  static Cache c;
  return c;
}

}  // namespace

Ref<MediaPickerThumbnails> MediaPickerThumbnails::create(int side, Ready ready) {
  return std::make_shared<MediaPickerThumbnails>(side, std::move(ready));
}

void MediaPickerThumbnails::setSide(int side) {
  if (side == side_) return;
  side_ = side;
  // Running decodes carry their old side in their key and still finish into the cache.
  pending_.clear();
}

std::string MediaPickerThumbnails::key(const MediaPickerAsset& asset) const {
  // The file's time and size are in the key, so a changed file is decoded again.
  return asset.path + '\n' + std::to_string(asset.modified) + '\n' + std::to_string(asset.bytes) + '\n' +
         std::to_string(side_);
}

const MediaPickerThumbnails::Entry* MediaPickerThumbnails::cached(const MediaPickerAsset& asset) const {
  return cache().find(key(asset));
}

void MediaPickerThumbnails::request(const MediaPickerAsset& asset) {
  std::string k = key(asset);
  if (cache().find(k) || running_.count(k)) return;
  for (const auto& p : pending_)
    if (p.path == asset.path) return;
  pending_.push_back(asset);
  pump();
}

void MediaPickerThumbnails::forget(const std::string& path) {
  pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                [&](const MediaPickerAsset& a) { return a.path == path; }),
                 pending_.end());
}

void MediaPickerThumbnails::pump() {
  while (!pending_.empty() && int(running_.size()) < kInFlight) {
    MediaPickerAsset asset = pending_.front();
    pending_.pop_front();
    std::string k = key(asset);
    // Checked again because another picker may have cached the same thumbnail while this request
    // waited.
    if (cache().find(k) || running_.count(k)) continue;
    running_.insert(k);
    Weak<MediaPickerThumbnails> weak = weak_from_this();
    const int side = side_;
    DispatchQueue::global().async([weak, asset, k, side] {
      auto made = MediaPickerLibrary::thumbnail(asset, side);
      Entry entry;
      if (made) entry = {made->image, made->duration};
      MainQueue::async([weak, k, path = asset.path, entry = std::move(entry)]() mutable {
        // Stored before the weak check, so the decode is kept even if its picker has gone.
        cache().put(k, std::move(entry));
        if (auto self = weak.lock()) {
          self->running_.erase(k);
          if (self->ready_) self->ready_(path);
          self->pump();
        }
      });
    });
  }
}

void MediaPickerThumbnails::clearCache() { cache().clear(); }

uint64_t MediaPickerThumbnails::cacheBytes() { return cache().bytes; }

}  // namespace kit
