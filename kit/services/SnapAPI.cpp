/*
 * Checks what is to be sent, asks the application whether the scheme has a handler, and posts the
 * matching error to the completion on the main queue. The factories return null for unusable
 * input, and the send catches such a null later.
 */
#include "kit/services/SnapAPI.h"

#include <sys/stat.h>

#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Application.h"

namespace kit {

Ref<SnapPhoto> SnapPhoto::withImage(const Ref<Image>& image) {
  if (!image || image->pixelWidth() <= 0 || image->pixelHeight() <= 0) return nullptr;
  return std::make_shared<SnapPhoto>(image);
}

Ref<SnapVideo> SnapVideo::withVideoURL(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  return std::make_shared<SnapVideo>(path);
}

void SnapAPI::startSendingContent(const Ref<SnapContent>& content, Completion completion) {
  auto finish = [completion = std::move(completion)](Error error) {
    if (completion) MainQueue::async([completion, error] { completion(error); });
  };
  auto photo = std::dynamic_pointer_cast<SnapPhotoContent>(content);
  auto video = std::dynamic_pointer_cast<SnapVideoContent>(content);
  // A null content fails both casts, and a content object around a null photo or video counts as
  // empty too.
  if ((!photo || !photo->photo()) && (!video || !video->video())) {
    finish({kErrorDomain, InvalidContent, "There is no photo or video to share"});
    return;
  }
  Application::shared().canOpenURL(kScheme, [finish](bool installed) {
    if (!installed) {
      finish({kErrorDomain, NotInstalled, "Snapchat is not installed"});
      return;
    }
    finish({kErrorDomain, Unsupported, "Snapchat cannot receive pictures on this computer"});
  });
}

}  // namespace kit
