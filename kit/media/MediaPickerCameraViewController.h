#pragma once
#include <memory>
#include <string>

#include "kit/foundation/RunLoop.h"
#include "kit/media/MediaPickerCamera.h"
#include "kit/media/MediaPickerConfiguration.h"
#include "kit/ui/ViewController.h"

namespace kit {

class ActivityIndicatorView;
class Button;
class ImageView;
class Label;

// The picker's camera screen: the camera's live picture, Cancel, and a shutter that picks the
// picture showing. The camera opens on the background queue when the screen loads and closes
// when it reports or goes away. It reports once through its finish handler: the photo (no
// file), or nothing and `cancelled` true.
class MediaPickerCameraViewController : public ViewController {
 public:
  // How often the preview looks for a new picture.
  static constexpr double kPreviewInterval = 1.0 / 30;
  static constexpr double kShutterSide = 68;

  MediaPickerCameraViewController(MediaPickerCameraDevice device, bool savesPicturesToLibrary);
  static Ref<MediaPickerCameraViewController> create(MediaPickerCameraDevice device, bool savesPicturesToLibrary) {
    return std::make_shared<MediaPickerCameraViewController>(std::move(device), savesPicturesToLibrary);
  }
  ~MediaPickerCameraViewController() override;

  void setFinishHandler(MediaPickerFinishHandler handler) { finish_ = std::move(handler); }

  // For the owner and tests.
  bool isOpen() const { return camera_ != nullptr; }
  bool isFinished() const { return finished_; }
  Ref<ImageView> previewView() const { return preview_; }
  Ref<Button> cancelButton() const { return cancel_; }
  Ref<Button> shutterButton() const { return shutter_; }
  Ref<Label> messageLabel() const { return message_; }

  void loadView() override;
  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  void viewDidDisappear(bool animated) override;

 private:
  void opened(std::shared_ptr<MediaPickerCamera> camera, const std::string& error);
  void refreshPreview();
  void shutterTapped();
  void finish(std::vector<MediaPickerItem> items, bool cancelled);
  void close();

  MediaPickerCameraDevice device_;
  bool saves_;
  MediaPickerFinishHandler finish_;
  std::shared_ptr<MediaPickerCamera> camera_;
  Ref<Timer> timer_;
  uint64_t shown_ = 0;
  bool finished_ = false;
  Ref<ImageView> preview_;
  Ref<View> bar_;
  Ref<Button> cancel_, shutter_;
  Ref<Label> message_;
  Ref<ActivityIndicatorView> spinner_;
};

}  // namespace kit
