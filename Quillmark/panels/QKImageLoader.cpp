/*
 * Serves scaled pictures from a least recently used cache and reads the missing ones on a
 * background queue. Requests with the same key wait in pending_ for one read, whose result is
 * stored and handed out on the main queue. No lock guards the members, so calls belong on the main
 * thread; the background block works only on captured values.
 */
#include "Quillmark/panels/QKImageLoader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include "kit/foundation/RunLoop.h"

namespace quillmark {

QKImageLoader& QKImageLoader::shared() {
  // Never destroyed, so the raw this captured by reads under way stays valid.
  static QKImageLoader* loader = new QKImageLoader();
  return *loader;
}

// The size limit is part of the key, so one file at 100 and at 480 pixels makes two entries. A
// changed file gets a new key, and its old entry stays until trimmed.
std::string QKImageLoader::keyFor(const std::string& path, int maxPixelSide) {
  struct stat st {};
  std::string stamp = "missing";
  if (::stat(path.c_str(), &st) == 0)
    stamp = std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + ":" +
            std::to_string(st.st_size);
  return path + "|" + std::to_string(maxPixelSide) + "|" + stamp;
}

bool QKImageLoader::cachedImage(const std::string& path, int maxPixelSide, kit::Ref<kit::Image>& out) {
  auto it = entries_.find(keyFor(path, maxPixelSide));
  if (it == entries_.end()) return false;
  // Moves the node to the front without invalidating the iterator kept in the entry.
  lru_.splice(lru_.begin(), lru_, it->second.lru);
  out = it->second.image;
  return true;
}

void QKImageLoader::loadImageAtPath(const std::string& path, int maxPixelSide, Completion completion) {
  const std::string key = keyFor(path, maxPixelSide);
  if (auto it = entries_.find(key); it != entries_.end()) {
    lru_.splice(lru_.begin(), lru_, it->second.lru);
    if (completion) completion(it->second.image);
    return;
  }
  auto& waiting = pending_[key];
  waiting.push_back(std::move(completion));
  // Only the first waiter starts a read; later ones join its list.
  if (waiting.size() > 1) return;
  ++reads_;
  const uint64_t generation = generation_;
  kit::DispatchQueue::global().async([this, path, key, maxPixelSide, generation] {
    kit::Ref<kit::Image> image;
    if (!path.empty()) {
      // Decoded no larger than asked (the same size in points, fewer pixels): a preview never
      // holds the full picture.
      kit::ImageDecodeOptions sized;
      sized.maxPixelWidth = sized.maxPixelHeight = std::max(0, maxPixelSide);
      auto decoded = kit::Image::contentsOfFile(path, 1.0, sized);
      if (decoded.ok()) image = decoded.value();
    }
    kit::MainQueue::async([this, key, image, generation] {
      // Emptied in the meantime: the request is forgotten.
      if (generation != generation_) return;
      store(key, image);
      // Taken out before the completions run, so they can request pictures without disturbing this
      // list.
      auto node = pending_.extract(key);
      if (node.empty()) return;
      for (auto& done : node.mapped())
        if (done) done(image);
    });
  });
}

void QKImageLoader::store(const std::string& key, kit::Ref<kit::Image> image) {
  if (entries_.count(key)) return;
  // Counts four bytes per pixel; a null image costs nothing.
  size_t bytes = image ? size_t(image->pixelWidth()) * size_t(image->pixelHeight()) * 4 : 0;
  lru_.push_front(key);
  entries_[key] = Entry{std::move(image), bytes, lru_.begin()};
  bytes_ += bytes;
  trim();
}

void QKImageLoader::trim() {
  // The newest entry stays even if it alone exceeds the limit. With a limit of 100, entries of 60
  // (newer) and 50 shrink to the 60.
  while (bytes_ > limit_ && lru_.size() > 1) {
    auto it = entries_.find(lru_.back());
    lru_.pop_back();
    if (it == entries_.end()) continue;
    bytes_ -= it->second.bytes;
    entries_.erase(it);
  }
}

void QKImageLoader::setCacheLimit(size_t bytes) {
  limit_ = bytes;
  trim();
}

void QKImageLoader::removeAllImages() {
  // Reads already started carry the old number, so their results are dropped on arrival and their
  // completions are not called.
  ++generation_;
  pending_.clear();
  entries_.clear();
  lru_.clear();
  bytes_ = 0;
}

}  // namespace quillmark
