/*
 * Shows a media picker over the key window's root view controller and turns the result into one
 * report to the delegate. Each show method fills in a configuration and hands present() a function
 * that works in two steps. The first step runs while the picker is visible, reads the items and
 * asks for screenshots; the Outcome it returns runs after the dismissal and sends the report. Both
 * steps reach the controller weakly, so its owner must keep it alive until the report arrives.
 */
#include "Quillmark/app/ImportController.h"

#include "kit/foundation/Log.h"
#include "kit/media/MediaPicker.h"
#include "kit/ui/Application.h"
#include "kit/ui/Renderer.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"

namespace quillmark {

namespace {

// A null image or one of 0 by 0 pixels counts as nothing picked, which sends the show methods to
// setupBGAnimation.
bool hasPixels(const kit::Ref<kit::Image>& image) {
  return image && (image->pixelWidth() != 0 || image->pixelHeight() != 0);
}

}  // namespace

ImportController::ImportController() : picker_(kit::MediaPicker::create()) {}
ImportController::~ImportController() = default;

bool ImportController::present(const kit::MediaPickerConfiguration& configuration, Finish finish) {
  auto window = kit::Application::shared().keyWindow();
  auto root = window ? window->rootViewController() : nullptr;
  // Replaced on every call, before the window check below, so picker() and captureScreen() refer
  // to the newest picker.
  picker_ = kit::MediaPicker::create(configuration);
  picker_->setModalPresentationStyle(kit::ModalPresentationStyle::FullScreen);
  // The handler refers to the picker without owning it; this controller owns it.
  kit::Weak<kit::MediaPicker> weakPicker = picker_;
  // A strong reference here would close a ring from controller to picker to handler and back, and
  // neither object would be freed. The controller must be held by a kit::Ref, or this weak
  // reference is empty and the handler returns without a report.
  kit::Weak<ImportController> weakSelf = weak_from_this();
  picker_->didFinishPicking([weakPicker, weakSelf, finish](const std::vector<kit::MediaPickerItem>& items, bool) {
    auto self = weakSelf.lock();
    auto picker = weakPicker.lock();
    if (!self || !picker) return;
    // Reported while the picker is still on screen; the outcome once it has gone.
    auto outcome = finish(*self, items);
    picker->dismissViewControllerAnimated(false, [weakSelf, weakPicker, outcome] {
      if (auto s = weakSelf.lock()) outcome(*s);
      if (auto p = weakPicker.lock()) p->removeFromParentViewController();
    });
  });
  if (!root) {
    kit::log("No window to show the photo picker in");
    return false;
  }
  root->setModalPresentationStyle(kit::ModalPresentationStyle::FullScreen);
  root->presentViewController(picker_, false);
  return true;
}

void ImportController::showImport() {
  kit::MediaPickerConfiguration config;
  config.maximumNumberOfItems = 1;
  config.mediaKind = kit::MediaPickerMediaKind::Photos;
  config.multipleSelection = false;
  config.savesPicturesToLibrary = false;
  present(config, [](ImportController& self, const std::vector<kit::MediaPickerItem>& items) {
    kit::Ref<kit::Image> picked;
    if (!items.empty() && items.front().isPhoto()) {
      picked = items.front().image;
      if (auto d = self.delegate()) d->createScreenshot();
    }
    return Outcome([picked](ImportController& s) {
      // Looked up again instead of being captured in the first step, since the delegate may have
      // gone or been replaced during the dismissal.
      auto d = s.delegate();
      if (!d) return;
      if (hasPixels(picked)) d->setUpPickedImage(picked);
      else d->setupBGAnimation();
    });
  });
}

void ImportController::showImportForTemplateWithShowVideo(bool showVideo) {
  kit::MediaPickerConfiguration config;
  config.maximumNumberOfItems = 1;
  config.mediaKind = showVideo ? kit::MediaPickerMediaKind::PhotosAndVideos : kit::MediaPickerMediaKind::Photos;
  config.multipleSelection = false;
  if (showVideo) config.screens = {kit::MediaPickerScreenVideo, kit::MediaPickerScreenLibrary, kit::MediaPickerScreenPhoto};
  config.savesPicturesToLibrary = false;
  config.videoRecordingQuality = 2;
  present(config, [](ImportController& self, const std::vector<kit::MediaPickerItem>& items) {
    kit::Ref<kit::Image> picked;
    std::string video;
    if (!items.empty() && items.front().isPhoto()) {
      picked = items.front().image;
      if (auto d = self.delegate()) d->createScreenshot();
    } else if (!items.empty() && items.front().isVideo()) {
      kit::log("video " + items.front().path);
      video = items.front().path;
      picked = items.front().image;
      if (auto d = self.delegate()) d->createScreenshot();
    }
    return Outcome([picked, video](ImportController& s) {
      auto d = s.delegate();
      if (!d) return;
      // The path is tested first because a video also brings a thumbnail in picked; testing the
      // image first would report the video as a photo.
      if (!video.empty()) d->setUpPickedTemplateVideoWithImage(video, picked);
      else if (hasPixels(picked)) d->setUpPickedTemplateImage(picked);
      else d->setupBGAnimation();
    });
  });
}

void ImportController::showMultipleImportWithNumberOfSelection(int64_t numberOfSelection) {
  kit::MediaPickerConfiguration config;
  config.maximumNumberOfItems = numberOfSelection;
  config.mediaKind = kit::MediaPickerMediaKind::Photos;
  config.multipleSelection = true;
  config.screens = {kit::MediaPickerScreenLibrary};
  config.savesPicturesToLibrary = false;
  config.minimumNumberOfItems = 1;
  present(config, [](ImportController& self, const std::vector<kit::MediaPickerItem>& items) {
    std::vector<kit::Ref<kit::Image>> picked;
    for (const auto& item : items) {
      if (item.isPhoto()) {
        // Photos without pixels are dropped, so three picks can yield two images. If none remain,
        // the outcome is setupBGAnimation.
        if (hasPixels(item.image)) picked.push_back(item.image);
      } else {
        kit::log("video item skipped: " + item.path);
      }
      if (auto d = self.delegate()) d->createScreenshot();
    }
    return Outcome([picked](ImportController& s) {
      auto d = s.delegate();
      if (!d) return;
      if (!picked.empty()) d->setUpMultiplePickedImage(picked);
      else d->setupBGAnimation();
    });
  });
}

kit::Ref<kit::Image> ImportController::captureScreen() {
  // Uses viewIfLoaded so that taking a snapshot doesn't itself cause the picker's view to load.
  auto view = picker_ ? picker_->viewIfLoaded() : nullptr;
  // An area without width or height has nothing to render, so the caller gets null instead of an
  // empty image.
  if (!view || view->bounds().width() <= 0 || view->bounds().height() <= 0) return nullptr;
  return kit::renderViewToImage(*view, 0, true);
}

}  // namespace quillmark
