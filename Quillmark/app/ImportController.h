#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/foundation/Ref.h"
#include "kit/graphics/Image.h"

namespace kit {
class MediaPicker;
struct MediaPickerConfiguration;
struct MediaPickerItem;
}  // namespace kit

namespace quillmark {

// How the import controller reports to the gallery. After every import exactly one of
// setUpPickedImage, setUpPickedTemplateImage, setUpPickedTemplateVideoWithImage,
// setUpMultiplePickedImage and setupBGAnimation is sent, once the picker has gone;
// createScreenshot is sent zero or more times before, while the picker is still on screen.
class ImportControllerDelegate {
 public:
  virtual ~ImportControllerDelegate() = default;
  virtual void setUpPickedImage(const kit::Ref<kit::Image>& image) = 0;
  virtual void setUpPickedTemplateImage(const kit::Ref<kit::Image>& image) = 0;
  // A picked video: its file (the user's; read, never moved) and its thumbnail.
  virtual void setUpPickedTemplateVideoWithImage(const std::string& videoPath, const kit::Ref<kit::Image>& image) = 0;
  virtual void createScreenshot() = 0;
  virtual void setUpMultiplePickedImage(const std::vector<kit::Ref<kit::Image>>& images) = 0;
  virtual void setupBGAnimation() = 0;
};

// Runs the photo and video picker for the gallery in three flavours (one photo; one photo, or
// one photo or video, for a template project; several photos), presents it over the whole
// application, and reports what was picked to its delegate. It also renders a snapshot of the
// picker's screen, which the gallery shows while the picker goes away.
class ImportController : public std::enable_shared_from_this<ImportController> {
 public:
  ImportController();
  virtual ~ImportController();
  static kit::Ref<ImportController> create() { return std::make_shared<ImportController>(); }

  kit::Ref<ImportControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const kit::Weak<ImportControllerDelegate>& d) { delegate_ = d; }
  kit::Ref<kit::MediaPicker> picker() const { return picker_; }
  void setPicker(kit::Ref<kit::MediaPicker> p) { picker_ = std::move(p); }

  // One photo.
  virtual void showImport();
  // One photo, or one photo or one video.
  virtual void showImportForTemplateWithShowVideo(bool showVideo);
  // Up to `numberOfSelection` photos.
  virtual void showMultipleImportWithNumberOfSelection(int64_t numberOfSelection);
  // A snapshot of the current picker's screen; null when it has no view.
  virtual kit::Ref<kit::Image> captureScreen();

 private:
  // What an import reports once the picker has gone.
  using Outcome = std::function<void(ImportController&)>;
  // Reads what was picked (while the picker is still on screen) and says what to report.
  using Finish = std::function<Outcome(ImportController&, const std::vector<kit::MediaPickerItem>&)>;
  // Makes a picker for the configuration and presents it over the whole application; false
  // (and no report ever) when there is no window to present it in.
  bool present(const kit::MediaPickerConfiguration& configuration, Finish finish);

  kit::Weak<ImportControllerDelegate> delegate_;
  kit::Ref<kit::MediaPicker> picker_;
};

}  // namespace quillmark
