#include "Quillmark/panels/PellamRecorderUtils.h"

#include "kit/foundation/FileManager.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/OwnedFiles.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/media/MovieMerge.h"

namespace quillmark {

std::string PellamRecorderUtils::outputPath() {
  return kit::pathByAppendingComponent(kit::Paths::documents(), "ScreenRecord.mp4");
}

void PellamRecorderUtils::mergeVideoAndAudioWithCompletion(const std::string& videoPath,
                                                           const std::string& audioPath, Completion completion) {
  const std::string output = outputPath();
  // A movie of the output's name that this program did not make is the user's: not replaced.
  if (kit::FileManager::defaultManager().fileExistsAtPath(output) && !kit::OwnedFiles::isOwned(output)) {
    kit::log("Merge failed: " + output + " is a file this program did not write");
    if (completion) kit::DispatchQueue::global().async([completion] { completion(std::string()); });
    return;
  }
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
        kit::OwnedFiles::noteWritten(output);
        // The recordings go once joined: those this program wrote, and no other file.
        auto& fm = kit::FileManager::defaultManager();
        if (fm.fileExistsAtPath(videoPath) && !kit::OwnedFiles::remove(videoPath)) kit::log("remove video.mp4 failed.");
        if (!audioPath.empty() && fm.fileExistsAtPath(audioPath) && !kit::OwnedFiles::remove(audioPath))
          kit::log("remove audio.wav failed.");
        if (completion) completion(output);
      });
}

}  // namespace quillmark
