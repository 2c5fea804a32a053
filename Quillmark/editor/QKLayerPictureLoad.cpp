#include "Quillmark/editor/QKLayerPictureLoad.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <system_error>
#include <utility>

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

using ThreadStarter = QKLayerPictureLoad::ThreadStarter;

ThreadStarter& defaultStarter() {
  static ThreadStarter start;
  return start;
}

}  // namespace

struct QKLayerPictureLoad::Work : std::enable_shared_from_this<Work> {
  enum class State : char { NotBegun, Decoding, Done };
  enum class Headers : char { NotBegun, Reading, Read };

  Work(std::vector<std::string> paths, kit::Size canvas, ThreadStarter start)
      : paths_(std::move(paths)), canvas_(canvas), start_(std::move(start)), budget_(kDecodeBytesInFlight) {
    const size_t n = paths_.size();
    limits_.assign(n, 0);
    headerUnreadable_.assign(n, false);
    pictures_.resize(n);
    failures_.resize(n);
    state_.assign(n, State::NotBegun);
  }

  // Reads the headers when no one has begun them, else waits until they are read.
  void ensureHeaders();
  void readHeaders();
  // Takes picture `i` to decode when no one has; false when it is begun or done.
  bool claim(size_t i);
  void decodeOne(size_t i);
  // Decodes `i` when no one has begun it, then waits until it is done.
  void ensure(size_t i);
  void decodeNow(const std::vector<size_t>& indices);
  void run();
  void background();
  // Starts up to `threads` background threads, under the lock; how many started.
  int spawn(int threads);
  void startEarly();
  void start(std::function<void()> done);
  void stop();
  bool unreadable(size_t i);
  kit::Ref<kit::Image> picture(size_t i);
  // Logs why picture `i` could not be read, once, on the caller's thread.
  void logFailure(size_t i);

  const std::vector<std::string> paths_;
  const kit::Size canvas_;
  const ThreadStarter start_;
  kit::ImageDecodeBudget budget_;
  std::mutex mutex_;
  std::condition_variable decoded_;
  Headers headers_ = Headers::NotBegun;
  bool headersByBackground_ = false;  // taken for the early thread before it starts
  // Set once the headers are read, then only read.
  std::vector<int64_t> limits_;
  std::vector<bool> headerUnreadable_;
  std::vector<kit::Ref<kit::Image>> pictures_;
  std::vector<std::string> failures_;
  std::vector<State> state_;
  size_t nextInBackground_ = 0;
  int backgroundRunning_ = 0;
  int threadsStarted_ = 0;
  bool behind_ = false;  // start() was called: the background threads run at a low priority
  std::function<void()> done_;
  bool stopping_ = false;
};

void QKLayerPictureLoad::setThreadStarter(ThreadStarter start) { defaultStarter() = std::move(start); }

QKLayerPictureLoad::QKLayerPictureLoad(std::vector<std::string> paths, kit::Size canvas, ThreadStarter start) {
  if (!start) start = defaultStarter();
  if (!start) start = [](std::function<void()> fn) { return std::thread(std::move(fn)); };
  work_ = std::make_shared<Work>(std::move(paths), canvas, std::move(start));
}

QKLayerPictureLoad::~QKLayerPictureLoad() { work_->stop(); }

void QKLayerPictureLoad::Work::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  // One waiting for the last decodes wakes to see the load go.
  decoded_.notify_all();
}

void QKLayerPictureLoad::Work::readHeaders() {
  const size_t n = paths_.size();
  std::vector<int64_t> pixels(n, 0);
  std::vector<bool> unreadable(n, false);
  std::vector<std::string> failures(n);
  // In list order, so that whatever the files hold, the same ones get the bytes.
  uint64_t left = kHeaderBytes;
  for (size_t i = 0; i < n; ++i) {
    if (paths_[i].empty()) continue;
    uint64_t read = 0;
    auto info = kit::Image::infoOfFile(paths_[i], left, &read);
    left -= std::min(left, read);
    if (!info) {
      if (kit::FileManager::defaultManager().fileExistsAtPath(paths_[i])) {
        unreadable[i] = true;
        failures[i] = info.error();
      }
      continue;
    }
    pixels[i] = int64_t(info->width) * info->height;
  }
  std::vector<int64_t> limits = QKLayerPictureBudget::limits(canvas_, pixels);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    limits_ = std::move(limits);
    headerUnreadable_ = std::move(unreadable);
    failures_ = std::move(failures);
    headers_ = Headers::Read;
  }
  decoded_.notify_all();
}

void QKLayerPictureLoad::Work::ensureHeaders() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (headers_ == Headers::NotBegun) {
    headers_ = Headers::Reading;
    lock.unlock();
    readHeaders();
    return;
  }
  decoded_.wait(lock, [&] { return headers_ == Headers::Read; });
}

bool QKLayerPictureLoad::Work::claim(size_t i) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_[i] != State::NotBegun) return false;
  state_[i] = State::Decoding;
  return true;
}

