#pragma once
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "kit/foundation/Ref.h"
#include "kit/graphics/Image.h"

namespace quillmark {

// Reads the pictures that the panels show in their cells (layer thumbnails, design
// previews) on the background queue, scales each down to the size its cell needs and keeps
// it in a cache bounded by memory. Results come back on the main queue. A missing or
// unreadable file gives a null image (and is remembered as such until the file changes).
//
// A file is known by its path, its modification time and size: a thumbnail written again
// under the same name is read again.
class QKImageLoader {
 public:
  using Completion = std::function<void(kit::Ref<kit::Image>)>;
  static constexpr size_t kDefaultCacheBytes = 96u * 1024 * 1024;

  static QKImageLoader& shared();

  // Calls `completion` on the main thread with the picture scaled to fit within
  // `maxPixelSide` pixels on its longer side (0: as stored): at once for a cached picture,
  // else once it is read. Requests for the same file share one read.
  void loadImageAtPath(const std::string& path, int maxPixelSide, Completion completion);
  // The cached picture, if there is one for the file as it is now.
  bool cachedImage(const std::string& path, int maxPixelSide, kit::Ref<kit::Image>& out);

  // Empties the cache and forgets the reads under way (their results are dropped).
  void removeAllImages();
  size_t cachedCount() const { return entries_.size(); }
  size_t cachedBytes() const { return bytes_; }
  void setCacheLimit(size_t bytes);
  // How many files were read since the start (tests and benchmarks).
  uint64_t readCount() const { return reads_; }

 private:
  struct Entry {
    kit::Ref<kit::Image> image;
    size_t bytes = 0;
    std::list<std::string>::iterator lru;
  };
  static std::string keyFor(const std::string& path, int maxPixelSide);
  void store(const std::string& key, kit::Ref<kit::Image> image);
  void trim();

  std::map<std::string, Entry> entries_;
  std::list<std::string> lru_;  // most recent first
  std::map<std::string, std::vector<Completion>> pending_;
  size_t bytes_ = 0;
  size_t limit_ = kDefaultCacheBytes;
  uint64_t reads_ = 0;
  uint64_t generation_ = 0;
};

}  // namespace quillmark
