#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "kit/foundation/FileManager.h"

namespace kit {

// Joins the video of one movie and the sound of a recording into one MPEG-4 (the platform's
// composition and export session, as the recorders use them).
struct MovieMerge {
  struct Options {
    // Puts the movie's index before its data, so playback can start before it is all read.
    bool optimizeForNetworkUse = true;
    // Bits per second of the sound; 0 chooses by sample rate and channels.
    int64_t audioBitRate = 0;
  };

  // Copies the first video stream of `videoPath` as it is (no re-encoding) and encodes the
  // first sound stream of `audioPath` as AAC; both keep their own timelines from time 0. When
  // `audioPath` is empty or names no file, the movie has no sound. The result is written under
  // a temporary name and renamed over `outputPath` only when complete: on failure whatever was
  // at `outputPath` stays, and the sources are never touched.
  static FileStatus merge(const std::string& videoPath, const std::string& audioPath,
                          const std::string& outputPath, const Options& options);
  static FileStatus merge(const std::string& videoPath, const std::string& audioPath,
                          const std::string& outputPath) {
    return merge(videoPath, audioPath, outputPath, Options{});
  }
  // The same on the global background queue; `completion` runs there.
  static void mergeAsynchronously(const std::string& videoPath, const std::string& audioPath,
                                  const std::string& outputPath, const Options& options,
                                  std::function<void(FileStatus)> completion);
};

}  // namespace kit
