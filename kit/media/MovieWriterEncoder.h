#pragma once
// The movie writer's engine: a queue of frames and the thread that converts, encodes and
// muxes them. Used through MovieWriter and its input and adaptor.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>

#include "kit/foundation/Result.h"
#include "kit/graphics/Image.h"
#include "kit/media/MediaTime.h"
#include "kit/media/MovieWriter.h"
#include "kit/media/MovieWriterInput.h"

namespace kit {

class MovieWriterEncoder : public std::enable_shared_from_this<MovieWriterEncoder> {
 public:
  // The queue holds at most this many frames and bytes; more are refused. A 1080x1920 frame
  // is 8 MB, so a full queue holds about half a second at 24 frames per second.
  static constexpr size_t kMaxQueuedFrames = 16;
  static constexpr size_t kMaxQueuedBytes = size_t(96) << 20;

  MovieWriterEncoder(std::string finalPath, const VideoOutputSettings& settings);
  ~MovieWriterEncoder();

  // Opens the temporary file and starts the thread.
  Result<std::monostate> start();
  void setSessionStart(MediaTime time);
  bool hasRoom() const;
  bool append(std::shared_ptr<const PixelBuffer> pixels, MediaTime time);
  // The thread completes the file after the queued frames and then calls `done` on itself.
  bool finish(std::function<void()> done);
  void cancel();

  MovieWriterStatus status() const;
  std::string error() const;
  uint64_t droppedFrames() const;
  uint64_t writtenFrames() const;
  double encodingSeconds() const;
  void waitUntilIdle() const;
  const std::string& temporaryPath() const { return tempPath_; }
  int outputWidth() const { return width_; }
  int outputHeight() const { return height_; }

  struct Codec;  // the library's state, touched only by the thread once it runs

 private:
  struct Frame {
    std::shared_ptr<const PixelBuffer> pixels;
    MediaTime time;
  };
  bool hasRoomLocked() const;
  void run();
  std::string encode(const Frame& frame);  // an error text, empty on success
  std::string complete();
  void discardFile();

  const std::string finalPath_;
  std::string tempPath_;
  const VideoOutputSettings settings_;
  const int width_, height_;

  mutable std::mutex mutex_;
  mutable std::condition_variable wake_, idle_;
  std::deque<Frame> queue_;
  size_t queuedBytes_ = 0;
  bool busy_ = false;
  bool running_ = false;
  bool finishRequested_ = false;
  bool cancelled_ = false;
  bool sessionStarted_ = false;
  MediaTime sessionStart_ = MediaTime::zero();
  MovieWriterStatus status_ = MovieWriterStatus::Unknown;
  std::string error_;
  uint64_t dropped_ = 0;
  uint64_t written_ = 0;
  double encodingSeconds_ = 0;
  std::function<void()> done_;

  std::unique_ptr<Codec> codec_;
  std::thread thread_;
};

}  // namespace kit
