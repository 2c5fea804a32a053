#pragma once
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "kit/foundation/Geometry.h"
#include "kit/foundation/Ref.h"
#include "kit/graphics/Image.h"
#include "kit/media/MediaPickerCameraViewController.h"
#include "kit/media/MediaPickerGridViewController.h"
#include "kit/ui/ViewController.h"

namespace kit {

class ImagePickerController;

// Where the picker takes its pictures from (the platform's raw values).
enum class ImagePickerControllerSourceType { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };

// The keys of a picked photo's description.
inline constexpr const char* ImagePickerControllerMediaType = "UIImagePickerControllerMediaType";
inline constexpr const char* ImagePickerControllerOriginalImage = "UIImagePickerControllerOriginalImage";
inline constexpr const char* ImagePickerControllerEditedImage = "UIImagePickerControllerEditedImage";
inline constexpr const char* ImagePickerControllerCropRect = "UIImagePickerControllerCropRect";
inline constexpr const char* ImagePickerControllerImageURL = "UIImagePickerControllerImageURL";
// The media type of a photo.
inline constexpr const char* ImagePickerMediaTypeImage = "public.image";

// What the picker hands over: values by key (texts, pictures, rectangles).
class ImagePickerInfo {
 public:
  using Value = std::variant<std::string, Ref<Image>, Rect>;
  void set(const std::string& key, Value value) { values_[key] = std::move(value); }
  bool contains(const std::string& key) const { return values_.count(key) != 0; }
  // The value under `key` when it has that type; else null, empty or nothing.
  Ref<Image> image(const std::string& key) const;
  std::string string(const std::string& key) const;
  std::optional<Rect> rect(const std::string& key) const;
  const std::map<std::string, Value>& values() const { return values_; }

 private:
  std::map<std::string, Value> values_;
};

// Told what the user did; the receiver dismisses the picker. Both defaults dismiss it.
class ImagePickerControllerDelegate {
 public:
  virtual ~ImagePickerControllerDelegate() = default;
  // The photo under ImagePickerControllerOriginalImage (EXIF orientation applied, full size
  // within the picker's pixel limit), its file under ImagePickerControllerImageURL, and with
  // editing allowed the square cut under ImagePickerControllerEditedImage and
  // ImagePickerControllerCropRect.
  virtual void imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController& picker,
                                                                  const ImagePickerInfo& info);
  virtual void imagePickerControllerDidCancel(ImagePickerController& picker);
};

// The platform's photo picker: a full-screen controller that picks one photo from the photo
// library (the application's photo library and the desktop's Pictures folder), the saved
// photos (the application's photo library only) or the camera (the first video capture device,
// MediaPickerCamera). Without a camera, isSourceTypeAvailable(Camera) is false and a picker set
// to the camera shows that there is none, with Cancel.
class ImagePickerController : public ViewController {
 public:
  static constexpr const char* kNoCameraMessage =
      "This computer has no camera to take a picture with. Pictures can be picked from the photo library.";

  static bool isSourceTypeAvailable(ImagePickerControllerSourceType type);
  static Ref<ImagePickerController> create() { return std::make_shared<ImagePickerController>(); }

  ImagePickerControllerSourceType sourceType() const { return source_; }
  // Set before the picker is shown.
  void setSourceType(ImagePickerControllerSourceType type) { source_ = type; }
  // With editing allowed, the picked photo also comes as its middle square.
  bool allowsEditing() const { return allowsEditing_; }
  void setAllowsEditing(bool a) { allowsEditing_ = a; }
  void setDelegate(const Weak<ImagePickerControllerDelegate>& d) { delegate_ = d; }
  Ref<ImagePickerControllerDelegate> delegate() const { return delegate_.lock(); }

  // Pickers keep their orientation.
  bool shouldAutorotate() const { return false; }

  // The screen inside (made with the view): the grid, or the camera's.
  Ref<MediaPickerGridViewController> gridViewController() const { return grid_; }
  Ref<MediaPickerCameraViewController> cameraViewController() const { return camera_; }

  void viewDidLoad() override;
  // Escape cancels the picker as the grid's Cancel does.
  bool keyPressed(const KeyEvent& key) override;

 private:
  void finished(const std::vector<MediaPickerItem>& items, bool cancelled);

  ImagePickerControllerSourceType source_ = ImagePickerControllerSourceType::PhotoLibrary;
  bool allowsEditing_ = false;
  Weak<ImagePickerControllerDelegate> delegate_;
  Ref<MediaPickerGridViewController> grid_;
  Ref<MediaPickerCameraViewController> camera_;
};

}  // namespace kit
