// Export menu and sharing: the "Export" panel with its quality switch and buttons, the canvas
// rendered for export, the story composers' hand-off through the pasteboard, Snapchat, the
// photo library, mail and the share sheet, deleting the project, and the overlays.
#include <algorithm>

#include "Quillmark/editor/QKDrawingViewController.h"
#include "Quillmark/panels/LottieReusableAnimationView.h"
#include "kit/components/AlertDialog.h"
#include "kit/components/InfoOverlay.h"
#include "kit/components/StatusOverlay.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/FileManager.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/media/PhotoLibrary.h"
#include "kit/services/ActivityViewController.h"
#include "kit/services/Pasteboard.h"
#include "kit/services/SnapAPI.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Renderer.h"
#include "kit/ui/Window.h"

namespace quillmark {

namespace {

using Bytes = std::vector<uint8_t>;

// Domain for failures found here before Snapchat's kit receives any content: 1001 to 1003 for a
// picture, 2001 and 2002 for a video. Errors that the kit itself returns keep their own domain,
// which presentSnapchatFailureAlert relies on.
constexpr const char* kSnapchatDomain = "SnapchatShareError";
// The narrowest a share button gets when the row has to shrink to fit the screen.
constexpr double kMinimumShareButton = 44;
// Space left free at each side of the row, used only when the row has to shrink.
constexpr double kShareRowMargin = 8;

// The flag is written out at once by synchronize rather than left for a later flush.
void setStartedEditing(bool on) {
  auto& d = kit::UserDefaults::standard();
  d.setBool("isStartedEditing", on);
  d.synchronize();
}

// The fallback is worded to fit the messages it goes into, as in "allow this app to access
// Photos".
std::string displayName() {
  return kit::Bundle::main().objectForInfoDictionaryKey("CFBundleDisplayName").value_or("this app");
}

std::string describe(const std::optional<kit::Error>& error) {
  return error ? error->localizedDescription : std::string("(null)");
}

// The overlay of a photo-library or share outcome, in the middle of the screen.
void showOutcome(QKDrawingViewController& editor, bool success, const std::string& text, double minimum) {
  // Offset and minimum time belong to the one shared overlay, so both are set before the show call
  // and stay in force after it. That is why each use of showOutcome in this file is followed by
  // resetOverlayLater.
  editor.showLoadingInTopView();
  kit::StatusOverlay::setMinimumDismissTimeInterval(minimum);
  if (success) kit::StatusOverlay::showSuccessWithStatus(text);
  else kit::StatusOverlay::showErrorWithStatus(text);
}

// Back to the overlay's usual place a second later.
void resetOverlayLater(const kit::Ref<QKDrawingViewController>& editor) {
  // The second runs from this call, not from the moment the overlay disappears.
  kit::performAfterDelay<QKDrawingViewController>(editor, 1.0, [](QKDrawingViewController& e) { e.setUpLoadingHub(); });
}

// An empty completion is allowed, so callers need no check of their own. The completion runs right
// here, on the caller's thread; the callers in this file are already on the main queue or in a
// callback that returned there.
void fail(const QKDrawingViewController::ShareCompletion& completion, const std::string& domain, int64_t code,
          const std::string& message) {
  if (completion) completion(false, kit::Error{domain, code, message});
}

// The share buttons' icons look alike: each gets its name underneath.
constexpr int kShareCaptionTag = 7301;
// The label is looked up by its tag, so laying the row out again reuses it instead of stacking a
// second one. Text and style are set once, at creation, while the frame is worked out on every
// call because the button's size and the gap can change.
void captionShareButton(const kit::Ref<kit::Button>& button, const char* text, double gap) {
  auto caption = std::dynamic_pointer_cast<kit::Label>(button->viewWithTag(kShareCaptionTag));
  if (!caption) {
    caption = kit::Label::create();
    caption->setTag(kShareCaptionTag);
    caption->setText(text);
    caption->setFont(kit::Font::systemFont(11));
    caption->setTextColor(kit::Color::white(0.85));
    caption->setTextAlignment(kit::TextAlignment::Center);
    caption->setBackgroundColor(std::nullopt);
    caption->setUserInteractionEnabled(false);
    button->addSubview(caption);
  }
  const double w = button->bounds().width();
  // The frame is in the button's own coordinates and hangs below its lower edge. It takes half a
  // gap on either side, so neighbouring captions meet without overlapping: a 40-point button with
  // a gap of 60 gets a caption 100 wide starting at -30, exactly the distance between two buttons.
  caption->setFrame(kit::Rect(-gap / 2, button->bounds().height() + 2, w + gap, 14));
}

// Without a key window the answer is 0, which showSaveMenu treats as no inset to allow for.
double bottomSafeInset() {
  if (auto w = kit::Application::shared().keyWindow()) return w->windowSafeAreaInsets().bottom;
  return 0;
}

}  // namespace

// The default completion of a story share: a console line, nothing else.
QKDrawingViewController::ShareCompletion QKDrawingViewController::defaultShareCompletion(const std::string& what) {
  // The name is captured by value because the completion runs long after the caller's string may
  // be gone. A failure that carries no error prints nothing.
  return [what](bool success, const std::optional<kit::Error>& error) {
    kit::MainQueue::async([what, success, error] {
      if (success) kit::log(what + " share initiated successfully");
      else if (error) kit::log(what + " share error: " + error->localizedDescription);
    });
  };
}

// ---------------------------------------------------------------------------------------------
// The menu

void QKDrawingViewController::showSaveMenu(const kit::Ref<kit::Responder>&) {
  closeResizeOptions();
  // The menu is a toggle. Its own name in activeTabName_ means that it is open, so a second call
  // closes it.
  if (activeTabName_ == "Save") {
    closeAllViews();
    return;
  }
  // The voice-over player stops when it is released.
  player_.reset();
  // Another panel is open, so it is closed first and the whole method runs again a quarter of a
  // second later. The second run goes through the same checks, and the menu opens only once both
  // flags are down.
  if (isChildViewShowing_ || isRightTabsShowing_) {
    closeAllViews();
    kit::performAfterDelay<QKDrawingViewController>(editorSelf(), 0.25,
                                                    [](QKDrawingViewController& e) { e.showSaveMenu(e.editorSelf()); });
    return;
  }
  // Each opening starts at Full HD, so a choice of HD lasts only until the menu is opened again.
  switchToFullHDQuality();
  textBlackOverviewNavTitle_->setText("Export");
  view()->bringSubviewToFront(textBlackOverview_);
  isRightTabsShowing_ = true;
  activeTabTitle_ = "Save Options";
  viewColorButton_->setTintColor(getUIColorObjectFromHexStringAlpha("#4F4F4F", 1));
  // The workspace colour's button shows while the menu is open.
  viewColorButton_->setHidden(false);
  // The selected picture takes no touches while the menu is up.
  if (auto iv = activeImageView()) iv->setUserInteractionEnabled(false);
  // This name is what the toggle check at the top of the method tests on the next call.
  activeTabName_ = "Save";
  menuName_ = "Save";

  auto panel = textBlackOverview_;
  const kit::Point home = tempTextBlackOverviewCenter_;
  // The panel is placed one panel height below its home before it is unhidden, so it is not seen
  // at its old spot before sliding up.
  panel->setCenter({home.x, home.y + panel->frame().height()});
  // The Save button stands for the whole group here, because closeSaveMenu hides all of these
  // views together. A view added to one list has to be added to the other as well.
  if (saveMenuButtonSave_->isHidden()) {
    for (kit::Ref<kit::View> v : {kit::Ref<kit::View>(saveMenuButtonSave_),
                                  kit::Ref<kit::View>(saveMenuButtonFacebook_), kit::Ref<kit::View>(saveMenuButtonInstagram_),
                                  kit::Ref<kit::View>(saveMenuButtonLibrary_), kit::Ref<kit::View>(saveMenuHD_),
                                  kit::Ref<kit::View>(saveMenuFullHD_), kit::Ref<kit::View>(saveMenuButtonDelete_),
                                  kit::Ref<kit::View>(panel)})
      v->setHidden(false);
    saveMenuButtonSnapchat_->setHidden(true);
    // This must come after the unhiding, since centerSharingButtons skips hidden buttons and takes
    // its width from a visible Save button.
    centerSharingButtons();
  }
  // The target is the panel's centre, chosen so that its lower edge stays one switch height above
  // the bottom of the view. With a view 844 high, a panel of 300 and a switch of 40 the centre is
  // 844 - 150 - 40 = 654 and the edge lies at 804. A bottom inset of 34 moves both down by 17.
  double targetY = view()->frame().height() - panel->frame().height() / 2 - saveMenuFullHD_->frame().height();
  if (const double inset = bottomSafeInset(); inset != 0) targetY += inset / 2;
  kit::Weak<QKDrawingViewController> weak = editorSelf();
  kit::View::animate(0.2, [panel, home, targetY] { panel->setCenter({home.x, targetY}); }, [weak](bool) {
    auto e = weak.lock();
    // Photo access is looked at only after the slide has ended, and not again once it has been
    // granted. The editor is held weakly because it may be closed during the slide or while the
    // permission question is on screen.
    if (!e || e->photoImportGranted_) return;
    // Any status other than these two leaves the flag unset and asks nothing, so the status is
    // simply read again at the next opening.
    const auto status = kit::PhotoLibrary::authorizationStatus();
    if (status == kit::PhotoAuthorizationStatus::Authorized) {
      e->photoImportGranted_ = true;
    } else if (status == kit::PhotoAuthorizationStatus::NotDetermined) {
      kit::PhotoLibrary::requestAuthorization([weak](kit::PhotoAuthorizationStatus answer) {
        if (auto ed = weak.lock(); ed && answer == kit::PhotoAuthorizationStatus::Authorized) ed->photoImportGranted_ = true;
      });
    }
  });
}

void QKDrawingViewController::closeSaveMenu(bool animated) {
  auto panel = textBlackOverview_;
  if (!panel) return;
  // A whole view height takes the panel off the screen wherever it currently stands.
  const double drop = view()->frame().height();
  kit::Weak<QKDrawingViewController> weak = editorSelf();
  // The state is cleared when the slide ends, not when it starts. During an animated close
  // activeTabName_ is still "Save", so a call to showSaveMenu in that time takes its closing
  // branch instead of opening the menu halfway through.
  auto done = [weak](bool) {
    auto e = weak.lock();
    // The panel is checked again as well as the editor, since either may have gone by the time the
    // animation finishes.
    if (!e || !e->textBlackOverview_) return;
    e->isRightTabsShowing_ = false;
    for (kit::Ref<kit::View> v : {kit::Ref<kit::View>(e->saveMenuButtonSave_), kit::Ref<kit::View>(e->saveMenuButtonFacebook_),
                                  kit::Ref<kit::View>(e->saveMenuButtonInstagram_), kit::Ref<kit::View>(e->saveMenuButtonSnapchat_),
                                  kit::Ref<kit::View>(e->saveMenuButtonLibrary_), kit::Ref<kit::View>(e->saveMenuHD_),
                                  kit::Ref<kit::View>(e->saveMenuFullHD_), kit::Ref<kit::View>(e->saveMenuButtonDelete_),
                                  kit::Ref<kit::View>(e->textBlackOverview_)})
      v->setHidden(true);
    e->activeTabTitle_.clear();
    e->activeTabName_.clear();
    e->viewColorButton_->setTintColor(kit::Color::clear());
    e->viewColorButton_->setHidden(true);
  };
  // The move is relative to the current centre. Repeated closing does not add up, because
  // showSaveMenu sets an absolute position at each opening.
  auto slide = [panel, drop] { panel->setCenter({panel->center().x, panel->center().y + drop}); };
  if (animated) {
    kit::View::animate(0.24, slide, done);
  } else {
    // Without animation the move and the clean-up both finish before this method returns, so a
    // caller can rely on the cleared state at once.
    slide();
    done(true);
  }
}

void QKDrawingViewController::centerSharingButtons() {
  const double W = view()->frame().width();
  const bool saveShown = saveMenuButtonSave_ && !saveMenuButtonSave_->isHidden();
  // Save's width stands for all four buttons, with 40 used while Save is hidden. On a view 390
  // wide, buttons of 40 and gaps of 60 make a row of 340, which starts at 25 - 10 = 15 and fits as
  // it is.
  double B = saveShown ? saveMenuButtonSave_->frame().width() : 40;
  double G = isPad() ? 80 : 60;
  double x0 = (W - (4 * B + 3 * G)) / 2 - 10;
  // Where that row would leave the screen, it keeps its gaps and shrinks its buttons (to no
  // less than a finger's width, the gaps giving way after that), centred within a margin.
  if (x0 < 0 || x0 + 4 * B + 3 * G > W) {
    // Worked example with buttons of 60 and gaps of 60 on a view 390 wide: the row needs 420, so
    // room is 374, the buttons become (374 - 180) / 4 = 48.5, the gaps stay 60 and the row starts
    // at 8. On 320 the buttons stop at 44 and the gaps fall to (304 - 176) / 3, about 42.7.
    const double room = W - 2 * kShareRowMargin;
    // The outer minimum keeps the row from enlarging anything: buttons of 40 stay 40 although the
    // lower limit is 44, and then only the gaps give way.
    const double b = std::min(B, std::max(kMinimumShareButton, (room - 3 * G) / 4));
    G = std::max(0.0, std::min(G, (room - 4 * b) / 3));
    B = b;
    x0 = (W - (4 * B + 3 * G)) / 2;
  }
  // This has to be decided before the loop, which may change the very frame that is compared here.
  const bool shrunk = B < (saveShown ? saveMenuButtonSave_->frame().width() : 40);
  const kit::Ref<kit::Button> row[] = {saveMenuButtonSave_, saveMenuButtonFacebook_, saveMenuButtonInstagram_,
                                       saveMenuButtonLibrary_};
  const char* const captions[] = {"Save", "Facebook", "Instagram", "Library"};
  // The index fixes the slot, so a hidden button leaves its place empty and the others do not move
  // up. The row and the captions must therefore stay in the same order.
  for (int k = 0; k < 4; ++k) {
    const auto& button = row[k];
    if (!button || button->isHidden()) continue;
    kit::Rect f = button->frame();
    // For example, a 60 by 60 button at y 10 has its centre line at 40. Shrunk to 48.5 it gets y
    // 15.75, so the centre line stays where it was.
    if (shrunk) f = kit::Rect(f.x(), f.midY() - B / 2, B, B);  // square, on the same centre line
    button->setFrame(kit::Rect(x0 + k * (B + G), f.y(), f.width(), f.height()));
    captionShareButton(button, captions[k], G);
  }
  // The row is computed for four buttons, so the Snapchat button is kept out of it on every
  // layout.
  if (saveMenuButtonSnapchat_) saveMenuButtonSnapchat_->setHidden(true);
}

// The flag and the look of both switches change together, here and in switchToFullHDQuality, so
// what the menu shows agrees with what renderForExport and saveMenuActionLibrary will do.
void QKDrawingViewController::switchToHDQuality() {
  showPNGExports_ = false;
  saveMenuHD_->setImage(kit::imageNamed("saveSwitchHD_active"));
  saveMenuFullHD_->setImage(kit::imageNamed("saveSwitchFullHD"));
  saveMenuHD_->layer().setBorderColor(getUIColorObjectFromHexStringAlpha("#0C72BE", 1));
  saveMenuFullHD_->layer().setBorderColor(getUIColorObjectFromHexStringAlpha("#9d9d9d", 1));
}

void QKDrawingViewController::switchToFullHDQuality() {
  // True selects the untouched rendering, and PNG as the format written to the photo library.
  showPNGExports_ = true;
  saveMenuHD_->setImage(kit::imageNamed("saveSwitchHD"));
  saveMenuFullHD_->setImage(kit::imageNamed("saveSwitchFullHD_active"));
  saveMenuHD_->layer().setBorderColor(getUIColorObjectFromHexStringAlpha("#9d9d9d", 1));
  saveMenuFullHD_->layer().setBorderColor(getUIColorObjectFromHexStringAlpha("#0C72BE", 1));
}

// ---------------------------------------------------------------------------------------------
// Rendering the canvas. The canvas's points are the project's pixels, so it is drawn at one
// pixel per point: a 1080 by 1920 project gives a 1080 by 1920 picture on every device.

kit::Ref<kit::Image> QKDrawingViewController::imagForBubbleShare() {
  // Scrolling, the zoom limits and the delegate are put back to their normal editing values before
  // the drawing is made. This happens even when there is no container to draw and the result is
  // null.
  projectScrollView_->setScrollEnabled(true);
  projectScrollView_->setMaximumZoomScale(maximumZoomScale_);
  projectScrollView_->setMinimumZoomScale(minimumZoomScale_);
  projectScrollView_->setDelegate(editorSelf());
  if (!layerContainerViewMain_) return nullptr;
  return kit::renderViewToImage(*layerContainerViewMain_, 1.0, false);
}

kit::Ref<kit::Image> QKDrawingViewController::canvasForJPEG() {
  // The same preparation as in imagForBubbleShare, except that the scroll view's delegate is left
  // as it is.
  projectScrollView_->setScrollEnabled(true);
  projectScrollView_->setMaximumZoomScale(maximumZoomScale_);
  projectScrollView_->setMinimumZoomScale(minimumZoomScale_);
  if (!layerContainerViewMain_) return nullptr;
  return kit::renderViewToImage(*layerContainerViewMain_, 1.0, false);
}

kit::Ref<kit::Image> QKDrawingViewController::jpegImagForBubbleShare() {
  // The picture goes through JPEG and back, so the result already carries the losses of that
  // format and has no transparency. Null comes back if rendering, encoding or decoding fails.
  auto image = canvasForJPEG();
  if (!image) return nullptr;
  const Bytes jpeg = image->jpegData(1.0);
  if (jpeg.empty()) return nullptr;
  auto decoded = kit::Image::decode(jpeg);
  return decoded ? *decoded : nullptr;
}

kit::Ref<kit::Image> QKDrawingViewController::renderForExport(bool jpegPass) {
  // Full HD always takes the plain rendering, whatever jpegPass says. In HD, jpegPass chooses
  // between the picture sent through JPEG and back and the raw canvas for a caller that encodes it
  // itself, as saveMenuActionLibrary does.
  auto image = showPNGExports_ ? imagForBubbleShare() : jpegPass ? jpegImagForBubbleShare() : canvasForJPEG();
  // The failure is shown to the user here, so callers just return on null and must not report it a
  // second time.
  if (!image) {
    kit::log("Export failed: the canvas could not be rendered");
    showOutcome(*this, false, "The design could not be rendered.\nNothing was exported.", 0);
    resetOverlayLater(editorSelf());
  }
  return image;
}

// ---------------------------------------------------------------------------------------------
// The menu's buttons

void QKDrawingViewController::saveMenuActionInstagram() {
  auto image = renderForExport();
  if (!image) return;
  // Stories are sent as JPEG in both qualities. The switch only decides how the canvas is rendered
  // before this encoding.
  shareInstagramImageStory(storyJPEG(image));
}

void QKDrawingViewController::saveMenuActionFacebook() {
  auto image = renderForExport();
  if (!image) return;
  shareFBImageStory(storyJPEG(image));
}

std::vector<uint8_t> QKDrawingViewController::storyJPEG(const kit::Ref<kit::Image>& image) {
  // An empty result is still returned and handed on, because shareStory is what turns it into an
  // error for the completion.
  Bytes jpeg = image->jpegData(1.0);
  if (jpeg.empty()) {
    // The share then reports invalid data to its completion; the user is told here.
    kit::log("Export failed: the image could not be encoded");
    showOutcome(*this, false, "The design could not be encoded.\nNothing was exported.", 0);
    resetOverlayLater(editorSelf());
  }
  return jpeg;
}

void QKDrawingViewController::saveMenuActionSnapchat() {
  // The canvas is rendered now and only the sharing waits a second, so edits made in between do
  // not reach the shared picture.
  auto image = renderForExport();
  if (!image) return;
  kit::Weak<QKDrawingViewController> weak = editorSelf();
  kit::performAfterDelay<QKDrawingViewController>(editorSelf(), 1.0, [image, weak](QKDrawingViewController& e) {
    e.shareSnapchatImageStoryWithCompletionImage(
        [weak](bool success, const std::optional<kit::Error>& error) {
          if (auto ed = weak.lock()) ed->snapchatMenuCompletion(success, error);
        },
        image);
  });
}

void QKDrawingViewController::saveMenuActionLibrary() {
  // Full HD keeps every pixel (PNG, transparency too). HD is the canvas passed once through
  // JPEG, and that JPEG is what is stored: the library's writer encodes the rendered canvas
  // (on its worker), rather than it being encoded, decoded and encoded again.
  auto image = renderForExport(false);
  if (!image) return;
  kit::Weak<QKDrawingViewController> weak = editorSelf();
  // The format is settled at the tap. Changing the switch while the library is still writing has
  // no effect on this picture.
  const auto format = showPNGExports_ ? kit::PhotoImageFormat::PNG : kit::PhotoImageFormat::JPEG;
  // The lambda keeps the picture until the write has finished and passes it to the same method
  // that reports success and failure. If the editor is closed by then, the result is dropped
  // silently.
  kit::PhotoLibrary::writeImage(image, format, [weak, image](const std::string&, const std::optional<kit::Error>& error) {
    if (auto e = weak.lock()) e->imageDidFinishSavingWithErrorContextInfo(image, error, nullptr);
  });
}

// ---------------------------------------------------------------------------------------------
// Story composers

std::string QKDrawingViewController::storyAppMissingMessage(bool instagram) {
  return std::string("Error.\nCheck if ") + (instagram ? "Instagram" : "Facebook") +
         " application is installed and try again.";
}

void QKDrawingViewController::shareStory(bool instagram, bool video, ShareCompletion completion, const Bytes& data,
                                         const std::string& appMissingMessage, double appMissingMinimum) {
  // Everything is captured by value because the work starts after this method has returned. The
  // editor is not captured, so the share carries on even if the editor closes meanwhile.
  kit::MainQueue::async([instagram, video, completion = std::move(completion), data, appMissingMessage,
                         appMissingMinimum] {
    const std::string app = instagram ? "Instagram" : "Facebook";
    const std::string domain = app + "ShareError";
    // Both apps share the same last digits: 1 for empty data, 3 when the app would not open, 4
    // when it is not installed. An Instagram share without data thus fails with 4001 and a
    // Facebook one with 3001. Code 3002 exists for Facebook alone.
    const int64_t base = instagram ? 4000 : 3000;
    if (data.empty()) {
      fail(completion, domain, base + 1, video ? "Invalid video data" : "Invalid image data");
      return;
    }
    const std::string url = instagram ? kInstagramStoriesURL : kFacebookStoriesURL;
    // Asking the desktop runs a program: the answer comes later on the main run loop.
    kit::Application::shared().canOpenURL(url, [=](bool installed) {
      // This is the one failure in this method that also raises an overlay. The others are
      // reported to the completion only, so a caller who wants the user to know must show them
      // itself.
      if (!installed) {
        kit::MainQueue::async([appMissingMessage, appMissingMinimum] {
          kit::StatusOverlay::setMinimumDismissTimeInterval(appMissingMinimum);
          kit::StatusOverlay::showErrorWithStatus(appMissingMessage);
        });
        fail(completion, domain, base + 4, app + " app is not installed");
        return;
      }
      kit::PasteboardItem item;
      if (instagram) {
        // The data type's name tells the receiving app how to use the bytes: Instagram gets
        // pictures and videos as a background. Facebook's picture goes in as a sticker and only
        // its video as a background.
        item[video ? "com.instagram.sharedSticker.backgroundVideo" : "com.instagram.sharedSticker.backgroundImage"] = data;
      } else {
        // Facebook's composer needs the app ID beside the media. It is checked before the
        // pasteboard is touched, so a missing ID leaves the user's copied content alone.
        auto appID = kit::Bundle::main().objectForInfoDictionaryKey("FacebookAppID");
        if (!appID) {
          fail(completion, domain, 3002, "Facebook App ID not configured");
          return;
        }
        item[video ? "com.facebook.sharedSticker.backgroundVideo" : "com.facebook.sharedSticker.stickerImage"] = data;
        item["com.facebook.sharedSticker.appID"] = *appID;
      }
      auto& pasteboard = kit::Pasteboard::general();
      // The general pasteboard is the user's own, and from here its former content is gone. The
      // item must be in place before the URL is opened, because the other app picks it up from
      // there.
      pasteboard.setItems({});
      // The expiry keeps the picture or video from staying on the pasteboard after the hand-off.
      pasteboard.setItems({item}, kit::PasteboardOptions::expiringIn(kStoryPasteboardExpiry));
      kit::Application::shared().openURL(url, [completion, domain, base, app](bool opened) {
        kit::MainQueue::async([completion, domain, base, app, opened] {
          if (opened) {
            // Success means that the other app was opened. Whether the user then posts the story
            // is not known here.
            if (completion) completion(true, std::nullopt);
          } else {
            fail(completion, domain, base + 3, "Failed to open " + app + " app");
          }
        });
      });
    });
  });
}

// Each story has a short form, which passes the logging completion, and a long form that takes the
// caller's own. The four long forms all end in shareStory and differ only in its two switches, app
// and video, and the matching message; the final 2 keeps the overlay for a missing app up for at
// least two seconds.
void QKDrawingViewController::shareInstagramImageStory(const Bytes& imageData) {
  shareInstagramImageStoryWithCompletionImageData(defaultShareCompletion("Instagram image"), imageData);
}
void QKDrawingViewController::shareInstagramImageStoryWithCompletionImageData(ShareCompletion completion,
                                                                              const Bytes& imageData) {
  shareStory(true, false, std::move(completion), imageData, storyAppMissingMessage(true), 2);
}
void QKDrawingViewController::shareFBImageStory(const Bytes& imageData) {
  shareFBImageStoryWithCompletionImageData(defaultShareCompletion("Facebook image"), imageData);
}
void QKDrawingViewController::shareFBImageStoryWithCompletionImageData(ShareCompletion completion, const Bytes& imageData) {
  shareStory(false, false, std::move(completion), imageData, storyAppMissingMessage(false), 2);
}
// The video arrives as bytes in memory, unlike Snapchat's, which is given as the location of a
// file.
void QKDrawingViewController::shareInstagramVideoStory(const Bytes& videoData) {
  shareInstagramVideoStoryWithCompletionVideoData(defaultShareCompletion("Instagram video"), videoData);
}
void QKDrawingViewController::shareInstagramVideoStoryWithCompletionVideoData(ShareCompletion completion,
                                                                              const Bytes& videoData) {
  shareStory(true, true, std::move(completion), videoData, storyAppMissingMessage(true), 2);
}
void QKDrawingViewController::shareFBVideoStory(const Bytes& videoData) {
  shareFBVideoStoryWithCompletionVideoData(defaultShareCompletion("Facebook video"), videoData);
}
void QKDrawingViewController::shareFBVideoStoryWithCompletionVideoData(ShareCompletion completion, const Bytes& videoData) {
  shareStory(false, true, std::move(completion), videoData, storyAppMissingMessage(false), 2);
}

// ---------------------------------------------------------------------------------------------
// Snapchat

void QKDrawingViewController::shareSnapchatImageStoryWithCompletionImage(ShareCompletion completion,
                                                                         const kit::Ref<kit::Image>& image) {
  // This strong reference keeps the editor alive across the queue hop and the short delay, because
  // snapAPI_ and the view are needed there. Once sending has started only a weak one is left.
  auto self = editorSelf();
  kit::MainQueue::async([self, completion = std::move(completion), image] {
    if (!image) {
      fail(completion, kSnapchatDomain, 1001, "Invalid image");
      return;
    }
    // The size limit is applied first, so the kit receives the reduced copy and never the full
    // canvas.
    auto processed = processImageForSnapchat(image);
    if (!processed) {
      fail(completion, kSnapchatDomain, 1002, "Failed to process image");
      return;
    }
    // Created at the first share and then kept by the editor, so it outlives this call while a
    // share is running. Picture and video shares use the same object.
    if (!self->snapAPI_) self->snapAPI_ = std::make_shared<kit::SnapAPI>();
    kit::RunLoop::main().after(0.1, [self, completion, processed] {
      auto photo = kit::SnapPhoto::withImage(processed);
      if (!photo) {
        fail(completion, kSnapchatDomain, 1003, "Failed to create SnapPhoto");
        return;
      }
      auto content = std::make_shared<kit::SnapPhotoContent>(photo);
      // Touches are blocked until the kit answers, and only its callback unblocks them. Every
      // check that can fail therefore stands above this line; a return added below it would leave
      // the editor frozen.
      self->view()->setUserInteractionEnabled(false);
      kit::Weak<QKDrawingViewController> weak = self;
      self->snapAPI_->startSendingContent(content, [weak, completion](const std::optional<kit::Error>& error) {
        // The callback returns to the main queue before it touches the view. The completion is
        // called even if the editor has been closed in the meantime.
        kit::MainQueue::async([weak, completion, error] {
          if (auto e = weak.lock()) e->view()->setUserInteractionEnabled(true);
          kit::log("Snapchat image share result - error: " + describe(error));
          if (completion) completion(!error, error);
        });
      });
    });
  });
}

void QKDrawingViewController::shareSnapchatVideoStoryWithCompletionUrl(ShareCompletion completion, const std::string& url) {
  auto self = editorSelf();
  kit::MainQueue::async([self, completion = std::move(completion), url] {
    const std::string path = url.rfind("file://", 0) == 0 ? url.substr(7) : url;
    // A missing file is reported here, before the kit is created or the editor stops taking
    // touches.
    if (path.empty() || !kit::FileManager::defaultManager().fileExistsAtPath(path)) {
      fail(completion, kSnapchatDomain, 2001, "Invalid video file");
      return;
    }
    if (!self->snapAPI_) self->snapAPI_ = std::make_shared<kit::SnapAPI>();
    kit::RunLoop::main().after(0.1, [self, completion, path, url] {
      auto video = kit::SnapVideo::withVideoURL(path);
      if (!video) {
        fail(completion, kSnapchatDomain, 2002, "Failed to create SnapVideo");
        return;
      }
      auto content = std::make_shared<kit::SnapVideoContent>(video);
      // The same rule as for pictures: nothing may return between this line and the start of
      // sending, since only the callback turns touches on again.
      self->view()->setUserInteractionEnabled(false);
      kit::Weak<QKDrawingViewController> weak = self;
      self->snapAPI_->startSendingContent(content, [weak, completion, url](const std::optional<kit::Error>& error) {
        kit::MainQueue::async([weak, completion, error, url] {
          if (auto e = weak.lock()) e->view()->setUserInteractionEnabled(true);
          kit::log("Snapchat video share result - error: " + describe(error) + ", videoURL: " + url);
          if (completion) completion(!error, error);
        });
      });
    });
  });
}

// The menu's own completion: success is only logged, while a failure also brings up an alert.
void QKDrawingViewController::snapchatMenuCompletion(bool success, const std::optional<kit::Error>& error) {
  if (success) {
    kit::log("Snapchat sharing successful");
    return;
  }
  kit::log("Snapchat sharing failed: " + describe(error));
  presentSnapchatFailureAlert(editorSelf(), error);
}

void QKDrawingViewController::presentSnapchatFailureAlert(const kit::Ref<kit::ViewController>& presenter,
                                                          const std::optional<kit::Error>& error) {
  // This wording stands when there is no error or when none of the cases below matches it.
  std::string title = "Snapchat Sharing Failed";
  std::string message = "Please make sure Snapchat is installed and try again.";
  if (error) {
    // Domain and code are tested together, because a code has a meaning only within its domain.
    // This case comes first, so it also wins if the description mentions encryption.
    if (error->domain == kit::SnapAPI::kErrorDomain && error->code == 4) {
      title = "Snapchat Connection Issue";
      message = "Snapchat sharing temporarily unavailable. Please try again in a few moments or restart the Snapchat app.";
    } else if (error->localizedDescription.find("encryption") != std::string::npos) {
      title = "Snapchat Connection Issue";
      message = "There was a connection issue with Snapchat. Please try restarting the Snapchat app and try again.";
    }
  }
  // The alert waits for the main queue and holds the presenter weakly, so nothing is shown if that
  // controller has been closed by then.
  kit::Weak<kit::ViewController> weak = presenter;
  kit::MainQueue::async([weak, title, message] {
    auto e = weak.lock();
    if (!e) return;
    auto alert = kit::AlertController::create(title, message, kit::AlertControllerStyle::Alert);
    alert->addAction(kit::AlertAction::create("OK", kit::AlertActionStyle::Default));
    e->presentViewController(alert, true);
  });
}

kit::Ref<kit::Image> QKDrawingViewController::processImageForSnapchat(const kit::Ref<kit::Image>& image) {
  if (!image) return nullptr;
  double w = image->size().width, h = image->size().height;
  // The longer side is brought down to 1080 and the other follows in proportion: 2160 by 1080
  // becomes 1080 by 540, and 1080 by 1920 becomes 607.5 by 1080. A square takes the second branch.
  // Smaller pictures are not enlarged.
  if (w > 1080 || h > 1080) {
    if (w > h) {
      // The height must be computed before the width is overwritten, as it needs the old width.
      h = h * 1080 / w;
      w = 1080;
    } else {
      w = w * 1080 / h;
      h = 1080;
    }
  }
  // The picture is redrawn even when its size does not change, so the result is always a new
  // bitmap at one pixel per point.
  auto ctx = kit::GraphicsContext::createImage(kit::Size(w, h), false, 1);
  if (!ctx) return nullptr;
  ctx->drawImage(*image, kit::Rect(0, 0, w, h));
  return ctx->makeImage();
}

kit::Ref<kit::Image> QKDrawingViewController::imageWithImageScaledToSizeIsAspectRation(const kit::Ref<kit::Image>& image,
                                                                                       kit::Size size, bool keepAspect) {
  if (!image) return nullptr;
  // The requested size becomes a box to fit into, and the result has the fitted size with no
  // padding. In a box of 300 by 300, a picture of 400 by 200 has ratio 2 and comes out as 300 by
  // 150, while one of 200 by 400 comes out as 150 by 300. Without keepAspect, or with a height of
  // zero, the size is used as given.
  if (keepAspect && image->size().height > 0 && size.height > 0) {
    const double r = image->size().width / image->size().height;
    if (r < size.width / size.height) size.width = size.height * r;
    else size.height = size.width / r;
  }
  auto ctx = kit::GraphicsContext::createImage(size, false, 1);
  if (!ctx) return nullptr;
  ctx->drawImage(*image, kit::Rect(0, 0, size.width, size.height));
  return ctx->makeImage();
}

// ---------------------------------------------------------------------------------------------
// Photo library

void QKDrawingViewController::imageDidFinishSavingWithErrorContextInfo(const kit::Ref<kit::Image>&,
                                                                       const std::optional<kit::Error>& error, void*) {
  // Success and failure are both shown in the middle of the screen, so the overlay's place is
  // restored after either.
  if (error) {
    kit::log("Image Can not be saved");
    showOutcome(*this, false, imageSaveFailureMessage(*error), 0);
  } else {
    showOutcome(*this, true, "Image saved to Photo Library", 0);
  }
  resetOverlayLater(editorSelf());
}

std::string QKDrawingViewController::imageSaveFailureMessage(const kit::Error& error) {
  // A refusal sends the user to the permission; any other failure says what went wrong.
  const bool refused = error.domain == kit::PhotoLibrary::kErrorDomain && error.code == kit::PhotoLibrary::AccessDenied;
  return refused ? "Image Cannot be saved. \n Go to Settings and allow " + displayName() + " to access Photos"
                 : "Image Cannot be saved. \n " + error.localizedDescription;
}

void QKDrawingViewController::saveVideoToPhotoAlbum(const std::string& url) {
  kit::log("srcURL: " + url);
  // A file URL loses its prefix, as in the Snapchat video share, because the library call takes a
  // path.
  const std::string path = url.rfind("file://", 0) == 0 ? url.substr(7) : url;
  // The callback captures nothing from the editor, so the result is shown even after the editor
  // has closed. It appears wherever the overlay is currently placed.
  kit::PhotoLibrary::saveVideoAtPath(path, [](const std::string&, const std::optional<kit::Error>& error) {
    if (!error) {
      kit::log("Video saved to photo library successfully");
      kit::StatusOverlay::setMinimumDismissTimeInterval(2);
      kit::StatusOverlay::showSuccessWithStatus("Video saved to Photo Library");
    } else {
      kit::StatusOverlay::setMinimumDismissTimeInterval(3);
      kit::StatusOverlay::showErrorWithStatus("Video cannot be saved.\nGo to Settings and allow " + displayName() +
                                              " to access Photo Library");
      kit::log("Error saving video to Photo Library: " + error->localizedDescription);
    }
  });
}

// ---------------------------------------------------------------------------------------------
// Mail and the share sheet

void QKDrawingViewController::shareDrawingWithMail(const kit::Ref<kit::Image>& image) {
  // A missing picture and a failed encoding both end up as empty data and share one message. The
  // attachment is PNG whatever the quality switch says.
  Bytes png = image ? image->pngData() : Bytes{};
  if (png.empty()) {
    showOutcome(*this, false, "The design could not be attached.", 0);
    resetOverlayLater(editorSelf());
    return;
  }
  kit::Weak<QKDrawingViewController> weak = editorSelf();
  // Asking the desktop for a mail program runs a program: the answer comes on the main run loop.
  kit::MailComposeViewController::canSendMail([weak, png = std::move(png)](bool canSend) {
    // The answer may come after the editor has closed. In that case neither a message nor a
    // composer appears.
    auto self = weak.lock();
    if (!self) return;
    // Without a mail program there is nothing to compose: say so.
    if (!canSend) {
      showOutcome(*self, false, "Cannot send mail.\nNo mail program is set up.", 0);
      resetOverlayLater(self);
      return;
    }
    auto composer = std::make_shared<kit::MailComposeViewController>();
    // The editor is the composer's delegate, so mailComposeControllerDidFinishWithResultError
    // below is where the composer gets closed.
    composer->setMailComposeDelegate(std::static_pointer_cast<kit::MailComposeViewControllerDelegate>(self));
    composer->setModalPresentationStyle(kit::ModalPresentationStyle::FullScreen);
    composer->addAttachmentDataMimeTypeFileName(png, "image/png", "Drawing.png");
    if (self->isPad()) self->dismissCurrentPopover();
    self->presentViewController(composer, true);
  });
}

void QKDrawingViewController::shareVideoWithMail() {}

void QKDrawingViewController::mailComposeControllerDidFinishWithResultError(kit::MailComposeViewController& controller,
                                                                            kit::MailComposeResult, const std::string&) {
  // The result is not looked at: a sent, cancelled or failed mail closes the composer in the same
  // way.
  controller.dismissViewControllerAnimated(false);
}

void QKDrawingViewController::shareDrawingWithActivityView(const kit::Ref<kit::Image>& image) {
  auto sheet = kit::ActivityViewController::create({image});
  if (isPad()) dismissCurrentPopover();
  kit::Weak<QKDrawingViewController> weak = editorSelf();
  // The editor is held weakly because the sheet may stay open for as long as the user likes. A
  // completed action counts as success even if an error comes with it.
  sheet->setCompletionWithItemsHandler([weak](const std::string&, bool completed, const std::optional<kit::Error>& error) {
    auto e = weak.lock();
    if (!e) return;
    if (completed) {
      showOutcome(*e, true, "Image Exported", 0);
    } else if (error) {
      // A cancelled sheet shows nothing; a failed action says so.
      showOutcome(*e, false, "Image not exported.\n" + error->localizedDescription, 0);
    } else {
      return;
    }
    resetOverlayLater(e);
  });
  presentViewController(sheet, true);
}

// ---------------------------------------------------------------------------------------------
// Deleting

void QKDrawingViewController::saveMenuActionDelete() {
  setStartedEditing(false);
  kit::log("Delete");
  // The question is asked only where work could be lost: in a changed drawing, or in one that
  // existed before this session. A new and untouched drawing is deleted straight away.
  if (didUserMakeChanges_ || !isNewDrawing_) {
    deleteConfirmation();
    return;
  }
  // A failed deletion returns before the delegate hears anything, so nobody is told that a drawing
  // has gone while it is still there.
  if (!deleteCurrentDrawing()) return showDeleteFailure();
  if (auto d = delegate()) d->viewControllerDidDeleteDrawing(*this);
  // The strong reference keeps the editor alive for the two seconds until the temporary files are
  // cleared, even if the delegate closes it at once.
  auto self = editorSelf();
  kit::RunLoop::main().after(2.0, [self] { self->clearCacheTemp(); }, this);
}

// A project that stays keeps the editor open on it, and the user learns why.
void QKDrawingViewController::showDeleteFailure() {
  kit::StatusOverlay::showErrorWithStatus("The project could not be deleted");
}

void QKDrawingViewController::deleteConfirmation() {
  // A dialog that is still open is dismissed before activeDialog_ is pointed at the new one, so
  // two never compete for the screen.
  dismissActiveDialog();
  auto dialog = kit::AlertDialog::create();
  activeDialog_ = dialog;
  dialog->setShowCircularIcon(false);
  dialog->setIconTintColor(kit::Color::whiteColor());
  // The editor holds the dialog through activeDialog_. A strong reference in the button's action
  // would tie the two together and keep both alive.
  kit::Weak<QKDrawingViewController> weak = editorSelf();
  dialog->addButton("Delete Drawing", [weak] {
    auto e = weak.lock();
    if (!e) return;
    e->removeVideoAndVoiceOverFromDocuments();
    // From here the steps match saveMenuActionDelete: delete, stop on failure, tell the delegate,
    // clear temporary files later. A change to one sequence belongs in the other too.
    if (!e->deleteCurrentDrawing()) return e->showDeleteFailure();
    if (auto d = e->delegate()) d->viewControllerDidDeleteDrawing(*e);
    kit::RunLoop::main().after(2.0, [e] { e->clearCacheTemp(); }, e.get());
  });
  dialog->show(kit::AlertDialogStyle::Warning, "Deleting Drawing", "Are you sure?", "Cancel");
}

// ---------------------------------------------------------------------------------------------
// Overlays

void QKDrawingViewController::showLoadingInTopView() { kit::StatusOverlay::setOffsetFromCenter({0, 0}); }

void QKDrawingViewController::showInfoHUD(const std::string& text) {
  auto hud = kit::InfoOverlay::initWithView(view());
  hud->setMode(kit::InfoOverlayMode::CustomView);
  hud->label()->setText(text);
  // Each call creates its own overlay, so it has to leave the view once hidden, or old ones would
  // pile up there.
  hud->setRemoveFromSuperViewOnHide(true);
  hud->showAnimated(true);
  // It would otherwise cover the editor for good.
  hud->hideAnimatedAfterDelay(true, kit::StatusOverlay::displayDurationForString(text));
}

void QKDrawingViewController::showLottieSuccess() {
  const double W = view()->frame().width();
  // A square with sides a third of the view's width, so on a view 390 wide it measures 130 by 130.
  auto success = LottieReusableAnimationView::initWithFrame(kit::Rect(0, 0, W / 3, W / 3));
  success->setCenter(projectScrollView_->center());
  // Touches go through to the editor while the animation plays.
  success->setUserInteractionEnabled(false);
  success->setAnimationName(std::string("LoadingSuccess"));
  success->createOneTimeAnimation();
  view()->addSubview(success);
}

}  // namespace quillmark
