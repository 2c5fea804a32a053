#include "Quillmark/panels/PellamRecorderUtils.h"

#include "kit/foundation/FileManager.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/media/MovieMerge.h"

namespace quillmark {

std::string PellamRecorderUtils::outputPath() {
  return kit::pathByAppendingComponent(kit::Paths::documents(), "ScreenRecord.mp4");
}

void PellamRecorderUtils::mergeVideoAndAudioWithCompletion(const std::string& videoPath,
                                                           const std::string& audioPath, Completion completion) {
  const std::string output = outputPath();
  kit::MovieMerge::Options options;
  options.optimizeForNetworkUse = true;
  kit::MovieMerge::mergeAsynchronously(
      videoPath, audioPath, output, options, [videoPath, audioPath, output, completion](kit::FileStatus status) {
        if (!status) {
          // The recordings stay, so nothing the user recorded is lost.
          kit::log("Merge failed: " + status.error());
          if (completion) completion(std::string());
          return;
        }
        auto& fm = kit::FileManager::defaultManager();
        if (fm.fileExistsAtPath(videoPath) && !fm.removeItemAtPath(videoPath)) kit::log("remove video.mp4 failed.");
        if (!audioPath.empty() && fm.fileExistsAtPath(audioPath) && !fm.removeItemAtPath(audioPath))
          kit::log("remove audio.wav failed.");
        if (completion) completion(output);
      });
}

}  // namespace quillmark
