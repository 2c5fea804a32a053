#pragma once
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kit/foundation/Geometry.h"
#include "kit/foundation/Ref.h"
#include "kit/graphics/Image.h"

namespace quillmark {

// The layer pictures of a project being opened, decoded on worker threads within the layer
// picture budget (QKLayerPictureBudget); the decodes running side by side hold at most 256 MB.
// Either all at once (`run`), or in the background (`start`) in list order, the front layer
// first, so that the editor can show the layers in front while those they hide still decode.
class QKLayerPictureLoad {
 public:
  // `paths`: each layer's picture file (empty: none).
  QKLayerPictureLoad(std::vector<std::string> paths, kit::Size canvas);
  // Waits for the decodes still running.
  ~QKLayerPictureLoad();
  QKLayerPictureLoad(const QKLayerPictureLoad&) = delete;
  QKLayerPictureLoad& operator=(const QKLayerPictureLoad&) = delete;

  // Decodes every picture before returning, the largest first.
  void run();
  // Decodes on a thread of its own (which uses the others); `done` runs on it once all are.
  void start(std::function<void()> done = {});
  size_t size() const { return paths_.size(); }
  // Waits for picture `i`: null when the layer has none or it could not be read (logged here,
  // on the caller's thread).
  kit::Ref<kit::Image> picture(size_t i);
  // Whether layer `i` has a picture to decode (its file's header was read).
  bool hasPicture(size_t i) const { return limits_[i] != 0; }
  // Whether layer `i`'s picture file is there but its header cannot be read (known at once).
  bool headerUnreadable(size_t i) const { return headerUnreadable_[i]; }
  // Whether it is there and gave no picture: waits for its decode.
  bool unreadable(size_t i);

 private:
  void decode(const std::vector<size_t>& order);
  void decodeOne(size_t i);

  std::vector<std::string> paths_;
  std::vector<int64_t> limits_;
  std::vector<bool> headerUnreadable_;
  kit::ImageDecodeBudget budget_;
  std::mutex mutex_;
  std::condition_variable decoded_;
  std::vector<kit::Ref<kit::Image>> pictures_;
  std::vector<std::string> failures_;
  std::vector<char> done_;
  std::thread worker_;
};

}  // namespace quillmark
