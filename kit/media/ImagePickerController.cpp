/*
 * Shows one embedded screen, the camera's or the photo grid, and turns its result into a delegate
 * call. viewDidLoad chooses the screen from the source type, so a type set after the view has
 * loaded changes nothing on screen. Both screens report to finished, which either passes on a
 * cancel or packs the photo into an ImagePickerInfo.
 */
#include "kit/media/ImagePickerController.h"

#include <algorithm>

#include "kit/media/MediaPickerCamera.h"
#include "kit/media/MediaPickerCameraViewController.h"
#include "kit/media/MediaPickerLibrary.h"

namespace kit {

// ---- info ----

Ref<Image> ImagePickerInfo::image(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return nullptr;
  auto* v = std::get_if<Ref<Image>>(&it->second);
  return v ? *v : nullptr;
}

std::string ImagePickerInfo::string(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return {};
  auto* v = std::get_if<std::string>(&it->second);
  return v ? *v : std::string();
}

std::optional<Rect> ImagePickerInfo::rect(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  auto* v = std::get_if<Rect>(&it->second);
  return v ? std::optional<Rect>(*v) : std::nullopt;
}

// ---- delegate defaults ----

void ImagePickerControllerDelegate::imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController& picker,
                                                                                      const ImagePickerInfo&) {
  picker.dismissViewControllerAnimated(true);
}

void ImagePickerControllerDelegate::imagePickerControllerDidCancel(ImagePickerController& picker) {
  picker.dismissViewControllerAnimated(true);
}

// ---- picker ----

bool ImagePickerController::isSourceTypeAvailable(ImagePickerControllerSourceType type) {
  switch (type) {
    case ImagePickerControllerSourceType::PhotoLibrary:
    case ImagePickerControllerSourceType::SavedPhotosAlbum:
      return true;
    case ImagePickerControllerSourceType::Camera:
      return !MediaPickerCamera::devices().empty();
  }
  return false;
}

bool ImagePickerController::keyPressed(const KeyEvent& key) {
  // Only the press counts, not the release. When the grid declines, or the camera screen is shown
  // and grid_ is null, the key takes the normal route.
  if (key.key == KeyCode::Escape && key.down && grid_ && grid_->cancelOperation()) return true;
  return ViewController::keyPressed(key);
}

void ImagePickerController::viewDidLoad() {
  // The handler holds the picker weakly: the picker owns the screen the handler is given to, and a
  // strong reference back could keep both alive for good. A report that comes after the picker is
  // gone is dropped.
  Weak<ImagePickerController> weak = std::static_pointer_cast<ImagePickerController>(shared_from_this());
  auto report = [weak](const std::vector<MediaPickerItem>& items, bool cancelled) {
    if (auto self = weak.lock()) self->finished(items, cancelled);
  };
  // With no device the camera source falls through to the grid below, which carries the message.
  if (source_ == ImagePickerControllerSourceType::Camera) {
    auto devices = MediaPickerCamera::devices();
    if (!devices.empty()) {
      // The platform's camera picker keeps the picture to itself: nothing is saved.
      camera_ = MediaPickerCameraViewController::create(devices.front(), false);
      camera_->setFinishHandler(report);
      embedPickerScreen(self(), camera_);
      return;
    }
  }
  MediaPickerConfiguration config;
  config.maximumNumberOfItems = 1;
  config.mediaKind = MediaPickerMediaKind::Photos;
  if (source_ == ImagePickerControllerSourceType::SavedPhotosAlbum) {
    config.folders = MediaPickerLibrary::savedPhotosFolders();
    config.title = "Saved Photos";
  }
  grid_ = MediaPickerGridViewController::create(config);
  grid_->setFinishHandler(report);
  if (source_ == ImagePickerControllerSourceType::Camera) grid_->showUnavailable("Camera", kNoCameraMessage);
  embedPickerScreen(self(), grid_);
}

void ImagePickerController::finished(const std::vector<MediaPickerItem>& items, bool cancelled) {
  // The locked reference keeps the delegate alive through the calls below.
  auto d = delegate();
  if (!d) {
    // Nobody to tell: the picker goes away by itself.
    dismissViewControllerAnimated(true);
    return;
  }
  // A result without a picture counts as a cancel, so an info built here always has an original
  // image.
  if (cancelled || items.empty() || !items.front().image) {
    d->imagePickerControllerDidCancel(*this);
    return;
  }
  const MediaPickerItem& item = items.front();
  ImagePickerInfo info;
  info.set(ImagePickerControllerMediaType, std::string(ImagePickerMediaTypeImage));
  info.set(ImagePickerControllerOriginalImage, item.image);
  info.set(ImagePickerControllerImageURL, item.path);
  if (allowsEditing_) {
    const int w = item.image->pixelWidth(), h = item.image->pixelHeight();
    const int side = std::min(w, h);
    // The middle square: 4000 by 3000 pixels gives side 3000 and a crop at (500, 0). The halves
    // are integer divisions, so an odd difference leaves the extra pixel on the right or at the
    // bottom: 5 by 4 crops at x = 0.
    Rect crop((w - side) / 2, (h - side) / 2, side, side);
    // If cropping gives nothing, both keys stay unset, so a receiver has to check for them even
    // with editing allowed.
    if (auto edited = item.image->croppedToPixelRect(crop)) {
      info.set(ImagePickerControllerEditedImage, edited);
      info.set(ImagePickerControllerCropRect, crop);
    }
  }
  d->imagePickerControllerDidFinishPickingMediaWithInfo(*this, info);
}

}  // namespace kit
