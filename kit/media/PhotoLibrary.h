#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Error.h"
#include "kit/foundation/Ref.h"
#include "kit/foundation/Result.h"

namespace kit {

class Image;

// Whether the application may add pictures to the photo library. The user is asked before the
// first save; "Allow" is kept in the preferences, "Don't Allow" only for the running program, so
// the next launch asks again (a desktop has no settings page to change the answer in).
enum class PhotoAuthorizationStatus : int64_t { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };

enum class PhotoImageFormat { PNG, JPEG };

// The photo library: a folder (kit::Paths::photoLibrary(), made on first write) that pictures
// and videos are saved into. Every write needs the user's permission, asked in an in-app
// dialog the first time; it lands atomically (written under a temporary name, then moved in)
// and under a fresh name, so it never replaces a picture that is there already. Encoding and
// writing run on the background queue; completions run on the main run loop.
class PhotoLibrary {
 public:
  static constexpr const char* kErrorDomain = "PhotoLibraryErrorDomain";
  enum ErrorCode : int64_t {
    AccessDenied = 1,  // the user did not allow access (or was never asked: no window)
    EncodeFailed = 2,  // the picture could not be encoded
    WriteFailed = 3,   // the folder or the file could not be written
    NoSuchFile = 4,    // the video to save is not there
  };
  // The preferences key that keeps the user's answer.
  static constexpr const char* kAuthorizationKey = "PhotoLibraryAuthorizationStatus";

  static PhotoAuthorizationStatus authorizationStatus();
  // Records an answer (a settings screen that lets the user change their mind; tests). A
  // refusal lasts until the program ends.
  static void setAuthorizationStatus(PhotoAuthorizationStatus status);
  // When the status is not determined, asks the user in a dialog over the key window's
  // front-most screen (once, however many requests wait for it) and keeps the answer; then
  // calls `handler` on the main run loop with the status. Without a window the status stays
  // not determined.
  static void requestAuthorization(std::function<void(PhotoAuthorizationStatus)> handler);

  // `path` is the new file, or empty with `error` set.
  using Completion = std::function<void(const std::string& path, const std::optional<Error>& error)>;
  // Saves a picture, asking for permission first when needed.
  static void writeImage(const Ref<Image>& image, PhotoImageFormat format, Completion completion);
  // Saves an encoded picture as it is (`extension` such as "jpg" or "png").
  static void writeImageData(std::vector<uint8_t> bytes, const std::string& extension, Completion completion);
  // Saves a copy of a video file.
  static void saveVideoAtPath(const std::string& path, Completion completion);

  // The write itself, on the calling thread: `bytes` into `folder` (made if missing) under
  // `<stem>.<extension>`, or `<stem>_2.<extension>` and so on when that name is taken; written to
  // a temporary file first and moved in without replacing anything. The path, or why not.
  static Result<std::string> storeNewFile(const std::string& folder, const std::string& stem,
                                          const std::string& extension, const std::vector<uint8_t>& bytes);
  // The stem of a new picture's name: "IMG_" and the local date and time ("IMG_20240131_154500").
  static std::string newFileStem();
};

}  // namespace kit
