#pragma once
#include <functional>
#include <string>

namespace quillmark {

// Joins a recorded movie with a recorded sound into Documents/"ScreenRecord.mp4".
struct PellamRecorderUtils {
  // Takes the merged movie's path; empty when the merge failed.
  using Completion = std::function<void(const std::string& outputPath)>;

  // Copies the movie's video and encodes the sound as AAC, both from time 0 over their own
  // durations; a sound path that names no file gives a movie without sound. On success the
  // new movie replaces any earlier "ScreenRecord.mp4" and both source files are removed; on
  // failure nothing is removed or replaced. `completion` runs on a background queue.
  static void mergeVideoAndAudioWithCompletion(const std::string& videoPath, const std::string& audioPath,
                                               Completion completion);
  static std::string outputPath();
};

}  // namespace quillmark
