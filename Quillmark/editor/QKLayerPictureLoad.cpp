#include "Quillmark/editor/QKLayerPictureLoad.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <numeric>

#include "Quillmark/editor/QKLayerPictureBudget.h"
#include "kit/foundation/FileManager.h"
#include "kit/foundation/Log.h"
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
  done_.assign(n, 0);
}

QKLayerPictureLoad::~QKLayerPictureLoad() {
  if (worker_.joinable()) worker_.join();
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
    done_[i] = 1;
  }
  decoded_.notify_all();
}

void QKLayerPictureLoad::decode(const std::vector<size_t>& order) {
  kit::parallelFor(int(order.size()), std::min(kit::hardwareThreads(), 8),
                   [&](int k) { decodeOne(order[size_t(k)]); });
}

void QKLayerPictureLoad::run() {
  // The largest first, so that the threads finish together.
  std::vector<size_t> order(paths_.size());
  std::iota(order.begin(), order.end(), size_t(0));
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return limits_[a] > limits_[b]; });
  decode(order);
}

void QKLayerPictureLoad::start(std::function<void()> done) {
  worker_ = std::thread([this, done = std::move(done)] {
    // Behind the main thread, which draws the first frame meanwhile (the decode's own threads
    // inherit this).
    ::setpriority(PRIO_PROCESS, ::gettid(), kBackgroundNice);
    std::vector<size_t> order(paths_.size());
    std::iota(order.begin(), order.end(), size_t(0));
    decode(order);
    if (done) done();
  });
}

bool QKLayerPictureLoad::unreadable(size_t i) {
  if (headerUnreadable_[i]) return true;
  if (limits_[i] == 0) return false;
  std::unique_lock<std::mutex> lock(mutex_);
  decoded_.wait(lock, [&] { return done_[i] != 0; });
  return !pictures_[i];
}

kit::Ref<kit::Image> QKLayerPictureLoad::picture(size_t i) {
  std::unique_lock<std::mutex> lock(mutex_);
  decoded_.wait(lock, [&] { return done_[i] != 0; });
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
