#pragma once
#include <functional>
#include <vector>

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
  using FinishHandler = std::function<void(const std::vector<MediaPickerItem>& items, bool cancelled)>;

  explicit MediaPicker(MediaPickerConfiguration configuration = {});
  static Ref<MediaPicker> create(MediaPickerConfiguration configuration = {}) {
    return std::make_shared<MediaPicker>(std::move(configuration));
  }

  const MediaPickerConfiguration& configuration() const { return config_; }
  // Registers the finish handler, replacing an earlier one.
  void didFinishPicking(FinishHandler handler) { handler_ = std::move(handler); }

  // Pickers keep their orientation.
  bool shouldAutorotate() const { return false; }

  // The grid screen inside (made with the view).
  Ref<MediaPickerGridViewController> gridViewController() const { return grid_; }

  void viewDidLoad() override;

 private:
  MediaPickerConfiguration config_;
  FinishHandler handler_;
  Ref<MediaPickerGridViewController> grid_;
};

}  // namespace kit
