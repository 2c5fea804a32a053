#include "Quillmark/editor/QKLayerPictureLoad.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <numeric>

#include "Quillmark/editor/QKLayerPictureBudget.h"
#include "kit/foundation/FileManager.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/WorkerPool.h"
#include "kit/graphics/ParallelBands.h"

namespace quillmark {
namespace {

// Decodes running side by side hold at most this much at once.
constexpr uint64_t kDecodeBytesInFlight = 256ull << 20;
// The niceness of background decodes.
constexpr int kBackgroundNice = 10;

}  // namespace

QKLayerPictureLoad::QKLayerPictureLoad(std::vector<std::string> paths, kit::Size canvas)
    : paths_(std::move(paths)), budget_(kDecodeBytesInFlight) {
  const size_t n = paths_.size();
  std::vector<int64_t> pixels(n, 0);
  headerUnreadable_.assign(n, false);
  for (size_t i = 0; i < n; ++i) {
    if (paths_[i].empty()) continue;
    auto info = kit::Image::infoOfFile(paths_[i]);
    if (!info) {
      if (kit::FileManager::defaultManager().fileExistsAtPath(paths_[i])) {
        kit::log("Layer picture could not be read: " + paths_[i] + ": " + info.error());
        headerUnreadable_[i] = true;
      }
      continue;
    }
    pixels[i] = int64_t(info->width) * info->height;
  }
  limits_ = QKLayerPictureBudget::limits(canvas, pixels);
  pictures_.resize(n);
  failures_.resize(n);
  state_.assign(n, State::NotBegun);
}

QKLayerPictureLoad::~QKLayerPictureLoad() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  // One waiting for the last decodes wakes to see the load go.
  decoded_.notify_all();
  for (auto& worker : workers_) worker.join();
}

bool QKLayerPictureLoad::claim(size_t i) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_[i] != State::NotBegun) return false;
  state_[i] = State::Decoding;
  return true;
}

void QKLayerPictureLoad::decodeOne(size_t i) {
  kit::Ref<kit::Image> picture;
  std::string failure;
  if (limits_[i] != 0) {
    kit::ImageDecodeOptions options;
    options.maxPixels = limits_[i];
    options.budget = &budget_;
    auto image = kit::Image::contentsOfFile(paths_[i], 1.0, options);
    if (image) {
      picture = *image;
    } else {
      failure = image.error();
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pictures_[i] = std::move(picture);
    failures_[i] = std::move(failure);
    state_[i] = State::Done;
  }
  decoded_.notify_all();
}

void QKLayerPictureLoad::ensure(size_t i) {
  if (claim(i)) decodeOne(i);
  std::unique_lock<std::mutex> lock(mutex_);
  decoded_.wait(lock, [&] { return state_[i] == State::Done; });
}

bool QKLayerPictureLoad::begun(size_t i) {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_[i] != State::NotBegun;
}

void QKLayerPictureLoad::decodeNow(const std::vector<size_t>& indices) {
  kit::parallelFor(int(indices.size()), std::min(kit::hardwareThreads(), 8), [&](int k) {
    if (claim(indices[size_t(k)])) decodeOne(indices[size_t(k)]);
  });
  for (size_t i : indices) ensure(i);
}

void QKLayerPictureLoad::run() {
  // The largest first, so that the threads finish together.
  std::vector<size_t> order(paths_.size());
  std::iota(order.begin(), order.end(), size_t(0));
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return limits_[a] > limits_[b]; });
  decodeNow(order);
}

void QKLayerPictureLoad::background() {
  kit::WorkerPool::OwnThreadOnly ownThread;
  bool lowered = false;
  int decodedHere = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    // Behind the main thread and the workers that draw its frames; the early thread too, once
    // it has the front picture (the editor decodes any other it needs first itself).
    if ((behind_ || decodedHere > 0) && !lowered) {
      ::setpriority(PRIO_PROCESS, ::gettid(), kBackgroundNice);
      lowered = true;
    }
    while (nextInBackground_ < state_.size() && state_[nextInBackground_] != State::NotBegun) ++nextInBackground_;
    if (nextInBackground_ == state_.size()) break;
    const size_t i = nextInBackground_++;
    state_[i] = State::Decoding;
    lock.unlock();
    decodeOne(i);
    ++decodedHere;
    lock.lock();
  }
  // The last one out says when every picture is in, those decoded elsewhere included.
  if (--backgroundRunning_ > 0 || stopping_ || !done_) return;
  decoded_.wait(lock, [&] {
    return stopping_ || std::all_of(state_.begin(), state_.end(), [](State s) { return s == State::Done; });
  });
  if (stopping_) return;
  auto done = std::exchange(done_, nullptr);
  lock.unlock();
  done();
}

void QKLayerPictureLoad::spawn(int threads) {
  backgroundRunning_ += threads;
  for (int t = 0; t < threads; ++t) workers_.emplace_back([this] { background(); });
}

void QKLayerPictureLoad::startEarly() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (workers_.empty()) spawn(1);
}

void QKLayerPictureLoad::start(std::function<void()> done) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (behind_) return;
  behind_ = true;
  done_ = std::move(done);
  // At least one more: the early thread may have ended already.
  const int threads = std::clamp(kit::hardwareThreads(), 1, 8);
  spawn(std::max(1, threads - int(workers_.size())));
}

bool QKLayerPictureLoad::unreadable(size_t i) {
  if (headerUnreadable_[i]) return true;
  if (limits_[i] == 0) return false;
  ensure(i);
  std::lock_guard<std::mutex> lock(mutex_);
  return !pictures_[i];
}

kit::Ref<kit::Image> QKLayerPictureLoad::picture(size_t i) {
  ensure(i);
  std::unique_lock<std::mutex> lock(mutex_);
  auto picture = pictures_[i];
  const std::string failure = std::exchange(failures_[i], std::string());
  lock.unlock();
  if (!failure.empty()) kit::log("Layer picture could not be read: " + paths_[i] + ": " + failure);
  if (picture && picture->scale() < 1.0) {
    kit::log("Layer picture reduced to " + std::to_string(picture->pixelWidth()) + "x" +
             std::to_string(picture->pixelHeight()) + " to fit in memory: " + paths_[i]);
  }
  return picture;
}

}  // namespace quillmark
