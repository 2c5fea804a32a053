#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Ref.h"
#include "kit/foundation/Result.h"
#include "kit/graphics/Image.h"
#include "kit/media/MediaPickerConfiguration.h"

namespace kit {

// One picture or video file that the picker can show.
struct MediaPickerAsset {
  std::string path;  // canonical
  MediaPickerItem::Kind kind = MediaPickerItem::Kind::Photo;
  int64_t modified = 0;  // nanoseconds since the epoch
  uint64_t bytes = 0;
};

// A thumbnail or a video's poster, with the video's length (0 for a photo or when unknown).
struct MediaPickerPreview {
  Ref<Image> image;
  double duration = 0;
};

// The user's pictures as the picker sees them: the files of a few folders, and their
// decoding. The folder functions are for the main thread; the decoders run on any thread.
class MediaPickerLibrary {
 public:
  // Files beyond this many (the oldest) are not listed.
  static constexpr size_t kMaxAssets = 20000;
  // Files larger than this are listed but never read.
  static constexpr uint64_t kMaxFileBytes = Image::kMaxFileBytes;
  // A picked photo larger than this many pixels is reduced to it.
  static constexpr int64_t kMaxPickedPixels = 24'000'000;

  // The folders of the photo-library source: the application's photo library
  // (Paths::photoLibrary()) and the desktop's Pictures folder (Paths::desktopPictures()),
  // unless set with setSearchFolders.
  static std::vector<std::string> searchFolders();
  // Replaces the folders above (tests point the picker at folders they fill); an empty list
  // restores them.
  static void setSearchFolders(std::vector<std::string> folders);
  // The saved-photos source: the application's photo library only.
  static std::vector<std::string> savedPhotosFolders();

  // PNG and JPEG by their extension (.png, .jpg, .jpeg), videos by theirs (.mp4, .mov, .m4v),
  // in any case; nothing for other names.
  static std::optional<MediaPickerItem::Kind> kindOfFileName(const std::string& name);

  // The pictures (and videos when asked) in each folder and in its sub-folders one level
  // down, newest first (ties by path); hidden files and folders are skipped, and a file
  // reached twice (a folder inside another, a link) is listed once. Missing or unreadable
  // folders add nothing.
  static std::vector<MediaPickerAsset> scan(const std::vector<std::string>& folders, bool includeVideos);

  // A square thumbnail `side` pixels wide, the middle of the picture filling it.
  static Result<MediaPickerPreview> thumbnail(const MediaPickerAsset& asset, int side);
  // A picked photo, full size unless it has more than `maxPixels` pixels (then reduced while
  // decoding).
  static Result<Ref<Image>> photo(const std::string& path, int64_t maxPixels = kMaxPickedPixels);
  // A picked video's poster (no side larger than `maxSide` pixels) and its length.
  static Result<MediaPickerPreview> video(const std::string& path, int maxSide);
};

}  // namespace kit