void QKLayerPictureLoad::Work::decodeOne(size_t i) {
  // No picture to decode, or a header that could not be read (whose reason stays).
  if (limits_[i] != 0) {
    kit::ImageDecodeOptions options;
    options.maxPixels = limits_[i];
    options.budget = &budget_;
    auto image = kit::Image::contentsOfFile(paths_[i], 1.0, options);
    std::lock_guard<std::mutex> lock(mutex_);
    if (image) {
      pictures_[i] = *image;
    } else {
      failures_[i] = image.error();
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    state_[i] = State::Done;
  }
  decoded_.notify_all();
}

void QKLayerPictureLoad::Work::ensure(size_t i) {
  ensureHeaders();
  if (claim(i)) decodeOne(i);
  std::unique_lock<std::mutex> lock(mutex_);
  decoded_.wait(lock, [&] { return state_[i] == State::Done; });
}

void QKLayerPictureLoad::Work::decodeNow(const std::vector<size_t>& indices) {
  ensureHeaders();
  kit::parallelFor(int(indices.size()), std::min(kit::hardwareThreads(), 8), [&](int k) {
    if (claim(indices[size_t(k)])) decodeOne(indices[size_t(k)]);
  });
  for (size_t i : indices) ensure(i);
}

void QKLayerPictureLoad::Work::run() {
  ensureHeaders();
  // The largest first, so that the threads finish together.
  std::vector<size_t> order(paths_.size());
  std::iota(order.begin(), order.end(), size_t(0));
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return limits_[a] > limits_[b]; });
  decodeNow(order);
}

void QKLayerPictureLoad::Work::background() {
  kit::WorkerPool::OwnThreadOnly ownThread;
  bool lowered = false;
  int decodedHere = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  const bool readsHeaders = std::exchange(headersByBackground_, false);
  lock.unlock();
  if (readsHeaders) {
    readHeaders();
  } else {
    ensureHeaders();
  }
  lock.lock();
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

int QKLayerPictureLoad::Work::spawn(int threads) {
  int started = 0;
  for (; started < threads; ++started) {
    // Each thread keeps the work it shares with the load: the load may go while it decodes.
    try {
      start_([work = shared_from_this()] { work->background(); }).detach();
    } catch (const std::system_error&) {
      // No more threads: the callers do what these would have.
      break;
    }
    // Counted under the lock, which the thread takes before it can count itself out.
    ++backgroundRunning_;
    ++threadsStarted_;
  }
  return started;
}

void QKLayerPictureLoad::Work::startEarly() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (threadsStarted_ > 0) return;
  // The headers are the early thread's: the editor, building its screen meanwhile, waits for
  // them instead of reading them too.
  const bool takesHeaders = headers_ == Headers::NotBegun;
  if (takesHeaders) {
    headers_ = Headers::Reading;
    headersByBackground_ = true;
  }
  if (spawn(1) == 0 && takesHeaders) {
    headers_ = Headers::NotBegun;
    headersByBackground_ = false;
  }
}

void QKLayerPictureLoad::Work::start(std::function<void()> done) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (behind_) return;
  behind_ = true;
  done_ = std::move(done);
  // At least one more: the early thread may have ended already.
  const int threads = std::clamp(kit::hardwareThreads(), 1, 8);
  spawn(std::max(1, threads - threadsStarted_));
  if (backgroundRunning_ > 0) return;
  // Not one thread runs: the rest is decoded here.
  auto finished = std::exchange(done_, nullptr);
  lock.unlock();
  run();
  if (finished) finished();
}

void QKLayerPictureLoad::Work::logFailure(size_t i) {
  std::unique_lock<std::mutex> lock(mutex_);
  const std::string failure = std::exchange(failures_[i], std::string());
  lock.unlock();
  if (!failure.empty()) kit::log("Layer picture could not be read: " + paths_[i] + ": " + failure);
}

bool QKLayerPictureLoad::Work::unreadable(size_t i) {
  ensureHeaders();
  if (headerUnreadable_[i]) {
    logFailure(i);
    return true;
  }
  if (limits_[i] == 0) return false;
  ensure(i);
  std::lock_guard<std::mutex> lock(mutex_);
  return !pictures_[i];
}

kit::Ref<kit::Image> QKLayerPictureLoad::Work::picture(size_t i) {
  ensure(i);
  logFailure(i);
  std::unique_lock<std::mutex> lock(mutex_);
  auto picture = pictures_[i];
  lock.unlock();
  if (picture && picture->scale() < 1.0) {
    kit::log("Layer picture reduced to " + std::to_string(picture->pixelWidth()) + "x" +
             std::to_string(picture->pixelHeight()) + " to fit in memory: " + paths_[i]);
  }
  return picture;
}

void QKLayerPictureLoad::run() { work_->run(); }
void QKLayerPictureLoad::startEarly() { work_->startEarly(); }
void QKLayerPictureLoad::start(std::function<void()> done) { work_->start(std::move(done)); }
size_t QKLayerPictureLoad::size() const { return work_->paths_.size(); }

bool QKLayerPictureLoad::begun(size_t i) {
  std::lock_guard<std::mutex> lock(work_->mutex_);
  return work_->state_[i] != Work::State::NotBegun;
}

void QKLayerPictureLoad::decodeNow(const std::vector<size_t>& indices) { work_->decodeNow(indices); }
kit::Ref<kit::Image> QKLayerPictureLoad::picture(size_t i) { return work_->picture(i); }

bool QKLayerPictureLoad::hasPicture(size_t i) {
  work_->ensureHeaders();
  return work_->limits_[i] != 0;
}

bool QKLayerPictureLoad::headerUnreadable(size_t i) {
  work_->ensureHeaders();
  return work_->headerUnreadable_[i];
}

bool QKLayerPictureLoad::unreadable(size_t i) { return work_->unreadable(i); }

}  // namespace quillmark
