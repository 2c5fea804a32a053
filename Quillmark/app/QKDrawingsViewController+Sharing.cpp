// Sharing a saved project's picture from the gallery: the carousel's share button (the share
// sheet) and its export button (the export menu: the story composers, Snapchat, the share
// sheet and printing). The story and Snapchat hand-offs are the editor's; the gallery's own
// parts are where its picture comes from, where its messages show and the print job.
#include <algorithm>
#include <cmath>

#include "Quillmark/app/QKDrawingsViewController.h"
#include "Quillmark/canvas/HexColor.h"
#include "Quillmark/editor/QKDrawingViewController.h"
#include "Quillmark/editor/QKProjectStore.h"
#include "kit/components/AlertDialog.h"
#include "kit/components/StatusOverlay.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Device.h"
#include "kit/foundation/FileManager.h"
#include "kit/foundation/Log.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/media/PhotoLibrary.h"
#include "kit/services/ActivityViewController.h"
#include "kit/services/SnapAPI.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Screen.h"

namespace quillmark {

namespace {

// Marks the errors raised by this file's own checks: codes 1001 and 1003 for pictures, 2001 and
// 2002 for videos. Errors from the Snapchat API are passed on with their own domain.
constexpr const char* kSnapchatDomain = "SnapchatShareError";

bool sharingOnPad() { return kit::Device::current().idiom == kit::UserInterfaceIdiom::Pad; }

// Names the application in the print job and in the message about refused photo access, with a
// neutral wording when the bundle has no display name.
std::string displayName() {
  return kit::Bundle::main().objectForInfoDictionaryKey("CFBundleDisplayName").value_or("this app");
}

// Reports at once, before the sharing method returns, whereas the result of an actual send arrives
// later through the main queue. An empty completion is allowed.
void fail(const QKDrawingsViewController::ShareCompletion& completion, int64_t code, const std::string& message) {
  if (completion) completion(false, kit::Error{kSnapchatDomain, code, message});
}

// The interval is a setting of the shared overlay and not of one message, so it is set before each
// error shown through here.
void showError(const std::string& text, double minimum) {
  kit::StatusOverlay::setMinimumDismissTimeInterval(minimum);
  kit::StatusOverlay::showErrorWithStatus(text);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The picture of a project

double QKDrawingsViewController::picturePixelsPerPoint() {
  // Desktop windows show at most two pixels a point; the phone profile's three would only be
  // scaled down again on every frame.
  return std::clamp(kit::Screen::main().scale(), 1.0, 2.0);
}

// Each side is rounded up to whole pixels before multiplying. A screen of 390 by 844 points at
// scale 3 is clamped to 2 pixels a point, which gives 780 * 1688 = 1,316,640 pixels. The area of a
// new project is the lower bound, so a small window does not shrink the shared picture below it.
int64_t QKDrawingsViewController::sharePixelBudget() {
  const kit::Size screen = kit::Screen::main().bounds().size;
  const double s = picturePixelsPerPoint();
  const auto onScreen = int64_t(std::ceil(screen.width * s) * std::ceil(screen.height * s));
  return std::max<int64_t>(onScreen, int64_t(kNewProjectWidth * kNewProjectHeight));
}

// Returns null when the file is missing or cannot be decoded, and logs the reason. Callers have to
// test the result before they build a sheet or menu on it.
kit::Ref<kit::Image> QKDrawingsViewController::sharePictureOfProject(const std::string& folder) const {
  // A picture file may claim any size in a few bytes: it is read no larger than the budget.
  kit::ImageDecodeOptions options;
  options.maxPixels = sharePixelBudget();
  auto image = kit::Image::contentsOfFile(kit::pathByAppendingComponent(folder, QKProjectStore::kFlatFileName), 1.0,
                                          options);
  if (!image) {
    kit::log("Picture not read: " + folder + ": " + image.error());
    return nullptr;
  }
  return *image;
}

// Takes the three colour bytes from the low 24 bits: 0x0C72BE gives 12, 114 and 190, each divided
// by 255. Higher bits are masked off, and the opacity comes from the alpha argument alone.
kit::Color QKDrawingsViewController::getUIColorObjectFromHexStringAlpha(const std::string& hexStr, double alpha) const {
  const uint32_t v = intFromHexString(hexStr);
  return kit::Color(double((v >> 16) & 0xFF) / 255.0, double((v >> 8) & 0xFF) / 255.0, double(v & 0xFF) / 255.0,
                    alpha);
}

uint32_t QKDrawingsViewController::intFromHexString(const std::string& hexStr) { return hexColorValue(hexStr); }

// ---------------------------------------------------------------------------------------------
// The share button

void QKDrawingsViewController::carouselSetUpShare(Rondello&, int64_t index) {
  // Carousel index 1 is the first entry of drawings_. Index 0 has no drawing and becomes -1, which
  // shareTapped refuses with a message.
  currentIndexEmoji_ = index - 1;
  shareTapped();
}

void QKDrawingsViewController::shareTapped() {
  // The sign is tested before the cast to unsigned, and an index equal to the size is refused too,
  // which also covers an empty gallery.
  if (currentIndexEmoji_ < 0 || uint64_t(currentIndexEmoji_) >= drawings_.size()) {
    showError("No drawing selected", 2);
    return;
  }
  auto image = sharePictureOfProject(drawings_[size_t(currentIndexEmoji_)]);
  if (!image) {
    showError("Unable to load image", 2);
    return;
  }
  auto sheet = kit::ActivityViewController::create({image});
  // On a pad the sheet is a popover and needs a place to point at. That is a rectangle of one
  // point at the centre of the view, for example (512, 384) in a view of 1024 by 768.
  if (sharingOnPad()) {
    const kit::Rect b = view()->bounds();
    sheet->setPopoverSourceRect(view(), kit::Rect(b.width() / 2, b.height() / 2, 1, 1), false);
  }
  kit::Weak<QKDrawingsViewController> weak = selfGallery();
  // The handler keeps the picture alive until the sheet is done, but holds the gallery weakly so
  // that an open sheet does not prolong its life.
  sheet->setCompletionWithItemsHandler([weak, image](const std::string& type, bool completed,
                                                     const std::optional<kit::Error>& error) {
    auto self = weak.lock();
    if (!self) return;
    // Saving confirms as the editor's Library button does; another action that failed says so.
    if (type == kit::ActivityViewController::kActivityTypeSaveToPictures) {
      self->imageDidFinishSavingWithErrorContextInfo(image, completed ? std::nullopt : error, nullptr);
    } else if (!completed && error) {
      // Reached only with an error, so an action that completed, or a sheet closed without an
      // error, shows no message here.
      self->setUpLoadingHud();
      showError("Image not exported.\n" + error->localizedDescription, 0);
    }
  });
  presentViewController(sheet, true);
}

// ---------------------------------------------------------------------------------------------
// The export menu

void QKDrawingsViewController::carouselSetUpExport(Rondello&, int64_t index) {
  currentIndexEmoji_ = index - 1;
  showVideoExportMenu();
}

// Despite the name, everything offered here works on the project's still picture. It is loaded
// once and placed in exportTempImage_, from which the buttons read it when they are tapped.
void QKDrawingsViewController::showVideoExportMenu() {
  if (currentIndexEmoji_ < 0 || uint64_t(currentIndexEmoji_) >= drawings_.size()) {
    showError("No drawing selected", 2);
    return;
  }
  auto image = sharePictureOfProject(drawings_[size_t(currentIndexEmoji_)]);
  if (!image) {
    showError("Unable to load image", 2);
    return;
  }
  // The picture the menu's buttons (and the print and JPEG helpers) work on.
  exportTempImage_->setImage(image);
  auto dialog = kit::AlertDialog::create();
  dialog->setShowCircularIcon(false);
  dialog->setShowAnimationType(kit::AlertDialogShowAnimation::SlideInToCenter);
  dialog->setHideAnimationType(kit::AlertDialogHideAnimation::SlideOutFromCenter);
  kit::Weak<QKDrawingsViewController> weak = selfGallery();
  // Wraps a button's action for use after this method has returned: it holds the gallery weakly,
  // fetches the picture at the moment of the tap, and does nothing if either is gone. The captures
  // are by value because the local variables no longer exist by then.
  auto withImage = [weak](std::function<void(QKDrawingsViewController&, const kit::Ref<kit::Image>&)> fn) {
    return [weak, fn] {
      auto self = weak.lock();
      if (!self) return;
      auto picture = self->exportTempImage_->image();
      if (picture) fn(*self, picture);
    };
  };
  // The story composers receive encoded JPEG bytes at full quality, while Snapchat and the share
  // sheet below receive the image object itself.
  dialog->addButton("Facebook", withImage([](QKDrawingsViewController& s, const kit::Ref<kit::Image>& image) {
                      s.shareFBImageStory(image->jpegData(1.0));
                    }));
  dialog->addButton("Snapchat", withImage([weak](QKDrawingsViewController& s, const kit::Ref<kit::Image>& image) {
                      // A failure shows as the editor's Snapchat button shows it.
                      s.shareSnapchatImageStoryWithCompletionImage(
                          [weak](bool success, const std::optional<kit::Error>& error) {
                            // The send may outlast the gallery, so the weak reference is locked
                            // again here. Success ends without a message.
                            auto self = weak.lock();
                            if (!self || success) return;
                            kit::log("Snapchat sharing failed: " + (error ? error->localizedDescription : "(null)"));
                            QKDrawingViewController::presentSnapchatFailureAlert(self, error);
                          },
                          image);
                    }));
  dialog->addButton("Twitter", [weak] {
    // Queued so that the alert is presented after the button's own handler has returned, not from
    // inside it.
    kit::MainQueue::async([weak] {
      auto self = weak.lock();
      if (!self) return;
      auto alert = kit::AlertController::create("Twitter Sharing Unavailable", "Twitter sharing is no longer supported.",
                                                kit::AlertControllerStyle::Alert);
      alert->addAction(kit::AlertAction::create("OK", kit::AlertActionStyle::Default));
      self->presentViewController(alert, true);
    });
  });
  dialog->addButton("Instagram", withImage([](QKDrawingsViewController& s, const kit::Ref<kit::Image>& image) {
                      s.shareInstagramImageStory(image->jpegData(1.0));
                    }));
  dialog->addButton("More", withImage([](QKDrawingsViewController& s, const kit::Ref<kit::Image>& image) {
                      s.shareDrawingWithActivityView(image);
                    }));
  // Does not go through withImage, which would silently skip a missing picture.
  // saveMenuActionAirprint makes its own check and tells the user.
  dialog->addButton("Print", [weak] {
    if (auto self = weak.lock()) self->saveMenuActionAirprint();
  });
  dialog->showCustom(kit::imageNamed("exportIcon.png"), getUIColorObjectFromHexStringAlpha("#444444", 1), "Export to:",
                     "", "Cancel");
}

// ---------------------------------------------------------------------------------------------
// Story composers and Snapchat (the editor's hand-offs)

void QKDrawingsViewController::shareInstagramImageStory(const kit::Bytes& imageData) {
  // The first flag selects Instagram (true) or Facebook (false), the second a video (true) or a
  // picture (false). The four wrappers differ in these flags and in their texts, so a flag and its
  // label have to change together.
  QKDrawingViewController::shareStory(true, false, QKDrawingViewController::defaultShareCompletion("Instagram image"),
                                      imageData, QKDrawingViewController::storyAppMissingMessage(true), 2);
}

void QKDrawingsViewController::shareFBImageStory(const kit::Bytes& imageData) {
  QKDrawingViewController::shareStory(false, false, QKDrawingViewController::defaultShareCompletion("Facebook image"),
                                      imageData, QKDrawingViewController::storyAppMissingMessage(false), 2);
}

void QKDrawingsViewController::shareInstagramVideoStory(const kit::Bytes& videoData) {
  // The video wrappers pass their own failure text, where the picture wrappers ask the editor for
  // it.
  QKDrawingViewController::shareStory(true, true, QKDrawingViewController::defaultShareCompletion("Instagram video"),
                                      videoData, "Error.\nCheck if Instagram aplication is installed and try again.", 0);
}

void QKDrawingsViewController::shareFBVideoStory(const kit::Bytes& videoData) {
  QKDrawingViewController::shareStory(false, true, QKDrawingViewController::defaultShareCompletion("Facebook video"),
                                      videoData, "Error.\nCheck if Facebook aplication is installed and try again.", 0);
}

void QKDrawingsViewController::shareSnapchatImageStoryWithCompletionImage(ShareCompletion completion,
                                                                          const kit::Ref<kit::Image>& image) {
  // The picture goes as it is, at once.
  if (!image) {
    // The checks that can fail come before interaction is switched off. A return placed after that
    // point would have to switch it on again, or the gallery would stop responding.
    fail(completion, 1001, "Invalid image");
    return;
  }
  auto photo = kit::SnapPhoto::withImage(image);
  if (!photo) {
    fail(completion, 1003, "Failed to create SnapPhoto");
    return;
  }
  // Created at the first send and kept in a member, because sending goes on after this method
  // returns. Pictures and videos share the one object.
  if (!snapAPI_) snapAPI_ = std::make_shared<kit::SnapAPI>();
  view()->setUserInteractionEnabled(false);
  kit::Weak<QKDrawingsViewController> weak = selfGallery();
  snapAPI_->startSendingContent(std::make_shared<kit::SnapPhotoContent>(photo),
                                [weak, completion](const std::optional<kit::Error>& error) {
                                  // The result is moved to the main queue because it touches the
                                  // view. The completion runs even when the gallery is gone, and
                                  // the absence of an error counts as success.
                                  kit::MainQueue::async([weak, completion, error] {
                                    if (auto self = weak.lock()) self->view()->setUserInteractionEnabled(true);
                                    kit::log("Snapchat image share result - error: " +
                                             (error ? error->localizedDescription : std::string("(null)")));
                                    if (completion) completion(!error, error);
                                  });
                                });
}

void QKDrawingsViewController::shareSnapchatVideoStoryWithCompletionUrl(ShareCompletion completion,
                                                                        const std::string& url) {
  const std::string path = url.rfind("file://", 0) == 0 ? url.substr(7) : url;
  // Testing for the file first lets the caller tell a missing file (2001) from one that exists but
  // gives no SnapVideo (2002).
  if (path.empty() || !kit::FileManager::defaultManager().fileExistsAtPath(path)) {
    fail(completion, 2001, "Invalid video file");
    return;
  }
  auto video = kit::SnapVideo::withVideoURL(path);
  if (!video) {
    fail(completion, 2002, "Failed to create SnapVideo");
    return;
  }
  if (!snapAPI_) snapAPI_ = std::make_shared<kit::SnapAPI>();
  // As with pictures, the view takes no input until the queued result below switches it on again.
  view()->setUserInteractionEnabled(false);
  kit::Weak<QKDrawingsViewController> weak = selfGallery();
  snapAPI_->startSendingContent(std::make_shared<kit::SnapVideoContent>(video),
                                [weak, completion, url](const std::optional<kit::Error>& error) {
                                  kit::MainQueue::async([weak, completion, error, url] {
                                    if (auto self = weak.lock()) self->view()->setUserInteractionEnabled(true);
                                    kit::log("Snapchat video share result - error: " +
                                             (error ? error->localizedDescription : std::string("(null)")) +
                                             ", videoURL: " + url);
                                    if (completion) completion(!error, error);
                                  });
                                });
}

// ---------------------------------------------------------------------------------------------
// Photo library

void QKDrawingsViewController::imageDidFinishSavingWithErrorContextInfo(const kit::Ref<kit::Image>&,
                                                                        const std::optional<kit::Error>& error, void*) {
  // The share sheets' handlers call this directly after a save to the photo library. A missing
  // error is what selects the success message.
  setUpLoadingHud();
  // Clears an interval left by an earlier message, such as the 2 set for "No drawing selected".
  kit::StatusOverlay::setMinimumDismissTimeInterval(0);
  if (error) {
    kit::log("Image Can not be saved");
    kit::StatusOverlay::showErrorWithStatus(QKDrawingViewController::imageSaveFailureMessage(*error));
  } else {
    kit::StatusOverlay::showSuccessWithStatus("Image saved to Photo Library");
  }
}

void QKDrawingsViewController::saveVideoToPhotoAlbum(const std::string& url) {
  // The library call takes a path, so the URL prefix is removed in the same way as for Snapchat
  // videos.
  const std::string path = url.rfind("file://", 0) == 0 ? url.substr(7) : url;
  kit::Weak<QKDrawingsViewController> weak = selfGallery();
  kit::PhotoLibrary::saveVideoAtPath(path, [weak](const std::string&, const std::optional<kit::Error>& error) {
    if (!error) {
      kit::log("didFinishRecordingToOutputFileAtURL - success for ios9");
      return;
    }
    kit::log("Error writing image with metadata to Photo Library: " + error->localizedDescription);
    // The domain is compared along with the code, because the same number can mean something else
    // in another domain. Only a refusal of access sends the user to Settings; other failures show
    // their own description.
    const bool refused = error->domain == kit::PhotoLibrary::kErrorDomain && error->code == kit::PhotoLibrary::AccessDenied;
    const std::string text = refused ? "Video Cannot be saved. \n Go to Settings and allow " + displayName() +
                                           " to access Photos"
                                     : "Video Cannot be saved. \n " + error->localizedDescription;
    // The text is put together before the delay and copied into the closure, since the error is a
    // reference that need not outlive this callback.
    kit::performAfterDelay<QKDrawingsViewController>(weak.lock(), 0.5, [text](QKDrawingsViewController&) {
      showError(text, 0);
    });
  });
}

// ---------------------------------------------------------------------------------------------
// The share sheet and the picture helpers

void QKDrawingsViewController::shareDrawingWithActivityView(const kit::Ref<kit::Image>& image) {
  // Unlike the sheet of the share button, this one also confirms a completed action. Its popover
  // points at a quarter of the view's height instead of the middle, so at 192 in a view 768 points
  // high.
  if (!image) return;
  auto sheet = kit::ActivityViewController::create({image});
  if (sharingOnPad()) {
    const kit::Rect b = view()->bounds();
    sheet->setPopoverSourceRect(view(), kit::Rect(b.width() / 2, b.height() / 4, 1, 1), true);
  }
  kit::Weak<QKDrawingsViewController> weak = selfGallery();
  sheet->setCompletionWithItemsHandler([weak, image](const std::string& type, bool completed,
                                                     const std::optional<kit::Error>& error) {
    auto self = weak.lock();
    if (!self) return;
    // A save to the photo library has its own messages and returns here, so that the general
    // export message does not replace them.
    if (type == kit::ActivityViewController::kActivityTypeSaveToPictures) {
      self->imageDidFinishSavingWithErrorContextInfo(image, completed ? std::nullopt : error, nullptr);
      return;
    }
    self->setUpLoadingHud();
    kit::StatusOverlay::setMinimumDismissTimeInterval(0);
    // A sheet closed with neither a completion nor an error matches neither branch and shows no
    // message.
    if (completed) kit::StatusOverlay::showSuccessWithStatus("Image Exported");
    else if (error) kit::StatusOverlay::showErrorWithStatus("Image not exported.\n" + error->localizedDescription);
  });
  // The sheet was already given its picture, so clearing the custom size here does not alter what
  // is exported.
  customWidth_ = 0;
  customHeight_ = 0;
  presentViewController(sheet, true);
}

// Encodes the menu's picture as JPEG and decodes it again, so the result is what a JPEG receiver
// would see, without transparency and with the format's losses. Null comes back when there is no
// picture, when encoding yields no bytes or when decoding fails.
kit::Ref<kit::Image> QKDrawingsViewController::jpegImagForBubbleShare() {
  auto image = exportTempImage_ ? exportTempImage_->image() : nullptr;
  if (!image) return nullptr;
  const kit::Bytes jpeg = image->jpegData(1.0);
  if (jpeg.empty()) return nullptr;
  auto decoded = kit::Image::decode(jpeg);
  return decoded ? *decoded : nullptr;
}

kit::Ref<kit::Image> QKDrawingsViewController::imageWithImageScaledToSizeIsAspectRation(const kit::Ref<kit::Image>& image,
                                                                                       kit::Size size, bool keepAspect) {
  return QKDrawingViewController::imageWithImageScaledToSizeIsAspectRation(image, size, keepAspect);
}

// ---------------------------------------------------------------------------------------------
// Printing

kit::Ref<kit::ViewController> QKDrawingsViewController::printInteractionControllerParentViewController(
    kit::PrintInteractionController&) {
  // Answers the print controller, whose delegate saveMenuActionAirprint sets, with the gallery as
  // the screen to present from.
  return self();
}

void QKDrawingsViewController::saveMenuActionAirprint() {
  kit::log("Airprint");
  auto image = exportTempImage_ ? exportTempImage_->image() : nullptr;
  // A missing picture becomes empty data, so it meets the same printability check as a real one.
  // PNG keeps the pixels without loss.
  const kit::Bytes png = image ? image->pngData() : kit::Bytes{};
  auto printer = kit::PrintInteractionController::sharedPrintController();
  if (!printer || !kit::PrintInteractionController::canPrintData(png)) {
    kit::log("error printing");
    setUpLoadingHud();
    showError("Cannot print.\nThe picture could not be prepared.", 2);
    return;
  }
  // The print controller is a shared object, so the delegate, job settings and item are all set
  // again before it is presented, and nothing from an earlier job carries over.
  printer->setDelegate(kit::Ref<kit::PrintInteractionControllerDelegate>(selfGallery()));
  kit::PrintInfo info = kit::PrintInfo::printInfo();
  info.outputType = kit::PrintInfoOutputType::General;
  info.jobName = displayName();
  info.duplex = kit::PrintInfoDuplex::LongEdge;
  printer->setPrintInfo(info);
  printer->setShowsPageRange(true);
  printer->setPrintingItem(png);
  kit::Weak<QKDrawingsViewController> weak = selfGallery();
  printer->presentAnimated(true, [weak](kit::PrintInteractionController&, bool completed,
                                        const std::optional<kit::Error>& error) {
    // A print job that was cancelled without an error ends quietly.
    if (completed || !error) return;
    kit::log("FAILED! due to error in domain " + error->domain + " with error code " + std::to_string(error->code));
    // The user is told too, not only the console.
    if (auto self = weak.lock()) self->setUpLoadingHud();
    // The overlay does not depend on the gallery, so the message appears even if the gallery has
    // gone in the meantime.
    showError("Cannot print.\n" + error->localizedDescription + ".", 2);
  });
  // Runs as soon as the print dialog has been requested and does not wait for the job, which
  // already has its PNG data.
  customWidth_ = 0;
  customHeight_ = 0;
}

}  // namespace quillmark
