#include "kit/media/MediaPicker.h"

#include <algorithm>

#include "kit/media/ImagePickerController.h"

namespace kit {

MediaPicker::MediaPicker(MediaPickerConfiguration configuration) : config_(std::move(configuration)) {}

void MediaPicker::viewDidLoad() {
  grid_ = MediaPickerGridViewController::create(config_);
  Weak<MediaPicker> weak = std::static_pointer_cast<MediaPicker>(shared_from_this());
  grid_->setFinishHandler([weak](const std::vector<MediaPickerItem>& items, bool cancelled) {
    auto self = weak.lock();
    if (!self) return;
    if (auto handler = self->handler_) handler(items, cancelled);
  });
  // The camera screens need a camera; without one only the library is left, if it is offered.
  const auto& screens = config_.screens;
  const bool library = screens.empty() ||
                       std::find(screens.begin(), screens.end(), int(MediaPickerScreenLibrary)) != screens.end();
  if (!library && !ImagePickerController::isSourceTypeAvailable(ImagePickerControllerSourceType::Camera))
    grid_->showUnavailable("Camera", ImagePickerController::kNoCameraMessage);
  grid_->embedIn(self());
}

}  // namespace kit
