// Sharing a saved project's picture from the gallery: the carousel's share button (the share
// sheet), and the export menu with the story composers, Snapchat and the share sheet.
#include "Quillmark/app/QKDrawingsViewController.h"
#include "Quillmark/editor/QKDrawingViewController.h"
#include "Quillmark/editor/QKProjectStore.h"
#include "kit/components/AlertDialog.h"
#include "kit/components/StatusOverlay.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Log.h"
#include "kit/graphics/Image.h"
#include "kit/services/ActivityViewController.h"
#include "kit/services/Pasteboard.h"
#include "kit/services/SnapAPI.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Application.h"

namespace quillmark {

namespace {

kit::Ref<kit::Image> flatImageOf(const std::string& folder) {
  auto image = kit::Image::contentsOfFile(kit::pathByAppendingComponent(folder, QKProjectStore::kFlatFileName));
  return image ? *image : nullptr;
}

}  // namespace

void QKDrawingsViewController::carouselSetUpShare(Rondello&, int64_t index) {
  currentIndexEmoji_ = index - 1;
  shareTapped();
}

void QKDrawingsViewController::shareTapped() {
  if (currentIndexEmoji_ < 0 || uint64_t(currentIndexEmoji_) >= drawings_.size()) {
    kit::StatusOverlay::setMinimumDismissTimeInterval(2);
    kit::StatusOverlay::showErrorWithStatus("No drawing selected");
    return;
  }
  auto image = flatImageOf(drawings_[size_t(currentIndexEmoji_)]);
  if (!image) {
    kit::StatusOverlay::setMinimumDismissTimeInterval(2);
    kit::StatusOverlay::showErrorWithStatus("Unable to load image");
    return;
  }
  auto sheet = kit::ActivityViewController::create({image});
  sheet->setModalPresentationStyle(kit::ModalPresentationStyle::FullScreen);
  presentViewController(sheet, true);
}

void QKDrawingsViewController::showVideoExportMenu() {
  if (currentIndexEmoji_ < 0 || uint64_t(currentIndexEmoji_) >= drawings_.size()) return;
  const std::string folder = drawings_[size_t(currentIndexEmoji_)];
  auto dialog = kit::AlertDialog::create();
  dialog->setShowCircularIcon(false);
  kit::Weak<QKDrawingsViewController> weak = selfGallery();
  auto withImage = [weak, folder](std::function<void(QKDrawingsViewController&, const kit::Ref<kit::Image>&)> fn) {
    return [weak, folder, fn] {
      auto self = weak.lock();
      auto image = flatImageOf(folder);
      if (self && image) fn(*self, image);
    };
  };
  dialog->addButton("Facebook", withImage([](QKDrawingsViewController& s, const kit::Ref<kit::Image>& image) {
                      s.shareFBImageStory(image->jpegData(1.0));
                    }));
  dialog->addButton("Snapchat", withImage([](QKDrawingsViewController& s, const kit::Ref<kit::Image>& image) {
                      s.shareSnapchatImageStoryWithCompletionImage([](bool) {}, image);
                    }));
  dialog->addButton("Twitter", [weak] {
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
                      auto sheet = kit::ActivityViewController::create({image});
                      sheet->setModalPresentationStyle(kit::ModalPresentationStyle::FullScreen);
                      s.presentViewController(sheet, true);
                    }));
  dialog->show(kit::AlertDialogStyle::Notice, "Export to:", "", "Cancel");
}

// The gallery's story hand-off: at once, and nothing is shown when the composer is missing.
void QKDrawingsViewController::shareInstagramImageStory(const kit::Bytes& imageData) {
  kit::Application::shared().canOpenURL(QKDrawingViewController::kInstagramStoriesURL, [imageData](bool installed) {
    if (!installed) return;
    kit::Pasteboard::general().setItems({{{"com.instagram.sharedSticker.backgroundImage", imageData}}},
                                        kit::PasteboardOptions::expiringIn(QKDrawingViewController::kStoryPasteboardExpiry));
    kit::Application::shared().openURL(QKDrawingViewController::kInstagramStoriesURL);
  });
}

void QKDrawingsViewController::shareFBImageStory(const kit::Bytes& imageData) {
  auto appID = kit::Bundle::main().objectForInfoDictionaryKey("FacebookAppID");
  if (!appID) return;
  kit::Application::shared().canOpenURL(QKDrawingViewController::kFacebookStoriesURL, [imageData, appID = *appID](bool installed) {
    if (!installed) return;
    kit::Pasteboard::general().setItems(
        {{{"com.facebook.sharedSticker.stickerImage", imageData}, {"com.facebook.sharedSticker.appID", appID}}},
        kit::PasteboardOptions::expiringIn(QKDrawingViewController::kStoryPasteboardExpiry));
    kit::Application::shared().openURL(QKDrawingViewController::kFacebookStoriesURL);
  });
}

void QKDrawingsViewController::shareSnapchatImageStoryWithCompletionImage(std::function<void(bool)>,
                                                                          const kit::Ref<kit::Image>& image) {
  if (!snapAPI_) snapAPI_ = std::make_shared<kit::SnapAPI>();
  auto photo = kit::SnapPhoto::withImage(image);
  if (!photo) return;
  view()->setUserInteractionEnabled(false);
  kit::Weak<QKDrawingsViewController> weak = selfGallery();
  snapAPI_->startSendingContent(std::make_shared<kit::SnapPhotoContent>(photo),
                                [weak](const std::optional<kit::Error>&) {
                                  kit::MainQueue::async([weak] {
                                    if (auto self = weak.lock()) self->view()->setUserInteractionEnabled(true);
                                  });
                                });
}

}  // namespace quillmark
