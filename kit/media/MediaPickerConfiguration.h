#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kit/foundation/Ref.h"
#include "kit/graphics/Image.h"

namespace kit {

// What the picker offers.
enum class MediaPickerMediaKind { Photos, PhotosAndVideos };

// The picker's screens, by number.
enum MediaPickerScreen : int {
  MediaPickerScreenLibrary = 0,  // the grid of the user's pictures (and videos)
  MediaPickerScreenPhoto = 1,    // taking a photo with the camera
  MediaPickerScreenVideo = 2,    // recording a video with the camera
};

// How a picker is set up. The defaults are the picker's own configuration.
struct MediaPickerConfiguration {
  // How many items the user may pick; below 1 counts as 1.
  int64_t maximumNumberOfItems = 1;
  MediaPickerMediaKind mediaKind = MediaPickerMediaKind::Photos;
  // Off: a tap picks the item at once. On: taps select items (numbered in the order they were
  // chosen, up to the maximum) and Done picks them.
  bool multipleSelection = false;
  // The screens offered, in order (MediaPickerScreen numbers); empty means the default:
  // library and photo. Camera screens are offered only where a camera is available.
  std::vector<int> screens;
  // A picture taken with the camera is also saved into the photo library.
  bool savesPicturesToLibrary = true;
  // Quality of videos recorded with the camera: 0 low, 1 medium, 2 high.
  int videoRecordingQuality = 1;
  // In multiple selection, Done stays disabled until this many items are selected; below 1
  // counts as 1.
  int64_t minimumNumberOfItems = 1;
  // The folders shown; empty means the photo library's (MediaPickerLibrary::searchFolders()).
  std::vector<std::string> folders;
  // The title of the library screen; empty means "Photos" or "Photos and Videos".
  std::string title;
};

// One picked item: a photo with its picture, or a video with its file and a thumbnail.
struct MediaPickerItem {
  enum class Kind { Photo, Video };
  Kind kind = Kind::Photo;
  // The photo itself (EXIF orientation applied; one pixel per point), or the video's thumbnail.
  Ref<Image> image;
  // The picked file. It stays the user's: read it, never move or delete it.
  std::string path;
  // A video's length in seconds; 0 for a photo or when it could not be read.
  double duration = 0;

  bool isPhoto() const { return kind == Kind::Photo; }
  bool isVideo() const { return kind == Kind::Video; }
};

// How a picker screen reports, once, on the main thread: the picked items in the order they were
// chosen, or none and `cancelled` true.
using MediaPickerFinishHandler = std::function<void(const std::vector<MediaPickerItem>& items, bool cancelled)>;

}  // namespace kit
