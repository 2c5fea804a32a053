/*
 * Combines the photo grid and the camera screen into one picker that reports a single result.
 * viewDidLoad shows the grid when the library is offered, or when there is no camera to use, and
 * otherwise goes straight to the camera. With both on offer the grid's camera handler adds the
 * camera screen, and cancelling there returns to the grid.
 */
#include "kit/media/MediaPicker.h"

#include <algorithm>

#include "kit/media/ImagePickerController.h"
#include "kit/media/MediaPickerCamera.h"

namespace kit {

MediaPicker::MediaPicker(MediaPickerConfiguration configuration) : config_(std::move(configuration)) {}

bool MediaPicker::offers(int screen) const {
  const auto& s = config_.screens;
  if (s.empty()) return screen == MediaPickerScreenLibrary || screen == MediaPickerScreenPhoto;
  return std::find(s.begin(), s.end(), screen) != s.end();
}

void MediaPicker::report(const std::vector<MediaPickerItem>& items, bool cancelled) {
  // Only the first report gets through. The flag is set before the handler runs, so a call back
  // into report from the handler is dropped too.
  if (reported_) return;
  reported_ = true;
  if (auto handler = handler_) handler(items, cancelled);
}

bool MediaPicker::keyPressed(const KeyEvent& key) {
  if (key.key == KeyCode::Escape && key.down && grid_ && grid_->cancelOperation()) return true;
  return ViewController::keyPressed(key);
}

void MediaPicker::viewDidLoad() {
  Weak<MediaPicker> weak = std::static_pointer_cast<MediaPicker>(shared_from_this());
  // Photos are taken on the photo screen; there is no video recording screen.
  const bool camera = offers(MediaPickerScreenPhoto) && !MediaPickerCamera::devices().empty();
  if (offers(MediaPickerScreenLibrary) || !camera) {
    grid_ = MediaPickerGridViewController::create(config_);
    grid_->setFinishHandler([weak](const std::vector<MediaPickerItem>& items, bool cancelled) {
      if (auto self = weak.lock()) self->report(items, cancelled);
    });
    if (!offers(MediaPickerScreenLibrary))
      grid_->showUnavailable("Camera", ImagePickerController::kNoCameraMessage);
    else if (camera)
      grid_->setCameraHandler([weak] {
        if (auto self = weak.lock()) self->showCamera();
      });
    embedPickerScreen(self(), grid_);
    return;
  }
  showCamera();
}

void MediaPicker::showCamera() {
  auto devices = MediaPickerCamera::devices();
  // A second request while the camera screen is up does nothing; the device list is also checked
  // again, as it may differ from what viewDidLoad saw.
  if (devices.empty() || camera_) return;
  camera_ = MediaPickerCameraViewController::create(devices.front(), config_.savesPicturesToLibrary);
  Weak<MediaPicker> weak = std::static_pointer_cast<MediaPicker>(shared_from_this());
  camera_->setFinishHandler([weak](const std::vector<MediaPickerItem>& items, bool cancelled) {
    auto self = weak.lock();
    if (!self) return;
    // Only without a grid does cancelling the camera end the picker, as there is nothing to go
    // back to.
    if (cancelled && self->grid_) {
      // Back to the library.
      removePickerScreen(self->camera_);
      self->camera_.reset();
      return;
    }
    self->report(items, cancelled);
  });
  embedPickerScreen(self(), camera_);
}

}  // namespace kit
