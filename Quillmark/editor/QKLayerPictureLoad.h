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

// The layer pictures of a project being opened, decoded within the layer picture budget
// (QKLayerPictureBudget); the decodes running side by side hold at most 256 MB. Each picture is
// decoded once, by whoever asks first: the caller of `picture` (the editor wanting a front
// layer now, with every worker), `run` (all that are left, side by side), or the background
// threads of `start` (in list order, the front layer first, at a low priority and one thread
// each, so that the frames keep the workers).
class QKLayerPictureLoad {
 public:
  // `paths`: each layer's picture file (empty: none).
  QKLayerPictureLoad(std::vector<std::string> paths, kit::Size canvas);
  // Lets the background decodes running end and begins no more.
  ~QKLayerPictureLoad();
  QKLayerPictureLoad(const QKLayerPictureLoad&) = delete;
  QKLayerPictureLoad& operator=(const QKLayerPictureLoad&) = delete;

  // Decodes every picture not yet begun before returning, the largest first, and waits for
  // those begun elsewhere.
  void run();
  // Begins decoding in list order on one thread of its own: the front picture at the caller's
  // priority, while the editor builds its screen, the next ones at a low one.
  void startEarly();
  // Decodes those not yet begun in the background, the early thread included from its next
  // picture on; `done` runs on a background thread once all are decoded (not when the load is
  // let go first). Once only.
  void start(std::function<void()> done = {});
  size_t size() const { return paths_.size(); }
  // Whether someone has begun decoding picture `i` (or it is done).
  bool begun(size_t i);
  // Decodes those of `indices` no one has begun, side by side (the caller and the workers),
  // and waits for those begun elsewhere.
  void decodeNow(const std::vector<size_t>& indices);
  // Picture `i`, decoded here when no one has begun it, else waited for: null when the layer has
  // none or it could not be read (logged here, on the caller's thread).
  kit::Ref<kit::Image> picture(size_t i);
  // Whether layer `i` has a picture to decode (its file's header was read).
  bool hasPicture(size_t i) const { return limits_[i] != 0; }
  // Whether layer `i`'s picture file is there but its header cannot be read (known at once).
  bool headerUnreadable(size_t i) const { return headerUnreadable_[i]; }
  // Whether it is there and gave no picture: decodes or waits as `picture` does.
  bool unreadable(size_t i);

 private:
  enum class State : char { NotBegun, Decoding, Done };
  // Takes picture `i` to decode when no one has; false when it is begun or done.
  bool claim(size_t i);
  void decodeOne(size_t i);
  // Decodes `i` when no one has begun it, then waits until it is done.
  void ensure(size_t i);
  void background();
  void spawn(int threads);

  std::vector<std::string> paths_;
  std::vector<int64_t> limits_;
  std::vector<bool> headerUnreadable_;
  kit::ImageDecodeBudget budget_;
  std::mutex mutex_;
  std::condition_variable decoded_;
  std::vector<kit::Ref<kit::Image>> pictures_;
  std::vector<std::string> failures_;
  std::vector<State> state_;
  size_t nextInBackground_ = 0;
  int backgroundRunning_ = 0;
  bool behind_ = false;  // start() was called: the background threads run at a low priority
  std::function<void()> done_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace quillmark
