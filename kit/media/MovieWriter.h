#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "kit/foundation/Ref.h"
#include "kit/foundation/Result.h"
#include "kit/media/MediaTime.h"
#include "kit/media/MovieWriterInput.h"

namespace kit {

enum class MovieFileType { MPEG4 };
enum class MovieWriterStatus { Unknown, Writing, Completed, Failed, Cancelled };

// Writes an H.264 MPEG-4 movie from frames appended through a MovieWriterPixelBufferAdaptor
// (the platform's asset writer). Frames are encoded on a thread of the writer's own from a
// bounded queue; when the queue is full, frames are refused and counted, never piled up.
// The movie is written under a temporary name beside `path` (which does not end in the movie's
// extension) and renamed to `path` only when finished, so an interrupted recording never
// looks like a finished movie.
class MovieWriter {
 public:
  // Fails when the folder of `path` does not exist or a file is already there.
  static Result<Ref<MovieWriter>> create(const std::string& path, MovieFileType type = MovieFileType::MPEG4);
  explicit MovieWriter(std::string path) : path_(std::move(path)) {}
  // Cancels writing that was not asked to finish (its temporary file is removed).
  ~MovieWriter();
  MovieWriter(const MovieWriter&) = delete;
  MovieWriter& operator=(const MovieWriter&) = delete;

  const std::string& outputPath() const { return path_; }

  // One video input per writer, added before writing starts.
  bool canAddInput(const Ref<MovieWriterInput>& input) const;
  void addInput(const Ref<MovieWriterInput>& input);

  // Opens the temporary file and starts the encoder thread; false (status Failed) when that fails.
  bool startWriting();
  // Presentation times are counted from here; frames before it are dropped.
  void startSessionAtSourceTime(MediaTime time);
  // Encodes what is queued, completes the file and renames it into place, then calls
  // `handler` on the writer's thread. status() tells Completed or Failed. Only the first call
  // finishes; a later one is refused (false) and its handler is not called.
  bool finishWritingWithCompletionHandler(std::function<void()> handler);
  // Stops at once and removes the temporary file.
  void cancelWriting();

  MovieWriterStatus status() const;
  std::string error() const;  // empty unless status is Failed

  // Frames refused because the queue was full or the writer had stopped, and frames encoded.
  uint64_t droppedFrameCount() const;
  uint64_t writtenFrameCount() const;
  // Seconds the encoder thread spent converting and encoding frames.
  double encodingSeconds() const;
  // Blocks until every queued frame has been encoded (tests and benchmarks).
  void waitForQueuedFrames() const;

 private:
  std::string path_;
  Ref<MovieWriterInput> input_;
  std::shared_ptr<MovieWriterEncoder> encoder_;
  MovieWriterStatus earlyStatus_ = MovieWriterStatus::Unknown;  // before the encoder exists
  std::string earlyError_;
  bool finishing_ = false;
};

}  // namespace kit
