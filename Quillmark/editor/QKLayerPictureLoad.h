#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kit/foundation/Geometry.h"
#include "kit/foundation/Ref.h"
#include "kit/graphics/Image.h"

namespace quillmark {

// The layer pictures of a project being opened, decoded within the layer picture budget
// (QKLayerPictureBudget); the decodes running side by side hold at most 256 MB. The headers come
// first, all of them, in list order (the budget shares out the pixels they give), by the early
// thread or else by whoever needs them first, and within one budget of bytes read for the whole
// load. Each picture is then decoded once, by whoever asks first: the caller of `picture` (the
// editor wanting a front layer now, with every worker), `run` (all that are left, side by side),
// or the background threads of `start` (in list order, the front layer first, at a low priority
// and one thread each, so that the frames keep the workers). Work that no thread could be
// started for is done by the caller.
class QKLayerPictureLoad {
 public:
  // The bytes the header searches of one load read in all: a real project's take a few
  // kilobytes a picture. A header not found within what is left cannot be read.
  static constexpr uint64_t kHeaderBytes = 64ull << 20;

  // Starts a thread running the function, or throws std::system_error when it cannot.
  using ThreadStarter = std::function<std::thread(std::function<void()>)>;
  // The starter of the loads made from now on without one of their own (tests hold or refuse
  // threads); null: std::thread.
  static void setThreadStarter(ThreadStarter start);

  // `paths`: each layer's picture file (empty: none). Nothing is read yet.
  QKLayerPictureLoad(std::vector<std::string> paths, kit::Size canvas, ThreadStarter start = nullptr);
  // Begins no more decodes and returns at once: a background decode still running ends on its
  // own thread, and what it made is dropped.
  ~QKLayerPictureLoad();
  QKLayerPictureLoad(const QKLayerPictureLoad&) = delete;
  QKLayerPictureLoad& operator=(const QKLayerPictureLoad&) = delete;

  // Decodes every picture not yet begun before returning, the largest first, and waits for
  // those begun elsewhere.
  void run();
  // Reads the headers, then begins decoding in list order, on one thread of its own: the front
  // picture at the caller's priority, while the editor builds its screen, the next ones at a
  // low one.
  void startEarly();
  // Decodes those not yet begun in the background, the early thread included from its next
  // picture on; `done` runs on a background thread once all are decoded (not when the load is
  // let go first), or here after decoding them when no thread can be started. Once only.
  void start(std::function<void()> done = {});
  size_t size() const;
  // Whether someone has begun decoding picture `i` (or it is done).
  bool begun(size_t i);
  // Decodes those of `indices` no one has begun, side by side (the caller and the workers),
  // and waits for those begun elsewhere.
  void decodeNow(const std::vector<size_t>& indices);
  // Picture `i`, decoded here when no one has begun it, else waited for: null when the layer has
  // none or it could not be read (logged here, on the caller's thread).
  kit::Ref<kit::Image> picture(size_t i);
  // Whether layer `i` has a picture to decode (its file's header was read); reads or waits for
  // the headers.
  bool hasPicture(size_t i);
  // Whether layer `i`'s picture file is there but its header cannot be read; reads or waits for
  // the headers.
  bool headerUnreadable(size_t i);
  // Whether it is there and gave no picture: decodes or waits as `picture` does.
  bool unreadable(size_t i);

 private:
  // What the load's threads share with it, and keep while they run.
  struct Work;
  std::shared_ptr<Work> work_;
};

}  // namespace quillmark
