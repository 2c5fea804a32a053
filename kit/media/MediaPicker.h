#pragma once
#include <functional>
#include <vector>

#include "kit/media/MediaPickerCameraViewController.h"
#include "kit/media/MediaPickerConfiguration.h"
#include "kit/media/MediaPickerGridViewController.h"
#include "kit/ui/ViewController.h"

namespace kit {

// The photo and video picker: a full-screen controller made with a configuration record. It
// shows the user's pictures (and videos when offered) and hands back what was picked, once,
// through its finish handler on the main thread: the items in the order they were chosen, or
// none and `cancelled` true. Its owner presents it and dismisses it afterwards.
class MediaPicker : public ViewController {
 public:
  using FinishHandler = MediaPickerFinishHandler;

  explicit MediaPicker(MediaPickerConfiguration configuration = {});
  static Ref<MediaPicker> create(MediaPickerConfiguration configuration = {}) {
    return std::make_shared<MediaPicker>(std::move(configuration));
  }

  const MediaPickerConfiguration& configuration() const { return config_; }
  // Registers the finish handler, replacing an earlier one.
  void didFinishPicking(FinishHandler handler) { handler_ = std::move(handler); }

  // Pickers keep their orientation.
  bool shouldAutorotate() const { return false; }

  // The screens inside (made with the view): the library's grid, and the camera's while it
  // is shown. The library comes first when it is offered; the camera (when the photo screen is
  // offered and a camera is there) opens from the grid's Camera button, and its Cancel goes
  // back to the grid. A camera screen that is offered alone opens at once.
  Ref<MediaPickerGridViewController> gridViewController() const { return grid_; }
  Ref<MediaPickerCameraViewController> cameraViewController() const { return camera_; }

  void viewDidLoad() override;
  // Escape cancels the picker as the grid's Cancel does.
  bool keyPressed(const KeyEvent& key) override;

 private:
  bool offers(int screen) const;
  void showCamera();
  void report(const std::vector<MediaPickerItem>& items, bool cancelled);

  MediaPickerConfiguration config_;
  FinishHandler handler_;
  Ref<MediaPickerGridViewController> grid_;
  Ref<MediaPickerCameraViewController> camera_;
  bool reported_ = false;
};

}  // namespace kit
